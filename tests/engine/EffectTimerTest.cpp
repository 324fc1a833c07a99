#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectTimer.h"
#include "platform/core/Clock.h"
#include "support/Harness.h"

namespace {

constexpr int kCallPeriodic = CEffectTimer::CALL_PERIODIC;
constexpr int kCallExpired = CEffectTimer::CALL_EXPIRED;

struct Call {
    int code;
    int ms;
    uint64_t at;  // milliseconds since the service started
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
    *os << "{code " << c.code << ", ms " << c.ms << ", at " << c.at << "}";
}

// The owner passed to the timer: records every call, and may act on it.
struct Owner {
    uint64_t origin = 0;
    std::vector<Call> calls;
    std::function<void(int code)> onCall;

    static void Callback(int code, int ms, void* owner) {
        auto* self = static_cast<Owner*>(owner);
        self->calls.push_back({code, ms, plat::GetClock().Now64() - self->origin});
        if (self->onCall) self->onCall(code);
    }
};

// The service runs while its start instance lives; the harness must come first
// so that the service's timer is driven by the manual clock.
class EffectTimerTest : public kivtest::HarnessTest {
protected:
    std::unique_ptr<CEffectTimer> service = std::make_unique<CEffectTimer>();
    const uint64_t start = harness.Clock().Now64();
    const plat::DWORD startTick = GetEngineTick();

    uint64_t Since() const { return plat::GetClock().Now64() - start; }
    std::unique_ptr<CEffectTimer> OneShot(Owner& owner, int duration) {
        owner.origin = start;
        return std::make_unique<CEffectTimer>(duration, &Owner::Callback, &owner);
    }
    std::unique_ptr<CEffectTimer> Periodic(Owner& owner, int duration, int period) {
        owner.origin = start;
        return std::make_unique<CEffectTimer>(duration, period, &Owner::Callback, &owner);
    }
    // A tick that comes late: time jumps, then every overdue tick fires at once
    // (the first one covering the whole gap, the rest nothing).
    void LateTo(uint64_t sinceStart) {
        harness.Clock().Set(start + sinceStart);
        harness.Advance(0);
    }
};

// ---------------------------------------------------------------------------
// Service

TEST_F(EffectTimerTest, ServiceRunsAtTenMillisecondsUntilTheLastInstanceGoes) {
    EXPECT_TRUE(IsEffectTimerServiceRunning());
    EXPECT_EQ(GetEffectTimerPeriod(), 10);

    // A timer outliving the start instance keeps the service going.
    Owner owner;
    auto timer = OneShot(owner, 30);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    service.reset();
    EXPECT_TRUE(IsEffectTimerServiceRunning());
    harness.Advance(40);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, 30, 40}}));

    timer.reset();
    EXPECT_FALSE(IsEffectTimerServiceRunning());
    const plat::DWORD tick = GetEngineTick();
    harness.Advance(100);
    EXPECT_EQ(GetEngineTick(), tick);
}

TEST_F(EffectTimerTest, TheEngineStartsTheService) {
    service.reset();
    ASSERT_FALSE(IsEffectTimerServiceRunning());
    {
        CEffectEngine engine;
        EXPECT_TRUE(IsEffectTimerServiceRunning());
        const plat::DWORD tick = GetEngineTick();
        harness.Advance(50);
        EXPECT_EQ(GetEngineTick() - tick, 50u);
    }
    EXPECT_FALSE(IsEffectTimerServiceRunning());
}

TEST_F(EffectTimerTest, TimersWithoutTheServiceNeverAdvance) {
    service.reset();
    Owner owner;
    auto timer = OneShot(owner, 0);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(1000);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_RUNNING);
    EXPECT_EQ(timer->GetElapsed(), 0);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(EffectTimerTest, EngineTickIsTheSumOfTheIntervals) {
    // A timer that runs keeps the service ticking (idle, it would sleep).
    Owner owner;
    auto running = Periodic(owner, -1, 1000000);
    running->SetState(CEffectTimer::TIMER_RUNNING);
    const plat::DWORD before = GetEngineTick();
    // The first interval counts as one period.
    harness.Advance(10);
    EXPECT_EQ(GetEngineTick() - before, 10u);

    // Uneven steps and late ticks: the tick always equals the time of the last
    // tick since the service started, whatever the intervals were.
    harness.Advance(3);
    EXPECT_EQ(GetEngineTick() - before, 10u);
    harness.Advance(17);
    EXPECT_EQ(GetEngineTick() - before, 30u);
    LateTo(65);
    EXPECT_EQ(GetEngineTick() - before, 65u);
    harness.Advance(5);
    EXPECT_EQ(GetEngineTick() - before, 70u);
    LateTo(1234);
    harness.Advance(6);
    EXPECT_EQ(GetEngineTick() - before, 1240u);
}

TEST_F(EffectTimerTest, LastTimerDeletingItselfInItsCallbackStopsTheService) {
    Owner owner;
    auto timer = OneShot(owner, 20);
    owner.onCall = [&](int) { timer.reset(); };
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    service.reset();
    harness.Advance(100);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, 20, 30}}));
    EXPECT_FALSE(IsEffectTimerServiceRunning());

    // And it starts again with the next start instance.
    service = std::make_unique<CEffectTimer>();
    const plat::DWORD tick = GetEngineTick();
    harness.Advance(30);
    EXPECT_EQ(GetEngineTick() - tick, 30u);
}

// ---------------------------------------------------------------------------
// The service asleep while no timer runs

TEST_F(EffectTimerTest, TheServiceSleepsOnceTheLastTimerHasEnded) {
    // The start instance alone: asleep after its first tick.
    harness.Advance(10);
    EXPECT_TRUE(IsEffectTimerServiceSuspended());
    EXPECT_TRUE(IsEffectTimerServiceRunning());

    const struct {
        const char* name;
        CEffectTimer::State end;  // how the owner ends it, or TIMER_EXPIRED: it runs out
    } cases[] = {
        {"a one-shot runs out", CEffectTimer::TIMER_EXPIRED},
        {"a periodic timer is stopped", CEffectTimer::TIMER_STOP},
        {"a periodic timer is paused", CEffectTimer::TIMER_PAUSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        auto timer = c.end == CEffectTimer::TIMER_EXPIRED ? OneShot(owner, 30) : Periodic(owner, -1, 20);
        timer->SetState(CEffectTimer::TIMER_RUNNING);
        EXPECT_FALSE(IsEffectTimerServiceSuspended());
        harness.Advance(30);
        EXPECT_FALSE(IsEffectTimerServiceSuspended()) << "a timer still runs or reports";
        if (c.end != CEffectTimer::TIMER_EXPIRED) timer->SetState(c.end);
        harness.Advance(10);
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_HALTED);
        EXPECT_TRUE(IsEffectTimerServiceSuspended());
        // Asleep, the engine tick still counts every period that passes.
        const plat::DWORD tick = GetEngineTick();
        harness.Advance(1234);
        EXPECT_EQ(GetEngineTick() - tick, 1230u);
        harness.Advance(6);
        EXPECT_EQ(GetEngineTick() - tick, 1240u);
    }
}

// A timer set running after the service has slept calls back exactly when it
// would have had the service never slept: on the service's own 10 ms grid,
// the first tick one period after the last one skipped.
TEST_F(EffectTimerTest, ATimerSetRunningWakesTheServiceAndMissesNothing) {
    const struct {
        const char* name;
        uint64_t asleep;  // milliseconds of sleep before the timer is set running
        int duration;
        int period;  // 0: a one-shot
    } cases[] = {
        {"between two ticks", 5003, 30, 0},
        {"on a tick", 5000, 30, 0},
        {"at once", 0, 25, 0},
        {"after an hour", 3600007, 100, 0},
        {"a periodic timer", 777, 60, 20},
        {"a periodic timer that never ends", 1001, -1, 30},
    };
    // The calls of a timer set running `phase` ms after a tick, counted from
    // that moment; `keepAwake` runs a second timer so that the service never sleeps.
    auto run = [&](const auto& c, bool keepAwake) {
        Owner keeper;
        std::unique_ptr<CEffectTimer> awake;
        if (keepAwake) {
            awake = Periodic(keeper, -1, 1000000);
            awake->SetState(CEffectTimer::TIMER_RUNNING);
        }
        harness.Advance((10 - Since() % 10) % 10 + 20);  // from a tick on
        EXPECT_EQ(IsEffectTimerServiceSuspended(), !keepAwake);
        harness.Advance(c.asleep);
        // The engine tick reads as the time of the last tick the service would have had.
        EXPECT_EQ(GetEngineTick() - startTick, Since() / 10 * 10);

        Owner owner;
        auto timer = c.period ? Periodic(owner, c.duration, c.period) : OneShot(owner, c.duration);
        owner.origin = harness.Clock().Now64();
        timer->SetState(CEffectTimer::TIMER_RUNNING);
        EXPECT_FALSE(IsEffectTimerServiceSuspended());
        harness.Advance(uint64_t(c.duration < 0 ? 200 : c.duration) + 40);
        timer.reset();
        awake.reset();
        harness.Advance(10);
        EXPECT_EQ(GetEngineTick() - startTick, Since() / 10 * 10);
        EXPECT_TRUE(IsEffectTimerServiceSuspended());
        return owner.calls;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Call> asleep = run(c, false);
        EXPECT_EQ(asleep, run(c, true)) << "the sleep changed what the timer did";
        if (c.period == 0) {
            // A one-shot expires on the tick that reaches its duration and calls on the next.
            const uint64_t toFirstTick = 10 - c.asleep % 10;
            const uint64_t call = toFirstTick + (uint64_t(c.duration) + 9) / 10 * 10;
            EXPECT_EQ(asleep, (std::vector<Call>{{kCallExpired, c.duration, call}}));
        } else {
            EXPECT_FALSE(asleep.empty());
        }
    }
}

TEST(EffectTimerWrap, TicksCountAcrossTheWrapOfTheMillisecondClock) {
    kivtest::Harness harness(0xFFFFFFFFull - 24);
    CEffectTimer service;
    Owner owner;
    owner.origin = harness.Clock().Now64();
    CEffectTimer timer(45, &Owner::Callback, &owner);
    timer.SetState(CEffectTimer::TIMER_RUNNING);
    const plat::DWORD before = GetEngineTick();
    harness.Advance(60);
    EXPECT_EQ(GetEngineTick() - before, 60u);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, 45, 60}}));
}

// ---------------------------------------------------------------------------
// One-shot timers

TEST_F(EffectTimerTest, NewTimerIsIdleUntilItsOwnerSetsItRunning) {
    Owner owner;
    auto timer = OneShot(owner, 0);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_IDLE);
    harness.Advance(100);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_IDLE);
    EXPECT_EQ(timer->GetElapsed(), 0);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(EffectTimerTest, OneShotExpiresOnTheTickItReachesItsDurationAndCallsOnTheNext) {
    struct Case {
        int duration;
        uint64_t expiresAt;  // the tick on which elapsed reaches the duration
    } cases[] = {{0, 10}, {1, 10}, {10, 10}, {11, 20}, {100, 100}, {105, 110}};
    for (const Case& c : cases) {
        Owner owner;
        auto timer = OneShot(owner, c.duration);
        owner.origin = harness.Clock().Now64();
        timer->SetState(CEffectTimer::TIMER_RUNNING);

        harness.Advance(c.expiresAt - 10);
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_RUNNING) << c.duration;
        harness.Advance(10);
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_EXPIRED) << c.duration;
        EXPECT_TRUE(owner.calls.empty()) << c.duration;
        harness.Advance(10);
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_HALTED) << c.duration;
        EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, c.duration, c.expiresAt + 10}}))
            << c.duration;
        // Halted for good.
        harness.Advance(100);
        EXPECT_EQ(owner.calls.size(), 1u) << c.duration;
    }
}

TEST_F(EffectTimerTest, OwnerMayWriteElapsedWhileRunning) {
    Owner owner;
    auto timer = OneShot(owner, 100);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(30);
    EXPECT_EQ(timer->GetElapsed(), 30);
    timer->SetElapsed(90);  // a scrub forward
    harness.Advance(10);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_EXPIRED);
    harness.Advance(10);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, 100, 50}}));
}

TEST_F(EffectTimerTest, PauseAndResumeKeepElapsed) {
    Owner owner;
    auto timer = OneShot(owner, 100);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(50);
    timer->SetState(CEffectTimer::TIMER_PAUSE);
    harness.Advance(10);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_HALTED);
    harness.Advance(500);
    EXPECT_EQ(timer->GetElapsed(), 50);
    EXPECT_TRUE(owner.calls.empty());

    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(40);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_RUNNING);
    harness.Advance(10);
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_EXPIRED);
    harness.Advance(10);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallExpired, 100, 620}}));
}

TEST_F(EffectTimerTest, PausedPeriodicTimerKeepsItsPhase) {
    Owner owner;
    auto timer = Periodic(owner, -1, 100);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(70);
    timer->SetState(CEffectTimer::TIMER_PAUSE);
    harness.Advance(200);
    timer->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(30);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallPeriodic, 100, 300}}));
}

TEST_F(EffectTimerTest, StopHaltsWithoutAnyCall) {
    struct Case {
        const char* what;
        int kind;
        int runFor;  // before the stop is requested
    } cases[] = {{"one-shot running", CEffectTimer::TIMER_ONESHOT, 50},
                 {"one-shot already expired", CEffectTimer::TIMER_ONESHOT, 100},
                 {"periodic running", CEffectTimer::TIMER_PERIODIC, 50},
                 {"periodic already expired", CEffectTimer::TIMER_PERIODIC, 100},
                 {"idle", CEffectTimer::TIMER_ONESHOT, 0}};
    for (const Case& c : cases) {
        Owner owner;
        auto timer = c.kind == CEffectTimer::TIMER_ONESHOT ? OneShot(owner, 100)
                                                           : Periodic(owner, 100, 1000);
        if (c.runFor > 0) timer->SetState(CEffectTimer::TIMER_RUNNING);
        harness.Advance(uint64_t(c.runFor));
        owner.calls.clear();  // the periodic expiry's code 1 call is not what is tested
        timer->SetState(CEffectTimer::TIMER_STOP);
        harness.Advance(10);
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_HALTED) << c.what;
        harness.Advance(500);
        EXPECT_TRUE(owner.calls.empty()) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Periodic timers

TEST_F(EffectTimerTest, EndlessPeriodicCallsEveryPeriodAndKeepsItsPhaseOverLateTicks) {
    Owner owner;
    auto timer = Periodic(owner, -1, 250);
    timer->SetState(CEffectTimer::TIMER_RUNNING);

    harness.Advance(240);
    EXPECT_TRUE(owner.calls.empty());
    // One tick covering 35 ms: the call comes on it, and the 25 ms past the
    // period stay counted.
    LateTo(275);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{kCallPeriodic, 275, 275}}));
    harness.Advance(225);
    EXPECT_EQ(owner.calls.back(), (Call{kCallPeriodic, 500, 500}));
    EXPECT_EQ(owner.calls.size(), 2u);

    // Uneven steps do not move the phase either.
    for (uint64_t step : {7, 33, 101, 59, 50}) harness.Advance(step);
    EXPECT_EQ(owner.calls.back(), (Call{kCallPeriodic, 750, 750}));

    // Never expires: a call every 250 ms for a long time.
    owner.calls.clear();
    harness.Advance(10000);
    ASSERT_EQ(owner.calls.size(), 40u);
    for (size_t i = 0; i < owner.calls.size(); ++i) {
        const int ms = 1000 + 250 * int(i);
        EXPECT_EQ(owner.calls[i], (Call{kCallPeriodic, ms, uint64_t(ms)}));
    }
    EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_RUNNING);
}

TEST_F(EffectTimerTest, PeriodicMakesAtMostOneCallPerTickHoweverLateTheTick) {
    // A marker timer with a 1 ms period earlier in the list calls once on each
    // of the ticks that follow the jump, so the log shows where ticks begin.
    std::vector<char> log;
    Owner marker, subject;
    marker.onCall = [&](int) { log.push_back('T'); };
    subject.onCall = [&](int) { log.push_back('C'); };
    auto markerTimer = Periodic(marker, -1, 1);
    auto timer = Periodic(subject, -1, 100);
    // The service's first tick counts one period however late it comes.
    harness.Advance(10);
    markerTimer->SetState(CEffectTimer::TIMER_RUNNING);
    timer->SetState(CEffectTimer::TIMER_RUNNING);

    LateTo(360);  // one tick of 350 ms, then 34 overdue ticks of 0 ms
    ASSERT_EQ(subject.calls.size(), 3u);
    int callsThisTick = 0;
    for (char c : log) {
        if (c == 'T') callsThisTick = 0;
        if (c == 'C') {
            EXPECT_LE(++callsThisTick, 1);
        }
    }
    // The three calls came on the first three of those ticks, the last 50 ms
    // still count toward the next call.
    EXPECT_EQ((std::vector<char>(log.begin(), log.begin() + 6)),
              (std::vector<char>{'T', 'C', 'T', 'C', 'T', 'C'}));
    harness.Advance(50);
    ASSERT_EQ(subject.calls.size(), 4u);
    EXPECT_EQ(subject.calls.back(), (Call{kCallPeriodic, 400, 410}));
}

TEST_F(EffectTimerTest, PeriodicWhoseDurationPassesCallsOneThenFourOnTheNextTick) {
    struct Case {
        int duration, period;
        std::vector<Call> calls;
    } cases[] = {
        // Periodic calls at 30, 60, 90; the expiry tick makes a code 1 call.
        {100,
         30,
         {{kCallPeriodic, 30, 30},
          {kCallPeriodic, 60, 60},
          {kCallPeriodic, 90, 90},
          {kCallPeriodic, 100, 100},
          {kCallExpired, 100, 110}}},
        // Duration on a period: the expiry's call and the period's call both come.
        {60,
         30,
         {{kCallPeriodic, 30, 30},
          {kCallPeriodic, 60, 60},
          {kCallPeriodic, 60, 60},
          {kCallExpired, 60, 70}}},
        {0, 1000, {{kCallPeriodic, 10, 10}, {kCallExpired, 0, 20}}},
    };
    for (const Case& c : cases) {
        Owner owner;
        auto timer = Periodic(owner, c.duration, c.period);
        owner.origin = harness.Clock().Now64();
        timer->SetState(CEffectTimer::TIMER_RUNNING);
        harness.Advance(500);
        EXPECT_EQ(owner.calls, c.calls) << c.duration << "/" << c.period;
        EXPECT_EQ(timer->GetState(), CEffectTimer::TIMER_HALTED);
    }
}

// ---------------------------------------------------------------------------
// Deleting timers from callbacks

TEST_F(EffectTimerTest, CallbackDeletingItsOwnTimerLeavesTheWalkIntact) {
    Owner first, self, last;
    auto a = OneShot(first, 0);
    auto b = OneShot(self, 0);
    auto c = OneShot(last, 0);
    self.onCall = [&](int) { b.reset(); };
    for (auto* t : {a.get(), b.get(), c.get()}) t->SetState(CEffectTimer::TIMER_RUNNING);

    harness.Advance(20);
    EXPECT_EQ(b, nullptr);
    const std::vector<Call> expired = {{kCallExpired, 0, 20}};
    EXPECT_EQ(first.calls, expired);
    EXPECT_EQ(self.calls, expired);
    EXPECT_EQ(last.calls, expired);

    // The list goes on working without it.
    a->SetElapsed(0);
    c->SetElapsed(0);
    a->SetState(CEffectTimer::TIMER_RUNNING);
    c->SetState(CEffectTimer::TIMER_RUNNING);
    harness.Advance(20);
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(last.calls.size(), 2u);
}

TEST_F(EffectTimerTest, CallbackDeletingOtherTimersLeavesTheWalkIntact) {
    // Five one-shots expiring on the same tick; the middle one's call deletes
    // some of the others. Every survivor is called once, the deleted ones only
    // when they came before the deleting one.
    struct Case {
        const char* what;
        std::vector<int> deleted;  // positions the middle timer's call deletes
        std::vector<int> called;
    } cases[] = {
        {"the next one", {3}, {0, 1, 2, 4}},
        {"the last one", {4}, {0, 1, 2, 3}},
        {"every later one", {3, 4}, {0, 1, 2}},
        {"the one before", {1}, {0, 1, 2, 3, 4}},
        {"every earlier one", {0, 1}, {0, 1, 2, 3, 4}},
        {"itself and the next", {2, 3}, {0, 1, 2, 4}},
        {"the whole list", {4, 0, 2, 1, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Owner owners[5];
        std::unique_ptr<CEffectTimer> timers[5];
        for (int i = 0; i < 5; ++i) timers[i] = OneShot(owners[i], 0);
        owners[2].onCall = [&](int) {
            for (int i : c.deleted) timers[i].reset();
        };
        for (auto& t : timers) t->SetState(CEffectTimer::TIMER_RUNNING);
        harness.Advance(20);

        std::vector<int> called;
        for (int i = 0; i < 5; ++i) {
            EXPECT_LE(owners[i].calls.size(), 1u) << c.what << " " << i;
            if (!owners[i].calls.empty()) called.push_back(i);
        }
        EXPECT_EQ(called, c.called) << c.what;

        // The survivors go on.
        for (auto& t : timers) {
            if (!t) continue;
            t->SetElapsed(0);
            t->SetState(CEffectTimer::TIMER_RUNNING);
        }
        owners[2].onCall = nullptr;
        harness.Advance(20);
        for (int i = 0; i < 5; ++i) {
            if (timers[i]) {
                EXPECT_EQ(owners[i].calls.size(), 2u) << c.what << " " << i;
            }
        }
    }
}

TEST_F(EffectTimerTest, PeriodicExpiryCallMayDeleteTimersAroundIt) {
    // Duration on a period: the expiring tick makes two code 1 calls, unless
    // the first one deleted the timer itself.
    struct Case {
        const char* what;
        int deletes;  // 0 the earlier timer, 1 itself, 2 the later timer
        size_t callsOnExpiry;
        bool laterCalled;
    } cases[] = {{"earlier", 0, 2, true}, {"itself", 1, 1, true}, {"later", 2, 2, false}};
    for (const Case& c : cases) {
        Owner before, subject, after;
        auto earlier = Periodic(before, -1, 1000);
        auto timer = Periodic(subject, 40, 40);
        auto later = OneShot(after, 30);
        std::unique_ptr<CEffectTimer>* victims[] = {&earlier, &timer, &later};
        subject.onCall = [&](int) {
            if (subject.calls.size() == 1) victims[c.deletes]->reset();
        };
        for (auto* t : {earlier.get(), timer.get(), later.get()})
            t->SetState(CEffectTimer::TIMER_RUNNING);
        harness.Advance(40);

        EXPECT_EQ(subject.calls.size(), c.callsOnExpiry) << c.what;
        for (const Call& call : subject.calls)
            EXPECT_EQ(call, (Call{kCallPeriodic, 40, Since()})) << c.what;
        // The one-shot expired on the tick before; its call is due on this one.
        EXPECT_EQ(after.calls.size(), c.laterCalled ? 1u : 0u) << c.what;
        if (timer) {
            harness.Advance(10);
            EXPECT_EQ(subject.calls.back(), (Call{kCallExpired, 40, Since()})) << c.what;
        }
    }
}

}  // namespace

namespace {

// On the real service thread: the last timer is deleted by a thread that
// still holds the service lock (as an effect's release does) while a tick
// waits for that lock. The service must stop without the two threads
// waiting for each other. Bounded: a watchdog fails the test instead of
// letting it hang.
TEST(EffectTimerService, StopsWhileItsLockIsHeldOnTheRealTimerThread) {
    plat::SetClock(nullptr);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            std::fprintf(stderr, "the effect timer service did not stop within 10 s\n");
            std::abort();
        }
    });
    for (int round = 0; round < 5; ++round) {
        auto service = std::make_unique<CEffectTimer>();
        ASSERT_TRUE(IsEffectTimerServiceRunning());
        auto timer = std::make_unique<CEffectTimer>(
            1000, [](int, int, void*) {}, nullptr);
        timer->SetState(CEffectTimer::TIMER_RUNNING);
        service.reset();  // the effect's timer keeps the service alive
        {
            plat::ScopedLock outer(GetEffectTimerLock());
            // Long enough for the next tick to be waiting on the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            timer.reset();  // the last timer: the service stops here
        }
        EXPECT_FALSE(IsEffectTimerServiceRunning());
    }
    done = true;
    watchdog.join();
}

// The service's own thread carries its name (cut to the 15 characters the
// system keeps); under a manual clock the ticks run on the thread that
// advances it, which keeps its own name. Bounded waits, no sleeps.
std::string ThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(EffectTimerService, NamesItsOwnThreadAndNoOther) {
    plat::SetClock(nullptr);
    struct Seen {
        std::mutex lock;
        std::condition_variable arrived;
        std::string name;
    } seen;
    {
        auto service = std::make_unique<CEffectTimer>();
        auto timer = std::make_unique<CEffectTimer>(
            -1, 10,
            [](int, int, void* owner) {
                auto* s = static_cast<Seen*>(owner);
                std::lock_guard guard(s->lock);
                s->name = ThreadName();
                s->arrived.notify_all();
            },
            &seen);
        timer->SetState(CEffectTimer::TIMER_RUNNING);
        std::unique_lock wait(seen.lock);
        ASSERT_TRUE(seen.arrived.wait_for(wait, std::chrono::seconds(10), [&] {
            return !seen.name.empty();
        })) << "no tick within 10 s";
        wait.unlock();
        timer.reset();
    }
    EXPECT_FALSE(IsEffectTimerServiceRunning());
    EXPECT_EQ(seen.name, "kiv-effect-time");

    const std::string own = ThreadName();
    {
        kivtest::Harness harness;
        CEffectTimer service;
        harness.Advance(50);
    }
    EXPECT_EQ(ThreadName(), own);
}

}  // namespace
