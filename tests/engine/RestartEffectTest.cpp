// The restart effect: its wait, the row it tells the document about, the
// stop of the whole list and the clock setting at the end of the wait, its
// record, description, detail line, and how removal and replacement of its
// target reach it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestEffects.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Archive.h"
#include "platform/core/CriticalSection.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"
#include "support/Watchdog.h"

namespace {

using kivtest::Bytes;
using kivtest::L;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;
using Msg = std::pair<plat::UINT, plat::WPARAM>;

using Sound = kivtest::TestSoundEffect;

using Record = kivtest::ByteFixture<>;
using kivtest::EffectPart;
using kivtest::LoadEffect;
using kivtest::StoreEffect;

// The threads its releases ran on.
class ReleaseThreads {
public:
    // Release calls this on whatever thread it runs on, so the list of ids has its own mutex. The
    // test thread reads the list back through Get, which takes the same mutex.
    void Note() {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so a caller can compare it while another thread is still
    // adding to the original.
    std::vector<std::thread::id> Get() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

// A row that locks as a wave cue does, the service lock and then its own.
class LockingRow : public Sound {
public:
    using Sound::Sound;
    // Takes the service lock before the row's own, the same order as in Release. A timer tick also
    // runs under the service lock, so a stop on the user-interface thread has to wait for a tick
    // in progress, and that is the meeting the two-thread test wants.
    int Stop() override {
        plat::ScopedLock service(GetEffectTimerLock());
        plat::ScopedLock own(m_lock);
        return Sound::Stop();
    }
    int Release(int reason) override {
        plat::ScopedLock service(GetEffectTimerLock());
        plat::ScopedLock own(m_lock);
        // Noted before the base class runs, so a call is recorded whatever Sound::Release makes of
        // it.
        releases.Note();
        return Sound::Release(reason);
    }
    ReleaseThreads releases;
};

// A restart that records the thread of each Release. It takes no extra locks, unlike LockingRow,
// so the restart's own locking is what the test exercises.
class WatchedRestart : public CRestartEffect {
public:
    using CRestartEffect::CRestartEffect;
    int Release(int reason) override {
        releases.Note();
        return CRestartEffect::Release(reason);
    }
    ReleaseThreads releases;
};

using kivtest::Watchdog;

// Fixture with one list whose wave rows are test sounds. Members are built in the order written:
// the harness and engine come first, then the wave class that Add relies on, then the window whose
// address the list takes. The destructor's body runs before any member goes, so the window is
// destroyed while the engine and harness still exist.
class RestartEffectTest : public ::testing::Test {
protected:
    ~RestartEffectTest() override { owner.DestroyWindow(); }

    // A row before the end-of-show row.
    template <class T>
    T* Add(int type, const std::string& cue = "", const std::string& description = "") {
        // Ownership moves to the list at InsertEffect, so the raw pointer is taken first and is
        // what the test keeps. It stays usable only as long as the row is in the list. Inserting
        // at GetCount() - 1 puts rows in call order: with only the end row present the first goes
        // to index 0, the next to index 1.
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr);
        e->m_strCueNumber = cue;
        e->m_strDescription = description;
        EXPECT_GE(list->InsertEffect(list->GetCount() - 1, std::move(ownedE)), 0);
        // The type number only selects a registered class. The cast checks that the class really
        // is the one the test asked for, and gives null if another one is registered for that
        // number.
        auto* typed = dynamic_cast<T*>(e);
        EXPECT_NE(typed, nullptr) << "type " << type;
        return typed;
    }
    Sound* AddSound(const std::string& cue = "", const std::string& description = "") {
        return Add<Sound>(EFFECT_WAVE, cue, description);
    }
    // Sets the wait explicitly, so tests that use this helper do not depend on the WaitSeconds
    // setting. The target may be null.
    CRestartEffect* AddRestart(CEffect* target, int waitMs = 1000) {
        auto* restart = Add<CRestartEffect>(EFFECT_RESTART);
        restart->SetTarget(target);
        restart->SetDuration(waitMs);
        return restart;
    }
    // The ASSERT macros return from the function they are in, which must therefore return void. A
    // failure here ends Start and marks the test failed, but the calling test goes on.
    static void Start(CEffect* e) {
        ASSERT_EQ(e->Cue(), 1);
        ASSERT_EQ(e->Play(PLAY_MANUAL), 1);
    }

    kivtest::Harness harness;
    kivtest::TimeCodeAtRest timeCode;
    CEffectEngine engine;
    ScopedEffectClass sounds{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                 return std::make_unique<Sound>(h);
                             }};
    RecordingWindow owner;
    CEffectList* list = new CEffectList(&owner, 0);
};

// ---------------------------------------------------------------------------
// A new restart

TEST_F(RestartEffectTest, ANewRestartWaitsTheWaitSecondsSetting) {
    // The setting is in seconds and the length in whole milliseconds, with the fraction cut off:
    // "0.0015" is 1.5 ms and gives 1. With the entry deleted the wait is 5000.
    struct Case {
        const char* setting;
        int length;
    } cases[] = {{nullptr, 5000}, {"5.00", 5000}, {"2.5", 2500}, {"0.0015", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        if (c.setting)
            harness.Profile().WriteProfileString("Settings", "WaitSeconds", c.setting);
        else
            harness.Profile().DeleteEntry("Settings", "WaitSeconds");
        // The row has to be created after the setting is written: the length is checked with no
        // SetDuration in between, so it comes from creation alone.
        auto* restart = Add<CRestartEffect>(EFFECT_RESTART);
        EXPECT_EQ(restart->GetLength(), c.length);
        EXPECT_EQ(restart->GetTypeName(), "Restart");
        EXPECT_EQ(restart->HasDuration(), 1);
        EXPECT_EQ(restart->m_bStopAll, 0);
        EXPECT_EQ(restart->m_bSetTimeCode, 0);
        EXPECT_EQ(restart->m_nTargetIndex, 0);
        // Without a target it is invalid, and a target makes it whole.
        EXPECT_EQ(restart->IntegrityCheck(), 0);
        EXPECT_EQ(restart->m_bError.load(), 1);
        // On the first pass row 0 is this restart itself, and on later passes it is the one from
        // the first pass. A restart that points at itself therefore counts as whole, and the check
        // also clears the error flag that the failed one had set.
        restart->SetTarget(list->GetEffect(0));
        EXPECT_EQ(restart->IntegrityCheck(), 1);
        EXPECT_EQ(restart->m_bError.load(), 0);
    }
}

// ---------------------------------------------------------------------------
// Playing

TEST_F(RestartEffectTest, PlayTellsTheDocumentTheTargetRowEveryTime) {
    AddSound();
    AddSound();
    Sound* third = AddSound();
    // The target is the third row, so the document is told index 2. Notices reach the window only
    // when messages are pumped, hence the Pump before anything is counted.
    CRestartEffect* restart = AddRestart(third, 5000);
    Start(restart);
    harness.Pump();
    // After the playing notice, with lParam 0.
    ASSERT_EQ(owner.Count(WM_EFFECT_RESTART), 1);
    EXPECT_EQ(owner.Of(WM_EFFECT_RESTART)[0].wParam, 2u);
    EXPECT_EQ(owner.Of(WM_EFFECT_RESTART)[0].lParam, 0);
    EXPECT_LT(owner.IndexOf(WM_EFFECT_PLAYING, restart), int(owner.messages.size()) - 1);
    EXPECT_EQ(owner.messages.back().msg, WM_EFFECT_RESTART);

    // A resume after a pause tells it again; the wait holds while paused.
    harness.Advance(1000);
    // Pausing works once. A second Pause on a paused row returns 0 and leaves the state alone.
    ASSERT_EQ(restart->Pause(), 1);
    EXPECT_EQ(restart->GetState(), STATE_PAUSED);
    EXPECT_EQ(restart->Pause(), 0);
    harness.Advance(10000);
    EXPECT_EQ(restart->GetState(), STATE_PAUSED);
    ASSERT_EQ(restart->Play(PLAY_MANUAL), 1);
    harness.Pump();
    EXPECT_EQ(owner.Params(WM_EFFECT_RESTART), (std::vector<plat::WPARAM>{2, 2}));
    // 1000 ms ran before the pause and the 10000 ms during it do not count, so 3900 more makes
    // 4900 of 5000 and the row still plays. The next 200 ms takes it past the end.
    harness.Advance(3900);
    EXPECT_EQ(restart->GetState(), STATE_PLAYING);
    harness.Advance(200);
    harness.Pump();
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), std::vector<plat::WPARAM>{1});
}

// A missing target fails the integrity check but does not keep the row from being cued and played.
// The row index -1 travels in an unsigned wParam, so it is cast back to int before comparing.
TEST_F(RestartEffectTest, WithoutATargetItStillWaitsAndTellsRowMinusOne) {
    CRestartEffect* restart = AddRestart(nullptr, 500);
    Start(restart);
    harness.Advance(600);
    harness.Pump();
    ASSERT_EQ(owner.Count(WM_EFFECT_RESTART), 1);
    EXPECT_EQ(static_cast<int>(owner.Of(WM_EFFECT_RESTART)[0].wParam), -1);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), std::vector<plat::WPARAM>{1});
}

// The restart has a valid target here, so the missing Cue is the only reason for Play to return 0
// and set the error flag.
TEST_F(RestartEffectTest, PlayWithoutCueFails) {
    CRestartEffect* restart = AddRestart(AddSound());
    EXPECT_EQ(restart->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(restart->m_bError.load(), 1);
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_RESTART), 0);
    // Cued twice keeps its one wait.
    ASSERT_EQ(restart->Cue(), 1);
    EXPECT_EQ(restart->Cue(), 1);
    EXPECT_TRUE(restart->HasTimer());
}

TEST_F(RestartEffectTest, TheEndOfTheWaitStopsOnlyWhatStopAllSays) {
    for (int stopAll : {0, 1}) {
        SCOPED_TRACE(stopAll);
        list->RemoveAll();
        owner.Clear();
        Sound* target = AddSound("1");
        Sound* a = AddSound("2");
        Sound* b = AddSound("3");
        CRestartEffect* restart = AddRestart(target, 1000);
        restart->m_bStopAll = stopAll;
        // The target is left idle on purpose. Only a, b and the restart are active, so they are
        // the rows the stop of the list has to release.
        Start(a);
        Start(b);
        Start(restart);
        harness.Advance(900);
        harness.Pump();
        EXPECT_EQ(restart->GetState(), STATE_PLAYING);
        harness.Advance(200);
        harness.Pump();

        EXPECT_EQ(restart->GetState(), STATE_IDLE);
        EXPECT_FALSE(restart->HasTimer());
        // Without the flag the other rows must play on untouched, and with it they must be idle.
        // The same two checks serve both passes.
        int state = stopAll ? STATE_IDLE : STATE_PLAYING;
        EXPECT_EQ(a->GetState(), state);
        EXPECT_EQ(b->GetState(), state);
        if (stopAll) {
            // Every active row is released as stopped, the restart among them,
            // and only then comes its own finished release: the document GOes
            // the target once everything has stopped.
            EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), std::vector<plat::WPARAM>{0});
            EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, b), std::vector<plat::WPARAM>{0});
            EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), (std::vector<plat::WPARAM>{0, 1}));
            // With stop-all the restart has two released notices, 0 for the stop and 1 for the
            // finish. The search therefore asks for wParam 1 as well, to compare the position of
            // the finishing one with the release of b.
            auto finished = std::find_if(
                owner.messages.begin(), owner.messages.end(), [&](const kivtest::Message& m) {
                    return m.msg == WM_EFFECT_RELEASED && m.lParam == L(restart) && m.wParam == 1;
                });
            EXPECT_LT(owner.IndexOf(WM_EFFECT_RELEASED, b), finished - owner.messages.begin());
        } else {
            EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), std::vector<plat::WPARAM>{1});
            EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED, a), 0);
        }
    }
}

// Covers the gap between the wait running out and the list handling the notice. A row stopped in
// that gap must make the late notice do nothing: the other sound keeps playing, the restart stays
// STOPPED and no release is sent.
TEST_F(RestartEffectTest, TheListEndsTheWaitUnlessTheRowWasStoppedMeanwhile) {
    // The wait runs out on the timer thread; the list acts on its notice.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped before the notice" : "left running");
        list->RemoveAll();
        owner.Clear();
        Sound* a = AddSound();
        CRestartEffect* restart = AddRestart(a, 100);
        restart->m_bStopAll = 1;
        Start(a);
        Start(restart);
        // Of the 100 ms wait, 20 pass in the normal way. Setting the clock 300 further then puts
        // the time well past the end without running the service or delivering messages, which
        // Advance and Pump would do.
        harness.Advance(20);
        // Ticks of the service on this thread with nothing delivered: the
        // wait runs out and its notice waits for the list.
        harness.Clock().Set(harness.Clock().Now64() + 300);
        CEffectTimer::Tick();
        CEffectTimer::Tick();
        EXPECT_EQ(restart->GetState(), STATE_PLAYING);
        EXPECT_EQ(a->GetState(), STATE_PLAYING);
        if (stopped) {
            // Stop still succeeds here because the expiry has not changed the state: until its
            // notice is handled the row counts as playing.
            ASSERT_EQ(restart->Stop(), 1);
        }
        harness.Pump();
        EXPECT_EQ(a->GetState(), stopped ? STATE_PLAYING : STATE_IDLE);
        EXPECT_EQ(restart->GetState(), stopped ? STATE_STOPPED : STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart),
                  stopped ? std::vector<plat::WPARAM>{} : (std::vector<plat::WPARAM>{0, 1}));
    }
}

// The wait runs out on the timer thread, under the service lock, while the
// user-interface thread stops a row that takes the service lock and then its
// own. The expiry only leaves a notice: the stop of the list and every
// release run on the user-interface thread, and neither thread waits for the
// other.
TEST_F(RestartEffectTest, TheWaitRunningOutOnTheTimerThreadMeetsAStopOnTheUserInterfaceThread) {
    // These two registrations replace the classes for this test, so that the list creates the
    // locking and watched versions. They must stand before the first Add, whose cast would
    // otherwise give null.
    ScopedEffectClass rows{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                               return std::make_unique<LockingRow>(h);
                           }};
    ScopedEffectClass restarts{EFFECT_RESTART, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                   return std::make_unique<WatchedRestart>(h);
                               }};
    const std::thread::id ui = std::this_thread::get_id();
    // If the two threads ever waited for each other, the join below would never return. The limit
    // of 60 seconds covers all the rounds together.
    Watchdog watchdog(std::chrono::seconds(60));
    // How the two threads interleave differs from run to run, so the meeting is repeated. Each
    // round starts from an emptied list and a cleared window, which keeps the notice counts per
    // round.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        list->RemoveAll();
        owner.Clear();
        auto* target = Add<LockingRow>(EFFECT_WAVE);
        auto* stopped = Add<LockingRow>(EFFECT_WAVE);
        auto* playing = Add<LockingRow>(EFFECT_WAVE);
        auto* restart = dynamic_cast<WatchedRestart*>(AddRestart(target, 100));
        ASSERT_NE(restart, nullptr);
        restart->m_bStopAll = 1;
        Start(stopped);
        Start(playing);
        Start(restart);
        harness.Advance(20);  // the service has ticked: the next tick counts from here
        harness.Clock().Set(harness.Clock().Now64() + 200);
        std::thread timer([] {
            // The one-shot expires on the first tick, its call comes on the next.
            CEffectTimer::Tick();
            CEffectTimer::Tick();
        });
        // Runs while the other thread may be inside a tick. This is the contended step: Stop wants
        // the service lock that the tick holds.
        EXPECT_EQ(stopped->Stop(), 1);
        // Joined before any state is read, so both ticks are over and the expiry can only be
        // waiting as a notice. Pump then handles it on this thread.
        timer.join();
        EXPECT_EQ(playing->GetState(), STATE_PLAYING) << "nothing is stopped on the timer thread";
        harness.Pump();

        EXPECT_EQ(restart->GetState(), STATE_IDLE);
        EXPECT_EQ(playing->GetState(), STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), (std::vector<plat::WPARAM>{0, 1}));
        // The row was stopped by hand before the list was, and it still gets its one release from
        // the stop of the whole list.
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, stopped), std::vector<plat::WPARAM>{0});
        // Two entries, matching the two released notices: one from the stop of the list and one
        // for the finished wait. Any other id would mean that the timer thread had released a row.
        EXPECT_EQ(restart->releases.Get(), (std::vector<std::thread::id>{ui, ui}));
        EXPECT_EQ(playing->releases.Get(), std::vector<std::thread::id>{ui});
        EXPECT_EQ(stopped->releases.Get(), std::vector<std::thread::id>{ui});
    }
}

// Each case ends the row in its own way, through a lambda without captures that converts to the
// plain function pointer in the table. The clock is set back to 0 before every case, so a time
// left over from the previous one cannot pass for a new setting.
TEST_F(RestartEffectTest, TheClockIsSetOnEveryReleaseButAQuietOne) {
    engine.SetTimeCodeFlag(TIMECODE_30_NONDROP);
    struct Case {
        const char* name;
        void (*end)(CEffectList*, CRestartEffect*, kivtest::Harness&);
        bool sets;
    } cases[] = {
        {"wait runs out",
         [](CEffectList*, CRestartEffect* r, kivtest::Harness& h) {
             r->Cue();
             r->Play(PLAY_MANUAL);
             // 1100 ms is past the 1000 ms wait, and the Pump is needed as well because the
             // release, which sets the clock, happens when the list handles the notice.
             h.Advance(1100);
             h.Pump();
         },
         true},
        {"list stopped",
         [](CEffectList* l, CRestartEffect* r, kivtest::Harness&) {
             r->Cue();
             r->Play(PLAY_MANUAL);
             l->Panic();
         },
         true},
        {"row removed",
         [](CEffectList* l, CRestartEffect* r, kivtest::Harness&) { l->RemoveEffect(r); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTimeCodeTime(0);
        CRestartEffect* restart = AddRestart(nullptr, 1000);
        restart->m_bSetTimeCode = 1;
        restart->m_nHours = 1;
        restart->m_nMinutes = 2;
        restart->m_nSeconds = 3;
        restart->m_nFrames = 4;
        c.end(list, restart, harness);
        // At 30 frames a second 1:02:03 and 4 frames is 3723 seconds and 4/30, about 3723133 ms.
        // The zero is written as a DWORD so that both branches of the choice have one type.
        EXPECT_EQ(GetTimeCodeTime(),
                  c.sets ? SmpteToMilli(TIMECODE_30_NONDROP, 1, 2, 3, 4) : plat::DWORD(0));
        // In the removal case the list has already taken the row out, so the pointer must not be
        // used again. The other cases leave the row in the list and remove it here.
        if (c.sets) list->RemoveEffect(restart);
    }
}

// Stopping sends a stopped notice and drops the timer but does not release the row. 2000 ms, twice
// the wait, passes without a finish to show that nothing is still counting.
TEST_F(RestartEffectTest, StopEndsTheWaitAndLeavesTheRowForTheList) {
    CRestartEffect* restart = AddRestart(AddSound(), 1000);
    Start(restart);
    ASSERT_EQ(restart->Stop(), 1);
    EXPECT_EQ(restart->GetState(), STATE_STOPPED);
    EXPECT_FALSE(restart->HasTimer());
    harness.Advance(2000);
    harness.Pump();
    EXPECT_EQ(owner.Params(WM_EFFECT_STOPPED, restart), std::vector<plat::WPARAM>{0});
    EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED, restart), 0);
    // Cued again it waits anew; the list's panic releases a stopped one.
    ASSERT_EQ(restart->Cue(), 1);
    EXPECT_TRUE(restart->HasTimer());
    ASSERT_EQ(restart->Stop(), 1);
    list->Panic();
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
}

// Positions are in milliseconds of the 5000 ms wait and are held inside it: 9000 becomes 5000, 90
// percent is 4500, and 300 further is 4800. The first Seek, on an idle row, returns 0.
TEST_F(RestartEffectTest, ScrubbingMovesTheWaitAndAPlayingRowTellsAgain) {
    CRestartEffect* restart = AddRestart(AddSound(), 5000);
    EXPECT_EQ(restart->Seek(SEEK_BEGIN, 0), 0);  // neither cued nor running
    Start(restart);
    harness.Advance(1000);
    ASSERT_EQ(restart->Seek(SEEK_BEGIN, 0), 1);
    EXPECT_EQ(restart->GetState(), STATE_SEEKING);
    EXPECT_EQ(restart->Seek(SEEK_ABSOLUTE, 9000), 1);
    EXPECT_EQ(restart->GetPosition(), 5000);
    EXPECT_EQ(restart->Seek(SEEK_PERCENT, 90), 1);
    EXPECT_EQ(restart->GetPosition(), 4500);
    EXPECT_EQ(restart->Seek(SEEK_RELATIVE, 300), 1);
    EXPECT_EQ(restart->GetPosition(), 4800);
    harness.Advance(3000);  // held while scrubbing
    EXPECT_EQ(restart->GetState(), STATE_SEEKING);
    ASSERT_EQ(restart->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(restart->GetState(), STATE_PLAYING);
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_RESTART), 2);
    // Scrubbing ended at 4800, so 200 ms remain. After 150 the row still plays, and after another
    // 100 it has finished.
    harness.Advance(150);
    harness.Pump();
    EXPECT_EQ(restart->GetState(), STATE_PLAYING);
    harness.Advance(100);
    harness.Pump();
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, restart), std::vector<plat::WPARAM>{1});
}

// Properties has to release the cued row and cue it again, because the existing timer was made for
// the old wait. Playing then finishes within 400 ms, which fits the new 300 but not the old 1000.
TEST_F(RestartEffectTest, PropertiesCueACuedRestartAgainWithTheNewWait) {
    CRestartEffect* restart = AddRestart(AddSound(), 1000);
    ASSERT_EQ(restart->Cue(), 1);
    restart->SetDuration(300);
    // Delivers the notices of the first Cue so that Clear can drop them. What is left to compare
    // comes from Properties alone.
    harness.Pump();
    owner.Clear();
    EXPECT_EQ(restart->Properties(nullptr), 2);
    EXPECT_EQ(restart->GetState(), STATE_CUED);
    harness.Pump();
    EXPECT_EQ(owner.For(restart),
              (std::vector<Msg>{{WM_EFFECT_RELEASED, RELEASE_STOPPED}, {WM_EFFECT_CUED, 0}}));
    ASSERT_EQ(restart->Play(PLAY_MANUAL), 1);
    harness.Advance(400);
    harness.Pump();
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(RestartEffectTest, DescriptionNamesTheTargetAndTheWait) {
    // The wait is shown in seconds with three decimals. The Q appears only with a cue number, but
    // the spaces around it stay, which gives the two spaces before "Preset".
    Sound* cue1 = AddSound("1", "House to half");
    Sound* plain = AddSound("", "Preset");
    struct Case {
        const char* name;
        CEffect* target;
        int wait;
        const char* text;
    } cases[] = {
        {"cue 1", cue1, 5000, "RESTART (5.000) Q1 House to half"},
        {"no cue number", plain, 2500, "RESTART (2.500)  Preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRestartEffect* restart = AddRestart(c.target, c.wait);
        restart->RefreshDescription();
        EXPECT_EQ(restart->GetDescription(), c.text);
    }
    // Itself as target: no texts. A typed description stays.
    CRestartEffect* self = AddRestart(nullptr, 1000);
    self->SetTarget(self);
    self->RefreshDescription();
    EXPECT_EQ(self->GetDescription(), "RESTART (1.000)  ");
    // The flag marks the text as typed by hand. With it set, RefreshDescription leaves the
    // description as it is.
    self->m_bCustomDescription = 1;
    self->m_strDescription = "Back to the top";
    self->RefreshDescription();
    EXPECT_EQ(self->GetDescription(), "Back to the top");
}

// RefreshDescription does more than build text: with no target it picks one and stores its index.
// Index 1 is a real row and is taken, while 7 and -1 lie outside the list and fall back to row 0,
// with m_nTargetIndex rewritten to match.
TEST_F(RestartEffectTest, WithoutATargetTheDescriptionTakesTheStoredRowOrTheFirst) {
    Sound* first = AddSound("1", "Top");
    Sound* second = AddSound("2", "Scene two");
    struct Case {
        int storedIndex;
        CEffect* target;
        int index;
    } cases[] = {{1, second, 1}, {7, first, 0}, {-1, first, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedIndex);
        CRestartEffect* restart = AddRestart(nullptr, 5000);
        restart->m_nTargetIndex = c.storedIndex;
        restart->RefreshDescription();
        EXPECT_EQ(restart->GetTarget(), c.target);
        EXPECT_EQ(restart->m_nTargetIndex, c.index);
        EXPECT_EQ(restart->GetDescription(), "RESTART (5.000) Q" + c.target->GetCueNumber() + " " +
                                                 c.target->GetDescription());
    }
}

// GetDetails replaces the string passed in. The cue number is right-aligned in four places ("
// 12"), the wait is in plain milliseconds and the time has no leading zeros. The time appears even
// though m_bSetTimeCode was not set here.
TEST_F(RestartEffectTest, DetailLineNamesTargetWaitTimeAndStopAll) {
    Sound* target = AddSound("12", "Door");
    CRestartEffect* restart = AddRestart(target, 2500);
    restart->m_nHours = 1;
    restart->m_nMinutes = 2;
    restart->m_nSeconds = 3;
    restart->m_nFrames = 4;
    std::string text = "before";
    restart->GetDetails(text);
    EXPECT_EQ(text, "Restart cue Q  12 Door.  Wait 2500.  TimeCode 1:2:3.4   ");
    restart->m_bStopAll = 1;
    restart->SetTarget(nullptr);
    restart->GetDetails(text);
    EXPECT_EQ(text, "Restart cue .  Wait 2500.  TimeCode 1:2:3.4  Stop Playing Cues");
}

// ---------------------------------------------------------------------------
// Record

TEST_F(RestartEffectTest, RecordEndsWithTheSevenFields) {
    Sound* a = AddSound();
    Sound* b = AddSound();
    auto* other = new CEffectList(&owner, 1);
    std::unique_ptr<CEffect> ownedElsewhere = other->CreateEffect(EFFECT_WAVE);
    CEffect* elsewhere = ownedElsewhere.get();
    // The target is put into a different list so that it is a real row with no index in the list
    // being saved. The record then holds -1, the same as for no target.
    other->InsertEffect(0, std::move(ownedElsewhere));
    (void)a;
    struct Case {
        const char* name;
        CEffect* target;
        int index;
    } cases[] = {{"second row", b, 1}, {"no target", nullptr, -1}, {"another list", elsewhere, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRestartEffect* restart = AddRestart(c.target, 4000);
        restart->m_strDescription = "Again";
        restart->m_bSetTimeCode = 1;
        restart->m_nHours = 1;
        restart->m_nMinutes = 2;
        restart->m_nSeconds = 3;
        restart->m_nFrames = 4;
        restart->m_bStopAll = 1;
        // After the common effect part come the clock flag, hours, minutes, seconds, frames, the
        // stop-all flag and the target's row index, in that order. The pointer itself is not
        // saved, so the index must be right for the list that is stored.
        Bytes expected = EffectPart(restart->m_nId, "Again", 4000)
                             .I32(1)
                             .I32(1)
                             .I32(2)
                             .I32(3)
                             .I32(4)
                             .I32(1)
                             .I32(c.index)
                             .bytes;
        EXPECT_EQ(StoreEffect(*restart, list), expected);
    }
}

// Loading fills in only the index and clears any earlier target, since the row it names may not be
// loaded yet. ResolveTargetAfterLoad then turns the index into a pointer. Unlike
// RefreshDescription it has no fallback: 7 is outside this list of three rows and gives null, not
// the first row.
TEST_F(RestartEffectTest, RecordLoadsEveryFieldAndTheTargetComesWithTheWholeList) {
    Sound* a = AddSound("1", "Top");
    Sound* b = AddSound("2", "Two");
    struct Case {
        int index;
        CEffect* target;
    } cases[] = {{1, b}, {0, a}, {-1, nullptr}, {7, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_RESTART));
        auto* restart = dynamic_cast<CRestartEffect*>(effect.get());
        restart->SetTarget(a);  // replaced by what the record says
        Bytes bytes = EffectPart(9, "Again", 2500)
                          .I32(1)
                          .I32(5)
                          .I32(6)
                          .I32(7)
                          .I32(8)
                          .I32(1)
                          .I32(c.index)
                          .bytes;
        EXPECT_EQ(LoadEffect(*restart, bytes, list), 0u);
        EXPECT_EQ(restart->GetLength(), 2500);
        EXPECT_EQ(restart->m_nId, 9);
        // A saved restart comes back with its clock time and its stop.
        EXPECT_EQ(restart->m_bSetTimeCode, 1);
        EXPECT_EQ(restart->m_nHours, 5);
        EXPECT_EQ(restart->m_nMinutes, 6);
        EXPECT_EQ(restart->m_nSeconds, 7);
        EXPECT_EQ(restart->m_nFrames, 8);
        EXPECT_EQ(restart->m_bStopAll, 1);
        EXPECT_EQ(restart->m_nTargetIndex, c.index);
        EXPECT_EQ(restart->GetTarget(), nullptr);
        restart->ResolveTargetAfterLoad(list);
        EXPECT_EQ(restart->GetTarget(), c.target);
    }
}

TEST_F(RestartEffectTest, ASavedShowWithRestartsLoadsThemWhole) {
    Sound* first = AddSound("1", "Top");
    AddSound("2", "Two");
    CRestartEffect* early = AddRestart(nullptr, 3000);
    CRestartEffect* restart = AddRestart(first, 4000);
    restart->m_bStopAll = 1;
    // The rows are Top 0, Two 1, early 2, restart 3, then the end row. The index can be resolved
    // only now, after the later restart has been inserted.
    early->m_nTargetIndex = 3;  // names the later restart
    early->ResolveTargetAfterLoad(list);
    ASSERT_EQ(early->GetTarget(), restart);
    Bytes bytes;
    {
        // Kept in its own block so that the storing archive is gone before its bytes are read
        // back.
        plat::Archive ar(plat::Archive::store, bytes);
        list->Serialize(ar);
    }
    auto* loaded = new CEffectList(&owner, 0);
    // The new list is emptied first because the saved show brings its own end row. The count of 5
    // below is the four added rows and that one.
    loaded->RemoveAll();
    plat::Archive ar(plat::Archive::load, bytes);
    loaded->Serialize(ar);
    EXPECT_FALSE(loaded->IsLoadIncomplete());
    ASSERT_EQ(loaded->GetCount(), 5);
    auto* back = dynamic_cast<CRestartEffect*>(loaded->GetEffect(3));
    auto* backEarly = dynamic_cast<CRestartEffect*>(loaded->GetEffect(2));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(backEarly, nullptr);
    // The target must be a row of the loaded list, not the original Sound, which still exists in
    // the other list.
    EXPECT_EQ(back->GetTarget(), loaded->GetEffect(0));
    EXPECT_EQ(back->m_bStopAll, 1);
    EXPECT_EQ(back->GetLength(), 4000);
    // A target later in the list is found too: targets are looked up once
    // every row is in.
    EXPECT_EQ(backEarly->GetTarget(), back);
}

// ---------------------------------------------------------------------------
// Copies, removal and replacement

TEST_F(RestartEffectTest, ACopyKeepsTheTargetAndTheSettingsButHasNoWait) {
    Sound* target = AddSound("1");
    CRestartEffect* restart = AddRestart(target, 3000);
    restart->m_bStopAll = 1;
    restart->m_bSetTimeCode = 1;
    restart->m_nMinutes = 9;
    // The original is playing when it is copied, so it has a running timer. The copy must come out
    // idle with no timer of its own.
    Start(restart);
    std::unique_ptr<CEffect> copy(list->CreateEffect(restart));
    auto* twin = dynamic_cast<CRestartEffect*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetTarget(), target);
    EXPECT_EQ(twin->m_bStopAll, 1);
    EXPECT_EQ(twin->m_bSetTimeCode, 1);
    EXPECT_EQ(twin->m_nMinutes, 9);
    EXPECT_EQ(twin->GetLength(), 3000);
    EXPECT_FALSE(twin->HasTimer());
    EXPECT_EQ(twin->GetState(), STATE_IDLE);

    // In another list the pointer is not followed.
    auto* other = new CEffectList(&owner, 0);
    // The target is not a row of this other list, so the copy drops it and fails the integrity
    // check until it is given a new one.
    std::unique_ptr<CEffect> away(other->CreateEffect(restart));
    auto* stranger = dynamic_cast<CRestartEffect*>(away.get());
    EXPECT_EQ(stranger->GetTarget(), nullptr);
    EXPECT_EQ(stranger->IntegrityCheck(), 0);
}

// The restart follows its target by pointer, so the list has to tell it about changes: a
// replacement moves the pointer to the new row, and a removal sets it to null while the restart
// stays in the list.
TEST_F(RestartEffectTest, RemovingTheTargetKeepsTheRestartAndReplacingItRepoints) {
    Sound* target = AddSound("1");
    Sound* spare = AddSound("2");
    CRestartEffect* restart = AddRestart(target, 3000);
    std::unique_ptr<CEffect> ownedReplacement = list->CreateEffect(EFFECT_WAVE);
    CEffect* replacement = ownedReplacement.get();
    ASSERT_GE(list->ReplaceEffect(0, std::move(ownedReplacement)), 0);
    EXPECT_EQ(restart->GetTarget(), replacement);

    // The rows were replacement 0, spare 1 and restart 2. Removing the first moves the restart to
    // index 1 and spare to index 0, which is why the stored index 0 leads to spare afterwards.
    ASSERT_EQ(list->RemoveEffect(replacement), 1);
    EXPECT_EQ(list->GetIndex(restart), 1);
    EXPECT_EQ(restart->GetTarget(), nullptr);
    EXPECT_EQ(restart->IntegrityCheck(), 0);
    // Its description finds a row again by the stored index.
    restart->m_nTargetIndex = 0;
    restart->RefreshDescription();
    EXPECT_EQ(restart->GetTarget(), spare);
}

}  // namespace
