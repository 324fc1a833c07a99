// The trigger effect: each action on another open cue list, on the engine
// and on the clock; finding the target list by name (and following it when
// it is renamed) and the target row by id or row; descriptions, the
// integrity check, its record in old and new list formats, copies, and how
// removal and replacement of its target reach it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestEffects.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/core/TriggerEffect.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using kivtest::Bytes;
using kivtest::L;
using kivtest::LoadEffect;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;
using kivtest::StoreEffect;

using Sound = kivtest::TestSoundEffect;

// Passing Record to its own base lets chained calls yield a Record again, so Tail can return the
// chain as a Record&.
struct Record : kivtest::ByteFixture<Record> {};

// The effect's own part of the record in the layout of a list version: a
// new effect with the given id and description, nothing else set.
Record EffectPart(int id, const std::string& description, int version = 520) {
    // The four optional fields at the head are nested, each flag including the one before it.
    // Version 520 has them all, 504 and 510 lack just the id, 503 also lacks the field after it,
    // 501 and 502 keep the play count alone, and 500 has none.
    const bool all = version < 500 || version > 510 || (version >= 505 && version <= 509);
    const bool custom = all || version == 504 || version == 510;
    const bool segments = custom || version == 503;
    const bool playCount = segments || version == 501 || version == 502;
    Record r;
    if (all) r.I32(id);
    if (custom) r.I32(0);
    if (segments) r.U16(0);
    if (playCount) r.I32(1);
    r.Text("").Text(description);          // file path, description
    r.Text("").Text("");                   // cue number, notes
    r.Text("").Text("").Text("");          // act, scene, page
    r.I32(0);                              // reserved
    r.I32(0).I32(0).I32(0).I32(0).I32(0);  // time-code flag and stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);  // hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);                   // MIDI trigger
    r.I32(0);                                                             // length
    // Nine channels follow: one of zeros, group 1, and groups 2 to 8. The first one introduces the
    // class by name. The later ones refer back to it with 0x8001, the class bit 0x8000 plus index
    // 1, which is right only while no other class comes earlier in the archive.
    r.U16(9).NewClass("CChannel");  // the channel class is the archive's first: index 1
    r.I32(0).I32(0).I32(0).I32(0);
    r.U16(0x8001).I32(1).I32(1).I32(9500).I32(9500);  // group 1 as a new effect has it
    for (int i = 2; i <= 8; ++i) r.U16(0x8001).I32(0).I32(0).I32(0).I32(0);
    // Present from version 512 on, so a record for 511 ends with the channels and the trigger's
    // own fields follow directly.
    if (version > 511) r.I32(0);  // pair mode
    return r;
}

// The trigger's tail: list name, action, clock time, row (the id goes before).
Record& Tail(Record& r, const std::string& listName, int action, int row) {
    // Appends to the record passed in and returns that same record. The clock time is fixed at 1,
    // 2, 3, 4, so a trigger compared with this tail must have its hours, minutes, seconds and
    // frames set to those values first.
    return r.Text(listName).I32(action).I32(1).I32(2).I32(3).I32(4).I32(row);
}

// Serialize works in both directions, and the mode of the archive decides which. LoadList is the
// counterpart.
Bytes StoreList(CEffectList& list) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    list.Serialize(ar);
    return bytes;
}

// Bytes left unread.
size_t LoadList(CEffectList& list, Bytes bytes) {
    // The bytes were taken by value, so the archive works on a copy and the caller's record stays
    // usable.
    plat::Archive ar(plat::Archive::load, bytes);
    list.Serialize(ar);
    return ar.BytesLeft();
}

// Two open cue lists with a recording window each: triggers mostly stand in "Act One" and act on
// the sounds in "Act Two". The windows record the messages a list sends to its document, which is
// how the tests see actions that are passed on rather than carried out directly.
class TriggerEffectTest : public ::testing::Test {
public:  // the checks of the action table reach the rows through the fixture
    // Leaves "Act Two" with Preset at row 0, Door at row 1 and the end-of-show row at 2. Many
    // expected row numbers below rest on this order.
    TriggerEffectTest() {
        here->SetName("Act One");
        there->SetName("Act Two");
        there->SetListLetter("B");
        first = AddSound(there, "1", "Preset");
        second = AddSound(there, "2", "Door");
        // Setting up the lists may queue messages. They are delivered and then dropped, so that a
        // test counts only what it causes itself.
        harness.Pump();
        ownerHere.Clear();
        ownerThere.Clear();
    }
    // The body runs before the members are destroyed, so the windows go while the engine and the
    // harness still exist.
    ~TriggerEffectTest() override {
        ownerHere.DestroyWindow();
        ownerThere.DestroyWindow();
    }

    // A row before the end-of-show row.
    template <class T>
    T* Add(CEffectList* to, int type) {
        // The raw pointer is taken before the insert, because InsertEffect moves the ownership
        // away and leaves the unique_ptr empty.
        std::unique_ptr<CEffect> ownedE = to->CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr);
        // Inserting at the index of the end row pushes that row down. With the end row alone, the
        // count is 1 and last is 0, so the new row becomes 0 and the end row 1. A list without an
        // end row gets the new row at its very end.
        int last = to->GetCount() - 1;
        EXPECT_GE(to->InsertEffect(to->GetType(last) == EFFECT_END ? last : to->GetCount(),
                                   std::move(ownedE)),
                  0);
        // The checks here are EXPECT and not ASSERT, because a fatal assertion can only stand in a
        // function that returns void.
        auto* typed = dynamic_cast<T*>(e);
        EXPECT_NE(typed, nullptr) << "type " << type;
        return typed;
    }
    // Depends on the factory registered in sounds, which makes EFFECT_WAVE produce the test class.
    // Without it the cast in Add would give null.
    Sound* AddSound(CEffectList* to, const std::string& cue, const std::string& description) {
        auto* s = Add<Sound>(to, EFFECT_WAVE);
        s->m_strCueNumber = cue;
        s->m_strDescription = description;
        return s;
    }
    // The list name and the target are set independently, so a test can pair a real target with
    // the name of a list that is not open. A null target means none, and a null list means the
    // trigger goes into "Act One".
    CTriggerEffect* AddTrigger(int action, const std::string& listName, CEffect* target,
                               CEffectList* to = nullptr) {
        auto* trigger = Add<CTriggerEffect>(to ? to : here, EFFECT_TRIGGER);
        trigger->m_nAction = action;
        trigger->m_strListName = listName;
        trigger->SetTarget(target);
        return trigger;
    }
    // What a GO on the trigger's row does.
    static int Go(CEffect* e) {
        // Cueing comes first, as in a real GO. The result is that of Play: 1 when the action was
        // carried out, 0 when it failed.
        e->Cue();
        return e->Play(PLAY_MANUAL);
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the harness and the engine exist before the lists are created, and each window
    // before the list that is given its address.
    kivtest::Harness harness;
    kivtest::TimeCodeAtRest timeCode;
    CEffectEngine engine;
    ScopedEffectClass sounds{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                 return std::make_unique<Sound>(h);
                             }};
    RecordingWindow ownerHere;
    RecordingWindow ownerThere;
    CEffectList* here = new CEffectList(&ownerHere, 0);
    CEffectList* there = new CEffectList(&ownerThere, 0);
    Sound* first = nullptr;
    Sound* second = nullptr;
};

// ---------------------------------------------------------------------------
// A new trigger

TEST_F(TriggerEffectTest, ANewTriggerPlaysAnEffectOfNoListYet) {
    // Built on its own, outside any list, so these are the values of the constructor and not of
    // CreateEffect.
    CTriggerEffect trigger;
    EXPECT_EQ(trigger.GetType(), EFFECT_TRIGGER);
    EXPECT_EQ(trigger.GetTypeName(), "Trigger");
    EXPECT_EQ(trigger.GetTriggerAction(), ACTION_PLAY_EFFECT);
    // -1 stands for "none" in both fields: neither an id nor a row has been recorded.
    EXPECT_EQ(trigger.m_nTargetId, -1);
    EXPECT_EQ(trigger.m_nTargetIndex, -1);
    EXPECT_EQ(trigger.m_strListName, "");
    EXPECT_EQ(trigger.HasDuration(), 0);
    EXPECT_EQ(trigger.Pause(), 0);
}

// ---------------------------------------------------------------------------
// Actions

TEST_F(TriggerEffectTest, EachActionReachesTheOtherListTheEngineOrTheClock) {
    using Check = std::function<void(TriggerEffectTest&)>;
    // The posted message carries the target list in lParam. For a selection wParam is the row, 1
    // for Door; for the other list messages it is 0. The ASSERT leaves just this lambda, which is
    // enough to keep the index below from reading an empty result.
    auto posted = [](plat::UINT msg, plat::WPARAM wParam) -> Check {
        return [msg, wParam](TriggerEffectTest& t) {
            ASSERT_EQ(t.ownerThere.Count(msg), 1);
            EXPECT_EQ(t.ownerThere.Of(msg)[0].wParam, wParam);
            EXPECT_EQ(t.ownerThere.Of(msg)[0].lParam, L(t.there));
        };
    };
    auto secondIs = [](int state) -> Check {
        return [state](TriggerEffectTest& t) { EXPECT_EQ(t.second->GetState(), state); };
    };
    // The clock is global to the process, so this check reads it directly and ignores the fixture.
    auto clockIs = [](plat::DWORD ms, int mode) -> Check {
        return [ms, mode](TriggerEffectTest&) {
            EXPECT_EQ(GetTimeCodeTime(), ms);
            EXPECT_EQ(GetTimeCodeMode(), mode);
        };
    };
    // The last four actions are ones a trigger does not carry out. For them the target is already
    // playing, so that an action taken by mistake would show as a changed state. Setting the clock
    // counts the frames at 30 a second: 1:02:03.04 is 3723000 + 4 * 1000 / 30 = 3723133 ms.
    struct Case {
        int action;
        bool secondPlaying;  // the target plays before the trigger acts
        int result;
        Check check;
    } cases[] = {
        {ACTION_PLAY_EFFECT, false, 1, secondIs(STATE_PLAYING)},
        {ACTION_CUE_EFFECT, false, 1, secondIs(STATE_CUED)},
        {ACTION_PAUSE_EFFECT, true, 1, secondIs(STATE_PAUSED)},
        {ACTION_STOP_EFFECT, true, 1, secondIs(STATE_IDLE)},
        {ACTION_GOTO_EFFECT_TRIGGER, false, 1, posted(WM_LIST_SELECT, 1)},
        {ACTION_GOTO_EFFECT, false, 1, posted(WM_LIST_SELECT, 1)},
        {ACTION_CUE_LIST, false, 1, posted(WM_LIST_CUE, 0)},
        {ACTION_GO_LIST, false, 1, posted(WM_LIST_GO, 0)},
        {ACTION_PAUSE_LIST, false, 1, posted(WM_LIST_PAUSE, 0)},
        {ACTION_STOP_LIST, false, 1, posted(WM_LIST_STOP, 0)},
        {ACTION_PANIC_LIST, true, 1, secondIs(STATE_IDLE)},
        {ACTION_PANIC_ALL, true, 1,
         [](TriggerEffectTest& t) {
             EXPECT_EQ(t.second->GetState(), STATE_IDLE);
             EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
         }},
        {ACTION_SET_CLOCK, false, 1,
         clockIs(SmpteToMilli(TIMECODE_30_NONDROP, 1, 2, 3, 4), TIMECODE_STOPPED)},
        {ACTION_START_CLOCK, false, 1, clockIs(5000, TIMECODE_INTERNAL)},
        {ACTION_STOP_CLOCK, false, 1, clockIs(5000, TIMECODE_STOPPED)},
        {ACTION_NEXT, true, 0, secondIs(STATE_PLAYING)},
        {ACTION_PREVIOUS, true, 0, secondIs(STATE_PLAYING)},
        {ACTION_RESUME_LIST, true, 0, secondIs(STATE_PLAYING)},
        {99, true, 0, secondIs(STATE_PLAYING)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case starts from a known clock, since the case before may have changed it. The time
        // of 5000 lets the start and stop actions show that they leave the time alone.
        kivtest::ResetTimeCode();
        SetTimeCodeTime(5000);
        // Stopping can only be seen on a clock that runs, so this one case starts it beforehand.
        if (c.action == ACTION_STOP_CLOCK) SetTimeCodeMode(TIMECODE_INTERNAL);
        // Brings Door back to idle, as an earlier case may have left it playing, cued or paused.
        there->Panic();
        if (c.secondPlaying) {
            second->Cue();
            second->Play(PLAY_MANUAL);
        }
        CTriggerEffect* trigger = AddTrigger(c.action, "Act Two", second);
        trigger->m_nHours = 1;
        trigger->m_nMinutes = 2;
        trigger->m_nSeconds = 3;
        trigger->m_nFrames = 4;
        // Drops the messages caused by the preparation, above all those of a target played in
        // advance.
        harness.Pump();
        ownerHere.Clear();
        ownerThere.Clear();

        EXPECT_EQ(Go(trigger), c.result);
        EXPECT_EQ(trigger->m_bError.load(), c.result == 1 ? 0 : 1);
        // It ends at once, as finished, whatever happened; only an action
        // that did something shows it playing first.
        EXPECT_EQ(trigger->GetState(), STATE_IDLE);
        harness.Pump();
        EXPECT_EQ(ownerHere.Count(WM_EFFECT_PLAYING, trigger), c.result ? 1 : 0);
        // The last release message is the one that counts. Its parameter 1 says that the trigger
        // ran to its end, also when the action failed.
        EXPECT_EQ(ownerHere.Params(WM_EFFECT_RELEASED, trigger).back(), 1u);
        c.check(*this);
        // The trigger would otherwise stay in the list and pile up from case to case.
        here->RemoveEffect(trigger);
    }
}

TEST_F(TriggerEffectTest, WithoutItsTargetsATriggerDoesNothingAndFails) {
    // Either the list name matches no open list, or the list is found but the trigger has no row
    // in it. The first case passes a real effect as well, which shows that a target does not help
    // when its list cannot be found by name.
    struct Case {
        const char* name;
        int action;
        const char* listName;
        bool withEffect;
    } cases[] = {
        {"effect action, no list", ACTION_PLAY_EFFECT, "Act Nine", true},
        {"list action, no list", ACTION_GO_LIST, "Act Nine", false},
        // Never the list's first row in its place.
        {"effect action, no effect", ACTION_PLAY_EFFECT, "Act Two", false},
        {"goto, no effect", ACTION_GOTO_EFFECT, "Act Two", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        there->Panic();
        CTriggerEffect* trigger = AddTrigger(c.action, c.listName, c.withEffect ? second : nullptr);
        // The integrity check reports the same failure before anything is played, so a broken
        // trigger can be noticed ahead of the show.
        EXPECT_EQ(trigger->IntegrityCheck(), 0);
        EXPECT_EQ(Go(trigger), 0);
        EXPECT_EQ(trigger->m_bError.load(), 1);
        EXPECT_EQ(trigger->GetState(), STATE_IDLE);
        // Preset is at row 0, so it would be playing if a missing target fell back to the first
        // row.
        EXPECT_EQ(first->GetState(), STATE_IDLE);
        EXPECT_EQ(second->GetState(), STATE_IDLE);
        harness.Pump();
        EXPECT_EQ(ownerHere.Params(WM_EFFECT_RELEASED, trigger).back(), 1u);
        EXPECT_EQ(ownerThere.Count(WM_LIST_GO), 0);
        EXPECT_EQ(ownerThere.Count(WM_LIST_SELECT), 0);
        here->RemoveEffect(trigger);
    }
}

TEST_F(TriggerEffectTest, AReleaseAsFinishedLetsAFollowingWaitGoOn) {
    CTriggerEffect* trigger = AddTrigger(ACTION_GO_LIST, "Act Two", nullptr);
    Sound* after = AddSound(here, "3", "After");
    // Played through the list by row number, not through Go, so that the handling of a finished
    // row by the list takes part. The sound after it has no autofollow set and must stay idle.
    here->Cue(0);
    here->Play(0, PLAY_MANUAL);
    harness.Pump();
    // The list treats the finished trigger like any row that ran out: a
    // following autofollow would chain; the target document GOes.
    EXPECT_EQ(ownerThere.Count(WM_LIST_GO), 1);
    EXPECT_EQ(trigger->GetState(), STATE_IDLE);
    EXPECT_EQ(after->GetState(), STATE_IDLE);
}

TEST_F(TriggerEffectTest, TriggersThatPlayEachOtherInARingEnd) {
    // Each plays the other; and one whose row would be itself has none.
    CTriggerEffect* mine = AddTrigger(ACTION_PLAY_EFFECT, "Act Two", nullptr);
    // Its action is left at the default, which is to play an effect. The first trigger gets its
    // target last, because the two need each other and this one did not exist yet.
    auto* theirs = Add<CTriggerEffect>(there, EFFECT_TRIGGER);
    theirs->m_strListName = "Act One";
    theirs->SetTarget(mine);
    mine->SetTarget(theirs);
    // The ring comes back to the first trigger, whose second play fails;
    // that failure is what each reports.
    EXPECT_EQ(Go(mine), 0);
    // Both are idle again although each was started from within the other, so neither is left
    // hanging in a playing state.
    EXPECT_EQ(mine->GetState(), STATE_IDLE);
    EXPECT_EQ(theirs->GetState(), STATE_IDLE);
    EXPECT_EQ(theirs->m_bError.load(), 1);

    here->RemoveAll();
    CTriggerEffect* self = AddTrigger(ACTION_PLAY_EFFECT, "Act One", nullptr);
    // The trigger must be at row 0 for this case to mean anything: a fallback to the first row of
    // its list would then find the trigger itself.
    ASSERT_EQ(here->GetIndex(self), 0);
    EXPECT_EQ(Go(self), 0);
    EXPECT_EQ(self->GetState(), STATE_IDLE);
}

// ---------------------------------------------------------------------------
// Finding the targets

TEST_F(TriggerEffectTest, ATriggerFollowsItsListToANewName) {
    // The check succeeds while the old name still holds, so the list has been found before it is
    // renamed. From then on the trigger keeps to the list, and RefreshDescription copies the new
    // name into the stored one.
    CTriggerEffect* trigger = AddTrigger(ACTION_PLAY_EFFECT, "Act Two", second);
    ASSERT_EQ(trigger->IntegrityCheck(), 1);
    there->SetName("Act Two (revised)");
    trigger->RefreshDescription();
    EXPECT_EQ(trigger->m_strListName, "Act Two (revised)");
    // The parts are the action, the list letter in braces, the list name, and in quotes the cue
    // number after a Q followed by the description.
    EXPECT_EQ(trigger->GetDescription(), "Play Effect: {B} Act Two (revised) \"Q2 Door\"");
    EXPECT_EQ(Go(trigger), 1);
    EXPECT_EQ(second->GetState(), STATE_PLAYING);

    // Once the list is closed, its name finds nothing.
    delete there;
    // Nothing after this point may use the list or its two sounds. The destructor of the fixture
    // touches the windows alone, so it still works.
    there = nullptr;
    EXPECT_EQ(trigger->IntegrityCheck(), 0);
    EXPECT_EQ(trigger->FindTargetList(), nullptr);
    EXPECT_EQ(trigger->m_strListName, "Act Two (revised)");
}

TEST_F(TriggerEffectTest, OnlyCueListsAreTargetsAndTheFirstOfANameWins) {
    RecordingWindow ownerLibrary, ownerLater;
    // The second argument tells the kinds of list apart: 1 here, where a trigger must not find it,
    // against 0 for the cue lists. The other new list is a cue list that shares the name "Act Two"
    // but was created later.
    auto* library = new CEffectList(&ownerLibrary, 1);
    library->SetName("Act Three");
    AddSound(library, "", "Library sound");
    auto* later = new CEffectList(&ownerLater, 0);
    later->SetName("Act Two");
    CTriggerEffect* toTwo = AddTrigger(ACTION_GO_LIST, "Act Two", nullptr);
    CTriggerEffect* toLibrary = AddTrigger(ACTION_GO_LIST, "Act Three", nullptr);
    EXPECT_EQ(toTwo->FindTargetList(), there);
    EXPECT_EQ(toLibrary->FindTargetList(), nullptr);
    EXPECT_EQ(toLibrary->IntegrityCheck(), 0);
    // These windows belong to the test, so the destructor of the fixture does not reach them and
    // they are destroyed by hand.
    ownerLibrary.DestroyWindow();
    ownerLater.DestroyWindow();
}

TEST_F(TriggerEffectTest, AReopenedListGivesBackTheTargetByItsId) {
    CTriggerEffect* trigger = AddTrigger(ACTION_CUE_EFFECT, "Act Two", second);
    ASSERT_EQ(trigger->IntegrityCheck(), 1);
    // The successful check has also recorded the id of the target. It is what leads back to the
    // row once the old objects are gone.
    EXPECT_EQ(trigger->m_nTargetId, second->m_nId);
    // The target's document is closed, a row is put before the target in
    // its file, and the document is opened again: its rows keep their ids.
    ASSERT_GE(there->InsertEffect(0, there->CreateEffect(EFFECT_WAVE)), 0);
    Bytes saved = StoreList(*there);
    delete there;
    // No name is set on the new list, so the one by which the trigger finds it has to come from
    // the loaded bytes.
    there = new CEffectList(&ownerThere, 0);
    // Removes the rows a new list starts with, so that the count below reflects the stored ones:
    // the added sound, Preset, Door and the end row.
    there->RemoveAll();
    ASSERT_EQ(LoadList(*there, saved), 0u);
    ASSERT_EQ(there->GetCount(), 4);
    EXPECT_EQ(Go(trigger), 1);
    // Door moved from row 1 to row 2 because of the row put in front. The member second pointed
    // into the deleted list, so the row is fetched anew.
    CEffect* target = there->GetEffect(2);
    EXPECT_EQ(target->GetDescription(), "Door");
    EXPECT_EQ(target->GetState(), STATE_CUED);
    EXPECT_EQ(trigger->GetTargetEffect(), target);
    EXPECT_EQ(trigger->m_nTargetIndex, 2);
}

TEST_F(TriggerEffectTest, ATargetGoneFromItsListIsNotReplacedByTheRowNowAtItsIndex) {
    CTriggerEffect* trigger = AddTrigger(ACTION_CUE_EFFECT, "Act Two", second);
    // Copied now, because the effect itself does not outlive RemoveAll.
    const int targetId = second->m_nId;
    ASSERT_EQ(trigger->IntegrityCheck(), 1);
    // Row 1 is where "New second" will stand, which makes it the row that a lookup by index would
    // wrongly pick.
    EXPECT_EQ(trigger->m_nTargetIndex, 1);
    // The document is emptied and filled again with other rows, as when its
    // file changed while it was closed.
    there->RemoveAll();
    Sound* a = AddSound(there, "7", "New first");
    Sound* b = AddSound(there, "8", "New second");
    ASSERT_NE(b->m_nId, targetId);
    // The cue action does not use these. They match the fixed clock time that Tail writes for the
    // comparison at the end.
    trigger->m_nHours = 1;
    trigger->m_nMinutes = 2;
    trigger->m_nSeconds = 3;
    trigger->m_nFrames = 4;
    EXPECT_EQ(Go(trigger), 0);
    EXPECT_EQ(trigger->m_bError.load(), 1);
    EXPECT_EQ(a->GetState(), STATE_IDLE);
    EXPECT_EQ(b->GetState(), STATE_IDLE);
    EXPECT_EQ(trigger->GetTargetEffect(), nullptr);
    // The integrity check shows it; the description names the list alone.
    EXPECT_EQ(trigger->IntegrityCheck(), 0);
    EXPECT_EQ(trigger->m_bError.load(), 1);
    trigger->RefreshDescription();
    EXPECT_EQ(trigger->GetDescription(), "Cue Effect: {B} Act Two");
    // The id is kept for when the row comes back; no row is stored.
    trigger->m_strDescription = "T";
    Record expected = EffectPart(trigger->m_nId, "T").I32(targetId);
    EXPECT_EQ(StoreEffect(*trigger, here), Tail(expected, "Act Two", ACTION_CUE_EFFECT, -1).bytes);
}

TEST_F(TriggerEffectTest, ATriggerNeverTargetsItself) {
    CTriggerEffect* trigger = AddTrigger(ACTION_CUE_EFFECT, "Act One", nullptr);
    // The index is written directly, past SetTarget, as if a record had named the trigger's own
    // row. Resolving it must give no target.
    trigger->m_nTargetIndex = here->GetIndex(trigger);
    trigger->ResolveTarget();
    EXPECT_EQ(trigger->GetTargetEffect(), nullptr);
    EXPECT_EQ(trigger->IntegrityCheck(), 0);
}

TEST_F(TriggerEffectTest, IntegrityNeedsWhatTheActionActsOn) {
    // An effect action needs both list and row, a list action just the list, and the rest need
    // neither. ACTION_NEXT passes here although playing it fails, so the check covers the targets
    // and not whether the action is supported.
    struct Case {
        int action;
        const char* listName;
        bool withEffect;
        int result;
    } cases[] = {
        {ACTION_PLAY_EFFECT, "Act Two", true, 1},  {ACTION_PLAY_EFFECT, "Act Nine", true, 0},
        {ACTION_GOTO_EFFECT, "Act Two", false, 1},  // finds the row at its index
        {ACTION_GO_LIST, "Act Two", false, 1},     {ACTION_PANIC_LIST, "Act Nine", false, 0},
        {ACTION_PANIC_ALL, "", false, 1},          {ACTION_NEXT, "", false, 1},
        {ACTION_SET_CLOCK, "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.listName);
        CTriggerEffect* trigger = AddTrigger(c.action, c.listName, c.withEffect ? second : nullptr);
        // Set after SetTarget, so the goto case, which has no effect, still has row 0 to be
        // resolved from.
        trigger->m_nTargetIndex = 0;
        trigger->m_bError = 1 - c.result;
        EXPECT_EQ(trigger->IntegrityCheck(), c.result);
        EXPECT_EQ(trigger->m_bError.load(), 1 - c.result);
        here->RemoveEffect(trigger);
    }
}

TEST_F(TriggerEffectTest, PropertiesLeaveATriggerAsItWasWhenCancelled) {
    CTriggerEffect* trigger = AddTrigger(ACTION_GO_LIST, "Act Two", nullptr);
    trigger->RefreshDescription();
    // Cued beforehand, so that a reset by Properties would show in the state as well as in the
    // texts.
    ASSERT_EQ(trigger->Cue(), 1);
    EXPECT_EQ(trigger->Properties(nullptr), 2);
    EXPECT_EQ(trigger->GetState(), STATE_CUED);
    EXPECT_EQ(trigger->GetDescription(), "Go List: {B} Act Two");
    EXPECT_EQ(trigger->m_strListName, "Act Two");
}

// ---------------------------------------------------------------------------
// Descriptions

TEST_F(TriggerEffectTest, DescriptionNamesTheActionTheListAndTheRow) {
    Sound* unnumbered = AddSound(there, "", "Rain");
    // A null target in the table stands for Door. A list that is not open leaves the action name
    // alone, and an action without a name yields an empty one, so its text starts at the colon.
    struct Case {
        int action;
        const char* listName;
        CEffect* target;
        const char* text;
    } cases[] = {
        {ACTION_PLAY_EFFECT, "Act Two", nullptr, "Play Effect: {B} Act Two \"Q2 Door\""},
        {ACTION_STOP_EFFECT, "Act Two", unnumbered, "Stop Effect: {B} Act Two \"Rain\""},
        {ACTION_GO_LIST, "Act Two", nullptr, "Go List: {B} Act Two"},
        {ACTION_PANIC_LIST, "Act Nine", nullptr, "Panic List"},
        {ACTION_PANIC_ALL, "Act Two", nullptr, "Panic All"},
        {ACTION_START_CLOCK, "", nullptr, "Start Clock"},
        {ACTION_STOP_CLOCK, "", nullptr, "Stop Clock"},
        {ACTION_SET_CLOCK, "", nullptr, "Set Clock to 01:02:03.04"},
        {ACTION_GOTO_EFFECT_TRIGGER, "Act Two", nullptr, ": {B} Act Two \"Q2 Door\""},
        {ACTION_NEXT, "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTriggerEffect* trigger = AddTrigger(c.action, c.listName, c.target ? c.target : second);
        trigger->m_nHours = 1;
        trigger->m_nMinutes = 2;
        trigger->m_nSeconds = 3;
        trigger->m_nFrames = 4;
        // Set on purpose: refreshing the description clears the error mark, even in the case whose
        // list cannot be found.
        trigger->m_bError = 1;
        trigger->RefreshDescription();
        EXPECT_EQ(trigger->GetDescription(), c.text);
        EXPECT_EQ(trigger->m_bError.load(), 0);
        here->RemoveEffect(trigger);
    }
    // A typed description stays.
    CTriggerEffect* typed = AddTrigger(ACTION_GO_LIST, "Act Two", nullptr);
    typed->m_bCustomDescription = 1;
    typed->m_strDescription = "Start act two";
    typed->RefreshDescription();
    EXPECT_EQ(typed->GetDescription(), "Start act two");
}

// ---------------------------------------------------------------------------
// Record

TEST_F(TriggerEffectTest, RecordTakesTheTargetsIdAndRow) {
    RecordingWindow ownerGone;
    struct Case {
        const char* name;
        const char* listName;
        CEffect* target;
        int storedIndex;
        int id, row;
    } cases[] = {
        {"second row", "Act Two", nullptr, 0, 0, 1},
        {"no row", "Act Two", nullptr, -1, -1, -1},
        {"list not open: the row is kept", "Act Nine", nullptr, 4, -1, 4},
    };
    cases[0].target = second;
    cases[0].id = second->m_nId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTriggerEffect* trigger = AddTrigger(ACTION_STOP_EFFECT, c.listName, c.target);
        // Overwrites the row after the target was set. For Door it is 0 while the real row is 1,
        // and the record must hold 1, so storing works out the row afresh from the target.
        trigger->m_nTargetIndex = c.storedIndex;
        trigger->m_strDescription = "T";
        // Without a target the stored row is tried first. With "Act Nine" not open there is
        // nothing to try it on, so row 4 survives into the record for a later attempt.
        if (!c.target) trigger->ResolveTarget();
        Record expected = EffectPart(trigger->m_nId, "T").I32(c.id);
        trigger->m_nHours = 1;
        trigger->m_nMinutes = 2;
        trigger->m_nSeconds = 3;
        trigger->m_nFrames = 4;
        EXPECT_EQ(StoreEffect(*trigger, here),
                  Tail(expected, c.listName, ACTION_STOP_EFFECT, c.row).bytes);
        EXPECT_EQ(trigger->m_nTargetId, c.id);
        here->RemoveEffect(trigger);
    }
}

TEST_F(TriggerEffectTest, RecordsWithAndWithoutTheTargetIdLoad) {
    const int secondId = second->m_nId;
    // With an id in the record the row is ignored, even if the id leads nowhere. The row is used
    // when the record has no id field, which is so up to version 510, or when the id is -1.
    struct Case {
        int version;
        int id;  // -2: none in the record
        int row;
        CEffect* target;
        bool changed;
    } cases[] = {
        {520, secondId, 0, second, false},  // the id wins over a stale row
        {511, secondId, 0, second, false},
        {520, secondId + 100, 1, nullptr, false},  // the row is not taken for a gone id
        {520, -1, 1, second, true},                // stored without a target
        {510, -2, 0, first, true},
        {505, -2, 1, second, true},
        {500, -2, 1, second, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " id " << c.id);
        std::unique_ptr<CEffect> effect(here->CreateEffect(EFFECT_TRIGGER));
        auto* trigger = dynamic_cast<CTriggerEffect*>(effect.get());
        Record r = EffectPart(5, "T", c.version);
        if (c.id != -2) r.I32(c.id);
        Tail(r, "Act Two", ACTION_PAUSE_EFFECT, c.row);
        // The format version is read from the list, so the list has to claim the version of the
        // record while it loads. It is put back before the trigger is stored below, as that result
        // is compared in the current layout.
        here->m_nFormatVersion = c.version;
        EXPECT_EQ(LoadEffect(*trigger, r.bytes, here), 0u);
        here->m_nFormatVersion = LIST_FORMAT_VERSION;
        EXPECT_EQ(trigger->m_strListName, "Act Two");
        EXPECT_EQ(trigger->m_nAction, ACTION_PAUSE_EFFECT);
        EXPECT_EQ(trigger->m_nHours, 1);
        EXPECT_EQ(trigger->m_nFrames, 4);
        EXPECT_EQ(trigger->m_nTargetId, c.id == -2 ? -1 : c.id);

        // Finding the target is a step of its own after loading. Clearing here means that a change
        // message counted below comes from that step.
        ownerHere.Clear();
        trigger->ResolveTargetAfterLoad(here);
        harness.Pump();
        EXPECT_EQ(trigger->GetTargetEffect(), c.target);
        // Without an id the document counts as changed, so that it is saved
        // with the id; the next save takes it.
        ASSERT_EQ(ownerHere.Count(WM_LIST_CHANGED), c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(ownerHere.Of(WM_LIST_CHANGED)[0].wParam, 0u);
            EXPECT_EQ(ownerHere.Of(WM_LIST_CHANGED)[0].lParam, 0);
        }
        trigger->m_strDescription = "T";
        // Version 500 has no id of its own: the factory's stays.
        Record expected = EffectPart(trigger->m_nId, "T").I32(c.target ? c.target->m_nId : c.id);
        EXPECT_EQ(StoreEffect(*trigger, here),
                  Tail(expected, "Act Two", ACTION_PAUSE_EFFECT, there->GetIndex(c.target)).bytes);
    }
}

// ---------------------------------------------------------------------------
// Copies, removal and replacement

TEST_F(TriggerEffectTest, ACopyKeepsItsTargetButNotTheId) {
    CTriggerEffect* trigger = AddTrigger(ACTION_CUE_EFFECT, "Act Two", second);
    trigger->m_nHours = 3;
    ASSERT_EQ(trigger->IntegrityCheck(), 1);
    StoreEffect(*trigger, here);  // takes the id
    ASSERT_EQ(trigger->m_nTargetId, second->m_nId);
    // This CreateEffect takes an effect to copy instead of a type. The copy is made by the other
    // list, yet still refers to the same row.
    std::unique_ptr<CEffect> copy(there->CreateEffect(trigger));
    auto* twin = dynamic_cast<CTriggerEffect*>(copy.get());
    ASSERT_NE(twin, nullptr);
    // The recorded id is dropped, but the pointer to the target and its row are kept, so the copy
    // can take the id again when it is stored.
    EXPECT_EQ(twin->m_nTargetId, -1);
    EXPECT_EQ(twin->m_strListName, "Act Two");
    EXPECT_EQ(twin->m_nAction, ACTION_CUE_EFFECT);
    EXPECT_EQ(twin->m_nHours, 3);
    EXPECT_EQ(twin->m_nTargetIndex, 1);
    EXPECT_EQ(twin->GetTargetEffect(), second);
}

TEST_F(TriggerEffectTest, RemovingTheTargetRemovesTheTriggerAndReplacingItRepoints) {
    CTriggerEffect* trigger = AddTrigger(ACTION_CUE_EFFECT, "Act Two", first);
    StoreEffect(*trigger, here);
    ASSERT_EQ(trigger->m_nTargetId, first->m_nId);
    std::unique_ptr<CEffect> ownedReplacement = there->CreateEffect(EFFECT_WAVE);
    CEffect* replacement = ownedReplacement.get();
    // The trigger is moved to the new effect, and the id it had recorded is cleared, since that
    // belonged to the old one. The next store records the new id.
    ASSERT_GE(there->ReplaceEffect(0, std::move(ownedReplacement)), 0);
    EXPECT_EQ(trigger->GetTargetEffect(), replacement);
    EXPECT_EQ(trigger->m_nTargetId, -1);
    StoreEffect(*trigger, here);
    EXPECT_EQ(trigger->m_nTargetId, replacement->m_nId);

    ASSERT_EQ(there->RemoveEffect(replacement), 1);
    // After the removal the trigger pointer serves as a value to look up and is not dereferenced.
    // Emptying a list with RemoveAll differs: an earlier test shows a trigger staying in place
    // after that.
    EXPECT_EQ(here->GetIndex(trigger), -1);
    EXPECT_EQ(here->GetCount(), 1);  // the end-of-show row
}

}  // namespace
