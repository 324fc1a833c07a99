// Every row of a list record of any bytes played: the record is loaded into
// a cue list (first byte even) or an effects list (odd) on an engine whose
// sound outputs are test devices and whose MIDI outputs are loopback ports;
// each wave row is pointed at one short wave file and each MIDI sequence row
// at one short tune, so the rows' own levels, loops, segments and groups are
// what is fuzzed. Then every row is cued and played through the list (its
// chaining included) while the clock steps and the devices render, and the
// list panics. Device-less kinds that would reach outside the process (CD
// drives, command strings) are left unplayed.
//
// Whatever the record holds, no play may crash or hang, and every message
// sent on a MIDI port is well formed: data bytes below 80, and a note-on
// that the tune sends with a velocity is never turned into a note-off
// (checked when no command row of the record could send the same notes).
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveReader.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Archive.h"
#include "platform/midi/LoopbackPorts.h"
#include "platform/midi/MidiPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "tests/fuzz/FuzzMedia.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using kivfuzz::Bytes;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

constexpr int kRate = 11025;
constexpr int kStepMs = 20;

// Two notes, both with a velocity, on two channels, then the track's end.
const Bytes kTuneTrack = {0x00, 0x90, 0x3C, 0x01, 0x04, 0x91, 0x3E, 0x64, 0x08, 0x80,
                          0x3C, 0x40, 0x00, 0x81, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};

// notes: whether the tune's note-ons are told apart (no command row of the
// record may send the same notes). A note-on of velocity 0 is a note-off: it
// may only end a note that sounds (a stop silences the notes it holds that
// way), never stand for one of the tune's note-ons scaled down to nothing.
void CheckSent(const plat::midi::LoopbackOutput& port, bool notes) {
    std::map<std::pair<uint8_t, uint8_t>, int> sounding;  // (status, note): notes on
    for (const auto& message : port.Sent()) {
        const Bytes& bytes = message.bytes;
        if (bytes.empty()) continue;
        if (bytes[0] == 0xF0) continue;  // system exclusive: the effect's own data
        KIV_FUZZ_CHECK(bytes[0] >= 0x80);
        for (size_t i = 1; i < bytes.size(); ++i) KIV_FUZZ_CHECK(bytes[i] < 0x80);
        if (!notes || bytes.size() != 3 || (bytes[1] != 0x3C && bytes[1] != 0x3E)) continue;
        const uint8_t channel = bytes[0] & 0x0F;
        int& on = sounding[{channel, bytes[1]}];
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] != 0) {
            ++on;
        } else if ((bytes[0] & 0xF0) == 0x90) {
            KIV_FUZZ_CHECK(on > 0);
            --on;
        } else if ((bytes[0] & 0xF0) == 0x80 && on > 0) {
            --on;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] & 1;
    Bytes record(data + 1, data + size);

    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    harness.Profile().WriteProfileInt("DSWave", "Samples", kRate);
    ResetWaveSettings();
    kivtest::TimeCodeAtRest timeCode;
    const std::string wavePath = harness.TempPath("cue.wav");
    const std::string tunePath = harness.TempPath("tune.mid");
    kivfuzz::WriteBytes(wavePath, kivfuzz::MonoRampWave(kRate, kRate / 4, 13));
    kivfuzz::WriteBytes(tunePath, kivfuzz::OneTrackTune(kTuneTrack));

    std::map<std::string, TestDevice*> opened;
    CEffectEngine engine;
    engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, kivfuzz::TestSoundOutputs(
                                                         std::vector<plat::audio::DeviceEntry>{
                                                             {"Card A", "a"}, {"Card B", "b"}},
                                                         kRate, opened));
    auto ports = [] {
        plat::midi::MidiSettings settings;
        settings.loopbackOutputs = 2;
        return std::make_shared<plat::midi::MidiPorts>(settings);
    }();
    engine.SetMidiOutputList(std::make_unique<CMidiOutList>(&engine, ports));
    kivtest::RecordingWindow owner;

    auto* list = new CEffectList(&owner, kind);
    list->RemoveAll();
    {
        plat::Archive ar(plat::Archive::load, record);
        try {
            list->Serialize(ar);
        } catch (const plat::ArchiveException&) {
            // What loaded before the damage still plays.
        }
    }
    bool notes = true;
    for (int i = 0; i < list->GetCount(); ++i) {
        CEffect* e = list->GetEffect(i);
        if (e->m_nType == EFFECT_MIDI_COMMAND || e->m_nType == EFFECT_MSC) notes = false;
        if (e->m_nType == EFFECT_WAVE) e->m_strFilePath = wavePath;
        if (e->m_nType == EFFECT_MIDI_SEQUENCE) e->m_strFilePath = tunePath;
    }

    auto step = [&] {
        CWaveReader::Instance().WaitIdle();
        harness.Pump();  // a MIDI sequence cue starts once its file is read
        harness.Advance(kStepMs);
        CWaveReader::Instance().WaitIdle();
        for (auto& [id, device] : opened) {
            device->RenderMs(kStepMs);
            device->ClearCapture();
        }
    };
    // A list of many rows plays only its first ones: each row costs a step.
    const int rows = std::min(list->GetCount(), 64);
    for (int i = 0; i < rows; ++i) {
        const int type = list->GetType(i);
        if (type == EFFECT_CD || type == EFFECT_MCI) continue;
        list->Cue(i);
        list->Play(i, PLAY_MANUAL);
        step();
    }
    for (int t = 0; t < 300; t += kStepMs) step();
    list->Panic();
    step();
    for (size_t p = 0; p < 2; ++p)
        CheckSent(static_cast<plat::midi::LoopbackOutput&>(*ports->GetOutput(p)), notes);
    CWaveReader::Instance().WaitIdle();
    owner.DestroyWindow();  // the list and its cues go with it
    harness.Pump();
    ResetWaveSettings();
    return 0;
}
