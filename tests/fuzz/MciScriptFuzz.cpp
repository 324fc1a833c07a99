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
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

constexpr int kRate = 11025;

void Put(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fifth of a second of a mono ramp, 16-bit.
Bytes Wave() {
    const uint32_t frames = kRate / 5;
    Bytes b = {'R', 'I', 'F', 'F'};
    Put(b, 36 + frames * 2, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, 1, 2);
    Put(b, kRate, 4);
    Put(b, kRate * 2, 4);
    Put(b, 2, 2);
    Put(b, 16, 2);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    Put(b, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) Put(b, uint16_t(int16_t(i * 11)), 2);
    return b;
}

Bytes Tune() {
    const Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x08, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 100, 'M', 'T', 'r', 'k', 0, 0};
    b.push_back(uint8_t(track.size() >> 8));
    b.push_back(uint8_t(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    harness.Profile().WriteProfileInt("DSWave", "Samples", kRate);
    ResetWaveSettings();
    kivtest::TimeCodeAtRest timeCode;
    const std::string wavePath = harness.TempPath("tone.wav");
    const std::string tunePath = harness.TempPath("tune.mid");
    WriteBytes(wavePath, Wave());
    WriteBytes(tunePath, Tune());

    std::map<std::string, TestDevice*> opened;
    CEffectEngine engine;
    engine.SetOutputDeviceList(
        CSubMixer::MODE_WAVE,
        std::make_unique<CSoundDeviceList>(
            nullptr, 0, std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}},
            [&opened](
                const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                auto device =
                    std::make_unique<TestDevice>(WaveFormat::Pcm(kRate, 2, 16), entry.description);
                opened[entry.id] = device.get();
                return device;
            }));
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
