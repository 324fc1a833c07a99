// A wave cue streaming any file: a cue list on an engine whose outputs are
// test devices, one wave row pointing at the input, then Cue, Play, time
// stepped with the manual clock while the devices render, and a stop. A
// damaged file must never crash or hang the cue, the list or the mixer.
//
// The first byte chooses how the cue is set up; the rest is the file:
//   bits 0-1  play count 1 to 4
//   bit 2     group 2 on the second output as well
//   bit 3     a segment (100 ms to 400 ms, twice)
//   bit 4     a pause and a resume half way
//   bit 5     stopped half way rather than left to end
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/LoopEffect.h"
#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveReader.h"
#include "platform/audio/TestDevice.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "tests/fuzz/FuzzMedia.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using plat::audio::TestDevice;
using plat::audio::WaveFormat;

// Small and not a multiple of 1000, as in the wave cue tests.
constexpr int kRate = 11025;
constexpr int kStepMs = 10;
// Long enough for several refills, a segment's repeats and a short file's end.
constexpr int kRunMs = 1500;

// Where the test must wait for the wave readers to finish what they were
// given, so that each step sees the same state whatever the threads' timing:
// after the cue (the reader fills the first ring), after each clock step
// (the refills it asked for), and before the file and the cue go away.
void SettleReaders() {
    CWaveReader::Instance().WaitIdle();
}

CTimeCode Ms(int ms) {
    CTimeCode t;
    t.m_seconds = ms / 1000;
    t.m_frames = ms % 1000;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];

    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    harness.Profile().WriteProfileInt("DSWave", "Samples", kRate);
    ResetWaveSettings();
    kivtest::TimeCodeAtRest timeCode;
    std::map<std::string, TestDevice*> opened;
    CEffectEngine engine;
    engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, kivfuzz::TestSoundOutputs(
                                                         std::vector<plat::audio::DeviceEntry>{
                                                             {"Card A", "a"}, {"Card B", "b"}},
                                                         kRate, opened));
    kivtest::RecordingWindow owner;
    auto* list = new CEffectList(&owner, 0);
    if (options & 0x04) {
        list->m_waveGroups.SetDevice(2, 2);
        list->m_waveGroups.OpenDevices(&engine);
    }

    const std::string path = harness.TempPath("cue.wav");
    KIV_FUZZ_CHECK(kivfuzz::WriteInputFile(path, data + 1, size - 1));
    std::unique_ptr<CEffect> ownedWave = list->CreateEffect(EFFECT_WAVE);
    auto* wave = dynamic_cast<CDSWaveEffect*>(ownedWave.get());
    KIV_FUZZ_CHECK(wave != nullptr);
    wave->m_strFilePath = path;
    wave->m_nPlayCount = 1 + (options & 0x03);
    if (options & 0x08) wave->m_segments.AddTail(new CLoopEffect(Ms(100), Ms(400), 2));
    for (int g = 1; g <= 2; ++g) {
        const bool assigned = g == 1 || (options & 0x04);
        wave->m_assignments.SetAssignFlag(g, assigned ? 1 : 0);
        wave->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
        wave->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
    }
    KIV_FUZZ_CHECK(list->InsertEffect(list->GetCount() - 1, std::move(ownedWave)) >= 0);
    const int row = list->GetIndex(wave);

    auto step = [&] {
        harness.Advance(kStepMs);
        SettleReaders();
        for (auto& [id, device] : opened) {
            device->RenderMs(kStepMs);
            device->ClearCapture();
        }
    };
    if (list->Cue(row) == 1) {
        SettleReaders();
        list->Play(row, PLAY_MANUAL);
        for (int t = 0; t < kRunMs; t += kStepMs) {
            if (t == kRunMs / 2) {
                if (options & 0x10) {
                    list->Pause(row);
                    step();
                    list->Play(row, PLAY_MANUAL);
                }
                if (options & 0x20) list->Stop(row);
            }
            step();
        }
    }
    // A stop ends the cue at once, whatever state the file left it in.
    list->Stop(row);
    KIV_FUZZ_CHECK(wave->GetState() == STATE_IDLE);
    step();
    SettleReaders();
    owner.DestroyWindow();  // the list and its cue go with it
    harness.Pump();
    ResetWaveSettings();
    return 0;
}
