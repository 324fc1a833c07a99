#pragma once
// What the MIDI cue tests share: an engine whose MIDI outputs are two
// loopback ports ("Loopback 1 [1]" and "Loopback 2 [2]"), a cue list whose
// MIDI group 1 is port 1 and group 3 port 2, and Standard MIDI Files written
// byte by byte into the harness's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MidiSequenceEffect.h"
#include "engine/devices/MscEffect.h"
#include "engine/devices/WaveReader.h"
#include "platform/midi/LoopbackPorts.h"
#include "platform/midi/MidiPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace miditest {

using Bytes = std::vector<std::uint8_t>;
using Sent = plat::midi::LoopbackOutput::Message;

// Format 0, one track, 100 ticks a quarter note at the default 120 beats a
// minute: one tick is 5 ms.
inline Bytes Smf(const Bytes& track) {
    Bytes file = {'M',
                  'T',
                  'h',
                  'd',
                  0,
                  0,
                  0,
                  6,
                  0,
                  0,
                  0,
                  1,
                  0,
                  100,
                  'M',
                  'T',
                  'r',
                  'k',
                  0,
                  0,
                  std::uint8_t(track.size() >> 8),
                  std::uint8_t(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Note 3C on at 0 ms, note 3E on at 20 ms, both off at 60 ms; 60 ms long.
const Bytes kTune = {0x00, 0x90, 0x3C, 0x64, 0x04, 0x90, 0x3E, 0x64, 0x08, 0x80,
                     0x3C, 0x40, 0x00, 0x80, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};

class MidiCueTest : public ::testing::Test {
protected:
    MidiCueTest() {
        for (int g = 1; g <= 8; ++g) {
            engine.m_masterMixer.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            engine.m_masterMixer.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        list = new CEffectList(&owner, CEffectList::LIST_CUES);
    }
    ~MidiCueTest() override { owner.DestroyWindow(); }

    plat::midi::LoopbackOutput& Port(int id) {
        return static_cast<plat::midi::LoopbackOutput&>(*ports->GetOutput(std::size_t(id)));
    }
    CMidiPlayer& Player(int id) {
        return *engine.GetOutputDeviceList(CSubMixer::MODE_MIDI)->GetMidiPlayer(id);
    }

    std::string File(const std::string& name, const Bytes& bytes) {
        const std::string path = harness.TempPath(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // A row before the end row, assigned to the given groups only.
    template <class T>
    T* Add(int type, std::set<int> groups = {1}) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        auto* e = dynamic_cast<T*>(ownedE.get());
        EXPECT_NE(e, nullptr) << "type " << type;
        if (!e) return nullptr;
        for (int g = 1; g <= 8; ++g) e->m_assignments.SetAssignFlag(g, groups.count(g) ? 1 : 0);
        const int last = list->GetCount() - 1;
        EXPECT_GE(list->InsertEffect(list->GetType(last) == EFFECT_END ? last : last + 1,
                                     std::move(ownedE)),
                  0);
        return e;
    }
    CMidiSequenceEffect* AddSequence(const Bytes& track, std::set<int> groups = {1}) {
        auto* e = Add<CMidiSequenceEffect>(EFFECT_MIDI_SEQUENCE, std::move(groups));
        if (e)
            e->m_strFilePath = File("tune" + std::to_string(list->GetCount()) + ".mid", Smf(track));
        return e;
    }
    CMidiCommandEffect* AddCommand(const std::string& text, std::set<int> groups = {1}) {
        auto* e = Add<CMidiCommandEffect>(EFFECT_MIDI_COMMAND, std::move(groups));
        if (e) e->m_strCommand = text;
        return e;
    }
    // Cue and play through the list, as a GO does. The reader is given its
    // time between the two, as between a cue and its GO in a show.
    void Go(CEffect* e) {
        const int i = list->GetIndex(e);
        ASSERT_GE(i, 0);
        ASSERT_EQ(list->Cue(i), 1);
        Read();
        ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
    }
    // Lets the reader threads finish the files they were given and the cues
    // hear of it.
    void Read() {
        CWaveReader::Instance().WaitIdle();
        harness.Pump();
    }
    // The clock time of the players' next tick, in microseconds.
    std::uint64_t NextTickUs() { return (harness.Clock().Now64() / 10 + 1) * 10000; }
    // Releases about the effect, by reason.
    std::vector<plat::WPARAM> Releases(const CEffect* e) {
        harness.Pump();
        return owner.Params(WM_EFFECT_RELEASED, e);
    }

    kivtest::Harness harness;
    kivtest::TimeCodeAtRest timeCode;
    std::shared_ptr<plat::midi::MidiPorts> ports = [] {
        plat::midi::MidiSettings settings;
        settings.loopbackOutputs = 2;
        return std::make_shared<plat::midi::MidiPorts>(settings);
    }();
    CEffectEngine engine;
    bool outputs = [this] {
        engine.SetMidiOutputList(std::make_unique<CMidiOutList>(&engine, ports));
        engine.m_defaultMidiPatch.SetDevice(1, 1);
        engine.m_defaultMidiPatch.SetDevice(3, 2);
        return true;
    }();
    kivtest::RecordingWindow owner;
    CEffectList* list = nullptr;
};

}  // namespace miditest
