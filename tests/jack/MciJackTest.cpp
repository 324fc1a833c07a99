// An MCI cue through the real sound server (the JACK dummy server `make test`
// starts under a private name): its script opens a wave file as waveaudio and
// plays it; the sound is captured by a client of our own, and the cue's
// natural end starts the cue after its autofollow. Skipped where no such
// server answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/MciEffect.h"
#include "platform/mci/Mci.h"
#include "support/RecordingWindow.h"
#include "tests/devices/WaveCueFixture.h"
#include "tests/jack/JackAudioCapture.h"
#include "tests/jack/JackEngineFixture.h"

namespace {

// Left samples that count frames from -10000 up, so a lost or repeated frame
// shows; the right channel mirrors them.
int32_t RampAt(size_t frame) {
    return int32_t(frame % 20000) - 10000;
}

class MciJackTest : public kivtest::jack::EngineFixture<kivtest::RecordingWindow> {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        capture_ =
            std::make_unique<kivtest::jack::AudioCapture>("kivmcicapture-" + Tag(), 1, 48000 * 8);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        ASSERT_NO_FATAL_FAILURE(StartEngine("kivmci", capture_->Rate()));
        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
    }

    void ReleaseDevices() override { plat::mci::CloseAll(); }

    std::unique_ptr<kivtest::jack::AudioCapture> capture_;
};

TEST_F(MciJackTest, AWaveFileAScriptPlaysIsHeardAndItsNaturalEndChainsTheAutofollow) {
    const uint32_t rate = capture_->Rate();
    const uint32_t frames = rate;  // one second
    const std::string path = folder_ + "/ramp.wav";
    wavetest::WriteWave(
        path,
        wavetest::MakeWave(
            frames, [](size_t i, int c) { return c ? -RampAt(i) : RampAt(i); }, 2, 16, int(rate)));

    std::unique_ptr<CEffect> ownedMci = list_->CreateEffect(EFFECT_MCI);
    auto* mci = dynamic_cast<CMCIEffect*>(ownedMci.get());
    ASSERT_NE(mci, nullptr);
    mci->m_strCueScript = "open \"" + path + "\" type waveaudio alias ramp";
    mci->m_strPlayScript = "play ramp from 0 notify";
    mci->m_strCloseScript = "close ramp";
    list_->InsertEffect(list_->GetCount() - 1, std::move(ownedMci));
    list_->InsertEffect(list_->GetCount() - 1, list_->CreateEffect(EFFECT_AUTOFOLLOW));
    std::unique_ptr<CEffect> ownedNext = list_->CreateEffect(EFFECT_MCI);
    auto* next = dynamic_cast<CMCIEffect*>(ownedNext.get());
    list_->InsertEffect(list_->GetCount() - 1, std::move(ownedNext));

    const int i = list_->GetIndex(mci);
    ASSERT_EQ(list_->Cue(i), 1) << GetMCIErrorText(mci->m_device);
    EXPECT_EQ(mci->GetLength(), 1000);
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 0"));
    ASSERT_EQ(list_->Play(i, PLAY_MANUAL), 1) << GetMCIErrorText(mci->m_device);
    ASSERT_TRUE(PumpUntil([&] { return next->GetState() == STATE_PLAYING; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(doc_.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(doc_.Params(WM_EFFECT_PLAYING, next), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});

    // The ramp, in order, with the longest run lasting; the sound may stop
    // before the capture does, and nothing of the file is heard twice.
    kivtest::jack::RampRuns runs;
    ASSERT_NO_FATAL_FAILURE(kivtest::jack::MeasureRamp(capture_->Frames(), true, &runs));
    EXPECT_GE(runs.longest, size_t(rate / 4));
    EXPECT_LE(runs.sounding, size_t(frames));
    EXPECT_GE(runs.sounding, size_t(frames) * 9 / 10);
    EXPECT_EQ(plat::mci::GetOpenCount(), 0) << "the release closed it";
}

}  // namespace
