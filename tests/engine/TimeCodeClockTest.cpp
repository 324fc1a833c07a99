/*
 * Drives the process-wide time-code clock through an effect engine on simulated time and checks
 * what it posts. Each tick moves or watches the clock and compares its new value with the previous
 * one; entries of the trigger table that were passed go as messages to their windows. For cue
 * lists that window is the list itself, which then cues and plays the stamped row, and probe rows
 * log those calls in a shared vector. Mode, time and table are global state, so tests must set the
 * mode and settle the clock with a tick before they add entries and move it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProbeEffect.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Clock.h"
#include "platform/core/Window.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using Calls = std::vector<std::string>;
using kivtest::ProbeEffect;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;
using kivtest::TimeCodeAtRest;
using plat::DWORD;

// What the time code does to the probe rows, in order.
Calls& g_calls = ProbeEffect::calls;

// Trigger keys are only compared and handed back: a time makes a readable one.
const void* Key(DWORD n) {
    // Widening through uintptr_t keeps the number intact in the pointer, so it can be read back
    // from a message's lParam. The pointer must not be dereferenced.
    return reinterpret_cast<const void*>(uintptr_t(n));
}

constexpr plat::UINT kEntryMessage = WM_TIMECODE_EVENT;

// The engine's clock ticks every 100 ms from its construction on; the
// harness starts on a multiple of 100, so Advance(100) is one tick.
class TimeCodeClockTest : public ::testing::Test {
protected:
    // The call log is static and outlives each test, so it is emptied on both sides; otherwise
    // exact comparisons would see calls from an earlier test.
    TimeCodeClockTest() { g_calls.clear(); }
    ~TimeCodeClockTest() override { g_calls.clear(); }

    // Advancing also delivers the messages posted on the way, so callers can look at the windows
    // right after it. A test that lets no time pass has to call Pump instead.
    void Ticks(int n) { harness.Advance(uint64_t(n) * kTimeCodeTickMs); }
    // Uses the time as the key too, so two calls with the same time share one entry. Returns the
    // entry number.
    int Add(DWORD time) {
        return AddTimeCodeTrigger(target.GetSafeHwnd(), kEntryMessage, time, Key(time));
    }
    // The entry times posted to the target since the last call.
    std::vector<DWORD> Fired() {
        // The lParam carries the entry's key, which Add made from its time. This holds only for
        // entries made through Add. Emptying the window's messages lets the next call show a
        // repeated post.
        std::vector<DWORD> times;
        for (const kivtest::Message& m : target.messages) times.push_back(DWORD(m.lParam));
        target.messages.clear();
        return times;
    }
    // Stamps and inserts a probe row and returns a borrowed pointer; the list owns the row, so the
    // pointer is dead once the row is removed. Zero seconds leaves the row without a time stamp.
    // The cast relies on the fixture's registered wave class, which makes the list's factory build
    // probes.
    ProbeEffect* AddRow(CEffectList* list, const std::string& name, int stampSeconds) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(EFFECT_WAVE);
        auto* e = dynamic_cast<ProbeEffect*>(ownedE.get());
        e->name = name;
        e->m_bTimeCode = stampSeconds > 0 ? 1 : 0;
        e->m_nStampSeconds = stampSeconds;
        e->m_nLength = 1000;
        // The last row of a cue list is its end-of-show row, so inserting at count - 1 keeps that
        // row last and the added rows in call order.
        list->InsertEffect(list->GetCount() - 1, std::move(ownedE));
        return e;
    }
    // The entry number holding the key, 0 when none does.
    static int EntryOf(const void* key) {
        // Entry 0 is never used, which frees 0 to mean "not found". An entry whose window is 0 is
        // free, so its key does not count.
        for (int i = 1; i < GetTimeCodeTriggerEnd(); ++i)
            if (GetTimeCodeTrigger(i).window != 0 && GetTimeCodeTrigger(i).key == key) return i;
        return 0;
    }

    // The order of these members matters. The harness comes first so that the engine's ticks run
    // on simulated time, and the frame precedes the engine, which holds a pointer to it and is
    // destroyed before it.
    kivtest::Harness harness;
    TimeCodeAtRest rest;
    RecordingWindow frame{"MainFrame"};
    CEffectEngine engine{&frame};
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                return std::make_unique<ProbeEffect>(h);
                            }};
    RecordingWindow doc;
    RecordingWindow target{"Target"};
};

// ---------------------------------------------------------------------------
// Engine operations

TEST_F(TimeCodeClockTest, StartTakesMillisecondsWhileSetConvertsFrames) {
    // The fourth argument is milliseconds here, giving 10000 + 15. SetTimeCode reads it as frames:
    // at 30 per second 15 frames are 500 ms, giving 10500.
    engine.StartTimeCode(0, 0, 10, 15);
    EXPECT_EQ(GetTimeCodeTime(), 10015u);
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_INTERNAL);

    engine.SetTimeCodeFlag(TIMECODE_30_NONDROP);
    engine.SetTimeCode(0, 0, 10, 15);
    EXPECT_EQ(GetTimeCodeTime(), 10500u);
    engine.SetTimeCode(-1, 5, 5, 5);
    EXPECT_EQ(GetTimeCodeTime(), 10500u) << "hours -1 keeps the clock";
    // Hours of -1 make the other arguments irrelevant, yet the clock still starts; the state
    // messages checked below include this start.
    engine.StartTimeCode(-1, 5, 5, 5);
    EXPECT_EQ(GetTimeCodeTime(), 10500u);

    engine.SetTimeCodeFlag(TIMECODE_25_EBU);
    EXPECT_EQ(GetTimeCodeFormat(), TIMECODE_25_EBU);
    // 1:02:03 is 3723 seconds, and 12 frames at 25 per second are 480 ms. Reading the time back
    // must return the same 12 frames.
    engine.SetTimeCode(1, 2, 3, 12);
    EXPECT_EQ(GetTimeCodeTime(), 3723480u);
    int h = -1, m = -1, s = -1, f = -1;
    engine.GetTimeCode(h, m, s, f);
    EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{1, 2, 3, 12}));

    engine.StopTimeCode();
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    harness.Pump();
    // One message for each of the two starts and one for the stop. Setting the time or the format
    // posts none.
    EXPECT_EQ(frame.Params(WM_TIMECODE_STATE), (std::vector<plat::WPARAM>{1, 1, 3}));
}

TEST_F(TimeCodeClockTest, RunningClockAdvancesATenthPerTickAndWrapsAtMidnight) {
    engine.StartTimeCode(0, 0, 0, 0);
    Ticks(1);
    EXPECT_EQ(GetTimeCodeTime(), 100u);
    Ticks(9);
    EXPECT_EQ(GetTimeCodeTime(), 1000u);
    harness.Advance(50);
    EXPECT_EQ(GetTimeCodeTime(), 1000u) << "only whole ticks count";
    harness.Advance(50);
    EXPECT_EQ(GetTimeCodeTime(), 1100u);

    engine.StopTimeCode();
    // Twenty ticks are well past the stall limit that sends a chased clock back to 0, so this
    // shows that the limit does not apply to a stopped clock. The three chasing ticks below stay
    // under it.
    Ticks(20);
    EXPECT_EQ(GetTimeCodeTime(), 1100u) << "a stopped clock stands, and never falls back";
    SetTimeCodeMode(TIMECODE_CHASING);
    Ticks(3);
    EXPECT_EQ(GetTimeCodeTime(), 1100u) << "a chasing clock moves only when set";

    // 50 ms before midnight plus a 100 ms tick leaves 50 ms of the new day.
    engine.StartTimeCode(23, 59, 59, 950);
    Ticks(1);
    EXPECT_EQ(GetTimeCodeTime(), 50u);
}

TEST_F(TimeCodeClockTest, AStoppedClocksTimerSleepsAndStartingItMissesNoTick) {
    Ticks(1);
    EXPECT_TRUE(IsTimeCodeClockSuspended());
    // With the tick before it, 12445 ms have passed since the engine was built. The next grid
    // point is 12500, hence the 55 ms below, and that first short wait still counts as a full 100
    // ms tick.
    harness.Advance(12345);
    engine.StartTimeCode(0, 0, 1, 0);
    EXPECT_FALSE(IsTimeCodeClockSuspended());
    // Back on the clock's own 100 ms grid: the next tick is the one a timer
    // that never slept would have had.
    harness.Advance(55);
    EXPECT_EQ(GetTimeCodeTime(), 1100u);
    Ticks(4);
    EXPECT_EQ(GetTimeCodeTime(), 1500u);
    engine.StopTimeCode();
    Ticks(1);
    EXPECT_TRUE(IsTimeCodeClockSuspended());
    SetTimeCodeMode(TIMECODE_CHASING);
    EXPECT_FALSE(IsTimeCodeClockSuspended()) << "a chased clock is watched";
}

// In the computer-clock format the clock is the time of day, a second per step.
TEST_F(TimeCodeClockTest, ComputerClockFormatFollowsTheTimeOfDayAndFiresEntries) {
    harness.Clock().SetLocalTime({10, 0, 0, 0});
    engine.SetTimeCodeFlag(TIMECODE_CLOCK);
    EXPECT_EQ(GetTimeCodeTime(), 36000000u);
    // The -1 keeps the time of day just taken over and only sets the clock running.
    engine.StartTimeCode(-1, 0, 0, 0);
    for (DWORD t : {36000500u, 36001000u, 36002000u}) Add(t);

    std::vector<std::pair<int, DWORD>> fired;
    for (int tick = 1; tick <= 25; ++tick) {
        Ticks(1);
        // Ten ticks make a second, so the integer division holds the expected value for ten ticks.
        // The step at tick 10 goes from 36000000 to 36001000 and passes two entries at once.
        EXPECT_EQ(GetTimeCodeTime(), 36000000u + 1000u * DWORD(tick / 10)) << tick;
        for (DWORD t : Fired()) fired.push_back({tick, t});
    }
    EXPECT_EQ(fired, (std::vector<std::pair<int, DWORD>>{
                         {10, 36000500u}, {10, 36001000u}, {20, 36002000u}}));
}

// ---------------------------------------------------------------------------
// Posting the entries

TEST_F(TimeCodeClockTest, EntryIsPostedWithItsNumberAndKeyToItsWindow) {
    engine.StartTimeCode(0, 0, 0, 900);
    Ticks(1);
    // This entry already lies behind the clock at 1000, so it must stay silent. The other one is
    // passed on the step from 1000 to 1100, and the second tick must not post it again.
    Add(500);
    int entry = Add(1050);
    ASSERT_GT(entry, 0);
    Ticks(2);
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0].msg, kEntryMessage);
    EXPECT_EQ(target.messages[0].wParam, plat::WPARAM(entry));
    EXPECT_EQ(target.messages[0].lParam, reinterpret_cast<plat::LPARAM>(Key(1050)));
}

// The clock set from outside (chasing), one tick per step: moving forward
// by up to a second posts the entries passed (previous < t <= clock), once;
// moving back by up to a second posts those within 99 ms of the new value;
// a larger move posts nothing.
TEST_F(TimeCodeClockTest, EntriesArePostedOnceAsTheClockPassesThem) {
    // Each row gives the settled start value, the values set one per tick, and the posts expected.
    // On a move back the 99 ms limit is exclusive: with the clock at 4500, 4402 and 4598 are 98 ms
    // away and fire, while 4401 and 4599 are 99 ms away and do not.
    struct Scenario {
        const char* what;
        DWORD start;
        std::vector<DWORD> steps;
        std::vector<DWORD> entries;
        std::vector<std::pair<DWORD, DWORD>> fired;  // clock at the step, entry time
    } scenarios[] = {
        {"steps of 100", 800, {900, 1000, 1100, 1200}, {1000, 1050}, {{1000, 1000}, {1100, 1050}}},
        {"a second forward", 5000, {6000}, {5000, 5001, 6000, 6001}, {{6000, 5001}, {6000, 6000}}},
        {"past a second forward", 5000, {6001, 6100}, {5500, 6001, 6050}, {{6100, 6050}}},
        {"a jump, then steps",
         5000,
         {9000, 9100, 9200},
         {6000, 8999, 9050, 9150},
         {{9100, 9050}, {9200, 9150}}},
        {"back a little",
         5000,
         {4500},
         {4401, 4402, 4598, 4599, 4900},
         {{4500, 4402}, {4500, 4598}}},
        {"a second back",
         6000,
         {5000},
         {4901, 4902, 5098, 5099, 5500},
         {{5000, 4902}, {5000, 5098}}},
        {"past a second back", 6000, {4999}, {4999, 5050}, {}},
        {"standing", 5000, {5000, 5000}, {5000, 5050}, {}},
    };
    SetTimeCodeMode(TIMECODE_CHASING);
    for (const Scenario& s : scenarios) {
        // The table is emptied before the clock moves to the start value, and the tick makes that
        // value the previous one. Adding entries earlier could let the move between scenarios post
        // some of them.
        ClearTimeCodeTriggers();
        SetTimeCodeTime(s.start);
        Ticks(1);
        for (DWORD t : s.entries) Add(t);
        std::vector<std::pair<DWORD, DWORD>> fired;
        for (DWORD step : s.steps) {
            SetTimeCodeTime(step);
            Ticks(1);
            for (DWORD t : Fired()) fired.push_back({step, t});
        }
        EXPECT_EQ(fired, s.fired) << s.what;
    }
}

TEST_F(TimeCodeClockTest, ChasedClockStandingStillFallsBackToZeroOnce) {
    SetTimeCodeMode(TIMECODE_CHASING);
    Add(200);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SetTimeCodeTime(5000);
        // This tick sees the move to 5000. Ten more without a move are tolerated and the eleventh
        // resets the clock. The drop from 5000 to 0 is more than a second back, so it does not
        // post the entry at 200.
        Ticks(1);
        Ticks(10);
        EXPECT_EQ(GetTimeCodeTime(), 5000u) << "a second standing is allowed";
        Ticks(1);
        EXPECT_EQ(GetTimeCodeTime(), 0u);
        Ticks(30);
        EXPECT_EQ(GetTimeCodeTime(), 0u);
        EXPECT_TRUE(Fired().empty());
        // The source comes back: the clock follows from 0 again.
        SetTimeCodeTime(300);
        Ticks(1);
        // The step from 0 to 300 passes 200. The second round then shows that the stall count is
        // armed again by new movement.
        EXPECT_EQ(Fired(), std::vector<DWORD>{200});
    }
}

// ---------------------------------------------------------------------------
// The trigger table

TEST_F(TimeCodeClockTest, TableGrowsPastItsFirstSizeAndHoldsAKeyOnlyOnce) {
    const int first = GetTimeCodeTriggerEnd();
    // Entry numbers start at 1 and free entries are taken in order, so key n lands in entry n. The
    // checks below rely on that to address entries 200, 201 and 300.
    for (DWORD n = 1; n <= DWORD(first) + 100; ++n) ASSERT_EQ(Add(n), int(n));
    EXPECT_GT(GetTimeCodeTriggerEnd(), first + 100);

    // The same key is updated in place.
    EXPECT_EQ(AddTimeCodeTrigger(frame.GetSafeHwnd(), WM_TIMECODE_STATE, 7777, Key(300)), 300);
    TimeCodeTrigger updated = GetTimeCodeTrigger(300);
    EXPECT_EQ(updated.window, frame.GetSafeHwnd());
    EXPECT_EQ(updated.message, WM_TIMECODE_STATE);
    EXPECT_EQ(updated.time, 7777u);

    RemoveTimeCodeTriggers(Key(200));
    EXPECT_EQ(GetTimeCodeTrigger(200).window, 0u);
    // The search for an existing key must go on past the free entry 200. Taking the first gap at
    // once would leave key 201 in the table twice.
    EXPECT_EQ(Add(201), 201) << "a key after a gap is still found";
    EXPECT_EQ(Add(5000), 200) << "the first free entry is taken";
    EXPECT_EQ(GetTimeCodeTrigger(0).window, 0u) << "entry 0 is never used";

    ClearTimeCodeTriggers();
    for (int i = 1; i < GetTimeCodeTriggerEnd(); ++i)
        ASSERT_EQ(GetTimeCodeTrigger(i).window, 0u) << i;
}

// ---------------------------------------------------------------------------
// Time-coded cues

TEST_F(TimeCodeClockTest, StampedCueStartsOnceAtItsTime) {
    auto* list = new CEffectList(&doc, CEffectList::LIST_CUES);
    AddRow(list, "U", 0);
    ProbeEffect* stamped = AddRow(list, "E", 2);
    // Enters the list's stamped rows in the table, with the row's address as key and the list's
    // own window as receiver.
    list->TimeCode(1);
    int entry = EntryOf(stamped);
    ASSERT_GT(entry, 0);
    EXPECT_EQ(GetTimeCodeTrigger(entry).window, list->GetSafeHwnd());
    EXPECT_EQ(GetTimeCodeTrigger(entry).message, WM_TIMECODE_EVENT);
    EXPECT_EQ(GetTimeCodeTrigger(entry).time, 2000u);
    EXPECT_EQ(EntryOf(list->GetEffect(0)), 0) << "an unstamped row is not entered";

    engine.StartTimeCode(0, 0, 1, 0);
    Ticks(9);
    EXPECT_EQ(g_calls, Calls{});
    // Drops what building the list may have sent, so that only the start of the cue is left to
    // compare. The next tick takes the clock from 1900 to 2000.
    doc.messages.clear();
    Ticks(1);
    EXPECT_EQ(g_calls, (Calls{"E.Cue", "E.Play " + std::to_string(PLAY_BY_TIMECODE)}));
    EXPECT_EQ(doc.Params(WM_EFFECT_PLAYING), (std::vector<plat::WPARAM>{PLAY_BY_TIMECODE}));
    Ticks(20);
    EXPECT_EQ(g_calls.size(), 2u);

    list->RemoveEffect(stamped);
    EXPECT_EQ(GetTimeCodeTrigger(entry).window, 0u) << "the row's entry goes with it";
}

TEST_F(TimeCodeClockTest, EveryStampedCueOfALongShowStarts) {
    // More stamped cues than the table first has room for, all at one time.
    constexpr int kCues = 1500;
    auto* list = new CEffectList(&doc, CEffectList::LIST_CUES);
    std::vector<ProbeEffect*> rows;
    for (int i = 0; i < kCues; ++i) rows.push_back(AddRow(list, "C" + std::to_string(i), 2));
    list->TimeCode(1);
    for (ProbeEffect* row : rows) ASSERT_GT(EntryOf(row), 0) << row->name;

    engine.StartTimeCode(0, 0, 1, 0);
    Ticks(10);
    int started = 0;
    for (const std::string& call : g_calls)
        if (call.ends_with(".Play " + std::to_string(PLAY_BY_TIMECODE))) ++started;
    // Counts the starts by time code alone, so the Cue calls in the same log do not matter.
    EXPECT_EQ(started, kCues);
    delete list;
}

TEST_F(TimeCodeClockTest, SwitchingOneListOffClearsEverySchedule) {
    auto* one = new CEffectList(&doc, CEffectList::LIST_CUES);
    AddRow(one, "A", 2);
    auto* two = new CEffectList(&doc, CEffectList::LIST_CUES);
    AddRow(two, "B", 3);
    one->TimeCode(1);
    two->TimeCode(1);
    ASSERT_EQ(one->m_bTimeCodeSchedule, 1);
    ASSERT_EQ(two->m_bTimeCodeSchedule, 1);

    // Switching off empties the shared table and resets the flag of the other list as well, so
    // that flag never claims a schedule whose entries are gone.
    one->TimeCode(0);
    EXPECT_EQ(one->m_bTimeCodeSchedule, 0);
    EXPECT_EQ(two->m_bTimeCodeSchedule, 0);
    EXPECT_EQ(EntryOf(two->GetEffect(0)), 0);
    // Runs from 1500 to 4500, past both stamps at 2000 and 3000.
    engine.StartTimeCode(0, 0, 1, 500);
    Ticks(30);
    EXPECT_EQ(g_calls, Calls{});

    // Switched on again, the list enters its rows anew.
    two->TimeCode(1);
    // From 2500 to 3500 only B's stamp at 3000 is passed.
    engine.StartTimeCode(0, 0, 2, 500);
    Ticks(10);
    EXPECT_EQ(g_calls, (Calls{"B.Cue", "B.Play " + std::to_string(PLAY_BY_TIMECODE)}));
}

// ---------------------------------------------------------------------------
// Engine lifetime

TEST(TimeCodeClockLifetime, EngineStartsTheClockStoppedAndItsEndStopsTheTicks) {
    // No fixture here, because the test has to create and destroy engines itself.
    kivtest::Harness harness;
    TimeCodeAtRest rest;
    RecordingWindow frame{"MainFrame"};
    RecordingWindow target{"Target"};
    {
        // An engine whose chased clock moved: its stall count is armed.
        CEffectEngine previous(&frame);
        SetTimeCodeMode(TIMECODE_CHASING);
        SetTimeCodeTime(3000);
        harness.Advance(100);
    }
    // Set while no engine exists, so the next engine finds a chasing mode and must stop the clock
    // itself.
    SetTimeCodeMode(TIMECODE_CHASING);
    SetTimeCodeTime(4000);

    auto engine = std::make_unique<CEffectEngine>(&frame);
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    // A chased clock that has not moved since the start does not fall back.
    SetTimeCodeMode(TIMECODE_CHASING);
    // Twenty ticks exceed the stall limit. The clock stays at 4000 only if the new engine dropped
    // the count left by the previous one.
    harness.Advance(2000);
    EXPECT_EQ(GetTimeCodeTime(), 4000u);

    engine->StartTimeCode(0, 0, 0, 0);
    AddTimeCodeTrigger(target.GetSafeHwnd(), kEntryMessage, 5000, Key(5000));
    harness.Advance(300);
    EXPECT_EQ(GetTimeCodeTime(), 300u);
    engine.reset();
    EXPECT_EQ(GetEffectEngine(), nullptr);
    EXPECT_EQ(GetTimeCodeTrigger(1).window, 0u) << "the table is cleared";
    // The clock was still running when the engine went, so any tick left alive would move it past
    // 300.
    harness.Advance(1000);
    EXPECT_EQ(GetTimeCodeTime(), 300u);

    // Again with the system clock: the tick runs on its own thread.
    plat::SetClock(nullptr);
    // Each engine ends right after its clock starts, so its shutdown may meet a tick on the other
    // thread. Whether the entry at 100 fires depends on timing and is not checked.
    for (int i = 0; i < 3; ++i) {
        CEffectEngine running(&frame);
        running.StartTimeCode(0, 0, 0, 0);
        AddTimeCodeTrigger(target.GetSafeHwnd(), kEntryMessage, 100, Key(100));
    }
    // The simulated clock goes back in before the final checks, and the pump then delivers
    // anything the threaded ticks posted while the windows still exist.
    plat::SetClock(&harness.Clock());
    EXPECT_EQ(GetEffectEngine(), nullptr);
    EXPECT_EQ(GetTimeCodeTrigger(1).window, 0u);
    harness.Pump();
}

}  // namespace
