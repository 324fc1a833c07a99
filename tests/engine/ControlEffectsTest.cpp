/*
 * Runs the control effects of a cue list (wait, autofollow, memo and end of show) on a clock that
 * the test moves by hand, first alone and then as rows of a real list. An effect posts its changes
 * of state to a notify window and its release to a list window; recorders stand in for these until
 * the chain tests bring in a list that acts on the releases. Posted messages arrive when the
 * harness pumps, so a test usually pumps and clears the recorder before the step it is about.
 * Timing is checked as a range, because timers run in whole service periods.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/AutofollowEffect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/EndShowEffect.h"
#include "engine/core/MemoEffect.h"
#include "engine/core/WaitEffect.h"
#include "platform/core/Window.h"
#include "support/Harness.h"
#include "support/Locale.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;

// A message as a window received it: the code and wParam.
using Msg = std::pair<plat::UINT, plat::WPARAM>;

// Stands in for a sound cue: it plays until told its sound has ended, and a
// stop ends it with a stopped release, as media effects do.
class CTestMediaEffect : public CEffect {
public:
    explicit CTestMediaEffect(plat::HWND notifyWindow = 0) : CEffect(notifyWindow) {
        m_nType = EFFECT_WAVE;
        m_strTypeName = "Test";
    }
    // The state is handled by the base class first; the release that follows carries the reason,
    // by which a list can tell a stop from a sound that ran to its end.
    int Stop() override {
        CEffect::Stop();
        return Release(RELEASE_STOPPED);
    }
    // The copy has to be of this class: a plain CEffect would lose the Stop above.
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<CTestMediaEffect>(*this);
    }
};

class ControlEffectsTest : public kivtest::HarnessTest {
protected:
    // Made after the harness, so that the timer service ticks on its clock.
    std::unique_ptr<CEffectEngine> engine = std::make_unique<CEffectEngine>();
    RecordingWindow notify;      // the document's message window
    RecordingWindow listWindow;  // stands in for the owning list's window

    // An effect outside any list, posting to the two recorders.
    template <class T>
    std::unique_ptr<T> Make() {
        // The window is passed to the constructor and then set again, since the end of show does
        // not take it from its constructor.
        auto effect = std::make_unique<T>(notify.GetSafeHwnd());
        effect->m_hNotifyWnd = notify.GetSafeHwnd();
        effect->m_hListWnd = listWindow.GetSafeHwnd();
        return effect;
    }

    // Cued, started and pumped, so the two messages of the start are already recorded and a
    // Clear() by the caller removes them for good.
    std::unique_ptr<CWaitEffect> RunningWait() {
        auto wait = Make<CWaitEffect>();
        EXPECT_EQ(wait->Cue(), 1);
        EXPECT_EQ(wait->Play(PLAY_MANUAL), 1);
        harness.Pump();
        return wait;
    }

    // Moves time on a service period at a time until done() holds; returns
    // the milliseconds that took, or -1 when the limit passed first.
    int AdvanceUntil(const std::function<bool()>& done, int limitMs) {
        // The condition is tested before time moves, so one that already holds gives 0. With a
        // period of 10 and a limit of 30 it would be tested at 0, 10, 20 and 30, and the clock
        // would stand at 40 when -1 comes back. Callers rely on -1 failing their lower bound, even
        // after they add the time that had passed before.
        const int step = GetEffectTimerPeriod();
        for (int t = 0; t <= limitMs; t += step) {
            if (done()) return t;
            harness.Advance(step);
        }
        return -1;
    }
    int AdvanceUntilIdle(const CEffect& effect, int limitMs) {
        return AdvanceUntil([&] { return effect.GetState() == STATE_IDLE; }, limitMs);
    }
    // A timer calls back one tick after the tick on which it ran out.
    int Slack() const { return 2 * GetEffectTimerPeriod(); }

    // The service stops with its last timer: one still running once the
    // engine has gone belongs to a wait that lost track of it.
    void TearDown() override {
        // Waits that are local to a test body are destroyed before this runs, and the chain
        // fixture drops its list first, so no effect is left that could rightly own a timer.
        engine.reset();
        EXPECT_FALSE(IsEffectTimerServiceRunning()) << "a timer outlived its effect";
    }
};

// ---------------------------------------------------------------------------
// The four types as the factory builds them

TEST_F(ControlEffectsTest, FactoryBuildsEachControlTypeAndItsCopy) {
    struct Case {
        int type;
        const char* typeName;
        const char* description;
        int hasDuration;
    };
    const Case cases[] = {
        {EFFECT_AUTOFOLLOW, "Auto", "     AUTOFOLLOW", 0},
        {EFFECT_WAIT, "Wait", "", 1},
        {EFFECT_MEMO, "Memo", "MEMO", 0},
        {EFFECT_END, "END", "End of Show", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        // Built through the registered creator, as a list would do it, and not by naming the
        // class.
        EffectCreator create = FindEffectClass(c.type);
        ASSERT_NE(create, nullptr);
        std::unique_ptr<CEffect> effect(create(notify.GetSafeHwnd()));
        EXPECT_EQ(effect->GetType(), c.type);
        EXPECT_EQ(effect->GetTypeName(), c.typeName);
        EXPECT_EQ(effect->GetDescription(), c.description);
        EXPECT_EQ(effect->HasDuration(), c.hasDuration);
        EXPECT_EQ(effect->GetState(), STATE_IDLE);
        // The end of show gets its window only when a list inserts it.
        EXPECT_EQ(effect->m_hNotifyWnd, c.type == EFFECT_END ? 0 : notify.GetSafeHwnd());

        std::unique_ptr<CEffect> copy(effect->Clone());
        // typeid gives the dynamic type when applied to an object through a reference. Applied to
        // the raw pointers it would compare two equal pointer types and prove nothing.
        const CEffect& original = *effect;
        const CEffect& copied = *copy;
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_EQ(copy->GetDescription(), c.description);
    }
    std::unique_ptr<CEffect> end(FindEffectClass(EFFECT_END)(0));
    EXPECT_EQ(end->m_strNotes, "--- End of Show ---");
}

// ---------------------------------------------------------------------------
// Wait: length and text

TEST_F(ControlEffectsTest, NewWaitTakesItsLengthFromTheSetting) {
    // The setting is text in seconds; the length is in whole milliseconds with the rest cut off:
    // 0.0019 gives 1.9 and so 1, and 2.0005 gives 2000. Without a setting the length is 3000.
    struct Case {
        const char* setting;  // nullptr: not set
        int length;
        const char* description;
    };
    const Case cases[] = {
        {nullptr, 3000, "     WAIT 3.000"},  {"2.5", 2500, "     WAIT 2.500"},
        {"12.5", 12500, "     WAIT 12.500"}, {"0.0019", 1, "     WAIT 0.001"},
        {"2.0005", 2000, "     WAIT 2.000"}, {" 4", 4000, "     WAIT 4.000"},
        {"0", 0, "     WAIT 0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        if (c.setting)
            harness.Profile().WriteProfileString("Settings", "WaitSeconds", c.setting);
        else
            harness.Profile().DeleteEntry("Settings", "WaitSeconds");
        // Made after the setting is written, because the constructor is what reads it. The text
        // stays empty until RefreshDescription() is called.
        CWaitEffect wait;
        EXPECT_EQ(wait.GetLength(), c.length);
        EXPECT_EQ(wait.GetDescription(), "");
        wait.RefreshDescription();
        EXPECT_EQ(wait.GetDescription(), c.description);
    }
}

TEST_F(ControlEffectsTest, WaitLengthAndTextUseADecimalPointWhateverTheLocale) {
    kivtest::LocaleGuard guard;  // puts back both locales however the test ends
    std::string why;
    // The machine may lack such a locale, and then there is nothing to test against.
    if (!kivtest::UseCommaDecimalLocale(LC_NUMERIC, &why)) GTEST_SKIP() << why;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    ASSERT_STREQ(printed, "1,5");  // the C locale really is in force
    // The C++ global locale too; it has no name, so leaves the C one alone.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it with its last copy, so the bare new does not
    // leak.
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");

    harness.Profile().WriteProfileString("Settings", "WaitSeconds", "2.5");
    CWaitEffect wait;
    wait.RefreshDescription();
    // A parser that follows the locale would stop at the point and read 2, giving 2000; a
    // formatter that follows it would write a comma into the text.
    EXPECT_EQ(wait.GetLength(), 2500);
    EXPECT_EQ(wait.GetDescription(), "     WAIT 2.500");
}

TEST_F(ControlEffectsTest, WaitTextFollowsTheLengthUnlessTyped) {
    CWaitEffect wait;
    wait.SetDuration(12500);
    EXPECT_EQ(wait.GetLength(), 12500);
    wait.RefreshDescription();
    EXPECT_EQ(wait.GetDescription(), "     WAIT 12.500");

    // The flag marks text typed by the user, which a refresh must leave alone even though the
    // length has changed.
    wait.m_bCustomDescription = 1;
    wait.m_strDescription = "Hold for the bow";
    wait.SetDuration(5000);
    wait.RefreshDescription();
    EXPECT_EQ(wait.GetDescription(), "Hold for the bow");
}

// ---------------------------------------------------------------------------
// Wait: counting

TEST_F(ControlEffectsTest, WaitReleasesItselfWhenItsLengthIsUp) {
    auto wait = Make<CWaitEffect>();
    ASSERT_EQ(wait->GetLength(), 3000);
    EXPECT_EQ(wait->Cue(), 1);
    // The timer comes with Cue, before Play. Play needs it and fails without it, as the next test
    // shows.
    EXPECT_TRUE(wait->HasTimer());
    EXPECT_EQ(wait->Play(PLAY_BY_AUTOFOLLOW), 1);
    EXPECT_EQ(wait->m_bError.load(), 0);

    harness.Advance(1500);
    // While a wait runs, its position is brought up to date by this call; GetPosition then returns
    // the result.
    wait->AdjustTime();
    EXPECT_EQ(wait->GetPosition(), 1500);

    // Counts from Play, hence the 1500 already passed. Had the wait not ended, -1 + 1500 = 1499
    // would fail the lower bound.
    int took = AdvanceUntilIdle(*wait, 5000) + 1500;
    EXPECT_GE(took, 3000);
    EXPECT_LE(took, 3000 + Slack());
    EXPECT_FALSE(wait->HasTimer());
    EXPECT_EQ(notify.For(wait.get()), (std::vector<Msg>{{WM_EFFECT_CUED, 0},
                                                        {WM_EFFECT_PLAYING, PLAY_BY_AUTOFOLLOW},
                                                        {WM_EFFECT_RELEASED, RELEASE_FINISHED}}));
    // The list hears of the release alone; cueing and playing go to the notify window.
    EXPECT_EQ(listWindow.For(wait.get()),
              (std::vector<Msg>{{WM_EFFECT_RELEASED, RELEASE_FINISHED}}));
}

TEST_F(ControlEffectsTest, WaitPlayedWithoutCueFailsQuietly) {
    auto wait = Make<CWaitEffect>();
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(wait->m_bError.load(), 1);
    EXPECT_EQ(wait->GetState(), STATE_IDLE);
    // Longer than the 3000 of the wait, so a count started in spite of the failure would have
    // shown itself.
    harness.Advance(5000);
    EXPECT_TRUE(notify.Empty());

    // A release clears the flag; the wait then works as usual.
    wait->Release(RELEASE_QUIET);
    EXPECT_EQ(wait->m_bError.load(), 0);
    wait->Cue();
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(wait->m_bError.load(), 0);
}

TEST_F(ControlEffectsTest, CueKeepsAWaitRunningAndASecondPlayRestartsItsCount) {
    auto wait = RunningWait();
    harness.Advance(2000);
    notify.Clear();

    // Cue reports success but must not disturb a count under way; its return value doesn't tell
    // that the wait is now cued.
    EXPECT_EQ(wait->Cue(), 1);
    EXPECT_EQ(wait->GetState(), STATE_PLAYING);
    // A second Play returns 0 and raises the error flag, and still it starts the count again from
    // 0. Neither the 0 nor the flag means that the wait has ended.
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(wait->m_bError.load(), 1);
    EXPECT_EQ(wait->GetState(), STATE_PLAYING);
    EXPECT_EQ(wait->GetPosition(), 0);
    harness.Pump();
    EXPECT_TRUE(notify.Empty());

    // Unrestarted, it would have ended 1010 ms after the restart.
    harness.Advance(2990);
    EXPECT_EQ(wait->GetState(), STATE_PLAYING);
    wait->AdjustTime();
    EXPECT_EQ(wait->GetPosition(), 2990);
    int took = AdvanceUntilIdle(*wait, 1000) + 2990;
    EXPECT_GE(took, 3000);
    EXPECT_LE(took, 3000 + Slack());
    // The release at the end has cleared the flag that the second Play set.
    EXPECT_EQ(wait->m_bError.load(), 0);
}

TEST_F(ControlEffectsTest, RestartOnTheTickTheCountRanOutStillCountsFromZero) {
    auto wait = RunningWait();
    harness.Advance(3000);  // ran out on this tick; the call is due on the next
    // The call still due belongs to the old count. If it got through, the wait would end one
    // period later and not after another 3000 ms.
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 0);
    harness.Advance(GetEffectTimerPeriod());
    EXPECT_EQ(wait->GetState(), STATE_PLAYING);
    int took = AdvanceUntilIdle(*wait, 5000) + GetEffectTimerPeriod();
    EXPECT_GE(took, 3000);
    EXPECT_LE(took, 3000 + Slack());
}

TEST_F(ControlEffectsTest, PausedWaitExpiresAfterTheRemainingTimeOnly) {
    auto wait = RunningWait();
    harness.Advance(1200);
    notify.Clear();
    EXPECT_EQ(wait->Pause(), 1);
    EXPECT_EQ(wait->GetState(), STATE_PAUSED);
    EXPECT_EQ(wait->GetPosition(), 1200);
    // A paused wait can't be paused again; the position and the remaining time stay as they are.
    EXPECT_EQ(wait->Pause(), 0);

    // More than the whole length goes by here, so a pause that let the count run on would end the
    // wait.
    harness.Advance(10000);
    EXPECT_EQ(wait->GetState(), STATE_PAUSED);
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 1);
    int took = AdvanceUntilIdle(*wait, 5000);
    // 3000 - 1200 = 1800 ms are left to count.
    EXPECT_GE(took, 1800);
    EXPECT_LE(took, 1800 + Slack());
    EXPECT_EQ(notify.For(wait.get()), (std::vector<Msg>{{WM_EFFECT_PAUSED, 0},
                                                        {WM_EFFECT_PLAYING, PLAY_MANUAL},
                                                        {WM_EFFECT_RELEASED, RELEASE_FINISHED}}));
}

TEST_F(ControlEffectsTest, PauseOfAWaitThatIsNotRunningDoesNothing) {
    auto wait = Make<CWaitEffect>();
    EXPECT_EQ(wait->Pause(), 0);
    wait->Cue();
    // Being cued isn't enough: there is a timer, but no count that could be held.
    EXPECT_EQ(wait->Pause(), 0);
    EXPECT_EQ(wait->GetState(), STATE_CUED);
}

// ---------------------------------------------------------------------------
// Wait: scrubbing

TEST_F(ControlEffectsTest, ScrubbedWaitClampsAndResumesInTheStateItHad) {
    // Each state is scrubbed past the end and has to come back as it was, although no time is left
    // to count.
    struct Case {
        const char* name;
        int state;  // before the scrub
    };
    const Case cases[] = {
        {"playing", STATE_PLAYING}, {"paused", STATE_PAUSED}, {"cued", STATE_CUED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wait = Make<CWaitEffect>();
        wait->Cue();
        if (c.state != STATE_CUED) {
            wait->Play(PLAY_MANUAL);
            harness.Advance(500);
        }
        if (c.state == STATE_PAUSED) wait->Pause();
        harness.Pump();
        notify.Clear();

        EXPECT_EQ(wait->Seek(SEEK_BEGIN, 0), 1);
        EXPECT_EQ(wait->GetState(), STATE_SEEKING);
        harness.Advance(5000);  // held while scrubbing
        EXPECT_EQ(wait->GetState(), STATE_SEEKING);
        // A second begin keeps the state to return to.
        EXPECT_EQ(wait->Seek(SEEK_BEGIN, 0), 1);
        // 4000 lies beyond the 3000 ms of the wait, so the position stops at 3000.
        EXPECT_EQ(wait->Seek(SEEK_ABSOLUTE, 4000), 1);
        EXPECT_EQ(wait->GetPosition(), 3000);
        EXPECT_EQ(wait->Seek(SEEK_END_SCRUB, 0), 1);
        EXPECT_EQ(wait->GetState(), c.state);
        EXPECT_EQ(wait->m_bError.load(), 0);
        // Idle is the resting value of this field and shows that the scrub is closed.
        EXPECT_EQ(wait->m_nStateBeforeSeek.load(), STATE_IDLE);

        // A paused or cued wait at its end does not finish by itself; it takes a Play to let it
        // run out.
        if (c.state != STATE_PLAYING) {
            harness.Advance(1000);
            EXPECT_EQ(wait->GetState(), c.state);
            EXPECT_EQ(wait->Play(PLAY_MANUAL), 1);
        }
        int took = AdvanceUntilIdle(*wait, 1000);
        // Even with nothing left the release comes from the timer on a later tick, and not from
        // within Seek or Play.
        EXPECT_GT(took, 0);
        EXPECT_LE(took, Slack());
        EXPECT_TRUE(notify.Received(wait.get(), {WM_EFFECT_SEEKING, 0}));
        EXPECT_TRUE(notify.Received(wait.get(), {WM_EFFECT_RELEASED, RELEASE_FINISHED}));
    }
}

TEST_F(ControlEffectsTest, ScrubMovesThePositionAndTheRestOfTheCountFollows) {
    // Relative values are added to the 1000 already counted, percentages are taken of the whole
    // length, and results are held between 0 and 3000: 1000 - 5000 gives 0, 33 percent gives 3000
    // * 33 / 100 = 990, and 150 percent would be 4500 and gives 3000.
    struct Case {
        int mode;
        int value;
        int position;
    };
    // Each scrub starts 1000 ms into a 3000 ms wait.
    const Case cases[] = {
        {SEEK_RELATIVE, 0, 1000}, {SEEK_RELATIVE, 500, 1500},  {SEEK_RELATIVE, -5000, 0},
        {SEEK_PERCENT, 50, 1500}, {SEEK_PERCENT, 33, 990},     {SEEK_PERCENT, 150, 3000},
        {SEEK_PERCENT, -10, 0},   {SEEK_ABSOLUTE, 2000, 2000}, {SEEK_ABSOLUTE, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        auto wait = RunningWait();
        harness.Advance(1000);
        ASSERT_EQ(wait->Seek(SEEK_BEGIN, 0), 1);
        EXPECT_EQ(wait->GetPosition(), 1000);
        EXPECT_EQ(wait->Seek(c.mode, c.value), 1);
        EXPECT_EQ(wait->GetPosition(), c.position);
        EXPECT_EQ(wait->Seek(SEEK_END_SCRUB, 0), 1);
        int took = AdvanceUntilIdle(*wait, 5000);
        // The remainder follows from the new position: at 990 there are 2010 ms to go.
        EXPECT_GE(took, 3000 - c.position);
        EXPECT_LE(took, 3000 - c.position + Slack());
    }
}

TEST_F(ControlEffectsTest, SeekOutsideAScrubChangesNothing) {
    auto wait = Make<CWaitEffect>();
    // An idle wait refuses even SEEK_BEGIN, so no scrub can be opened on it.
    for (int mode : {SEEK_BEGIN, SEEK_ABSOLUTE, SEEK_END_SCRUB}) {
        EXPECT_EQ(wait->Seek(mode, 1000), 0);
        EXPECT_EQ(wait->GetState(), STATE_IDLE);
    }

    wait->Cue();
    wait->Play(PLAY_MANUAL);
    harness.Advance(500);
    wait->Play(PLAY_MANUAL);  // a restart: fails and sets the error flag
    ASSERT_EQ(wait->m_bError.load(), 1);
    // SEEK_BEGIN is left out because it would open a scrub on a playing wait.
    for (int mode : {SEEK_RELATIVE, SEEK_PERCENT, SEEK_ABSOLUTE, SEEK_END_SCRUB}) {
        SCOPED_TRACE(mode);
        // The call is accepted and clears the error flag, but without a scrub the value of 2000 is
        // ignored.
        EXPECT_EQ(wait->Seek(mode, 2000), 1);
        EXPECT_EQ(wait->GetState(), STATE_PLAYING);
        EXPECT_EQ(wait->m_bError.load(), 0);
    }
    wait->AdjustTime();
    EXPECT_EQ(wait->GetPosition(), 0);
    int took = AdvanceUntilIdle(*wait, 5000);
    // The restart put the position at 0 and no seek moved it, so the full length is still to come.
    EXPECT_GE(took, 3000);
    EXPECT_LE(took, 3000 + Slack());
}

TEST_F(ControlEffectsTest, CueDuringAScrubStartsAFreshCount) {
    auto wait = RunningWait();
    harness.Advance(1000);
    wait->Seek(SEEK_BEGIN, 0);
    // Cue leaves a playing wait alone but not one that is being scrubbed: it drops the scrub and
    // the 1000 ms counted so far.
    EXPECT_EQ(wait->Cue(), 1);
    EXPECT_EQ(wait->GetState(), STATE_CUED);
    EXPECT_EQ(wait->GetPosition(), 0);
    EXPECT_EQ(wait->Play(PLAY_MANUAL), 1);
    int took = AdvanceUntilIdle(*wait, 5000);
    EXPECT_GE(took, 3000);
    EXPECT_LE(took, 3000 + Slack());
}

// ---------------------------------------------------------------------------
// Wait: ending early, copies, properties

TEST_F(ControlEffectsTest, StoppedWaitNeverCallsBack) {
    // 3000: the count ran out on this tick and the call is due on the next.
    for (int stopAt : {1000, 3000}) {
        SCOPED_TRACE(stopAt);
        // Made anew for both times, since a stopped wait has given up its timer.
        auto wait = RunningWait();
        harness.Advance(static_cast<uint64_t>(stopAt));
        notify.Clear();
        listWindow.Clear();
        EXPECT_EQ(wait->Stop(), 1);
        EXPECT_EQ(wait->GetState(), STATE_IDLE);
        EXPECT_FALSE(wait->HasTimer());
        harness.Advance(5000);
        // Exactly one message per window: a finished release behind it would make a list start the
        // next row after a stop.
        const std::vector<Msg> stopped{{WM_EFFECT_RELEASED, RELEASE_STOPPED}};
        EXPECT_EQ(notify.For(wait.get()), stopped);
        EXPECT_EQ(listWindow.For(wait.get()), stopped);
    }
}

TEST_F(ControlEffectsTest, WaitDeletedWhileRunningLeavesNothingBehind) {
    // At 1000 the count is under way; at 3000 it has run out and the call is due on the next tick,
    // when the wait no longer exists.
    for (int deleteAt : {1000, 3000}) {
        SCOPED_TRACE(deleteAt);
        auto wait = RunningWait();
        harness.Advance(static_cast<uint64_t>(deleteAt));
        notify.Clear();
        listWindow.Clear();
        // The destructor has to cancel the timer, or the late call would reach freed memory.
        // Deleting posts no release either.
        wait.reset();
        harness.Advance(5000);
        EXPECT_TRUE(notify.Empty());
        EXPECT_TRUE(listWindow.Empty());
    }
}

TEST_F(ControlEffectsTest, ExpiryOnTheTimerThreadAndAStopOnTheUiThreadEndTheWaitOnce) {
    std::atomic<int> busy{0};
    // Which side wins depends on the scheduler, so one round proves little; many rounds with a
    // shifting start reach both orders more often.
    for (int round = 0; round < 200; ++round) {
        auto wait = Make<CWaitEffect>();
        wait->SetDuration(0);  // runs out on the first tick, calls back on the second
        wait->Cue();
        wait->Play(PLAY_MANUAL);
        harness.Pump();
        notify.Clear();

        // Advancing the clock on a second thread makes it the service's timer thread.
        std::atomic<bool> ready{false}, start{false};
        std::thread timerThread([&] {
            // Tells the main thread that this one is running, so that the release of both is not
            // blurred by the time a thread takes to start.
            ready = true;
            while (!start.load()) {
            }
            // Two periods cover both ticks: the one on which the count runs out and the one that
            // makes the call.
            harness.Advance(2 * static_cast<uint64_t>(GetEffectTimerPeriod()));
        });
        while (!ready.load()) {
        }
        start = true;
        // A varying head start spreads the stop across the two ticks.
        for (int spin = 0; spin < round * 50; ++spin) busy.fetch_add(1, std::memory_order_relaxed);
        wait->Stop();
        // Joined before pumping, so that what both threads posted is in the queue when it is read.
        timerThread.join();
        harness.Pump();

        ASSERT_EQ(wait->GetState(), STATE_IDLE);
        ASSERT_FALSE(wait->HasTimer());
        // Either the stop came first, or the expiry did and the stop followed.
        std::vector<Msg> seen = notify.For(wait.get());
        const std::vector<Msg> stopFirst{{WM_EFFECT_RELEASED, RELEASE_STOPPED}};
        // A stop posts its release even when the wait has already finished. The reverse order,
        // finished after stopped, is the failure this test looks for.
        const std::vector<Msg> expiryFirst{{WM_EFFECT_RELEASED, RELEASE_FINISHED},
                                           {WM_EFFECT_RELEASED, RELEASE_STOPPED}};
        ASSERT_TRUE(seen == stopFirst || seen == expiryFirst) << "round " << round;
    }
}

TEST_F(ControlEffectsTest, CopyOfACuedWaitHasNoTimerAndCountsOnItsOwn) {
    auto wait = Make<CWaitEffect>();
    wait->SetDuration(1000);
    wait->RefreshDescription();
    wait->Cue();

    // The length and the text are copied; the state and the timer are not, so the copy starts out
    // idle.
    std::unique_ptr<CEffect> copy(wait->Clone());
    auto* copiedWait = dynamic_cast<CWaitEffect*>(copy.get());
    ASSERT_NE(copiedWait, nullptr);
    EXPECT_FALSE(copiedWait->HasTimer());
    EXPECT_EQ(copy->GetState(), STATE_IDLE);
    EXPECT_EQ(copy->GetLength(), 1000);
    EXPECT_EQ(copy->GetDescription(), "     WAIT 1.000");
    // The original is cued but the copy is not, and it needs a Cue of its own before it can play.
    EXPECT_EQ(copy->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(copy->m_bError.load(), 1);

    copy->Cue();
    copy->Play(PLAY_MANUAL);
    // Deleting the original while the copy counts would end the copy's count too if they shared a
    // timer.
    wait.reset();
    int took = AdvanceUntilIdle(*copy, 5000);
    EXPECT_GE(took, 1000);
    EXPECT_LE(took, 1000 + Slack());
}

TEST_F(ControlEffectsTest, WaitPropertiesCueAgainWithTheNewLength) {
    auto wait = Make<CWaitEffect>();
    wait->Cue();
    // The timer was cued for the old length of 3000, so the new one takes effect with the next
    // cue.
    wait->SetDuration(1000);
    harness.Pump();
    notify.Clear();

    // Properties stops and cues the wait again to bring in the new length, which is why a stopped
    // release comes before the cued message.
    EXPECT_EQ(wait->Properties(nullptr), 2);
    EXPECT_EQ(wait->GetState(), STATE_CUED);
    harness.Pump();
    EXPECT_EQ(notify.For(wait.get()),
              (std::vector<Msg>{{WM_EFFECT_RELEASED, RELEASE_STOPPED}, {WM_EFFECT_CUED, 0}}));
    wait->Play(PLAY_MANUAL);
    int took = AdvanceUntilIdle(*wait, 5000);
    EXPECT_GE(took, 1000);
    EXPECT_LE(took, 1000 + Slack());

    // A running wait is left running.
    auto running = RunningWait();
    notify.Clear();
    // The answer is the same 2, yet here nothing is stopped: a new cue would cut off a count that
    // the show depends on.
    EXPECT_EQ(running->Properties(nullptr), 2);
    EXPECT_EQ(running->GetState(), STATE_PLAYING);
    harness.Pump();
    EXPECT_TRUE(notify.Empty());
}

// ---------------------------------------------------------------------------
// Autofollow, memo, end of show on their own

TEST_F(ControlEffectsTest, AutofollowCueLeavesAnArmedOrCuedOneAlone) {
    struct Case {
        int state;
        int after;  // state after Cue
    };
    const Case cases[] = {
        {STATE_IDLE, STATE_CUED}, {STATE_STOPPED, STATE_CUED},    {STATE_SEEKING, STATE_CUED},
        {STATE_CUED, STATE_CUED}, {STATE_PLAYING, STATE_PLAYING}, {STATE_PAUSED, STATE_PAUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto autofollow = Make<CAutofollowEffect>();
        // Sets the state directly, so that states which an autofollow wouldn't easily reach by
        // itself can be tried too.
        autofollow->SetState(c.state);
        EXPECT_EQ(autofollow->Cue(), 1);
        EXPECT_EQ(autofollow->GetState(), c.after);
        harness.Pump();
        // The message is expected when Cue really moves the effect to cued, and not when it was
        // cued already or stays as it was.
        bool announced = c.state != STATE_CUED && c.after == STATE_CUED;
        EXPECT_EQ(notify.Received(autofollow.get(), {WM_EFFECT_CUED, 0}), announced);
        // The recorder tells effects apart by address, and the next autofollow may be given the
        // one that this one frees.
        notify.Clear();
    }
}

TEST_F(ControlEffectsTest, AutofollowIgnoresPauseAndStopDisarmsIt) {
    auto autofollow = Make<CAutofollowEffect>();
    // Unlike a wait, an autofollow plays without a cue. Playing means that it is armed.
    EXPECT_EQ(autofollow->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(autofollow->GetState(), STATE_PLAYING);
    EXPECT_EQ(autofollow->Pause(), 0);
    EXPECT_EQ(autofollow->GetState(), STATE_PLAYING);
    harness.Pump();
    notify.Clear();

    EXPECT_EQ(autofollow->Stop(), 1);
    EXPECT_EQ(autofollow->GetState(), STATE_IDLE);
    harness.Pump();
    const std::vector<Msg> stopped{{WM_EFFECT_RELEASED, RELEASE_STOPPED}};
    EXPECT_EQ(notify.For(autofollow.get()), stopped);
    // The list gets the reason as well, so it can tell a disarmed autofollow from one that has
    // done its work.
    EXPECT_EQ(listWindow.For(autofollow.get()), stopped);
    EXPECT_EQ(autofollow->Properties(nullptr), 2);
}

TEST_F(ControlEffectsTest, PlayingAMemoPostsOnlyAFinishedRelease) {
    auto memo = Make<CMemoEffect>();
    EXPECT_EQ(memo->Play(PLAY_MANUAL), 1);
    // Play has already released the memo when it returns, so there is no playing state to pause
    // and no playing message.
    EXPECT_EQ(memo->GetState(), STATE_IDLE);
    EXPECT_EQ(memo->Pause(), 0);
    EXPECT_EQ(memo->GetState(), STATE_IDLE);
    harness.Pump();
    const std::vector<Msg> finished{{WM_EFFECT_RELEASED, RELEASE_FINISHED}};
    EXPECT_EQ(notify.For(memo.get()), finished);
    EXPECT_EQ(listWindow.For(memo.get()), finished);
}

TEST_F(ControlEffectsTest, EndOfShowCannotBeCuedPlayedOrReleased) {
    auto end = Make<CEndShowEffect>();
    // The calls report success, so a caller going through the rows sees no error, but neither the
    // state nor the two windows notice anything.
    EXPECT_EQ(end->Cue(), 1);
    EXPECT_EQ(end->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(end->Play(PLAY_BY_AUTOFOLLOW), 1);
    EXPECT_EQ(end->Release(RELEASE_FINISHED), 1);
    EXPECT_EQ(end->Release(RELEASE_STOPPED), 1);
    EXPECT_EQ(end->Pause(), 0);
    EXPECT_EQ(end->Properties(nullptr), 2);
    EXPECT_EQ(end->GetState(), STATE_IDLE);
    harness.Pump();
    EXPECT_TRUE(notify.Empty());
    EXPECT_TRUE(listWindow.Empty());
}

// ---------------------------------------------------------------------------
// In a cue list

class ControlChainTest : public ControlEffectsTest {
protected:
    // Puts the test effect in place of the sound class while the fixture lives, so that the list
    // creates it through its usual factory. Declared before the list, it is also destroyed after
    // it.
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND n) -> std::unique_ptr<CEffect> {
                                return std::make_unique<CTestMediaEffect>(n);
                            }};
    std::unique_ptr<CEffectList> list = std::make_unique<CEffectList>(&notify, 0);

    // Clearing matters as much as the new list: rows of the old one are gone, and new rows may
    // reuse the addresses under which their messages were recorded.
    void NewList() {
        list = std::make_unique<CEffectList>(&notify, 0);
        notify.Clear();
    }
    // A new row of the type, before the end-of-show row.
    CEffect* Add(int type) {
        // The list takes ownership on insertion, so the plain pointer is fetched before the move.
        // It stays valid while the row is in the list.
        std::unique_ptr<CEffect> ownedEffect = list->CreateEffect(type);
        CEffect* effect = ownedEffect.get();
        EXPECT_NE(effect, nullptr);
        // The last row is the end of show; inserting at its index pushes it down and keeps it
        // last.
        list->InsertEffect(list->GetCount() - 1, std::move(ownedEffect));
        return effect;
    }
    CEffect* EndRow() const { return list->GetEffect(list->GetCount() - 1); }

    void TearDown() override {
        // The rows have to go before the engine does and before the base class checks that no
        // timer is running.
        list.reset();
        ControlEffectsTest::TearDown();
    }
    // What the cue list document does on GO.
    void Go(CEffect* effect) {
        // Cueing a row and then playing it through the list, and not on the effect, is what makes
        // the list arm the autofollow or wait that comes after it.
        int i = list->GetIndex(effect);
        list->Cue(i);
        list->Play(i, PLAY_MANUAL);
    }
};

TEST_F(ControlChainTest, GoArmsTheAutofollowBeforeTheRowStarts) {
    CEffect* a = Add(EFFECT_WAVE);
    CEffect* b = Add(EFFECT_AUTOFOLLOW);
    CEffect* c = Add(EFFECT_WAVE);
    Go(a);
    harness.Pump();
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(b->GetState(), STATE_PLAYING);
    EXPECT_EQ(c->GetState(), STATE_IDLE);
    // IndexOf gives -1 for a message that was not found, which would pass the comparison below;
    // this check rules that out.
    EXPECT_GE(notify.IndexOf(WM_EFFECT_PLAYING, b), 0);
    // The armed row has to be announced first. A very short sound could otherwise end before there
    // is an autofollow to react to it.
    EXPECT_LT(notify.IndexOf(WM_EFFECT_PLAYING, b), notify.IndexOf(WM_EFFECT_PLAYING, a));
}

TEST_F(ControlChainTest, RowEndingByItselfStartsTheRowAfterTheAutofollow) {
    struct Case {
        const char* name;
        std::function<void(CEffectList&, CEffect*)> end;
        bool chains;
    };
    const Case cases[] = {
        {"sound played out",
         [](CEffectList& l, CEffect* a) {
             // The sound's end comes as a message to the list with the effect in lParam, so it
             // takes effect at the next pump, whereas the other two cases call directly.
             plat::PostMessage(l.GetSafeHwnd(), WM_WAVE_DONE, 0, reinterpret_cast<plat::LPARAM>(a));
         },
         true},
        {"finished release", [](CEffectList&, CEffect* a) { a->Release(RELEASE_FINISHED); }, true},
        {"stopped", [](CEffectList& l, CEffect* a) { l.Stop(l.GetIndex(a)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewList();
        CEffect* rowA = Add(EFFECT_WAVE);
        CEffect* rowB = Add(EFFECT_AUTOFOLLOW);
        CEffect* rowC = Add(EFFECT_WAVE);
        Go(rowA);
        harness.Pump();
        c.end(*list, rowA);
        harness.Pump();

        EXPECT_EQ(rowA->GetState(), STATE_IDLE);
        // The autofollow goes back to idle with a finished release, and the row behind it gets
        // PLAY_BY_AUTOFOLLOW as the reason for its start.
        if (c.chains) {
            EXPECT_EQ(rowC->GetState(), STATE_PLAYING);
            EXPECT_TRUE(notify.Received(rowC, {WM_EFFECT_PLAYING, PLAY_BY_AUTOFOLLOW}));
            EXPECT_EQ(rowB->GetState(), STATE_IDLE);
            EXPECT_TRUE(notify.Received(rowB, {WM_EFFECT_RELEASED, RELEASE_FINISHED}));
        } else {
            // After a stop the autofollow stays armed but does not fire: a stopped release is no
            // cue for the next row.
            EXPECT_EQ(rowB->GetState(), STATE_PLAYING);
            EXPECT_EQ(rowC->GetState(), STATE_IDLE);
            EXPECT_TRUE(notify.For(rowC).empty());
        }
    }
}

TEST_F(ControlChainTest, WaitStartsTheNextRowItsLengthAfterGoWhateverTheRowBeforeDoes) {
    struct Case {
        const char* name;
        std::function<void(CEffectList&, CEffect*)> at500;
    };
    const Case cases[] = {
        {"plays on", [](CEffectList&, CEffect*) {}},
        {"ends", [](CEffectList&, CEffect* a) { a->Release(RELEASE_FINISHED); }},
        {"is stopped", [](CEffectList& l, CEffect* a) { l.Stop(l.GetIndex(a)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewList();
        CEffect* rowA = Add(EFFECT_WAVE);
        CEffect* rowW = Add(EFFECT_WAIT);
        CEffect* rowC = Add(EFFECT_WAVE);
        Go(rowA);
        // The wait begins with GO, alongside the row before it, and not when that row ends.
        EXPECT_EQ(rowW->GetState(), STATE_PLAYING);
        harness.Advance(500);
        c.at500(*list, rowA);
        // Adds the 500 ms before the event, so the range is measured from GO and comes out the
        // same in the three cases.
        int took = AdvanceUntil([&] { return rowC->GetState() == STATE_PLAYING; }, 5000) + 500;
        EXPECT_GE(took, 3000);
        EXPECT_LE(took, 3000 + Slack());
        EXPECT_TRUE(notify.Received(rowC, {WM_EFFECT_PLAYING, PLAY_BY_WAIT}));
        EXPECT_TRUE(notify.Received(rowW, {WM_EFFECT_RELEASED, RELEASE_FINISHED}));
        EXPECT_EQ(rowW->GetState(), STATE_IDLE);
    }
}

// Covers a stop of the whole list and the removal of the wait's row, both 1000 ms into a 3000 ms
// count.
TEST_F(ControlChainTest, PanicOrRemovalCancelsARunningWait) {
    const std::function<void(CEffectList&, CEffect*)> cancels[] = {
        [](CEffectList& l, CEffect*) { l.Panic(); },
        [](CEffectList& l, CEffect* w) { l.RemoveEffect(w); },
    };
    for (const auto& cancel : cancels) {
        NewList();
        CEffect* rowA = Add(EFFECT_WAVE);
        CEffect* rowW = Add(EFFECT_WAIT);
        CEffect* rowC = Add(EFFECT_WAVE);
        Go(rowA);
        harness.Advance(1000);
        // After a removal the list no longer holds rowW, so nothing below looks at it.
        cancel(*list, rowW);
        // Takes the clock to 6000 ms after GO, well past the time at which the wait would have
        // started rowC.
        harness.Advance(5000);
        EXPECT_EQ(rowC->GetState(), STATE_IDLE);
        EXPECT_TRUE(notify.For(rowC).empty());
    }
}

TEST_F(ControlChainTest, MemoLetsTheArmedAutofollowAfterItFireAtOnce) {
    CEffect* memo = Add(EFFECT_MEMO);
    CEffect* autofollow = Add(EFFECT_AUTOFOLLOW);
    CEffect* next = Add(EFFECT_WAVE);
    // The autofollow is armed before the memo plays. The memo finishes at once, and that release
    // sets off the autofollow in the same pump.
    Go(memo);
    harness.Pump();
    EXPECT_EQ(next->GetState(), STATE_PLAYING);
    EXPECT_TRUE(notify.Received(next, {WM_EFFECT_PLAYING, PLAY_BY_AUTOFOLLOW}));
    EXPECT_EQ(autofollow->GetState(), STATE_IDLE);
    // The memo goes straight to its release, so no playing message from it is found.
    EXPECT_EQ(notify.IndexOf(WM_EFFECT_PLAYING, memo), -1);
}

TEST_F(ControlChainTest, ChainEndsAtTheEndOfShowRow) {
    CEffect* a = Add(EFFECT_WAVE);
    CEffect* autofollow = Add(EFFECT_AUTOFOLLOW);
    CEffect* end = EndRow();
    ASSERT_EQ(end->GetType(), EFFECT_END);
    // Created without a window, the row was given one when the list inserted it.
    EXPECT_EQ(end->m_hNotifyWnd, notify.GetSafeHwnd());
    Go(a);
    harness.Pump();
    a->Release(RELEASE_FINISHED);
    harness.Pump();
    // The autofollow has fired and is idle again, but the row it led to ignores being played and
    // posts nothing.
    EXPECT_EQ(autofollow->GetState(), STATE_IDLE);
    EXPECT_EQ(end->GetState(), STATE_IDLE);
    EXPECT_TRUE(notify.For(end).empty());
}

TEST_F(ControlChainTest, StoppedEndOfShowRowStaysStopped) {
    int endIndex = list->GetCount() - 1;
    CEffect* end = EndRow();
    // Unlike the other rows, the end of show goes to stopped and not to idle, and it posts a
    // stopped message in place of a release.
    EXPECT_EQ(list->Stop(endIndex), 1);
    EXPECT_EQ(end->GetState(), STATE_STOPPED);
    harness.Pump();
    EXPECT_EQ(notify.For(end), (std::vector<Msg>{{WM_EFFECT_STOPPED, 0}}));

    // None of the three calls brings the row out of its stopped state or posts anything more for
    // it, so the message count stays at one.
    list->Panic();
    list->Cue(endIndex);
    list->Play(endIndex, PLAY_MANUAL);
    EXPECT_EQ(end->GetState(), STATE_STOPPED);
    harness.Pump();
    EXPECT_EQ(notify.For(end).size(), 1u);
}

}  // namespace
