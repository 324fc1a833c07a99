// Command-string scripts of any text run against devices that are open: a
// wave file opened as waveaudio (alias "snd") and a tune opened as sequencer
// (alias "seq") on an engine whose sound output is a test device and whose
// MIDI output is a loopback port. The input is the script; it runs line by
// line through the cue's interpreter, then each line once more on its own,
// while the clock steps and the device renders. Whatever it asks of the open
// devices (plays, seeks, statuses, closes, opens again), nothing may crash or
// hang, every answer is a code, and closing everything leaves nothing open.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/devices/MciDevice.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/TestDevice.h"
#include "platform/mci/Mci.h"
#include "platform/midi/MidiPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "tests/fuzz/FuzzMedia.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using kivfuzz::Bytes;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

constexpr int kRate = 11025;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    harness.Profile().WriteProfileInt("DSWave", "Samples", kRate);
    ResetWaveSettings();
    kivtest::TimeCodeAtRest timeCode;
    const std::string wavePath = harness.TempPath("tone.wav");
    const std::string tunePath = harness.TempPath("tune.mid");
    kivfuzz::WriteBytes(wavePath, kivfuzz::MonoRampWave(kRate, kRate / 5, 11));
    kivfuzz::WriteBytes(tunePath, kivfuzz::OneTrackTune({0x00, 0x90, 0x3C, 0x64, 0x08, 0x80, 0x3C,
                                                         0x40, 0x00, 0xFF, 0x2F, 0x00}));

    std::map<std::string, TestDevice*> opened;
    CEffectEngine engine;
    engine.SetOutputDeviceList(
        CSubMixer::MODE_WAVE,
        kivfuzz::TestSoundOutputs(std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}}, kRate,
                                  opened));
    plat::midi::MidiSettings settings;
    settings.loopbackOutputs = 1;
    engine.SetMidiOutputList(
        std::make_unique<CMidiOutList>(&engine, std::make_shared<plat::midi::MidiPorts>(settings)));

    std::string answer;
    KIV_FUZZ_CHECK(plat::mci::SendString("open \"" + wavePath + "\" type waveaudio alias snd",
                                         &answer, 0) == 0);
    KIV_FUZZ_CHECK(plat::mci::SendString("open \"" + tunePath + "\" type sequencer alias seq",
                                         &answer, 0) == 0);

    auto step = [&] {
        harness.Advance(10);
        for (auto& [id, device] : opened) {
            device->RenderMs(10);
            device->ClearCapture();
        }
    };
    const std::string script(reinterpret_cast<const char*>(data), size);
    CMCIDevice device;
    const int ok = device.RunScript(script, 0, 7);
    KIV_FUZZ_CHECK(ok == (device.m_nLastError == 0 ? 1 : 0));
    step();
    std::istringstream lines(script);
    std::string line;
    for (int n = 0; n < 64 && std::getline(lines, line); ++n) {
        answer = "stale";
        if (plat::mci::SendString(line, &answer, 0) != 0) KIV_FUZZ_CHECK(answer.empty());
        step();
    }
    for (int t = 0; t < 300; t += 10) step();
    plat::mci::CloseAll();
    KIV_FUZZ_CHECK(plat::mci::GetOpenCount() == 0);
    harness.Pump();
    ResetWaveSettings();
    return 0;
}
