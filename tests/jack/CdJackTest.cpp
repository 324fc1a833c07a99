// A CD cue through the real sound server: the JACK dummy server that `make
// test` starts under a private name. A disc image the test writes plays from
// the engine's drive list on the server, and a client of our own captures
// both channels. Skipped where no such server answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/devices/CDDriveList.h"
#include "engine/devices/DiscEffect.h"
#include "support/CdImage.h"
#include "tests/jack/JackAudioCapture.h"
#include "tests/jack/JackEngineFixture.h"
#include "tests/jack/XrunRetry.h"

namespace {

// Power of one frequency in a stretch of samples (Goertzel).
double Power(const std::vector<float>& x, size_t from, size_t count, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// A stretch of the captured ramp at one offset from the image's place.
struct Stretch {
    double offset;  // disc samples
    std::size_t points;
};

// Splits the offsets measured along the capture into stretches of one
// offset each (within `tolerance`). A new stretch begins only where three
// offsets in a row agree on it; an offset that agrees with neither the
// stretch it is in nor its followers (the converter ringing at the ramp's
// wrap) is counted in `strays`.
std::vector<Stretch> SplitIntoStretches(const std::vector<double>& offsets, double tolerance,
                                        std::size_t* strays) {
    std::vector<Stretch> stretches;
    *strays = 0;
    auto agree = [&](std::size_t i, double offset) {
        return i < offsets.size() && std::abs(offsets[i] - offset) < tolerance;
    };
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!stretches.empty() && agree(i, stretches.back().offset)) {
            ++stretches.back().points;
        } else if (agree(i + 1, offsets[i]) && agree(i + 2, offsets[i])) {
            stretches.push_back({offsets[i], 1});
        } else {
            ++*strays;
        }
    }
    return stretches;
}

class CdJackTest : public kivtest::jack::EngineFixture<> {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        capture_ =
            std::make_unique<kivtest::jack::AudioCapture>("kivcdcapture-" + Tag(), 2, 48000 * 8);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        ASSERT_NO_FATAL_FAILURE(StartEngine("kivcd", capture_->Rate()));
        engine_->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine_->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);

        // Tracks of 4, 10 and 4 seconds; the image is drive D: of the profile.
        image_ = kivtest::WriteCdImage(folder_, "show", {300, 750, 300});
        profile_.WriteProfileString("CDImages", "Image1", image_.cuePath);
        drives_ = std::make_unique<CCDDriveList>(
            std::vector<plat::cd::DriveEntry>{{'D', image_.cuePath, true}});
        SetCDDriveList(drives_.get());
        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
    }

    void ReleaseDevices() override {
        SetCDDriveList(nullptr);
        drives_.reset();
    }

    void PlayTrackTwoOnce(const kivtest::jack::XrunWatch& xruns);

    std::unique_ptr<kivtest::jack::AudioCapture> capture_;
    kivtest::CdImage image_;
    std::unique_ptr<CCDDriveList> drives_;
};

// One run: the cue played to a fresh capture, what arrived against the
// image, in the server's frames.
void CdJackTest::PlayTrackTwoOnce(const kivtest::jack::XrunWatch& xruns) {
    capture_.reset();
    capture_ =
        std::make_unique<kivtest::jack::AudioCapture>("kivcdcapture-" + Tag(), 2, 48000 * 8);
    ASSERT_TRUE(capture_->IsOpen());
    std::unique_ptr<CEffect> ownedDisc = list_->CreateEffect(EFFECT_CD);
    auto* disc = dynamic_cast<CDiscEffect*>(ownedDisc.get());
    ASSERT_NE(disc, nullptr);
    disc->m_strDrive = "CD_Audio_D:";
    disc->m_bWholeDisc = 0;
    disc->m_nTrack = 2;
    disc->m_nStartSeconds = 5;
    disc->m_nDurationSeconds = 3;
    for (int g = 1; g <= 8; ++g) disc->m_assignments.SetAssignFlag(g, g == 1 ? 1 : 0);
    list_->InsertEffect(list_->GetCount() - 1, std::move(ownedDisc));

    const int i = list_->GetIndex(disc);
    ASSERT_EQ(list_->Cue(i), 1) << disc->GetFailure();
    EXPECT_EQ(disc->GetLength(), 3000);
    drives_->FindDrive("CD_Audio_D:")->WaitIdle();
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 0", 0));
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 1", 1));
    ASSERT_EQ(list_->Play(i, PLAY_MANUAL), 1) << disc->GetFailure();
    ASSERT_TRUE(PumpUntil([&] { return disc->GetState() == STATE_IDLE; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));

    const double rate = capture_->Rate();
    const std::vector<float> left = capture_->Frames(0), right = capture_->Frames(1);
    // The right channel of the image is never silent: it marks the sound.
    const auto first = size_t(
        std::find_if(right.begin(), right.end(), [](float v) { return v != 0; }) - right.begin());
    ASSERT_LT(first, right.size());
    size_t last = right.size();
    while (last > first && right[last - 1] == 0) --last;
    // Three seconds, give or take what the converter reads ahead and the
    // stop's fade.
    EXPECT_NEAR(double(last - first), 3 * rate, 0.05 * rate);

    // The right channel counts the disc's samples: it must follow the image
    // from track 2 + 5 s at 44100 a second, wherever it is not at a wrap.
    const double ratio = 44100.0 / rate;
    const int64_t start = image_.TrackStartSample(2) + 5 * 44100;
    std::vector<double> offsets;
    for (size_t k = first + size_t(0.2 * rate); k < first + size_t(2.8 * rate); k += 97) {
        const double value = double(right[k]) * 32768 - 1;
        const double expected = std::fmod(double(start) + double(k - first) * ratio, 30000);
        double d = value - expected;
        if (d > 15000) d -= 30000;
        if (d < -15000) d += 30000;
        offsets.push_back(d);
    }
    // Unbroken, the ramp is one stretch at one offset. A cycle the server
    // skipped or gave a late client (an xrun) moves what follows by whole
    // periods: each break is one of those, and there are no more breaks
    // than xruns.
    std::size_t strays = 0;
    const std::vector<Stretch> stretches = SplitIntoStretches(offsets, 3, &strays);
    ASSERT_FALSE(stretches.empty()) << "no ramp";
    // Where it starts: within a few milliseconds of the image's place.
    EXPECT_LT(std::abs(stretches[0].offset), 0.005 * 44100) << stretches[0].offset;
    EXPECT_LE(strays, offsets.size() * 5 / 100) << "the ramp is broken";
    const double period = double(capture_->BufferSize()) * ratio;
    for (std::size_t n = 1; n < stretches.size(); ++n) {
        const double jump = stretches[n].offset - stretches[n - 1].offset;
        EXPECT_NEAR(jump, std::round(jump / period) * period, 3)
            << "a break of " << jump << " samples after " << stretches[n - 1].points
            << " points, not whole periods of " << period;
    }
    EXPECT_LE(int(stretches.size()) - 1, xruns.Count())
        << stretches.size() << " stretches of the ramp at offsets from " << stretches[0].offset
        << " to " << stretches.back().offset;

    // The left channel is the tone of seconds 5, 6 and 7 of track 2, in turn.
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const size_t from = first + size_t((s + 0.15) * rate), count = size_t(0.7 * rate);
        const int want = kivtest::CdToneHz(2, (5 + s) * 44100);
        const double hit = Power(left, from, count, want, rate);
        for (int other : {want - 55, want + 55, want - 110, want + 110})
            EXPECT_GT(hit, 100 * Power(left, from, count, other, rate)) << other;
        double sum = 0;
        for (size_t k = from; k < from + count; ++k) sum += double(left[k]) * left[k];
        EXPECT_NEAR(std::sqrt(sum / double(count)) * 32768, 8000 / std::sqrt(2.0), 200);
    }
}

// A run that failed while the server reported xruns (a loaded machine) is
// run again.
TEST_F(CdJackTest, TrackTwoFromFiveSecondsForThreeIsHeardAsTheImageHasIt) {
    EXPECT_FALSE(kivtest::jack::RetryOnXrun(
        [this](const kivtest::jack::XrunWatch& xruns) { PlayTrackTwoOnce(xruns); }));
}

}  // namespace
