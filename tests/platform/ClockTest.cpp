// The installed clock, the 32-bit tick, the manual clock's time of day, and
// the order in which Advance() fires timers and delivers what they post.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/core/Window.h"
#include "support/Harness.h"

namespace {

using namespace plat;

TEST(ClockTest, TheTickWrapsAt32Bits) {
    // The cases stop just before the wrap, exactly on it and beyond it: 0xFFFFFFF0 + 0x25 gives
    // 0x15. The last one starts above 32 bits already, so only the low half may show in Now().
    const struct {
        uint64_t start;
        uint64_t advance;
        DWORD now;
    } cases[] = {
        {0xFFFFFFF0ull, 0x0F, 0xFFFFFFFFu},
        {0xFFFFFFF0ull, 0x10, 0u},
        {0xFFFFFFF0ull, 0x25, 0x15u},
        {0x1FFFFFFFFull, 2, 1u},
    };
    for (const auto& c : cases) {
        ManualClock clock(c.start);
        // TimeGetTime() reads the installed clock, so without this line it would give the system's
        // time.
        SetClock(&clock);
        clock.Advance(c.advance);
        EXPECT_EQ(clock.Now64(), c.start + c.advance);
        EXPECT_EQ(clock.Now(), c.now);
        EXPECT_EQ(TimeGetTime(), c.now);
        // Differences of wrapped ticks stay right in 32-bit arithmetic.
        EXPECT_EQ(DWORD(clock.Now() - DWORD(c.start)), DWORD(c.advance));
        SetClock(nullptr);
    }
}

TEST(ClockTest, SetClockInstallsAndNullRestoresTheSystemClock) {
    {
        ManualClock clock(42);
        SetClock(&clock);
        EXPECT_EQ(&GetClock(), &clock);
        EXPECT_TRUE(GetClock().IsManual());
        EXPECT_EQ(TimeGetTime(), 42u);
        SetClock(nullptr);
        EXPECT_FALSE(GetClock().IsManual());

        // A manual clock destroyed while installed does not stay installed.
        SetClock(&clock);
    }
    EXPECT_FALSE(GetClock().IsManual());

    // The system clock moves in real time.
    const uint64_t before = GetClock().Now64();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(GetClock().Now64(), before + 20);
    const Clock::TimeOfDay t = GetClock().LocalTime();
    // Seconds may reach 60, which leaves room for a leap second.
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
                t.second < 61 && t.millisecond >= 0 && t.millisecond < 1000);
}

bool SameTime(const Clock::TimeOfDay& a, const Clock::TimeOfDay& b) {
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
           a.millisecond == b.millisecond;
}

TEST(ClockTest, ManualTimeOfDayRunsWithTheManualTick) {
    // The time of day counts on from the tick at which it was set and wraps at midnight:
    // 23:59:59.990 plus 20 ms is 00:00:00.010. Whole days drop out, so two days and 61001 ms after
    // midnight show 00:01:01.001.
    const struct {
        Clock::TimeOfDay set;
        uint64_t advance;
        Clock::TimeOfDay expected;
    } cases[] = {
        {{12, 34, 56, 789}, 0, {12, 34, 56, 789}},
        {{12, 34, 56, 789}, 3600000, {13, 34, 56, 789}},
        {{23, 59, 59, 990}, 20, {0, 0, 0, 10}},
        {{0, 0, 0, 0}, 2 * 86400000ull + 61001, {0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        ManualClock clock(5000);
        clock.SetLocalTime(c.set);
        clock.Advance(c.advance);
        const Clock::TimeOfDay got = clock.LocalTime();
        EXPECT_TRUE(SameTime(got, c.expected))
            << got.hour << ":" << got.minute << ":" << got.second << "." << got.millisecond;
    }
}

// Numbers above WM_APP cannot be confused with system messages such as WM_TIMER, which the same
// window receives.
constexpr UINT WM_TICK = WM_APP + 1;
constexpr UINT WM_FOLLOW_UP = WM_APP + 2;

// Equal posting and delivery times prove that a message was handled before the clock moved on.
struct Event {
    UINT msg;
    uint64_t postedAt;  // lParam, or 0 for a window timer
    uint64_t deliveredAt;
    bool operator==(const Event&) const = default;
};

// Lets a failed comparison print the events in readable form.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{msg " << e.msg << ", posted " << e.postedAt << ", delivered " << e.deliveredAt
               << "}";
}

class Log : public Window {
public:
    std::vector<Event> events;
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM lParam) override {
        events.push_back({msg, uint64_t(lParam), GetClock().Now64()});
        // A chain: the first message's handler posts the next step.
        if (msg == WM_TICK) PostMessage(GetSafeHwnd(), WM_FOLLOW_UP, 0, lParam);
        return 0;
    }
};

using ManualAdvanceTest = kivtest::HarnessTest;

TEST_F(ManualAdvanceTest, TicksWindowTimersAndTheirConsequencesComeInTimeOrder) {
    // The harness clock starts at 1000. Setting it to 0 before the timers start makes the expected
    // times plain multiples of their periods.
    harness.Clock().Set(0);
    Log log;
    ASSERT_TRUE(log.Create("Log", nullptr, 0));
    // Declared after the window and so destroyed before it: the callback uses the window's handle
    // and must not outlive it.
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(
        30, true, [&] { PostMessage(log.GetSafeHwnd(), WM_TICK, 0, LPARAM(GetClock().Now64())); }));
    log.SetTimer(9, 50);

    // Due times up to 140 are 30, 60, 90 and 120 for one timer, 50 and 100 for the other. Before
    // time goes on to the next of them, the posted message and the follow-up its handler posts are
    // delivered.
    harness.Advance(140);
    const std::vector<Event> expected = {
        {WM_TICK, 30, 30},      {WM_FOLLOW_UP, 30, 30},  {WM_TIMER, 0, 50},      {WM_TICK, 60, 60},
        {WM_FOLLOW_UP, 60, 60}, {WM_TICK, 90, 90},       {WM_FOLLOW_UP, 90, 90}, {WM_TIMER, 0, 100},
        {WM_TICK, 120, 120},    {WM_FOLLOW_UP, 120, 120}};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(harness.Clock().Now64(), 140u);
}

TEST_F(ManualAdvanceTest, SetJumpsWithoutFiringAndOverdueTicksComeAtTheNewTime) {
    std::vector<uint64_t> ticks;
    MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(100, true, [&] { ticks.push_back(GetClock().Now64()); }));
    // Started at 1000, the timer was due at 1100, 1200 and 1300, but Set() only moves the time.
    // Advance() then makes up for these at 1350. The next tick keeps the old rhythm and comes at
    // 1400, not at 1450.
    harness.Clock().Set(1350);
    EXPECT_TRUE(ticks.empty());
    harness.Advance(60);
    // Time never runs backwards: the three missed ticks fire at once.
    EXPECT_EQ(ticks, (std::vector<uint64_t>{1350, 1350, 1350, 1400}));
}

TEST_F(ManualAdvanceTest, MessagesPostedBeforeAdvanceAreDeliveredEvenWithoutTimers) {
    Log log;
    ASSERT_TRUE(log.Create("Log", nullptr, 0));
    PostMessage(log.GetSafeHwnd(), WM_FOLLOW_UP, 0, 7);
    // Advancing by nothing still delivers what is waiting. The 7 is just a value carried along in
    // lParam, and 1000 is the harness's starting tick.
    harness.Advance(0);
    EXPECT_EQ(log.events, (std::vector<Event>{{WM_FOLLOW_UP, 7, 1000}}));
}

}  // namespace
