// Wave cues in a cue list: a natural end chains the autofollow and a stop
// does not, preemption through the list's groups, a fade heard in the
// samples, and a long list of preempting cues.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "WaveCueFixture.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/StopEffect.h"

namespace wavetest {
namespace {

constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

// Index of the first frame at or after `from` whose left sample satisfies p;
// the size when there is none.
size_t FirstFrame(const std::vector<int32_t>& left, size_t from,
                  const std::function<bool(int32_t)>& p) {
    for (size_t i = from; i < left.size(); ++i)
        if (p(left[i])) return i;
    return left.size();
}

// Stands in a group's playing array; a preemption reaches it.
class GroupProbe : public CEffect {
public:
    int StopInGroup(int group) override {
        stopped.push_back(group);
        if (onStop) onStop();
        return 1;
    }
    std::vector<int> stopped;
    std::function<void()> onStop;
};

TEST_F(WaveCueTest, ANaturalEndStartsTheCueAfterTheAutofollowWithinOneRefill) {
    const Wave first = Ramp(Frames(1520));
    CDSWaveEffect* a = AddWave(File("a.wav", first));
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* c = AddWave(File("c.wav", Level(Frames(1000), -7000)));
    Go(a);
    harness.Pump();
    ASSERT_EQ(follow->GetState(), STATE_PLAYING);
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == STATE_PLAYING; }, 3000));
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    Run(200);

    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, c), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});
    EXPECT_EQ(follow->GetState(), STATE_IDLE);
    // The first cue whole, then the second from its first frame, the gap at
    // most one refill period (and the step the devices are moved by).
    const std::vector<int32_t> left = Channel(A(), 0);
    const size_t lastOfA = first.Frames() - 1;
    for (size_t i = 0; i <= lastOfA; ++i) ASSERT_EQ(left[i], RampLeft(i)) << i;
    const size_t firstOfC = FirstFrame(left, lastOfA + 1, [](int32_t v) { return v == -7000; });
    ASSERT_LT(firstOfC, left.size());
    for (size_t i = lastOfA + 1; i < firstOfC; ++i) ASSERT_EQ(left[i], 0) << i;
    EXPECT_LE(firstOfC - lastOfA - 1, Frames(kRefillMs + kStepMs));
}

TEST_F(WaveCueTest, AStopCueStopsItsTargetAndChainsNothing) {
    CDSWaveEffect* a = AddWave(File("a.wav", Ramp(Frames(2000))));
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* c = AddWave(File("c.wav", Level(Frames(1000), 3000)));
    auto* stop = AddRow<CStopEffect>(EFFECT_STOP);
    stop->AddTarget(a);
    Go(a);
    Run(300);
    Go(stop);
    harness.Pump();
    const size_t stoppedAt = CapturedFrames(A());
    Run(3000);

    EXPECT_EQ(a->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(c->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, c), 0);
    EXPECT_EQ(follow->GetState(), STATE_PLAYING) << "still armed";
    for (size_t i = stoppedAt * 2; i < Heard(A()).size(); ++i) ASSERT_EQ(Heard(A())[i], 0);
}

TEST_F(WaveCueTest, APreemptingGroupStopsWhatPlaysThereBeforeTheNewCueSounds) {
    list->m_waveGroups.SetPreempt(1, 1);
    kivtest::RecordingWindow listWindow;
    CDSWaveEffect* a = AddWave(File("a.wav", Ramp(Frames(3000))));
    a->m_hListWnd = listWindow.GetSafeHwnd();
    Go(a);
    Run(300);
    // After A in the group: what it renders must hold neither cue.
    GroupProbe probe;
    list->m_waveGroups.AddPlaying(1, &probe);
    // Were the new cue already sounding, the device would play it here.
    int32_t peak = 0;
    probe.onStop = [&] {
        A().RenderMs(20);
        for (int32_t s : A().Captured()) peak = std::max(peak, std::abs(s));
        A().ClearCapture();
    };
    CDSWaveEffect* b = AddWave(File("b.wav", Level(Frames(1000), 4000)));
    Go(b);
    EXPECT_EQ(probe.stopped, std::vector<int>{1});
    EXPECT_EQ(peak, 0);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{b});
    // A played only there: released as stopped, and no end notice.
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    harness.Pump();
    EXPECT_EQ(listWindow.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(listWindow.Count(WM_WAVE_DONE), 0);
    Run(50);
    EXPECT_EQ(Channel(A(), 0).back(), 4000);
    b->Stop();
}

TEST_F(WaveCueTest, PreemptionStopsACueOnlyWhereItHappens) {
    list->m_waveGroups.SetDevice(2, 2);
    list->m_waveGroups.OpenDevices(&engine);
    list->m_waveGroups.SetPreempt(1, 1);
    list->m_waveGroups.SetPreempt(2, 1);
    CDSWaveEffect* a = AddWave(File("a.wav", Ramp(Frames(4000))), {1, 2});
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(File("next.wav", Level(Frames(1000), 100)));
    CDSWaveEffect* b = AddWave(File("b.wav", Level(Frames(3000), 2000)), {1});
    CDSWaveEffect* d = AddWave(File("d.wav", Level(Frames(3000), 3000)), {2});
    Go(a);
    Run(500);

    // B takes group 1: A goes on in group 2 alone.
    Go(b);
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    size_t fromA = CapturedFrames(A()), fromB = CapturedFrames(B());
    Run(300);
    // A fades out of group 1 over a few milliseconds; then B alone.
    for (int32_t v : Channel(A(), 0, fromA + Frames(10))) ASSERT_EQ(v, 2000);
    const std::vector<int32_t> group2 = Channel(B(), 0, fromB);
    for (size_t i = 1; i < group2.size(); ++i) ASSERT_EQ(group2[i], group2[i - 1] + 1) << i;

    // Card A is lost and comes back: the refills restore both cues, and A
    // stays out of the group B took.
    A().SimulateLoss();
    fromA = CapturedFrames(A());
    Run(2 * kRefillMs + kStepMs);
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(b->GetState(), STATE_PLAYING);
    const std::vector<int32_t> restored = Channel(A(), 0, fromA);
    for (int32_t v : restored) ASSERT_TRUE(v == 0 || v == 2000) << v;
    EXPECT_EQ(restored.back(), 2000);

    // D takes group 2, the last A played in: A is released as stopped, and
    // nothing follows it.
    Go(d);
    harness.Pump();
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    fromB = CapturedFrames(B());
    Run(1000);
    for (int32_t v : Channel(B(), 0, fromB)) ASSERT_EQ(v, 3000);
    EXPECT_EQ(next->GetState(), STATE_IDLE);
    EXPECT_EQ(follow->GetState(), STATE_PLAYING);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{b});
    EXPECT_EQ(list->m_waveGroups.GetPlaying(2), std::vector<CEffect*>{d});
}

TEST_F(WaveCueTest, FiftyPreemptingCuesGoneThroughLeaveOnlyTheLastSounding) {
    list->m_waveGroups.SetPreempt(1, 1);
    std::vector<CDSWaveEffect*> cues;
    for (int k = 0; k < 50; ++k) {
        const std::string name = "cue" + std::to_string(k) + ".wav";
        cues.push_back(AddWave(File(name, Level(Frames(2000), 100 * (k + 1)))));
    }
    for (int k = 0; k < 50; ++k) {
        const size_t from = CapturedFrames(A());
        Go(cues[size_t(k)]);
        Run(20);
        for (int32_t v : Channel(A(), 0, from)) ASSERT_EQ(v, 100 * (k + 1)) << "cue " << k;
        if (k > 0) {
            ASSERT_EQ(cues[size_t(k) - 1]->GetState(), STATE_IDLE) << "cue " << k - 1;
        }
    }
    harness.Pump();
    const size_t from = CapturedFrames(A());
    Run(500);
    for (int32_t v : Channel(A(), 0, from)) ASSERT_EQ(v, 5000);
    for (int k = 0; k < 49; ++k) {
        EXPECT_EQ(cues[size_t(k)]->GetState(), STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, cues[size_t(k)]),
                  std::vector<plat::WPARAM>{RELEASE_STOPPED});
    }
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{cues.back()});
}

// Level 8000 is 20 dB down: the linear fade moves the level by one unit a
// millisecond, so t ms into the fade the sound is t/100 dB down, until it
// holds at a tenth of full scale.
TEST_F(WaveCueTest, AFadeFromFullLevelToMinusTwentyDecibelsIsHeard) {
    CDSWaveEffect* wave = AddWave(File("fade.wav", Level(Frames(4000), 10000)));
    auto* fade = AddRow<CFadeEffect>(EFFECT_FADE);
    fade->SetTarget(wave);
    fade->SetFadeType(CFadeEffect::FADE_LINEAR);
    fade->SetDuration(2000);
    fade->SetGroupVolume(1, 8000, 8000);
    Go(wave);
    Run(100);
    ASSERT_EQ(fade->Cue(), 1);
    ASSERT_EQ(fade->Play(PLAY_MANUAL), 1);
    const size_t start = CapturedFrames(A());
    Run(2500);
    const std::vector<int32_t> left = Channel(A(), 0, start), right = Channel(A(), 1, start);

    auto level = [](double ms) {
        return 10000.0 * std::pow(10.0, -std::clamp(ms, 0.0, 2000.0) / 2000.0);
    };
    // A step every 25 ms on the 10 ms ticks, heard from the next period: the
    // sound lags the curve by at most 40 ms.
    for (int t = 0; t <= 2400; t += 100) {
        const double heard = left[Frames(t)];
        EXPECT_LE(heard, level(t - 40) + 1) << t << " ms";
        EXPECT_GE(heard, level(t) - 1) << t << " ms";
        EXPECT_EQ(right[Frames(t)], left[Frames(t)]) << t << " ms";
    }
    for (size_t i = Frames(2050); i < left.size(); ++i) ASSERT_EQ(left[i], 1000) << i;
    EXPECT_EQ(wave->m_liveLevels.GetVolumeLeft(1), 8000);
    EXPECT_EQ(wave->m_assignments.GetVolumeLeft(1), CChannelMixer::kFullLevel);
    wave->Stop();
}

}  // namespace
}  // namespace wavetest
