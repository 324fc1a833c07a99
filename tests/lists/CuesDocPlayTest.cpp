// The cue list document running a show: GO, the selection stepping past
// autofollow and wait rows, the cue status slots, the status tick, restart
// and panic, and the list triggers the engine sends.
#include <gtest/gtest.h>

#include "CuesDocFixture.h"
#include "engine/core/RestartEffect.h"

namespace liststest {
namespace {

// Build("P") makes row 0 the cue and row 1 the end-of-show row. GO there reports success, so a
// caller can't tell from the result that nothing started; the idle state shows it. Advance has no
// later row to go to and leaves the selection at 1.
TEST_F(CuesDocTest, GoOnTheEndMarkerSucceedsWithoutPlayingAndAdvanceStaysThere) {
    Build("P");
    CEffect* end = List().GetEffect(1);
    doc->SelectCue(1);
    EXPECT_EQ(doc->GoCurrent(), 1);
    EXPECT_EQ(end->GetState(), STATE_IDLE);
    doc->Advance();
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_EQ(doc->CueOnly(1), 1);
    EXPECT_EQ(end->GetState(), STATE_IDLE);
    doc->SeekCue(1, 500);
    // Index -1 gets different answers: Go reports success and CueOnly failure, so the two results
    // can't be treated alike.
    EXPECT_EQ(doc->Go(-1), 1);
    EXPECT_EQ(doc->CueOnly(-1), 0);
}

// One starting point for Advance and the row it must end on. In the layouts P is a cue, W a wait
// and A an autofollow; indexes count the end-of-show row, so "PA" from row 0 expects 2, the end
// row.
struct AdvanceCase {
    const char* layout;
    int current;  // -1: nothing selected
    int expected;
};

class AdvanceTest : public CuesDocTest, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(AdvanceTest, SelectsTheNextCueSteppingOverOneFollower) {
    const AdvanceCase& c = GetParam();
    Build(c.layout);
    // The selection is written straight into the view, which allows -1 and leaves the list's own
    // current index alone. That index is therefore compared only when Advance really moved; in the
    // "P" case at row 1 nothing sets it.
    view.selected = view.focused = c.current;
    doc->Advance();
    EXPECT_EQ(doc->GetCurrentCue(), c.expected);
    if (c.expected != c.current) {
        EXPECT_EQ(List().m_nCurrentIndex, c.expected);
    }
}

// Just one follower is stepped over: "PWAP" from row 0 passes the wait in row 1 and stops on the
// autofollow in row 2. With nothing selected the search begins at row 0, so "PP" gives 0 and "WP"
// gives 1.
INSTANTIATE_TEST_SUITE_P(Layouts, AdvanceTest,
                         ::testing::Values(AdvanceCase{"PP", 0, 1}, AdvanceCase{"PWP", 0, 2},
                                           AdvanceCase{"PAP", 0, 2}, AdvanceCase{"PWAP", 0, 2},
                                           AdvanceCase{"PP", -1, 0}, AdvanceCase{"WP", -1, 1},
                                           AdvanceCase{"AP", -1, 1}, AdvanceCase{"P", 1, 1},
                                           AdvanceCase{"PA", 0, 2}));

// One GO reaches three rows: it plays row 0, arms the wait in row 1 and selects row 2. The slots
// fill in the order the windows were added, so the cue takes the first and the wait the second.
TEST_F(CuesDocTest, GoPlaysTheCueArmsTheFollowerAndPutsBothInStatusWindows) {
    Build("PWP");
    TestStatusView* first = AddStatusView();
    TestStatusView* second = AddStatusView();
    auto* cue = static_cast<ProbeEffect*>(List().GetEffect(0));
    CEffect* wait = List().GetEffect(1);
    doc->SelectCue(0);
    ASSERT_EQ(doc->OnListGo(), 1);
    EXPECT_EQ(cue->plays, std::vector<int>{PLAY_MANUAL});
    EXPECT_EQ(wait->GetState(), STATE_PLAYING);
    EXPECT_EQ(doc->GetCurrentCue(), 2);
    EXPECT_EQ(first->shown, std::vector<CEffect*>{cue});
    EXPECT_EQ(second->shown, std::vector<CEffect*>{wait});
    // Once in a window is enough.
    EXPECT_EQ(doc->PutInCueStatus(cue), -1);
    // The wait is still counting at this point and would otherwise be running when the fixture is
    // torn down.
    wait->Stop();
}

// OnListGo answers 1 and moves on even though the cue refused to play, while Go on the row itself
// answers 0 and leaves the selection alone. Each of the two attempts redraws row 0, hence two
// zeros.
TEST_F(CuesDocTest, ACueThatCannotPlayIsRedrawnAndTheSelectionStillAdvances) {
    ProbeEffect* bad = AddProbe();
    AddProbe();
    bad->fail = true;
    doc->SelectCue(0);
    EXPECT_EQ(doc->OnListGo(), 1);
    EXPECT_EQ(doc->Go(0), 0);
    EXPECT_EQ(view.redrawn, (std::vector<int>{0, 0}));
    EXPECT_EQ(doc->GetCurrentCue(), 1);
}

TEST_F(CuesDocTest, AnAutostartedCueAdvancesTheSelectionOnlyWhenItIsCurrent) {
    Build("PPPP");
    auto* started = static_cast<ProbeEffect*>(List().GetEffect(1));
    // Another cue is current: nothing moves.
    doc->SelectCue(3);
    started->Play(PLAY_BY_AUTOFOLLOW);
    // The selection is read after the pump, which gives the start notice its chance to reach the
    // document.
    harness.Pump();
    EXPECT_EQ(doc->GetCurrentCue(), 3);
    // The started cue is current: the selection goes on past it.
    doc->SelectCue(1);
    started->Play(PLAY_BY_WAIT);
    harness.Pump();
    EXPECT_EQ(doc->GetCurrentCue(), 2);
    // A manual start never advances.
    doc->SelectCue(1);
    started->Play(PLAY_MANUAL);
    harness.Pump();
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    // This probe belongs to no list, so the handler has no row for it and answers 0 although the
    // start was by autofollow.
    ProbeEffect stranger;
    EXPECT_EQ(doc->OnEffectAutoStarted(PLAY_BY_AUTOFOLLOW, &stranger), 0);
}

TEST_F(CuesDocTest, TheStatusTickNamesWhatPlaysOrSeeksSkipsTheEndAndIsSilentWhilePrinting) {
    Build("PPP");
    CEffect* playing = List().GetEffect(0);
    CEffect* seeking = List().GetEffect(2);
    // States are forced with SetState, so nothing really runs. Rows 0, 2 and 3 look active and row
    // 1 is idle; the hints come in row order and leave out row 3.
    playing->SetState(STATE_PLAYING);
    seeking->SetState(STATE_SEEKING);
    List().GetEffect(3)->SetState(STATE_PLAYING);  // the end-of-show row
    doc->UpdatePlayingStatus();
    EXPECT_EQ(view.statusHints, (std::vector<CEffect*>{playing, seeking}));

    view.statusHints.clear();
    // The printing flag silences all three ways to a status hint, yet OnEffectFinished still
    // answers 1.
    doc->m_bPrinting = 1;
    doc->UpdatePlayingStatus();
    doc->UpdateEffectStatus(playing);
    EXPECT_EQ(doc->OnEffectFinished(playing), 1);
    EXPECT_TRUE(view.statusHints.empty());
    // The forced states are taken back so that no row looks active when the list is destroyed.
    List().GetEffect(3)->SetState(STATE_IDLE);
    playing->SetState(STATE_IDLE);
    seeking->SetState(STATE_IDLE);
}

// A single window means a single slot. The result -1 covers no effect, an idle cue, a playing memo
// without a duration and a full set of slots; any other result is the slot index.
TEST_F(CuesDocTest, ACueStatusSlotTakesOnlyACuedOrPlayingCueWithADuration) {
    Build("PMP");
    TestStatusView* status = AddStatusView();
    CEffect* idle = List().GetEffect(0);
    CEffect* memo = List().GetEffect(1);
    CEffect* cued = List().GetEffect(2);
    memo->SetState(STATE_PLAYING);
    cued->Cue();
    EXPECT_EQ(doc->PutInCueStatus(nullptr), -1);
    EXPECT_EQ(doc->PutInCueStatus(idle), -1);
    EXPECT_EQ(doc->PutInCueStatus(memo), -1);
    EXPECT_EQ(doc->PutInCueStatus(cued), 0);
    // Once cued, this row meets the conditions too, which leaves the occupied slot as the reason
    // for the refusal.
    idle->Cue();
    EXPECT_EQ(doc->PutInCueStatus(idle), -1) << "no free slot";
    EXPECT_EQ(status->shown, std::vector<CEffect*>{cued});
    memo->SetState(STATE_IDLE);
}

TEST_F(CuesDocTest, ANewStatusWindowShowsTheCueThatGoWillStart) {
    Build("PP");
    // Cueing and selecting come before the window is added, because the window is filled as it
    // joins the document and a cue that is merely idle gets no slot.
    List().GetEffect(1)->Cue();
    doc->SelectCue(1);
    TestStatusView* status = AddStatusView();
    EXPECT_EQ(status->shown, std::vector<CEffect*>{List().GetEffect(1)});
    // On the end-of-show row nothing is put in.
    doc->SelectCue(2);
    EXPECT_TRUE(AddStatusView()->shown.empty());
}

TEST_F(CuesDocTest, FinishedAndReleasedCuesLeaveTheirStatusWindows) {
    Build("PP");
    AddStatusView();
    AddStatusView();
    CEffect* finished = List().GetEffect(0);
    CEffect* stopped = List().GetEffect(1);
    doc->Go(0);
    doc->Go(1);
    ASSERT_EQ(doc->m_slots.Find(finished), 0);
    ASSERT_EQ(doc->m_slots.Find(stopped), 1);

    // The two release reasons are told apart: a finished cue sends a done hint with its row, 0,
    // while a stopped one has its row, 1, redrawn. Both free their slot and send a status hint.
    finished->Release(RELEASE_FINISHED);
    stopped->Release(RELEASE_STOPPED);
    harness.Pump();
    EXPECT_EQ(doc->m_slots.Find(finished), -1);
    EXPECT_EQ(doc->m_slots.Find(stopped), -1);
    EXPECT_EQ(view.doneHints, std::vector<int>{0});
    EXPECT_EQ(view.statusHints, (std::vector<CEffect*>{finished, stopped}));
    EXPECT_EQ(view.redrawn.back(), 1);
}

TEST_F(CuesDocTest, PanicStopsEverythingAndEmptiesTheStatusWindows) {
    Build("PWP");
    AddStatusView();
    doc->SelectCue(0);
    doc->OnListGo();
    ASSERT_EQ(List().GetEffect(1)->GetState(), STATE_PLAYING);
    doc->Panic();
    for (int i = 0; i < List().GetCount(); ++i)
        EXPECT_EQ(List().GetEffect(i)->GetState(), STATE_IDLE) << i;
    EXPECT_EQ(doc->m_slots.GetEffectAt(0), nullptr);
    EXPECT_EQ(view.status.back(), "PANIC - stopping and uncueing effects");
    EXPECT_EQ(view.hints.back().value, HINT_REFRESH_ALL);
}

// These triggers carry no row and act on whatever is selected, here row 1. Pause also accepts a
// cue that is cued but not yet playing.
TEST_F(CuesDocTest, TheListTriggersActOnTheCurrentCue) {
    Build("PPP");
    auto* second = static_cast<ProbeEffect*>(List().GetEffect(1));
    doc->SelectCue(1);
    EXPECT_EQ(doc->OnListCue(), 1);
    EXPECT_EQ(second->GetState(), STATE_CUED);
    EXPECT_EQ(doc->OnListPause(), 1);
    EXPECT_EQ(second->GetState(), STATE_PAUSED);
    EXPECT_EQ(doc->OnListStop(), 1);
    EXPECT_EQ(second->GetState(), STATE_STOPPED);

    // The selection goes 1, 2, 3 and stops at the end row. Previous refuses at row 0; after
    // selecting 2 it goes back to 1, and Advance returns to 2. A refused step answers 0 and moves
    // nothing.
    EXPECT_EQ(doc->OnListSelectNext(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 2);
    EXPECT_EQ(doc->OnListSelectNext(), 1);
    EXPECT_EQ(doc->OnListSelectNext(), 0) << "on the end-of-show row";
    EXPECT_EQ(doc->GetCurrentCue(), 3);
    doc->SelectCue(0);
    EXPECT_EQ(doc->OnListSelectPrevious(), 0);
    EXPECT_EQ(doc->OnListSelect(2), 1);
    EXPECT_EQ(doc->OnListSelectPrevious(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_EQ(doc->OnListAdvance(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 2);
}

// The current cue is read from the cue list view. An array view does follow SelectCue, but its
// selection doesn't count, so the call still answers 0.
TEST_F(CuesDocTest, WithoutACueListViewNothingIsCurrentAndSelectingFails) {
    Build("P");
    view.DetachFromDocument();
    EXPECT_EQ(doc->GetCurrentCue(), -1);
    EXPECT_EQ(doc->GetCurrentEffect(), nullptr);
    EXPECT_EQ(doc->OnListSelect(0), 0);
    doc->AddView(&array);
    EXPECT_EQ(doc->SelectCue(0), 0) << "the array view selected it";
    EXPECT_EQ(array.selected, 0);
}

TEST_F(CuesDocTest, GoByNumberGoesTheFoundCueOrTheCurrentOneForAnEmptyText) {
    ProbeEffect* one = AddProbe("1");
    ProbeEffect* two = AddProbe("2");
    doc->SelectCue(0);
    EXPECT_EQ(doc->GoCueNumber(""), 1);
    EXPECT_EQ(one->plays.size(), 1u);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_EQ(doc->GoCueNumber("2"), 1);
    EXPECT_EQ(two->plays.size(), 1u);
    EXPECT_EQ(doc->GetCurrentCue(), 2);
}

TEST_F(CuesDocTest, GoByANumberThatNoCueHasGoesNothingAndSaysSo) {
    ProbeEffect* one = AddProbe("1");
    ProbeEffect* three = AddProbe("3");
    doc->SelectCue(0);
    // The three numbers fall between, after and before the existing 1 and 3, so neither a next nor
    // a nearest cue is taken instead.
    for (const char* number : {"2", "7", "0.5"}) {
        EXPECT_EQ(doc->GoCueNumber(number), 0) << number;
        ASSERT_FALSE(view.status.empty());
        EXPECT_EQ(view.status.back(), std::string("GO - No cue is numbered ") + number + ".");
    }
    EXPECT_TRUE(one->plays.empty());
    EXPECT_TRUE(three->plays.empty());
    EXPECT_EQ(doc->GetCurrentCue(), 0) << "the selection stays";
    // Numbers are matched by value and not by spelling: "3.00" finds the cue stored as "3".
    EXPECT_EQ(doc->GoCueNumber("3.00"), 1);
    EXPECT_EQ(three->plays.size(), 1u);
}

TEST_F(CuesDocTest, TheCommandInterfaceCallsDoNothingForNoEffect) {
    EXPECT_EQ(CallEffectCue(nullptr), 0);
    EXPECT_EQ(CallEffectRestart(nullptr), 0);
    EXPECT_EQ(CallEffectPause(nullptr), 0);
    EXPECT_EQ(CallEffectStop(nullptr), 0);
    ProbeEffect probe;
    // The probe is in no list, so restart works on the effect alone: one cue, then one manual
    // play.
    EXPECT_EQ(CallEffectRestart(&probe), 1);
    EXPECT_EQ(probe.cues, 1);
    EXPECT_EQ(probe.plays, std::vector<int>{PLAY_MANUAL});
}

TEST_F(CuesDocTest, SeekingLocatesTheCue) {
    ProbeEffect* cue = AddProbe();
    doc->SeekCue(0, 1500);
    EXPECT_EQ(cue->gotos, std::vector<int>{1500});
}

// Restart: the row named when it started, the cue found again when it ends.
class RestartTest : public CuesDocTest {
protected:
    CRestartEffect* AddRestart(CEffect* target) {
        auto* restart = static_cast<CRestartEffect*>(AddRow(EFFECT_RESTART));
        restart->SetTarget(target);
        return restart;
    }
    // Cues the restart row and then plays it, looking its index up by pointer. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void Start(CRestartEffect* restart) {
        int i = List().GetIndex(restart);
        ASSERT_EQ(List().Cue(i), 1);
        ASSERT_EQ(List().Play(i, PLAY_MANUAL), 1);
        harness.Pump();
    }
    // Ends the restart at once by releasing it as finished, so no test has to wait for its
    // duration.
    void Finish(CRestartEffect* restart) {
        restart->Release(RELEASE_FINISHED);
        harness.Pump();
    }
};

// Starting the restart selects row 0 and notes it in m_nRestartCue. Ending it plays that cue once
// as a manual start and moves the selection to row 1, as a GO would.
TEST_F(RestartTest, TheRestartSelectsItsCueAndGoesItWhenItEnds) {
    Build("PP");
    auto* target = static_cast<ProbeEffect*>(List().GetEffect(0));
    CRestartEffect* restart = AddRestart(target);
    Start(restart);
    EXPECT_EQ(doc->GetCurrentCue(), 0);
    EXPECT_EQ(doc->m_nRestartCue, 0);
    Finish(restart);
    EXPECT_EQ(view.status.back(), "RESTART - Triggering first cue.");
    EXPECT_EQ(target->plays, std::vector<int>{PLAY_MANUAL});
    EXPECT_EQ(doc->GetCurrentCue(), 1);
}

TEST_F(RestartTest, ATimeCodeStampedCueIsOnlyAnnounced) {
    Build("PP");
    auto* target = static_cast<ProbeEffect*>(List().GetEffect(1));
    target->m_bTimeCode = 1;
    CRestartEffect* restart = AddRestart(target);
    Start(restart);
    Finish(restart);
    // Comparing the whole vector proves that this is the sole message, so the triggering text
    // never appeared.
    EXPECT_EQ(view.status, std::vector<std::string>{"RESTART - Cue is triggered by time code."});
    EXPECT_TRUE(target->plays.empty());
    EXPECT_EQ(doc->GetCurrentCue(), 1);
}

// The target begins in row 1 and the insert at row 0 pushes it to row 2. Row 1 then holds a
// different cue, so playing by the noted index would start the wrong one; m_nRestartCue ends at 2.
TEST_F(RestartTest, TheCueIsFoundAgainAfterARowWasInsertedAboveIt) {
    Build("PP");
    auto* target = static_cast<ProbeEffect*>(List().GetEffect(1));
    CRestartEffect* restart = AddRestart(target);
    Start(restart);
    ASSERT_EQ(doc->m_nRestartCue, 1);
    auto ownedInserted = std::make_unique<ProbeEffect>();
    auto* inserted = ownedInserted.get();
    ASSERT_EQ(doc->InsertEffect(0, std::move(ownedInserted), true), 0);
    Finish(restart);
    EXPECT_EQ(target->plays, std::vector<int>{PLAY_MANUAL});
    EXPECT_TRUE(inserted->plays.empty());
    auto* now = static_cast<ProbeEffect*>(List().GetEffect(1));
    EXPECT_TRUE(now->plays.empty()) << "the row the restart first named";
    EXPECT_EQ(doc->m_nRestartCue, 2);
}

// Deleting row 1 moves the third cue into it. The restart must then end in silence, with no play
// and no message, and the test doesn't use the deleted target again.
TEST_F(RestartTest, ACueRemovedMeanwhileIsNotReplacedByTheRowThatTookItsPlace) {
    Build("PPP");
    CEffect* target = List().GetEffect(1);
    auto* next = static_cast<ProbeEffect*>(List().GetEffect(2));
    CRestartEffect* restart = AddRestart(target);
    Start(restart);
    ASSERT_EQ(doc->DeleteCue(1), 1);
    harness.Pump();
    Finish(restart);
    EXPECT_TRUE(next->plays.empty());
    EXPECT_TRUE(view.status.empty());
}

}  // namespace
}  // namespace liststest
