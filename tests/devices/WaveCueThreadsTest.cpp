// A wave cue between threads: the refills and fade steps on the timer
// thread, releases, stops, edits and level changes on the user-interface
// thread, the devices mixing on a thread of their own. The ordered cases run
// the timer on a second thread stepped by the test; the free-running ones are
// bounded in time by a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/Watchdog.h"
#include "WaveCueFixture.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/LoopEffect.h"
#include "platform/core/Window.h"

namespace wavetest {
namespace {

constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

CLoopEffect* Segment(int startMs, int endMs, int repeat) {
    auto time = [](int ms) {
        CTimeCode t;
        t.m_seconds = ms / 1000;
        t.m_frames = ms % 1000;
        return t;
    };
    return new CLoopEffect(time(startMs), time(endMs), repeat);
}

// A wave cue whose level changes can be held at the point where they touch
// the buffers, and whose busy word a test can take.
class GatedWave : public CDSWaveEffect {
public:
    using CDSWaveEffect::CDSWaveEffect;
    void AdjustVolume(CChannelMixer& levels) override {
        ++adjustments;
        if (onAdjust) {
            auto hook = std::move(onAdjust);
            onAdjust = nullptr;
            hook();
        }
        CDSWaveEffect::AdjustVolume(levels);
    }
    bool HoldBusy() { return TryTakeBusy(); }
    void LetBusyGo() { GiveBusy(); }

    std::atomic<int> adjustments{0};
    std::function<void()> onAdjust;
};

using kivtest::Watchdog;

class WaveThreadsTest : public WaveCueTest {
protected:
    // One step with the timer on a thread of its own: what the refills post
    // waits until this thread pumps.
    void StepOnTimerThread() {
        std::thread timer([this] { harness.Advance(kStepMs); });
        timer.join();
        for (auto& [id, device] : opened) {
            device->RenderMs(kStepMs);
            device->ClearCapture();
        }
    }

    // Steps until a refill has posted the end of a cue's sound, not yet delivered.
    bool RunUntilEndPosted() {
        for (int t = 0; t < 3000; t += kStepMs) {
            harness.Pump();
            StepOnTimerThread();
            if (plat::MessageLoop::QueuedCount() > 0) return true;
        }
        return false;
    }

    GatedWave* AddGatedWave(const std::string& path) {
        return AddWave(std::make_unique<GatedWave>(owner.GetSafeHwnd()), path);
    }

    // The timer ticking as fast as it can on one thread and card A mixing on
    // another, until the object goes.
    class FreeRunning {
    public:
        FreeRunning(kivtest::Harness& harness, TestDevice& device, uint32_t frames)
            : timer_([this, &harness] {
                  while (!stop_.load()) harness.Advance(5);
              }),
              mixing_([this, &device, frames] {
                  while (!stop_.load()) {
                      device.Render(frames);
                      device.ClearCapture();
                  }
              }) {}
        ~FreeRunning() {
            stop_ = true;
            timer_.join();
            mixing_.join();
        }

    private:
        std::atomic<bool> stop_{false};
        std::thread timer_;
        std::thread mixing_;
    };
};

// ---------------------------------------------------------------------------
// The end notice against a stop

TEST_F(WaveThreadsTest, AnEndNoticeThatArrivesAfterAStopChainsNothing) {
    CDSWaveEffect* a = AddWave(File("a.wav", Ramp(Frames(400))));
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* c = AddWave(File("c.wav", Level(Frames(400), 500)));
    Go(a);
    ASSERT_TRUE(RunUntilEndPosted());
    ASSERT_EQ(a->GetState(), STATE_PLAYING);
    a->Stop();
    harness.Pump();
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(c->GetState(), STATE_IDLE);
    EXPECT_EQ(follow->GetState(), STATE_PLAYING);
}

TEST_F(WaveThreadsTest, AnEndNoticeThatArrivesAfterThePlayStartedAgainEndsNothing) {
    CDSWaveEffect* a = AddWave(File("a.wav", Ramp(Frames(400))));
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* c = AddWave(File("c.wav", Level(Frames(400), 500)));
    Go(a);
    ASSERT_TRUE(RunUntilEndPosted());
    ASSERT_EQ(a->Play(PLAY_MANUAL), 1);  // from the top
    harness.Pump();
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(c->GetState(), STATE_IDLE);
    // Its own end still chains.
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == STATE_PLAYING; }, 2000));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(follow->GetState(), STATE_IDLE);
}

// ---------------------------------------------------------------------------
// A fade step against a release

TEST_F(WaveThreadsTest, AReleaseWaitsForAFadeStepThatIsApplyingLevels) {
    GatedWave* wave = AddGatedWave(File("fade.wav", Level(Frames(3000), 8000)));
    auto* fade = AddRow<CFadeEffect>(EFFECT_FADE);
    fade->SetTarget(wave);
    fade->SetDuration(1000);
    Go(wave);
    ASSERT_EQ(fade->Cue(), 1);
    ASSERT_EQ(fade->Play(PLAY_MANUAL), 1);

    std::atomic<bool> inStep{false}, releasing{false}, released{false};
    bool releasedDuringStep = true;
    wave->onAdjust = [&] {
        inStep = true;
        while (!releasing.load()) std::this_thread::yield();
        // The release has begun: it must not get past the locks this step holds.
        for (int i = 0; i < 20000; ++i) std::this_thread::yield();
        releasedDuringStep = released.load();
    };
    std::thread timer([this] { harness.Advance(CFadeEffect::kStepPeriodMs + kStepMs); });
    while (!inStep.load()) std::this_thread::yield();
    releasing = true;
    wave->Release(RELEASE_STOPPED);
    released = true;
    timer.join();
    harness.Pump();

    EXPECT_FALSE(releasedDuringStep);
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
    // A released target takes no further steps.
    const int before = wave->adjustments.load();
    harness.Advance(200);
    EXPECT_EQ(wave->adjustments.load(), before);
}

TEST_F(WaveThreadsTest, FadesEditsAndReleasesOnFreeRunningThreadsNeverDeadlock) {
    Watchdog watchdog(std::chrono::seconds(60));
    const std::string path = File("free.wav", Ramp(Frames(1000)));
    CDSWaveEffect* wave = AddWave(path);
    auto* fade = AddRow<CFadeEffect>(EFFECT_FADE);
    fade->SetTarget(wave);
    fade->SetDuration(200);
    std::optional<FreeRunning> running(std::in_place, harness, A(), 64);
    for (int round = 0; round < 150; ++round) {
        ASSERT_EQ(list->Cue(list->GetIndex(wave)), 1) << round;
        ASSERT_EQ(list->Play(list->GetIndex(wave), PLAY_MANUAL), 1) << round;
        fade->Cue();
        fade->Play(PLAY_MANUAL);
        for (int k = 0; k < 3; ++k) wave->SetGroupVolume(1, 9000 - 1000 * k, 9000);
        harness.Pump();
        switch (round % 4) {
            case 0:
                wave->Release(RELEASE_STOPPED);
                break;
            case 1:
                wave->Stop();
                break;
            case 2:
                wave->Pause();
                wave->Release(RELEASE_QUIET);
                break;
            default:
                wave->Seek(SEEK_BEGIN, 0);
                wave->Seek(SEEK_RELATIVE, 100);
                wave->Seek(SEEK_END_SCRUB, 0);
                wave->Stop();
                break;
        }
        fade->Release(RELEASE_QUIET);
        harness.Pump();
        ASSERT_NE(wave->GetState(), STATE_PLAYING) << round;
    }
    running.reset();
    harness.Pump();
    EXPECT_EQ(wave->GetBusyFaults(), 0);
}

// ---------------------------------------------------------------------------
// Segments edited while the cue plays

TEST_F(WaveThreadsTest, EditedSegmentsReachAPlayingCueOnlyThroughItsReload) {
    const Wave w = Ramp(Frames(6000));
    CDSWaveEffect* wave = AddWave(File("edit.wav", w));
    wave->m_segments.AddTail(Segment(1000, 1200, 1000));
    Go(wave);
    Run(600);
    // The page writes new segments into the playing cue: the stream keeps the
    // ones it was cued with until the edit is applied.
    CLoopEffectList edited;
    edited.AddTail(Segment(4000, 4400, 1000));
    wave->m_segments = edited;
    size_t from = CapturedFrames(A());
    Run(600);
    for (long long f : RampFrames(A(), from)) {
        ASSERT_GE(f, long(Frames(1000)));
        ASSERT_LT(f, long(Frames(1200)));
    }
    wave->m_nChangeLevel = 2;
    wave->ApplyChanges();
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    from = CapturedFrames(A());
    Run(600);
    for (long long f : RampFrames(A(), from)) {
        ASSERT_GE(f, long(Frames(4000)));
        ASSERT_LT(f, long(Frames(4400)));
    }
    wave->Stop();
}

TEST_F(WaveThreadsTest, EditsAppliedWhileRefillsRunOnTheirThread) {
    Watchdog watchdog(std::chrono::seconds(60));
    CDSWaveEffect* wave = AddWave(File("edits.wav", Ramp(Frames(3000))));
    wave->m_segments.AddTail(Segment(100, 300, 1000));
    Go(wave);
    std::optional<FreeRunning> running(std::in_place, harness, A(), 128);
    for (int round = 0; round < 100; ++round) {
        CLoopEffectList edited;
        const int start = 10 * (round % 50);
        edited.AddTail(Segment(start, start + 40 + round, 1 + round % 3));
        wave->m_segments = edited;
        wave->m_nChangeLevel = 2 + round % 2;
        wave->ApplyChanges();
        // Level 3 leaves it cued; a cue that ran out meanwhile is idle.
        if (wave->GetState() != STATE_PLAYING) {
            ASSERT_EQ(wave->Cue(), 1) << round;
            ASSERT_EQ(wave->Play(PLAY_MANUAL), 1) << round;
        }
        harness.Pump();
    }
    running.reset();
    EXPECT_EQ(wave->GetBusyFaults(), 0);
    wave->Stop();
}

// ---------------------------------------------------------------------------
// The busy word

TEST_F(WaveThreadsTest, AReleaseOnTheTimerThreadFinishesInItsTick) {
    CDSWaveEffect* wave = AddWave(File("timer.wav", Ramp(Frames(2000))));
    Go(wave);
    Run(300);
    // As a restart effect does: a timer callback releases the cue.
    struct Owner {
        CDSWaveEffect* wave;
        std::thread::id thread;
    } own{wave, {}};
    CEffectTimer releaser(
        0,
        [](int code, int, void* p) {
            if (code != CEffectTimer::CALL_EXPIRED) return;
            auto* o = static_cast<Owner*>(p);
            o->thread = std::this_thread::get_id();
            o->wave->Release(RELEASE_STOPPED);
        },
        &own);
    releaser.SetState(CEffectTimer::TIMER_RUNNING);
    std::thread timer([this] { harness.Advance(3 * kStepMs); });
    timer.join();
    harness.Pump();
    EXPECT_NE(own.thread, std::thread::id());
    EXPECT_NE(own.thread, std::this_thread::get_id());
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
    EXPECT_EQ(wave->GetBusyFaults(), 0);
}

TEST_F(WaveThreadsTest, ABusyWordItsOwnThreadHoldsIsReportedNotWaitedFor) {
    list->m_waveGroups.SetPreempt(1, 1);
    GatedWave* held = AddGatedWave(File("held.wav", Ramp(Frames(2000))));
    CDSWaveEffect* next = AddWave(File("next.wav", Level(Frames(2000), 700)));
    Go(held);
    Run(300);
    // A refill that never gave the ring back, on this very thread: the
    // preemption's release must neither wait for it nor give up releasing.
    ASSERT_TRUE(held->HoldBusy());
    const auto began = std::chrono::steady_clock::now();
    Go(next);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    EXPECT_EQ(held->GetState(), STATE_IDLE);
    EXPECT_EQ(held->GetBuffer(0), nullptr);
    EXPECT_GT(held->GetBusyFaults(), 0);
    held->LetBusyGo();
    EXPECT_EQ(next->GetState(), STATE_PLAYING);
    next->Stop();
}

TEST_F(WaveThreadsTest, ABusyWordAnotherThreadKeepsIsWaitedForOnlyUpToTheLimit) {
    CDSWaveEffect::SetBusyWaitLimit(50);
    GatedWave* held = AddGatedWave(File("held.wav", Ramp(Frames(2000))));
    Go(held);
    Run(300);
    std::thread other([held] { ASSERT_TRUE(held->HoldBusy()); });
    other.join();
    const auto began = std::chrono::steady_clock::now();
    held->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(held->GetState(), STATE_IDLE);
    EXPECT_GT(held->GetBusyFaults(), 0);
    held->LetBusyGo();
}

}  // namespace
}  // namespace wavetest
