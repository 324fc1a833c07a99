// Multimedia timers on the manual clock (exact tick times, timers changed
// from inside callbacks) and on real threads (ticks arrive, none coalesced,
// Kill waits), plus the recursive lock that callbacks take.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/core/Window.h"
#include "support/Harness.h"

namespace {

using namespace plat;
using namespace std::chrono_literals;

using ManualTimerTest = kivtest::HarnessTest;  // the clock starts at 1000

TEST_F(ManualTimerTest, TicksFallExactlyOnTheirDueTimes) {
    const struct {
        const char* name;
        UINT delay;
        bool periodic;
        uint64_t advance;
        uint64_t step;  // Advance() in steps of this size
    } cases[] = {
        {"10 ms periodic, one advance", 10, true, 1000, 1000},
        {"10 ms periodic, 1 ms steps", 10, true, 1000, 1},
        {"10 ms periodic, 7 ms steps", 10, true, 1000, 7},
        {"33 ms periodic", 33, true, 1000, 1000},
        {"one-shot", 250, false, 1000, 1000},
        {"one-shot due at the end of the advance", 100, false, 100, 100},
        {"one-shot in small steps", 100, false, 300, 3},
        {"periodic not yet due", 500, true, 499, 499},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t start = harness.Clock().Now64();
        std::vector<uint64_t> ticks;
        MultimediaTimer timer;
        ASSERT_TRUE(timer.Start(c.delay, c.periodic, [&] { ticks.push_back(GetClock().Now64()); }));
        for (uint64_t done = 0; done < c.advance;) {
            const uint64_t step = std::min(c.step, c.advance - done);
            harness.Advance(step);
            done += step;
        }
        std::vector<uint64_t> expected;
        for (uint64_t t = start + c.delay; t <= start + c.advance; t += c.delay) {
            expected.push_back(t);
            if (!c.periodic) break;
        }
        EXPECT_EQ(ticks, expected);
        EXPECT_EQ(timer.IsRunning(), c.periodic);
    }
}

TEST_F(ManualTimerTest, StartFailsForAZeroDelayOrNoCallback) {
    MultimediaTimer timer;
    EXPECT_FALSE(timer.Start(0, true, [] {}));
    EXPECT_FALSE(timer.Start(10, true, nullptr));
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(ManualTimerTest, KillStopsTicksAndStartReplacesARunningTimer) {
    std::vector<std::string> ticks;
    MultimediaTimer timer;
    ASSERT_TRUE(
        timer.Start(10, true, [&] { ticks.push_back("a" + std::to_string(TimeGetTime())); }));
    harness.Advance(25);
    ASSERT_TRUE(
        timer.Start(7, true, [&] { ticks.push_back("b" + std::to_string(TimeGetTime())); }));
    harness.Advance(15);
    timer.Kill();
    EXPECT_FALSE(timer.IsRunning());
    harness.Advance(100);
    EXPECT_EQ(ticks, (std::vector<std::string>{"a1010", "a1020", "b1032", "b1039"}));
    timer.Kill();  // twice is harmless
}

TEST_F(ManualTimerTest, ATimerMayKillOrDeleteItselfInItsCallback) {
    int ticks = 0;
    MultimediaTimer killed;
    ASSERT_TRUE(killed.Start(10, true, [&] {
        if (++ticks == 3) killed.Kill();
    }));
    harness.Advance(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(killed.IsRunning());

    // Deleted under the lock the callback holds, as the engine does.
    CriticalSection lock;
    int deletedAfter = 0;
    auto* owned = new MultimediaTimer;
    ASSERT_TRUE(owned->Start(10, true, [&, owned] {
        ScopedLock hold(lock);
        if (++deletedAfter == 2) delete owned;
    }));
    {
        ScopedLock hold(lock);  // the callback takes it again on this thread
        harness.Advance(100);
    }
    EXPECT_EQ(deletedAfter, 2);
}

TEST_F(ManualTimerTest, ATimerStartedInsideAdvanceFirstFiresOnePeriodLater) {
    std::vector<std::pair<char, uint64_t>> ticks;
    MultimediaTimer outer, inner;
    ASSERT_TRUE(outer.Start(10, false, [&] {
        ticks.emplace_back('o', GetClock().Now64());
        ASSERT_TRUE(inner.Start(25, true, [&] { ticks.emplace_back('i', GetClock().Now64()); }));
        // Restarting the one-shot from its own callback works too.
        ASSERT_TRUE(outer.Start(40, false, [&] { ticks.emplace_back('r', GetClock().Now64()); }));
    }));
    harness.Advance(70);
    EXPECT_EQ(ticks, (std::vector<std::pair<char, uint64_t>>{
                         {'o', 1010}, {'i', 1035}, {'r', 1050}, {'i', 1060}}));
}

TEST_F(ManualTimerTest, ATimerKilledOrDeletedByAnotherCallbackDueAtTheSameTimeDoesNotFire) {
    std::vector<char> ticks;
    MultimediaTimer first, second;
    auto* third = new MultimediaTimer;
    ASSERT_TRUE(first.Start(10, true, [&] {
        ticks.push_back('1');
        second.Kill();
        delete third;
        third = nullptr;
    }));
    ASSERT_TRUE(second.Start(10, true, [&] { ticks.push_back('2'); }));
    ASSERT_TRUE(third->Start(10, true, [&] { ticks.push_back('3'); }));
    harness.Advance(30);
    EXPECT_EQ(ticks, (std::vector<char>{'1', '1', '1'}));
}

TEST_F(ManualTimerTest, TimersOfDifferentPeriodsInterleaveInTimeOrder) {
    const UINT periods[] = {3, 5, 7};
    std::vector<std::pair<uint64_t, UINT>> ticks;
    MultimediaTimer timers[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(timers[i].Start(
            periods[i], true, [&, p = periods[i]] { ticks.emplace_back(GetClock().Now64(), p); }));
    }
    harness.Advance(105);

    // Every multiple of each period, ordered by time, then by start order.
    std::vector<std::pair<uint64_t, UINT>> expected;
    for (uint64_t t = 1; t <= 105; ++t)
        for (UINT p : periods)
            if (t % p == 0) expected.emplace_back(1000 + t, p);
    EXPECT_EQ(ticks, expected);
}

// A suspended timer fires nothing; resumed, it ticks again on the grid it
// started on, from the first point after the resume.
TEST_F(ManualTimerTest, ASuspendedTimerSkipsItsTicksAndResumesOnItsGrid) {
    const struct {
        const char* name;
        uint64_t suspendAt;  // milliseconds after the start (1000)
        uint64_t resumeAt;
        std::vector<uint64_t> ticks;  // up to 100 ms after the start
    } cases[] = {
        {"between two ticks", 25, 57, {1010, 1020, 1060, 1070, 1080, 1090, 1100}},
        {"on a tick: it has fired", 20, 60, {1010, 1020, 1070, 1080, 1090, 1100}},
        {"at once", 20, 20, {1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080, 1090, 1100}},
        {"before the first tick", 0, 93, {1100}},
        {"past the end", 5, 200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t start = harness.Clock().Now64();
        std::vector<uint64_t> ticks;
        MultimediaTimer timer;
        ASSERT_TRUE(timer.Start(10, true, [&] { ticks.push_back(GetClock().Now64() - start + 1000); }));
        harness.Advance(c.suspendAt);
        EXPECT_TRUE(timer.SuspendIf([] { return true; }));
        EXPECT_TRUE(timer.IsSuspended());
        EXPECT_TRUE(timer.IsRunning()) << "suspended is not killed";
        if (c.resumeAt <= 100) {
            harness.Advance(c.resumeAt - c.suspendAt);
            timer.Resume();
            EXPECT_FALSE(timer.IsSuspended());
            harness.Advance(100 - c.resumeAt);
        } else {
            harness.Advance(100 - c.suspendAt);
        }
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST_F(ManualTimerTest, OnlyAnIdleAnswerSuspendsAndOnlyASuspendedTimerResumes) {
    int ticks = 0;
    MultimediaTimer timer;
    EXPECT_FALSE(timer.SuspendIf([] { return true; })) << "not started";
    ASSERT_TRUE(timer.Start(10, true, [&] { ++ticks; }));
    EXPECT_FALSE(timer.SuspendIf([] { return false; }));
    timer.Resume();  // not suspended: nothing changes
    harness.Advance(30);
    EXPECT_EQ(ticks, 3);

    // From its own callback: the tick that finds nothing to do stops the next ones.
    int work = 2;
    ASSERT_TRUE(timer.Start(10, true, [&] {
        ++ticks;
        timer.SuspendIf([&] { return --work <= 0; });
    }));
    ticks = 0;
    harness.Advance(100);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(timer.IsSuspended());
    work = 1;
    timer.Resume();
    harness.Advance(100);
    EXPECT_EQ(ticks, 3);

    // Killing or restarting ends the suspension.
    timer.Kill();
    EXPECT_FALSE(timer.IsSuspended());
    ASSERT_TRUE(timer.Start(10, true, [&] { ++ticks; }));
    harness.Advance(10);
    EXPECT_EQ(ticks, 4);
}

TEST_F(ManualTimerTest, ATimerMayOutliveItsManualClock) {
    MultimediaTimer timer;
    {
        ManualClock other(0);
        SetClock(&other);
        ASSERT_TRUE(timer.Start(10, true, [] {}));
        EXPECT_TRUE(timer.IsRunning());
        SetClock(&harness.Clock());
    }
    EXPECT_FALSE(timer.IsRunning());
    timer.Kill();
}

TEST(CriticalSectionTest, RecursiveOnOneThreadExclusiveAcrossThreads) {
    CriticalSection section;
    auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread([&] {
            got = section.TryLock();
            if (got) section.Unlock();
        }).join();
        return got;
    };
    {
        ScopedLock outer(section);
        ScopedLock inner(section);
        EXPECT_TRUE(section.TryLock());
        section.Unlock();
        inner.Unlock();
        EXPECT_FALSE(tryFromOtherThread());
        outer.Unlock();
        EXPECT_TRUE(tryFromOtherThread());
    }  // the early Unlock()s are not repeated here
    EXPECT_TRUE(tryFromOtherThread());
}

// Real threads: bounded waits for things to happen, never exact timing.
class RealTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(nullptr);
        MessageLoop::Reset();
        MessageLoop::SetUiThread();
    }
    void TearDown() override { MessageLoop::Reset(); }
};

class TickCounter {
public:
    void Tick() {
        std::lock_guard lock(mutex_);
        times_.push_back(std::chrono::steady_clock::now());
        changed_.notify_all();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 2s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return times_.size() >= count; });
    }
    std::vector<std::chrono::steady_clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

TEST_F(RealTimerTest, PeriodicTicksArriveNeverEarlyAndReachAWindowOnTheUiThread) {
    constexpr UINT WM_TICK = WM_APP + 1;
    constexpr auto kPeriod = 10ms;
    struct Target : Window {
        std::vector<std::thread::id> threads;
        LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
            if (msg == WM_TICK) threads.push_back(std::this_thread::get_id());
            return 0;
        }
    } window;
    ASSERT_TRUE(window.Create("Target", nullptr, 0));
    std::mutex mutex;
    std::condition_variable posted;
    bool pending = false;
    MessageLoop::SetWaker([&] {
        std::lock_guard lock(mutex);
        pending = true;
        posted.notify_all();
    });

    TickCounter counter;
    MultimediaTimer timer;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.Start(UINT(kPeriod.count()), true, [&] {
        counter.Tick();
        PostMessage(window.GetSafeHwnd(), WM_TICK, 0, 0);
    }));
    // The host loop: pump whenever the waker says something came.
    const auto deadline = start + 2s;
    while (window.threads.size() < 20 && std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock lock(mutex);
            posted.wait_until(lock, deadline, [&] { return pending; });
            pending = false;
        }
        MessageLoop::Pump();
    }
    timer.Kill();
    MessageLoop::SetWaker(nullptr);

    ASSERT_GE(window.threads.size(), 20u);
    for (auto id : window.threads) EXPECT_EQ(id, std::this_thread::get_id());
    const auto times = counter.Times();
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_GE(times[k] - start, kPeriod * int(k + 1)) << "tick " << k + 1 << " early";
}

TEST_F(RealTimerTest, LateTicksAreDeliveredBackToBackNotCoalesced) {
    constexpr auto kPeriod = 20ms;
    TickCounter counter;
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(UINT(kPeriod.count()), true, [&] {
        counter.Tick();
        // A slow first tick: the next nine deadlines pass meanwhile.
        if (counter.Times().size() == 1) std::this_thread::sleep_for(kPeriod * 10);
    }));
    ASSERT_TRUE(counter.WaitFor(10));
    timer.Kill();

    // A coalescing timer would space every tick a full period apart.
    const auto times = counter.Times();
    int backToBack = 0;
    for (size_t k = 2; k < 10; ++k)
        if (times[k] - times[k - 1] < kPeriod / 2) ++backToBack;
    EXPECT_GT(backToBack, 0);
}

TEST_F(RealTimerTest, AOneShotFiresOnce) {
    TickCounter counter;
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(5, false, [&] { counter.Tick(); }));
    ASSERT_TRUE(counter.WaitFor(1));
    timer.Kill();  // joins the finished thread: no tick can follow
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(counter.Times().size(), 1u);
}

TEST_F(RealTimerTest, ATimerMayDeleteItselfInItsCallback) {
    TickCounter counter;
    CriticalSection lock;
    auto* timer = new MultimediaTimer;
    std::atomic<bool> deleted{false};
    ASSERT_TRUE(timer->Start(5, true, [&, timer] {
        ScopedLock hold(lock);
        if (counter.Times().size() == 2) {
            delete timer;  // returns at once on the timer's own thread
            deleted = true;
        }
        counter.Tick();
    }));
    ASSERT_TRUE(counter.WaitFor(3));
    EXPECT_TRUE(deleted);
    // The detached thread is done once it gets the lock back from the callback.
    ScopedLock hold(lock);
    EXPECT_EQ(counter.Times().size(), 3u);
}

TEST_F(RealTimerTest, KillWaitsForATickInProgress) {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    std::atomic<int> ticks{0};
    std::atomic<bool> finished{false};
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(5, true, [&] {
        if (++ticks > 1) return;
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        finished = true;
    }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return inside; }));
    }
    bool finishedWhenKillReturned = false;
    std::thread killer([&] {
        timer.Kill();
        finishedWhenKillReturned = finished;
    });
    std::this_thread::sleep_for(20ms);  // let Kill start waiting
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    killer.join();
    EXPECT_TRUE(finishedWhenKillReturned);
}

TEST_F(RealTimerTest, ASuspendedTimerSleepsUntilResumed) {
    TickCounter counter;
    MultimediaTimer timer;
    std::atomic<bool> idle{true};
    ASSERT_TRUE(timer.Start(5, true, [&] {
        counter.Tick();
        timer.SuspendIf([&] { return idle.load(); });
    }));
    ASSERT_TRUE(counter.WaitFor(1));
    // Twenty periods without a tick: a timer that still ran would have ticked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counter.Times().size(), 1u);
    EXPECT_TRUE(timer.IsSuspended());

    idle = false;
    const auto resumed = std::chrono::steady_clock::now();
    timer.Resume();
    ASSERT_TRUE(counter.WaitFor(4));
    // No burst of the skipped ticks: the first one after the resume comes
    // within a period (give or take the scheduler), never before it.
    const auto times = counter.Times();
    EXPECT_GE(times[1], resumed);
    timer.Kill();
}

// Work made visible before Resume is never left waiting by a tick that
// decides at the same moment to suspend.
TEST_F(RealTimerTest, WorkHandedOverWhileTheTickSuspendsIsNeverMissed) {
    std::mutex mutex;
    std::condition_variable changed;
    int queued = 0, done = 0;
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(1, true, [&] {
        {
            std::lock_guard lock(mutex);
            done += queued;
            queued = 0;
            changed.notify_all();
        }
        timer.SuspendIf([&] {
            std::lock_guard lock(mutex);
            return queued == 0;
        });
    }));
    for (int round = 1; round <= 200; ++round) {
        {
            std::lock_guard lock(mutex);
            ++queued;
        }
        timer.Resume();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return done == round; })) << "round " << round;
    }
    timer.Kill();
}

// A one-shot of 1 ms may fire before Start has returned; its callback
// deleting the timer must not leave Start writing into freed memory (the
// sanitizer builds report it when it happens).
TEST_F(RealTimerTest, AFirstTickThatDeletesItsTimerNeverRacesStart) {
    for (int round = 0; round < 200; ++round) {
        std::mutex mutex;
        std::condition_variable changed;
        bool deleted = false;
        auto* timer = new MultimediaTimer;
        ASSERT_TRUE(timer->Start(1, false, [&, timer] {
            delete timer;
            std::lock_guard lock(mutex);
            deleted = true;
            changed.notify_all();
        }));
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return deleted; })) << "round " << round;
    }
}

}  // namespace
