// The engine's time-code ports over the machine's MIDI port lists: every
// input is offered, an output only when it is a real port (a JACK port is,
// an in-process loopback port is not).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "platform/midi/MidiPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using Names = std::vector<std::string>;
using plat::midi::MidiPorts;
using plat::midi::MidiSettings;

// An engine with both lists over one set of ports.
struct Engine {
    explicit Engine(const MidiSettings& settings) : ports(std::make_shared<MidiPorts>(settings)) {
        engine.SetMidiOutputList(std::make_unique<CMidiOutList>(&engine, ports));
        engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, ports));
    }
    Names Inputs() const {
        Names names{"None Selected"};
        engine.GetTimeCodeInputs(names);
        return names;
    }
    Names Outputs() const {
        Names names{"None Selected"};
        engine.GetTimeCodeOutputs(names);
        return names;
    }

    std::shared_ptr<MidiPorts> ports;
    CEffectEngine engine;
};

TEST(MidiTimeCodePorts, LoopbackInputsAreOfferedItsOutputsAreNot) {
    kivtest::Harness harness;
    kivtest::TimeCodeAtRest clock;
    MidiSettings settings;
    settings.loopbackOutputs = 2;
    settings.loopbackInputs = 2;
    Engine e(settings);
    EXPECT_EQ(e.Inputs(), (Names{"None Selected", "Loopback 1 [1]", "Loopback 2 [2]"}));
    EXPECT_EQ(e.Outputs(), Names{"None Selected"});
}

// The program's engine hands over its MIDI outputs with their kinds: on a
// running JACK server its JACK ports are offered for time code.
TEST(MidiTimeCodePortsJackTest, TheProgramsEngineOffersItsJackPorts) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
    kivtest::audio::JackTurn turn;
    plat::MessageLoop::SetUiThread();
    plat::MemoryProfile profile;
    plat::SetProfile(&profile);
    {
        std::unique_ptr<CEffectEngine> engine = CreateEffectEngine(nullptr);
        Names outputs, inputs;
        if (engine->GetTimeCodeInputs(inputs) == 0) {
            plat::SetProfile(nullptr);
            GTEST_SKIP() << "no JACK server answers";
        }
        EXPECT_EQ(engine->GetTimeCodeOutputs(outputs), 1);
        EXPECT_EQ(outputs, Names{"kiv-midi-out-1 [1]"});
        EXPECT_EQ(inputs, Names{"kiv-midi-in-1 [1]"});
    }
    plat::SetProfile(nullptr);
}

}  // namespace
