// The effect list's play logic: GO, the chaining of autofollow and wait
// rows, panic and the list-wide operations, the time-code schedule and the
// end notices the list window receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestEffects.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"

namespace {

using kivtest::L;
using kivtest::RecordingWindow;
using kivtest::TestMediaEffect;
using kivtest::TestPlainEffect;

using Params = std::vector<plat::WPARAM>;

// The reason passed to a row's Release arrives in wParam of WM_EFFECT_RELEASED, so both reasons
// are held in that type and compare directly with recorded parameters.
constexpr plat::WPARAM kStopped = RELEASE_STOPPED;
constexpr plat::WPARAM kFinished = RELEASE_FINISHED;

// True when at least one notice came and each carries the given value. The empty check matters:
// all_of accepts an empty range, so a notice that never arrived would otherwise pass. The number
// of notices is left open; tests that care about it compare with a Params list instead.
bool Only(const Params& params, plat::WPARAM value) {
    return !params.empty() &&
           std::all_of(params.begin(), params.end(), [&](plat::WPARAM p) { return p == value; });
}

// Common ground for the tests: a list that reports to the recording window owner, driven by a
// harness that delivers posted messages and moves the clock. Nothing posted reaches owner until a
// test pumps or advances, so a test can also look at the state between a call and its notices.
class EffectListPlayTest : public kivtest::EngineTest {
protected:
    EffectListPlayTest() : list(new CEffectList(&owner, 0)) {}

    // The document's GO on a row.
    void Go(int index) {
        // Cue and Play go through the list, not the row. Only the list's Play arms the autofollow
        // or starts the wait below the row; the row's own Play leaves its neighbours alone.
        list->Cue(index);
        list->Play(index, PLAY_MANUAL);
    }
    // A media row whose sound has played out.
    void EndsByItself(CEffect* effect) {
        // The row is named by its pointer in lParam. The list answers by releasing it with
        // RELEASE_FINISHED, and one harness pump carries this through to the chained start and its
        // notices.
        plat::PostMessage(list->GetSafeHwnd(), WM_WAVE_DONE, 0, L(effect));
        harness.Pump();
    }
    // The length is in milliseconds; 0 makes a wait that passes control on within the same GO.
    CEffect* AddWait(CEffectList* to, int ms) {
        CEffect* wait = AddRow(to, EFFECT_WAIT);
        wait->SetDuration(ms);
        return wait;
    }
    // Adds a row that the schedule starts at its stamp. The stamp and the length together give its
    // span: 0, 0, 10, 15 with length 2000 runs from 10015 to 12015 ms.
    TestMediaEffect* AddStamped(CEffectList* to, int h, int m, int s, int f, int length) {
        auto* e = AddRow<TestMediaEffect>(to, EFFECT_WAVE);
        e->m_bTimeCode = 1;
        e->m_nStampHours = h;
        e->m_nStampMinutes = m;
        e->m_nStampSeconds = s;
        e->m_nStampFrames = f;
        e->m_nLength = length;
        return e;
    }
    // Collects the schedule entries made for one row. The trigger table is shared by all lists, so
    // entries are picked by key, the row's pointer. Slots count from 1, the end is exclusive, and
    // a slot without a window is empty. The key is only compared, so the pointer of a deleted row
    // may be passed.
    static std::vector<TimeCodeTrigger> TriggersFor(const void* key) {
        std::vector<TimeCodeTrigger> found;
        for (int i = 1; i < GetTimeCodeTriggerEnd(); ++i) {
            TimeCodeTrigger t = GetTimeCodeTrigger(i);
            if (t.window != 0 && t.key == key) found.push_back(t);
        }
        return found;
    }

    // Tests that delete the list themselves set this to null afterwards.
    CEffectList* list;
};

// ---------------------------------------------------------------------------
// Autofollow

TEST_F(EffectListPlayTest, AutofollowStartsTheRowAfterItWhenTheRowBeforeEnds) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    Go(0);
    harness.Pump();
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(b->GetState(), STATE_PLAYING);  // armed
    // The autofollow is armed before the row above it starts, so it is already waiting however
    // soon that row ends.
    EXPECT_LT(owner.IndexOf(WM_EFFECT_PLAYING, b), owner.IndexOf(WM_EFFECT_PLAYING, a));
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, a), Params{PLAY_MANUAL});

    // Dropping the notices of the GO lets the exact comparisons below cover only what the end of
    // the row causes.
    owner.Clear();
    EndsByItself(a);
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    EXPECT_EQ(c->GetState(), STATE_PLAYING);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), Params{kFinished});
    // A chained start never disarms the autofollow that led to it.
    EXPECT_TRUE(Only(owner.Params(WM_EFFECT_RELEASED, b), kFinished));
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, c), Params{PLAY_BY_AUTOFOLLOW});
    // A chained start cues the row before playing it, the same order as a GO.
    EXPECT_LT(owner.IndexOf(WM_EFFECT_CUED, c), owner.IndexOf(WM_EFFECT_PLAYING, c));
}

TEST_F(EffectListPlayTest, StoppedRowLeavesTheAutofollowArmed) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    Go(0);
    // The release reason decides what follows: RELEASE_FINISHED sets off the autofollow,
    // RELEASE_STOPPED does not. The autofollow gets no release either, so it stays armed.
    list->Stop(0);
    a->Release(RELEASE_STOPPED);  // what a media row does when stopped
    harness.Pump();
    EXPECT_EQ(b->GetState(), STATE_PLAYING);
    EXPECT_EQ(c->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, c), 0);
    EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED, b), 0);
}

TEST_F(EffectListPlayTest, ChainsOfAutofollowsRunOn) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    CEffect* d = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* e = AddRow(list, EFFECT_WAVE);
    Go(0);
    // The chained start of c goes through the list as a GO does, which is why it arms d in turn.
    // Without that a chain would halt after its first link.
    EndsByItself(a);
    EXPECT_EQ(c->GetState(), STATE_PLAYING);
    EXPECT_EQ(d->GetState(), STATE_PLAYING);
    EndsByItself(c);
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, e), Params{PLAY_BY_AUTOFOLLOW});
    EXPECT_EQ(d->GetState(), STATE_IDLE);
}

TEST_F(EffectListPlayTest, ChainEndsAtTheEndOfShow) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    // A list has a closing row from the start and AddRow inserts above it, so with two rows added
    // the end of show is at index 2.
    CEffect* end = list->GetEffect(2);
    Go(0);
    EndsByItself(a);
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    EXPECT_EQ(end->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, end), 0);
    // WM_LIST_GO belongs to a GO made on the autofollow row itself; an autofollow set off by the
    // row above it sends none, even with nothing left to start.
    EXPECT_EQ(owner.Count(WM_LIST_GO), 0);
}

TEST_F(EffectListPlayTest, GoOnAnAutofollowRow) {
    // Nothing plays before it: it finishes at once and the document goes on.
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    // Row a is idle here, so the autofollow has no end to wait for. The list does not start c
    // itself: it posts WM_LIST_GO with its own pointer in lParam and leaves the next GO to the
    // document.
    list->Cue(1);
    EXPECT_EQ(list->Play(1, PLAY_MANUAL), 1);
    harness.Pump();
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    EXPECT_TRUE(Only(owner.Params(WM_EFFECT_RELEASED, b), kFinished));
    auto go = owner.Of(WM_LIST_GO);
    ASSERT_EQ(go.size(), 1u);
    EXPECT_EQ(go[0].wParam, 0u);
    EXPECT_EQ(go[0].lParam, L(list));
    EXPECT_EQ(c->GetState(), STATE_IDLE);

    // The row before it plays: it arms.
    owner.Clear();
    // Played through the row and not the list, so that b is not armed yet and the GO on b below is
    // what arms it.
    a->Cue();
    a->Play(PLAY_MANUAL);
    list->Cue(1);
    list->Play(1, PLAY_MANUAL);
    harness.Pump();
    EXPECT_EQ(b->GetState(), STATE_PLAYING);
    EXPECT_EQ(owner.Count(WM_LIST_GO), 0);
    EXPECT_EQ(c->GetState(), STATE_IDLE);
}

TEST_F(EffectListPlayTest, ManualGoDisarmsTheAutofollowBeforeTheRowStarts) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    Go(0);
    harness.Pump();
    owner.Clear();

    // GO on the very row the armed autofollow would start. The autofollow is released as stopped,
    // not finished, and before c plays, so the later end of a cannot start c a second time.
    Go(2);
    harness.Pump();
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    EXPECT_TRUE(Only(owner.Params(WM_EFFECT_RELEASED, b), kStopped));
    EXPECT_LT(owner.IndexOf(WM_EFFECT_RELEASED, b), owner.IndexOf(WM_EFFECT_PLAYING, c));
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, c), Params{PLAY_MANUAL});

    // A's end no longer starts anything.
    EndsByItself(a);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, c), 1);
}

// ---------------------------------------------------------------------------
// Wait

TEST_F(EffectListPlayTest, WaitStartsTheRowAfterItWhenItsTimeIsUp) {
    // Both rounds expect the same start time: the wait counts from the GO, and the end of the row
    // above it neither shortens nor restarts it.
    for (bool firstRowEndsEarly : {false, true}) {
        SCOPED_TRACE(firstRowEndsEarly ? "first row ended early" : "first row still playing");
        // Each round builds its own list, so no row or wait of the round before can add notices.
        auto* rows = new CEffectList(&owner, 0);
        CEffect* a = AddRow(rows, EFFECT_WAVE);
        CEffect* w = AddWait(rows, 3000);
        CEffect* c = AddRow(rows, EFFECT_WAVE);
        owner.Clear();
        const uint64_t go = harness.Clock().Now64();
        rows->Cue(0);
        rows->Play(0, PLAY_MANUAL);
        harness.Pump();
        EXPECT_EQ(w->GetState(), STATE_PLAYING);
        // As with an autofollow, the wait is set going before the row above it.
        EXPECT_LT(owner.IndexOf(WM_EFFECT_PLAYING, w), owner.IndexOf(WM_EFFECT_PLAYING, a));

        if (firstRowEndsEarly) {
            harness.Advance(1000);
            plat::PostMessage(rows->GetSafeHwnd(), WM_WAVE_DONE, 0, L(a));
            harness.Pump();
            EXPECT_EQ(a->GetState(), STATE_IDLE);
            EXPECT_EQ(c->GetState(), STATE_IDLE);
        }
        // Moves to 2999 ms after the GO whatever has passed already: a step of 2999 when the first
        // row still plays, of 1999 when 1000 ms went by above.
        harness.Advance(go + 2999 - harness.Clock().Now64());
        EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, c), 0);

        // 2999 + 11 gives 3010, the last moment the start is allowed; the checks below accept 3000
        // to 3010.
        harness.Advance(11);  // at most one service period late
        auto playing = owner.Params(WM_EFFECT_PLAYING, c);
        ASSERT_EQ(playing, Params{PLAY_BY_WAIT});
        auto started = owner.Of(WM_EFFECT_PLAYING).back().time;
        EXPECT_GE(started, go + 3000);
        EXPECT_LE(started, go + 3010);
        EXPECT_EQ(w->GetState(), STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, w), Params{kFinished});
        EXPECT_EQ(a->GetState(), firstRowEndsEarly ? STATE_IDLE : STATE_PLAYING);
        delete rows;
    }
}

// Waits of no length start the rows after them in the same GO, however long
// the chain, and their release notices start nothing a second time.
TEST_F(EffectListPlayTest, ZeroLengthWaitsStartTheirRowsInTheSameGo) {
    for (int rowsInChain : {2, 8, 256}) {
        SCOPED_TRACE(rowsInChain);
        auto* rows = new CEffectList(&owner, 0);
        std::vector<CEffect*> media;
        // Media rows land on even indexes and waits on odd ones. A chain of 2 gives media at 0 and
        // 2 with a wait at 1, then the counting wait at 3 and its row at 4.
        for (int k = 0; k < rowsInChain; ++k) {
            if (k > 0) AddWait(rows, 0);
            media.push_back(AddRow(rows, EFFECT_WAVE));
        }
        CEffect* last = AddWait(rows, 3000);  // a wait with a length still counts
        CEffect* after = AddRow(rows, EFFECT_WAVE);
        owner.Clear();
        const uint64_t go = harness.Clock().Now64();
        rows->Cue(0);
        rows->Play(0, PLAY_MANUAL);
        // Before any message is handled or any tick passes, every row plays.
        for (int k = 0; k < rowsInChain; ++k)
            EXPECT_EQ(media[size_t(k)]->GetState(), STATE_PLAYING) << "row " << k;
        EXPECT_EQ(last->GetState(), STATE_PLAYING);
        // The clock has not moved since the GO, so the starts above cannot have come from a timer
        // tick.
        EXPECT_EQ(harness.Clock().Now64(), go);
        harness.Pump();
        // Time for the waits' own release notices to be handled. If one of them chained again, its
        // row would show a second WM_EFFECT_PLAYING below.
        harness.Advance(100);
        for (int k = 0; k < rowsInChain; ++k)
            EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, media[size_t(k)]),
                      Params{k == 0 ? plat::WPARAM(PLAY_MANUAL) : plat::WPARAM(PLAY_BY_WAIT)})
                << "row " << k;
        // Wait number k sits at index 2k - 1: k = 1 gives 1, k = 2 gives 3. Each finishes exactly
        // once.
        for (int k = 1; k < rowsInChain; ++k)
            EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, rows->GetEffect(2 * k - 1)),
                      Params{kFinished});
        EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, after), 0);
        // With the 100 ms above this makes 3100 ms since the GO, past the 3000 ms wait.
        harness.Advance(3000);
        EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, after), Params{PLAY_BY_WAIT});
        delete rows;
    }
}

// A row GOne again before the notices of its first GO arrive: every notice
// is matched to a start, none starts a row twice.
TEST_F(EffectListPlayTest, ZeroLengthWaitNoticesOfTwoGosStartNothingMore) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    AddWait(list, 0);
    CEffect* b = AddRow(list, EFFECT_WAVE);
    Go(0);
    // No pump has run, so the messages of the first GO are still queued when both rows are
    // released and started again. The two rounds of notices then arrive together.
    a->Release(RELEASE_QUIET);
    b->Release(RELEASE_QUIET);
    Go(0);
    harness.Pump();
    harness.Advance(100);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, a), 2);
    // Two starts for two GOs; a third entry would be a notice taken for a new start. The outer
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, b), (Params{PLAY_BY_WAIT, PLAY_BY_WAIT}));
    // And a wait that counts again later chains as usual.
    a->Release(RELEASE_QUIET);
    b->Release(RELEASE_QUIET);
    // Index 1 is the wait. Giving it a length checks that nothing kept from the zero-length rounds
    // swallows a real chained start: 600 ms is past its 500 and must yield exactly one.
    list->GetEffect(1)->SetDuration(500);
    owner.Clear();
    Go(0);
    harness.Advance(600);
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, b), Params{PLAY_BY_WAIT});
}

TEST_F(EffectListPlayTest, ManualGoCancelsTheWait) {
    AddRow(list, EFFECT_WAVE);
    CEffect* w = AddWait(list, 3000);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    Go(0);
    harness.Advance(1000);
    // The wait still has 2000 ms to run. GO on the row it would start releases it as stopped.
    Go(2);
    harness.Pump();
    EXPECT_EQ(w->GetState(), STATE_IDLE);
    EXPECT_TRUE(Only(owner.Params(WM_EFFECT_RELEASED, w), kStopped));
    // Well past the 3000 ms, so a wait that was still counting would have added a PLAY_BY_WAIT
    // start.
    harness.Advance(5000);
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, c), Params{PLAY_MANUAL});
}

// ---------------------------------------------------------------------------
// Panic and the list-wide operations

TEST_F(EffectListPlayTest, PanicReleasesEveryRunningRowAndStartsNothing) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    CEffect* d = AddRow(list, EFFECT_WAVE);
    CEffect* w = AddWait(list, 3000);
    CEffect* e = AddRow(list, EFFECT_WAVE);
    Go(0);  // arms b
    // Row b stays armed, because this GO is on d and not on c, the row b would start. The panic
    // therefore meets all kinds of running row at once: two playing, one armed autofollow and one
    // counting wait.
    Go(3);  // starts w
    harness.Pump();
    owner.Clear();

    list->Panic();
    // Longer than the 3000 ms wait, so a wait that survived the panic would start e here. The
    // stopped release of a must not set off b either.
    harness.Advance(5000);
    for (CEffect* running : {a, b, d, w}) {
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, running), Params{kStopped});
        EXPECT_EQ(running->GetState(), STATE_IDLE);
    }
    EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED, c), 0);  // idle rows are left alone
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING), 0);
    EXPECT_EQ(e->GetState(), STATE_IDLE);
}

// The panic falls between the chained start of c and the delivery of the notices that start
// posted. It must stop c, which is already playing, without the queued messages starting anything
// more.
TEST_F(EffectListPlayTest, PanicJustAfterAChainedStart) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    CEffect* d = AddRow(list, EFFECT_WAVE);
    Go(0);
    harness.Pump();
    a->Release(RELEASE_FINISHED);
    plat::MessageLoop::Pump();  // the chaining runs; what it posts is still queued
    ASSERT_EQ(c->GetState(), STATE_PLAYING);
    // Clears only what owner has received so far. The start notice of c is still queued, which is
    // why it is counted once at the end.
    owner.Clear();

    list->Panic();
    harness.Advance(1000);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, c), Params{kStopped});
    // The autofollow's own release, then the pending one: the document sees it finish.
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, b), (Params{kFinished, kFinished}));
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, d), 0);
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, c), 1);  // the one from before the panic
}

// A row whose release removes other rows, once.
class RemovingRow : public TestMediaEffect {
public:
    using TestMediaEffect::TestMediaEffect;
    // The base release comes first, so the row is already released when the callback changes the
    // list. The callback is moved to a local and the member emptied before the call, because a
    // moved-from std::function has no defined content; a release from inside the callback thus
    // finds nothing to run. Its result is saved beforehand, and no member is touched after the
    // call.
    int Release(int reason) override {
        int r = TestMediaEffect::Release(reason);
        if (auto then = std::move(onRelease)) {
            onRelease = nullptr;
            then();
        }
        return r;
    }
    std::function<void()> onRelease;
};

TEST_F(EffectListPlayTest, PanicSkipsRowsARemovalTookAwayOnTheWay) {
    auto ownedFirst = std::make_unique<RemovingRow>(owner.GetSafeHwnd());
    auto* first = ownedFirst.get();
    // The list takes ownership; the raw pointer kept beside it is for setting up the callback and
    // for the checks.
    ASSERT_EQ(list->InsertEffect(0, std::move(ownedFirst)), 0);
    std::vector<CEffect*> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(AddRow(list, EFFECT_WAVE));
    // The rows are only cued, yet the panic is expected to release them: it acts on every row that
    // is not idle.
    first->Cue();
    for (CEffect* e : rows) e->Cue();
    // Two later rows go while the panic is under way: one with the first
    // row's release, one with the release of a row reached after that.
    auto ownedLater = std::make_unique<RemovingRow>(owner.GetSafeHwnd());
    auto* later = ownedLater.get();
    // The order is now first, rows[0], rows[1], later, then rows[2] to rows[5]. Releasing first
    // takes rows[3] away and releasing later takes rows[5], both still ahead at that moment.
    // Rows[4], between them, must still get its single release.
    ASSERT_EQ(list->InsertEffect(3, std::move(ownedLater)), 3);
    later->Cue();
    CEffect* gone = rows[3];
    CEffect* goneLater = rows[5];
    first->onRelease = [&] { list->RemoveEffect(gone); };
    later->onRelease = [&] { list->RemoveEffect(goneLater); };
    harness.Pump();
    owner.Clear();

    list->Panic();
    harness.Pump();
    for (CEffect* e : {static_cast<CEffect*>(first), static_cast<CEffect*>(later), rows[0], rows[1],
                       rows[2], rows[4]}) {
        EXPECT_EQ(e->GetState(), STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, e), Params{kStopped});
    }
    // The pointers of removed rows serve only for comparison here and must not be followed.
    EXPECT_EQ(list->GetIndex(gone), -1);
    EXPECT_EQ(list->GetIndex(goneLater), -1);
}

TEST_F(EffectListPlayTest, PauseResumeAndReleaseAllCountWhatTheyTouch) {
    CEffect* playing = AddRow(list, EFFECT_WAVE);
    CEffect* paused = AddRow(list, EFFECT_WAVE);
    CEffect* autofollow = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* cued = AddRow(list, EFFECT_WAVE);
    AddRow(list, EFFECT_WAVE);  // idle
    // The rows' own Play is used so the autofollow below stays idle; the counts that follow depend
    // on that.
    playing->Play(PLAY_MANUAL);
    paused->Play(PLAY_MANUAL);
    paused->Pause();
    cued->Cue();

    // Only the playing row counts. The row paused before, the cued one and the idle ones are
    // passed over.
    EXPECT_EQ(list->PauseAll(), 1);
    EXPECT_EQ(playing->GetState(), STATE_PAUSED);
    harness.Pump();
    owner.Clear();

    // Both paused rows resume, including the one that was paused on its own before PauseAll.
    EXPECT_EQ(list->ResumeAll(), 2);
    EXPECT_EQ(playing->GetState(), STATE_PLAYING);
    EXPECT_EQ(paused->GetState(), STATE_PLAYING);
    EXPECT_EQ(autofollow->GetState(), STATE_IDLE);  // the rows' own Play: no chaining
    harness.Pump();
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, paused), Params{PLAY_MANUAL});
    owner.Clear();

    // The two playing rows and the cued one count; the autofollow and the last row are idle.
    // Unlike Panic, ReleaseAll sends no notices, as the empty record below shows.
    EXPECT_EQ(list->ReleaseAll(), 3);
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_EQ(list->GetEffect(i)->GetState(), STATE_IDLE) << i;
    harness.Pump();
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(EffectListPlayTest, SamplePlayDoesNotChain) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    // Cues and plays the row in one call but leaves the autofollow below it unarmed, unlike Play.
    EXPECT_EQ(list->PlaySample(0), 1);
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    harness.Pump();
    EXPECT_LT(owner.IndexOf(WM_EFFECT_CUED, a), owner.IndexOf(WM_EFFECT_PLAYING, a));
}

TEST_F(EffectListPlayTest, RowOperationsDelegateAndMissingRowsGiveZero) {
    // One row goes through the table in order and keeps its state from case to case, so Pause acts
    // on the row PlaySample left playing.
    struct Case {
        const char* name;
        std::function<int(CEffectList&, int)> op;
        int state;
    } cases[] = {
        {"Cue", [](CEffectList& l, int i) { return l.Cue(i); }, STATE_CUED},
        {"Play", [](CEffectList& l, int i) { return l.Play(i, PLAY_MANUAL); }, STATE_PLAYING},
        {"PlaySample", [](CEffectList& l, int i) { return l.PlaySample(i); }, STATE_PLAYING},
        {"Pause", [](CEffectList& l, int i) { return l.Pause(i); }, STATE_PAUSED},
        {"Stop", [](CEffectList& l, int i) { return l.Stop(i); }, STATE_STOPPED},
        {"Seek", [](CEffectList& l, int i) { return l.Seek(i, SEEK_ABSOLUTE, 10); }, STATE_SEEKING},
    };
    CEffect* a = AddRow(list, EFFECT_WAVE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(*list, 0), 1);
        EXPECT_EQ(a->GetState(), c.state);
        // Indexes past the end and below zero must both give 0, not reach a row.
        EXPECT_EQ(c.op(*list, 99), 0);
        EXPECT_EQ(c.op(*list, -1), 0);
    }
}

// ---------------------------------------------------------------------------
// Time code

TEST_F(EffectListPlayTest, ScheduleEntersStampedRowsAndLocatesThem) {
    auto* stamped = AddStamped(list, 0, 0, 10, 15, 2000);
    CEffect* plain = AddRow(list, EFFECT_WAVE);
    SetTimeCodeMode(TIMECODE_INTERNAL);
    // Set before the schedule goes on, because switching on reads the clock: 10500 lies inside the
    // row's span of 10015 to 12015.
    SetTimeCodeTime(10500);

    list->TimeCode(1);
    EXPECT_EQ(list->m_bTimeCodeSchedule, 1);
    auto entries = TriggersFor(stamped);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].window, list->GetSafeHwnd());
    EXPECT_EQ(entries[0].message, WM_TIMECODE_EVENT);
    EXPECT_EQ(entries[0].time, 10015u);  // the fourth field counts as milliseconds
    EXPECT_TRUE(TriggersFor(plain).empty());
    // 10500 - 10015 = 485 ms into the row. The second value is 1 when switching on locates the row
    // and 0 when the list's Goto does.
    EXPECT_EQ(stamped->gotoCalls, (std::vector<TestMediaEffect::GotoCall>{{485, 1}}));

    // A second switch-on does nothing: no further locating and no duplicate trigger, which would
    // start the row twice.
    list->TimeCode(1);  // already on
    EXPECT_EQ(stamped->gotoCalls.size(), 1u);
    EXPECT_EQ(TriggersFor(stamped).size(), 1u);
}

TEST_F(EffectListPlayTest, SwitchingOnMidwayRunsAMediaRowFromItsOffset) {
    auto* stamped = AddStamped(list, 0, 0, 10, 15, 2000);
    // Makes the test row act on the locating call, so the test can check the resulting state and
    // position as well as the call.
    stamped->locates = true;
    SetTimeCodeMode(TIMECODE_INTERNAL);
    SetTimeCodeTime(10500);
    list->TimeCode(1);
    EXPECT_EQ(stamped->GetState(), STATE_PLAYING);
    EXPECT_EQ(stamped->GetPosition(), 485);
}

// The trigger is entered as usual, but with a chasing clock the row is not moved at switch-on,
// although 10500 lies inside its span.
TEST_F(EffectListPlayTest, ChasingClockIsNotLocatedBySwitchingOn) {
    auto* stamped = AddStamped(list, 0, 0, 10, 15, 2000);
    SetTimeCodeMode(TIMECODE_CHASING);
    SetTimeCodeTime(10500);
    list->TimeCode(1);
    EXPECT_EQ(TriggersFor(stamped).size(), 1u);
    EXPECT_TRUE(stamped->gotoCalls.empty());
}

TEST_F(EffectListPlayTest, GotoLocatesRowsInsideTheirSpanAndStopsOthers) {
    struct Case {
        plat::DWORD clock;
        int located;  // -1: not located
        int state;    // of a row that was playing
    } cases[] = {
        {9000, -1, STATE_STOPPED},   {10015, -1, STATE_STOPPED},   {10016, 1, STATE_PLAYING},
        {10500, 485, STATE_PLAYING}, {12014, 1999, STATE_PLAYING}, {12015, -1, STATE_STOPPED},
    };
    auto* stamped = AddStamped(list, 0, 0, 10, 15, 2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        stamped->gotoCalls.clear();
        // Started afresh for each clock value, since the case before may have stopped it.
        stamped->Cue();
        stamped->Play(PLAY_MANUAL);
        EXPECT_EQ(list->Goto(c.clock), 1);
        if (c.located < 0) {
            EXPECT_TRUE(stamped->gotoCalls.empty());
        } else {
            EXPECT_EQ(stamped->gotoCalls, (std::vector<TestMediaEffect::GotoCall>{{c.located, 0}}));
        }
        EXPECT_EQ(stamped->GetState(), c.state);
    }
    // Only a playing row is stopped outside its span.
    stamped->Pause();
    // Far beyond 12015, where a playing row would be stopped.
    list->Goto(20000);
    EXPECT_EQ(stamped->GetState(), STATE_PAUSED);
}

TEST_F(EffectListPlayTest, SwitchingOneListOffClearsEveryListsSchedule) {
    RecordingWindow document;
    auto* other = new CEffectList(&document, 0);
    auto* mine = AddStamped(list, 0, 0, 5, 0, 1000);
    auto* theirs = AddStamped(other, 0, 0, 6, 0, 1000);
    list->TimeCode(1);
    other->TimeCode(1);
    ASSERT_EQ(TriggersFor(mine).size(), 1u);
    ASSERT_EQ(TriggersFor(theirs).size(), 1u);

    for (int off : {0, 2, -1}) {  // anything but 1 switches off
        SCOPED_TRACE(off);
        // Each round must switch both lists on again, since the round before cleared both.
        list->TimeCode(1);
        other->TimeCode(1);
        other->TimeCode(off);
        EXPECT_TRUE(TriggersFor(mine).empty());
        EXPECT_TRUE(TriggersFor(theirs).empty());
        // This list was never told to switch off, yet its flag falls with the shared triggers.
        // Were it left at 1, the next TimeCode(1) would count as already on and enter nothing.
        EXPECT_EQ(list->m_bTimeCodeSchedule, 0);
        EXPECT_EQ(other->m_bTimeCodeSchedule, 0);
    }

    // Switching on again enters the rows once more.
    list->TimeCode(1);
    EXPECT_EQ(TriggersFor(mine).size(), 1u);
    delete list;  // a list with its schedule on clears it as it goes
    list = nullptr;
    EXPECT_EQ(TriggersFor(mine).size(), 0u);
}

TEST_F(EffectListPlayTest, TimeCodeEventStartsItsRow) {
    auto* stamped = AddStamped(list, 0, 0, 10, 15, 2000);
    CEffect* b = AddRow(list, EFFECT_AUTOFOLLOW);
    plat::PostMessage(list->GetSafeHwnd(), WM_TIMECODE_EVENT, 3, L(stamped));
    // An event without a row must be passed over; only the first event starts anything.
    plat::PostMessage(list->GetSafeHwnd(), WM_TIMECODE_EVENT, 4, 0);
    harness.Pump();
    EXPECT_EQ(stamped->GetState(), STATE_PLAYING);
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, stamped), Params{PLAY_BY_TIMECODE});
    EXPECT_EQ(b->GetState(), STATE_PLAYING);  // started through the list: it arms
}

// ---------------------------------------------------------------------------
// End notices

TEST_F(EffectListPlayTest, EndNoticesReleaseTheirKindOfRow) {
    // A wave notice ends a wave row; a track notice ends sequence, command and show control rows
    // but leaves wave and memo rows playing.
    struct Case {
        const char* name;
        plat::UINT msg;
        int type;
        bool released;
    } cases[] = {
        {"wave done", WM_WAVE_DONE, EFFECT_WAVE, true},
        {"wave done, second form", WM_WAVE_DONE_ALT, EFFECT_WAVE, true},
        {"track done for a wave", WM_MIDITRACK_DONE, EFFECT_WAVE, false},
        {"track done for a sequence", WM_MIDITRACK_DONE, EFFECT_MIDI_SEQUENCE, true},
        {"track done for a command", WM_MIDITRACK_DONE, EFFECT_MIDI_COMMAND, true},
        {"track done for show control", WM_MIDITRACK_DONE, EFFECT_MSC, true},
        {"track done for a memo", WM_MIDITRACK_DONE, EFFECT_MEMO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ownedE = std::make_unique<TestPlainEffect>(0, c.type);
        auto* e = ownedE.get();
        list->InsertEffect(0, std::move(ownedE));
        e->Play(PLAY_MANUAL);
        harness.Pump();
        // Removes the start notices, so only the effect of the end notice is compared.
        owner.Clear();
        plat::PostMessage(list->GetSafeHwnd(), c.msg, 0, L(e));
        harness.Pump();
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, e), c.released ? Params{kFinished} : Params{});
        EXPECT_EQ(e->GetState(), c.released ? STATE_IDLE : STATE_PLAYING);
        // Leaves the list without this row for the next case, also when the notice did not release
        // it.
        list->RemoveEffect(e);
    }
}

TEST_F(EffectListPlayTest, EndNoticesWithoutAnEffectAreIgnored) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    a->Play(PLAY_MANUAL);
    harness.Pump();
    owner.Clear();
    // Zero in lParam names no row. The playing row must not be taken as the one meant.
    for (plat::UINT msg : {WM_WAVE_DONE, WM_WAVE_DONE_ALT, WM_MIDITRACK_DONE})
        plat::PostMessage(list->GetSafeHwnd(), msg, 0, 0);
    harness.Pump();
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
}

TEST_F(EffectListPlayTest, NoticesForRemovedRowsAreIgnored) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_WAVE);
    CEffect* c = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* d = AddRow(list, EFFECT_WAVE);
    Go(1);  // arms c
    a->Play(PLAY_MANUAL);
    harness.Pump();
    const plat::HWND window = list->GetSafeHwnd();
    // Three notices naming a are queued before it is removed, so they reach the list when a is no
    // longer one of its rows. The list has to match the pointer against its rows before acting on
    // it.
    plat::PostMessage(window, WM_WAVE_DONE, 0, L(a));
    plat::PostMessage(window, WM_MIDITRACK_DONE, 0, L(a));
    plat::PostMessage(window, WM_TIMECODE_EVENT, 1, L(a));
    // If this release still chained after the removal, d would start; it is the row that followed
    // the armed autofollow.
    b->Release(RELEASE_FINISHED);  // its release is on its way to the list
    list->RemoveEffect(a);
    list->RemoveEffect(b);  // takes the armed autofollow with it
    owner.Clear();
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING), 0);
    EXPECT_EQ(owner.Count(WM_EFFECT_CUED), 0);
    EXPECT_EQ(d->GetState(), STATE_IDLE);
    EXPECT_EQ(list->GetIndex(c), -1);
}

TEST_F(EffectListPlayTest, DeletingAListReleasesWhatRuns) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    Go(0);
    harness.Pump();
    owner.Clear();
    // The notice posted during deletion goes to owner, which outlives the list, so the pump
    // afterwards still delivers it. The row's pointer is then only a key to look it up.
    delete list;
    list = nullptr;
    harness.Pump();
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, a), Params{kStopped});
}

}  // namespace
