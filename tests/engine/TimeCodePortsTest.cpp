// The ports the engine offers for time code: every MIDI input, and only the
// MIDI outputs that are real ports, appended after what the caller's list
// already holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"

namespace {

using Names = std::vector<std::string>;

struct Port {
    std::string name;
    bool hardware;
};

class FakeOutputs : public CMidiOutputDeviceList {
public:
    explicit FakeOutputs(std::vector<Port> ports) : m_ports(std::move(ports)) {}
    int GetCount() const override { return int(m_ports.size()); }
    std::string GetDisplayName(int position) const override {
        return m_ports[std::size_t(position)].name;
    }
    bool Open(const std::string&) override { return true; }
    bool Close(const std::string&) override { return false; }
    bool IsHardwarePort(int position) const override {
        return m_ports[std::size_t(position)].hardware;
    }

private:
    std::vector<Port> m_ports;
};

class FakeInputs : public CInputDeviceList {
public:
    explicit FakeInputs(Names names) : m_names(std::move(names)) {}
    void SetTriggerInput(const std::string&) override {}
    void SetShowControlInput(const std::string&) override {}
    void GiveBack(plat::midi::MidiHeader*) override {}
    bool HoldsBuffer(const plat::midi::MidiHeader*) const override { return false; }
    int GetCount() const override { return int(m_names.size()); }
    std::string GetDisplayName(int position) const override {
        return m_names[std::size_t(position)];
    }

private:
    Names m_names;
};

class TimeCodePortsTest : public ::testing::Test {
protected:
    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    CEffectEngine engine;
};

TEST_F(TimeCodePortsTest, InputsAreEveryInputAfterWhatTheListHolds) {
    engine.SetInputDeviceList(std::make_unique<FakeInputs>(Names{"Keys [1]", "Desk [2]"}));
    Names names{"None Selected"};
    EXPECT_EQ(engine.GetTimeCodeInputs(names), 3);
    EXPECT_EQ(names, (Names{"None Selected", "Keys [1]", "Desk [2]"}));
}

TEST_F(TimeCodePortsTest, OutputsAreTheRealPortsOnlyInListOrder) {
    engine.SetMidiOutputList(std::make_unique<FakeOutputs>(std::vector<Port>{
        {"Loopback 1 [1]", false}, {"Interface [2]", true}, {"Synth [3]", true}}));
    Names names{"None Selected"};
    EXPECT_EQ(engine.GetTimeCodeOutputs(names), 3);
    EXPECT_EQ(names, (Names{"None Selected", "Interface [2]", "Synth [3]"}));
    // The list handed over as such is the engine's MIDI output list too.
    ASSERT_NE(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI), nullptr);
    EXPECT_EQ(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI)->GetCount(), 3);
}

// Without lists, or with a MIDI list that cannot tell real ports, nothing is
// offered and the caller's list is left as it was.
TEST_F(TimeCodePortsTest, WithoutPortsNothingIsAppended) {
    Names names{"None Selected"};
    EXPECT_EQ(engine.GetTimeCodeInputs(names), 1);
    EXPECT_EQ(engine.GetTimeCodeOutputs(names), 1);

    engine.SetMidiOutputList(std::make_unique<FakeOutputs>(std::vector<Port>{{"Synth [1]", true}}));
    // Handed over as a plain output list: the engine knows no port kinds of it.
    engine.SetOutputDeviceList(CSubMixer::MODE_MIDI,
                               std::make_unique<FakeOutputs>(std::vector<Port>{{"X [1]", true}}));
    EXPECT_EQ(engine.GetTimeCodeOutputs(names), 1) << "the replaced list is gone";
    engine.SetMidiOutputList(nullptr);
    EXPECT_EQ(engine.GetTimeCodeOutputs(names), 1);
    EXPECT_EQ(names, Names{"None Selected"});
}

}  // namespace
