// The cue list document's editing and queries: renumbering, going to a cue
// by number, copying a cue to a new number, patch texts, deleting and
// replacing cues, the update handlers and the View List, Array and Both
// commands.
#include <gtest/gtest.h>

#include "CuesDocFixture.h"
#include "engine/core/CueNumber.h"
#include "platform/ui/CmdTarget.h"
#include "support/ScriptedAnswers.h"

namespace liststest {
namespace {

// With numbers false the cues get letters and the increment plays no part. numberWaitAuto covers
// the wait and memo rows, numberFollowed the cue that comes right after a wait or autofollow.
struct RenumberCase {
    const char* name;
    const char* layout;
    bool numbers;
    bool numberWaitAuto;
    bool numberFollowed;
    double increment;
    std::vector<std::string> expected;  // every row before the end-of-show row
};

class RenumberTest : public CuesDocTest, public ::testing::WithParamInterface<RenumberCase> {};

TEST_P(RenumberTest, NumbersTheCuesInOrder) {
    const RenumberCase& c = GetParam();
    Build(c.layout);
    // The old text tells the two outcomes apart: a row that is skipped ends up empty, while a row
    // that is never touched still reads "old".
    for (int i = 0; i < List().GetCount(); ++i) List().GetEffect(i)->m_strCueNumber = "old";
    doc->SetModifiedFlag(false);
    doc->Renumber(c.numbers, c.numberWaitAuto, c.numberFollowed, c.increment);
    std::vector<std::string> expected = c.expected;
    expected.push_back("old");  // the end-of-show row is not numbered
    EXPECT_EQ(Numbers(), expected);
    EXPECT_TRUE(doc->IsModified());
    // Only the last two hints are compared, and their order matters: the full refresh comes first,
    // the title after it. Earlier hints are left open.
    ASSERT_GE(view.hints.size(), 2u);
    EXPECT_EQ(view.hints[view.hints.size() - 2].value, HINT_REFRESH_ALL);
    EXPECT_EQ(view.hints.back().value, HINT_TITLE);
}

// A skipped row uses up no number: PWPP at 0.5 gives 0.50, blank, 1.00, 1.50. In PWPAPP without
// followers, the cues at rows 2 and 4 stay blank because a wait and an autofollow precede them, so
// row 5 is the next to count and gets 2.00. The tenths case guards against summing errors: ten
// additions of 0.1 in a double end slightly below 1, which would show as 0.99 if the digits were
// cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenumberTest,
    ::testing::Values(
        RenumberCase{"HalfSteps", "PPPP", true, false, true, 0.5, {"0.50", "1.00", "1.50", "2.00"}},
        RenumberCase{"WaitSkippedAndFollowerNumbered",
                     "PWPP",
                     true,
                     false,
                     true,
                     0.5,
                     {"0.50", "", "1.00", "1.50"}},
        RenumberCase{"FollowerNotNumbered",
                     "PWPAPP",
                     true,
                     false,
                     false,
                     1,
                     {"1.00", "", "", "", "", "2.00"}},
        RenumberCase{
            "WaitAndMemoNumbered", "PWMP", true, true, true, 1, {"1.00", "2.00", "3.00", "4.00"}},
        RenumberCase{"MemoSkipped", "MPM", true, false, true, 10, {"", "10.00", ""}},
        RenumberCase{
            "TenthsWithoutDrift",
            "PPPPPPPPPP",
            true,
            false,
            true,
            0.1,
            {"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70", "0.80", "0.90", "1.00"}},
        RenumberCase{"Letters", "PPWP", false, false, true, 0, {"A.00", "B.00", "", "C.00"}}),
    [](const ::testing::TestParamInfo<RenumberCase>& info) { return info.param.name; });

// Letters are numbers in another spelling: A.00, B.00 and C.00 parse as 1, 2 and 3. Looking up a
// cue by number relies on this when the list or the typed text uses letters.
TEST_F(CuesDocTest, RenumberingLettersReadsBackAsOneTwoThree) {
    Build("PPP");
    doc->Renumber(false, false, true, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(ParseCueNumber(List().GetEffect(i)->m_strCueNumber.c_str()), i + 1);
}

TEST_F(CuesDocTest, RenumberingWithAnIncrementOfZeroIsRefusedAndChangesNothing) {
    Build("PP");
    List().GetEffect(0)->m_strCueNumber = "4";
    kivtest::ScriptedMessageBoxes boxes;
    // Each of the two refused calls shows one box, so two answers are queued.
    boxes.Answer(plat::IDOK).Answer(plat::IDOK);
    doc->Renumber(true, false, true, 0);
    // An increment above zero but below 0.01 is refused too, since numbers carry two decimals and
    // neighbouring cues could come out equal.
    doc->Renumber(true, false, true, 0.001);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, "The increment must be at least 0.01."));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"4", "", ""}));
    // Build inserts straight into the list, which neither marks the document modified nor sends a
    // hint. Both checks therefore speak for Renumber alone.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(view.hints.empty());
}

// The rows are P, W, A, M, P and the end of show. The wait, the autofollow and the memo behind it
// lose their numbers; the cue after the memo and the end-of-show row keep theirs.
TEST_F(CuesDocTest, ClearingFollowerNumbersLeavesTheOtherCues) {
    Build("PWAMP");
    for (int i = 0; i < List().GetCount(); ++i) List().GetEffect(i)->m_strCueNumber = "9";
    doc->ClearFollowerCueNumbers();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"9", "", "", "", "9", "9"}));
}

// The text is what a user would type, and expected is a row index, not a cue number.
struct GotoCase {
    const char* text;
    int expected;
};

class GotoCueTest : public CuesDocTest, public ::testing::WithParamInterface<GotoCase> {};

// Cues 1.00, (a wait without number), 2.00, 3.00, then the end-of-show row (4).
TEST_P(GotoCueTest, SelectsTheFirstCueAtOrAfterTheNumber) {
    // With these rows "2.5" has no exact match and lands on 3.00 at row 3, while "1.01" passes the
    // unnumbered wait at row 1 and lands on row 2. "9999" is beyond every cue and falls to the
    // end-of-show row. An empty text behaves like "0" and gives row 0.
    AddProbe("1.00");
    AddRow(EFFECT_WAIT);
    AddProbe("2.00");
    AddProbe("3.00");
    // The lookup is tested first because it should give the same row as going there. The checks
    // after it make sure that the document and the list agree on the current cue.
    EXPECT_EQ(doc->FindInsertIndex(GetParam().text), GetParam().expected);
    EXPECT_EQ(doc->GotoCueNumber(GetParam().text), GetParam().expected);
    EXPECT_EQ(doc->GetCurrentCue(), GetParam().expected);
    EXPECT_EQ(List().m_nCurrentIndex, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, GotoCueTest,
                         ::testing::Values(GotoCase{"2.5", 3}, GotoCase{"9999", 4},
                                           GotoCase{"2", 2}, GotoCase{"0", 0}, GotoCase{"", 0},
                                           GotoCase{"B", 2}, GotoCase{"1.01", 2}));

// Numbers are compared by value and not by spelling, so "2.00" finds "2" and "3" finds "C". Unlike
// going to a cue, a miss gives null and not the next cue up.
TEST_F(CuesDocTest, FindingACueByNumberWantsTheExactValue) {
    ProbeEffect* two = AddProbe("2");
    ProbeEffect* letter = AddProbe("C");
    EXPECT_EQ(doc->FindCueByNumber("2.00"), two);
    EXPECT_EQ(doc->FindCueByNumber("3"), letter);
    EXPECT_EQ(doc->FindCueByNumber("2.5"), nullptr);
}

// Number is the text stored in the copy, which can differ from the one typed: "7.5" is stored as
// "7.50", and "6." gains a single zero.
struct CopyCase {
    const char* to;
    const char* number;  // of the copy
    int index;           // where it goes
};

class CopyCueTest : public CuesDocTest, public ::testing::WithParamInterface<CopyCase> {};

// Cues 5, 7, 7.50, 8.
TEST_P(CopyCueTest, TheCopyTakesTheNumberCompletedToTwoDecimals) {
    ProbeEffect* five = AddProbe("5");
    five->m_strDescription = "thunder";
    // A known id makes it possible to see that the copy receives one of its own.
    five->m_nId = 41;
    AddProbe("7");
    AddProbe("7.50");
    AddProbe("8");
    doc->SetModifiedFlag(false);
    // A copy goes in front of the first cue whose number is equal or higher: "7" takes row 1 ahead
    // of the existing 7, and "7.25" takes row 2 ahead of 7.50. "9" is above them all and takes row
    // 4, pushing the end-of-show row to 5.
    ASSERT_EQ(doc->CopyCueToNumber("5", GetParam().to), 1);
    CEffect* copy = List().GetEffect(GetParam().index);
    EXPECT_EQ(copy->m_strCueNumber, GetParam().number);
    EXPECT_EQ(copy->m_strDescription, "thunder");
    EXPECT_EQ(copy->GetType(), EFFECT_WAVE);
    EXPECT_NE(copy->m_nId, 41);
    EXPECT_EQ(five->m_strCueNumber, "5");
    EXPECT_EQ(doc->GetCurrentCue(), GetParam().index);
    EXPECT_TRUE(doc->IsModified());
    // Four cues, the copy and the end-of-show row.
    EXPECT_EQ(List().GetCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(Numbers, CopyCueTest,
                         ::testing::Values(CopyCase{"7.5", "7.50", 2}, CopyCase{"7", "7.00", 1},
                                           CopyCase{"7.25", "7.25", 2}, CopyCase{"9", "9.00", 4},
                                           CopyCase{"6.", "6.0", 1}));

// A missing source cue is reported by 0. The count of 2 is the one cue plus the end-of-show row.
TEST_F(CuesDocTest, CopyingAMissingCueInsertsNothing) {
    AddProbe("5");
    EXPECT_EQ(doc->CopyCueToNumber("6", "7"), 0);
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_FALSE(doc->IsModified());
}

// Groups lists the flags to set; every other flag from 0 to 8 is cleared, so a case does not
// depend on what a new cue is assigned to.
struct PatchCase {
    int type;
    std::vector<int> groups;
    const char* text;
};

class PatchTextTest : public CuesDocTest, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchTextTest, NamesTheAssignedGroupsOfMediaAndFadeCues) {
    auto ownedCue = std::make_unique<ProbeEffect>(GetParam().type);
    auto* cue = ownedCue.get();
    for (int g = 0; g <= 8; ++g) cue->m_assignments.SetAssignFlag(g, 0);
    for (int g : GetParam().groups) cue->m_assignments.SetAssignFlag(g, 1);
    // The list takes ownership here; the raw pointer was taken earlier so that the flags could be
    // set through it.
    ASSERT_EQ(List().InsertEffect(0, std::move(ownedCue)), 0);
    EXPECT_EQ(doc->GetPatchText(0), GetParam().text);
}

// Four groups are written out in full, and a fifth turns the rest into dots: 1,2,3,4,8 reads "Grp
// 1,2,3,4...". Media, fade and MIDI cues without a group say "Not Patched". Memo and stop cues
// give an empty text even though group 1 is set, because the type is what decides.
INSTANTIATE_TEST_SUITE_P(
    Types, PatchTextTest,
    ::testing::Values(PatchCase{EFFECT_WAVE, {1, 3}, "Grp 1,3"},
                      PatchCase{EFFECT_FADE, {2, 3, 4, 5}, "Grp 2,3,4,5"},
                      PatchCase{EFFECT_MIDI_SEQUENCE, {1, 2, 3, 4, 8}, "Grp 1,2,3,4..."},
                      PatchCase{EFFECT_CD, {}, "Not Patched"}, PatchCase{EFFECT_MSC, {7}, "Grp 7"},
                      PatchCase{EFFECT_MIDI_COMMAND, {}, "Not Patched"},
                      PatchCase{EFFECT_MEMO, {1}, ""}, PatchCase{EFFECT_STOP, {1}, ""}));

TEST_F(CuesDocTest, DeletingACueFreesItsStatusWindowAndSelectsTheSameRow) {
    Build("PPP");
    AddStatusView();
    CEffect* gone = List().GetEffect(1);
    gone->Cue();
    ASSERT_EQ(doc->PutInCueStatus(gone), 0);
    // From here on the pointer to the deleted cue must not be followed, so the checks look only at
    // the slot and the list.
    ASSERT_EQ(doc->DeleteCue(1), 1);
    EXPECT_EQ(doc->m_slots.GetEffectAt(0), nullptr);
    EXPECT_EQ(List().GetCount(), 3);
    // Row 1 stays selected but now holds the former third cue, which moved up.
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_TRUE(doc->IsModified());
    // An index past the end deletes nothing and returns 0.
    EXPECT_EQ(doc->DeleteCue(7), 0);
}

TEST_F(CuesDocTest, AppendingKeepsTheEndOfShowRowLastAndReplacingFreesTheOldCue) {
    Build("P");
    AddStatusView();
    auto ownedAppended = std::make_unique<ProbeEffect>();
    auto* appended = ownedAppended.get();
    // Index -1 means append. The new cue gets row 1, the place of the end-of-show row, which moves
    // down to row 2.
    EXPECT_EQ(doc->ReplaceOrAppend(-1, std::move(ownedAppended)), 1);
    EXPECT_EQ(List().GetType(2), EFFECT_END);
    appended->Cue();
    ASSERT_EQ(doc->PutInCueStatus(appended), 0);
    auto ownedReplacement = std::make_unique<ProbeEffect>();
    auto* replacement = ownedReplacement.get();
    // The replaced cue was owned by the list, so its pointer is not used after this call. Its
    // status slot has to be empty by then, or the slot would keep pointing at a cue that is gone.
    EXPECT_EQ(doc->ReplaceOrAppend(1, std::move(ownedReplacement)), 1);
    EXPECT_EQ(List().GetEffect(1), replacement);
    EXPECT_EQ(doc->m_slots.GetEffectAt(0), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view.hints.back().value, HINT_REFRESH_ALL);
}

TEST_F(CuesDocTest, ClearingTimeCodeLeavesTheEndOfShowRow) {
    Build("PP");
    // The end-of-show row is row 2 and gets the flag as well, to show that clearing passes it by.
    for (int i = 0; i < 3; ++i) List().GetEffect(i)->m_bTimeCode = 1;
    doc->ClearTimeCode();
    EXPECT_EQ(List().GetEffect(0)->m_bTimeCode, 0);
    EXPECT_EQ(List().GetEffect(1)->m_bTimeCode, 0);
    EXPECT_EQ(List().GetEffect(2)->m_bTimeCode, 1);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(CuesDocTest, NotesAndScriptInfoGoIntoTheCurrentCueAndOutAsHints) {
    Build("PP");
    // Nothing is selected yet, so there is no cue to write to and none to show: both calls have to
    // pass without a hint.
    doc->SetNotes("nobody");
    doc->ShowNotes();
    EXPECT_TRUE(view.hints.empty()) << "no current cue";
    doc->SelectCue(1);
    doc->SetNotes("thunder at the door");
    doc->SetScriptInfo("II", "3", "47");
    EXPECT_EQ(List().GetEffect(1)->m_strNotes, "thunder at the door");
    EXPECT_EQ(doc->GetAct(1), "II");
    EXPECT_EQ(doc->GetScene(1), "3");
    EXPECT_EQ(doc->GetPage(1), "47");

    // The reader copies the texts while the update call is running, so it does not depend on how
    // long the hint object lives.
    struct Reader : TestCuesView {
        void OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* object) override {
            if (auto* h = dynamic_cast<CHintNotes*>(object)) notes = h->m_strNotes;
            if (auto* h = dynamic_cast<CHintScriptInfo*>(object))
                info = h->m_strAct + "/" + h->m_strScene + "/" + h->m_strPage;
            hints.push_back(hint);
        }
        std::string notes, info;
        std::vector<plat::LPARAM> hints;
    } reader;
    doc->AddView(&reader);
    doc->ShowNotes();
    doc->ShowScriptInfo();
    // The reader is a local that goes away before the document does, so it leaves the document's
    // view list first.
    reader.DetachFromDocument();
    EXPECT_EQ(reader.notes, "thunder at the door");
    EXPECT_EQ(reader.info, "II/3/47");
    EXPECT_EQ(reader.hints, (std::vector<plat::LPARAM>{HINT_NOTES, HINT_SCRIPT_INFO}));
}

// The update handlers: enabled by desktop, list size and current cue.
struct UpdateCase {
    plat::UINT id;
    bool edit;
    const char* layout;
    // Row selected in the view, with -1 for none. In a layout of "P", row 0 is the cue and row 1
    // the end-of-show row.
    int current;
    bool enabled;
};

class UpdateHandlerTest : public CuesDocTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateHandlerTest, EnablesTheCommand) {
    const UpdateCase& c = GetParam();
    Build(c.layout);
    SetCurrentDesktop(c.edit ? DESKTOP_EDIT : DESKTOP_PLAY);
    // The selection is set in the view and not through the document, so the handlers have to ask
    // the view for it.
    view.selected = c.current;
    plat::CmdUI ui;
    ui.m_nID = c.id;
    ASSERT_TRUE(doc->OnCmdMsg(c.id, plat::CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(ui.m_bEnabled, c.enabled);
}

// Going to a cue and the integrity check work on both desktops but need a cue besides the
// end-of-show row, which even an empty layout has. Renumbering and sorting also need the edit
// desktop. Properties needs that desktop and a selected cue, and the end-of-show row does not
// count as one. Seeking is open on the play desktop too, under the same rule for the selection.
// Patch needs only the edit desktop, even with an empty list.
INSTANTIATE_TEST_SUITE_P(Commands, UpdateHandlerTest,
                         ::testing::Values(UpdateCase{ID_CUES_GOTO, false, "P", -1, true},
                                           UpdateCase{ID_CUES_GOTO, true, "", -1, false},
                                           UpdateCase{ID_CUES_INTEGRITY, false, "P", -1, true},
                                           UpdateCase{ID_CUES_INTEGRITY, true, "", 0, false},
                                           UpdateCase{ID_CUES_RENUMBER, true, "P", -1, true},
                                           UpdateCase{ID_CUES_RENUMBER, false, "P", -1, false},
                                           UpdateCase{ID_CUES_RENUMBER, true, "", -1, false},
                                           UpdateCase{ID_CUES_SORT_NUMBER, false, "P", -1, false},
                                           UpdateCase{ID_CUES_SORT_TIMECODE, true, "PP", -1, true},
                                           UpdateCase{ID_CUES_PROPERTIES, true, "P", 0, true},
                                           UpdateCase{ID_CUES_PROPERTIES, true, "P", 1, false},
                                           UpdateCase{ID_CUES_PROPERTIES, true, "P", -1, false},
                                           UpdateCase{ID_CUES_PROPERTIES, false, "P", 0, false},
                                           UpdateCase{ID_CUES_SEEK, false, "P", 0, true},
                                           UpdateCase{ID_CUES_SEEK, true, "P", 1, false},
                                           UpdateCase{ID_CUES_SEEK, true, "P", -1, false},
                                           UpdateCase{ID_CUES_PATCH, true, "", -1, true},
                                           UpdateCase{ID_CUES_PATCH, false, "P", 0, false},
                                           UpdateCase{ID_CUES_SHOWCONTROL, false, "P", 0, false}));

// The cue list and array views in frames of their own.
class FramesTest : public CuesDocTest {
protected:
    // The base fixture has already attached the cue list view. It is detached and added again once
    // it sits in its frame, so that it and the array view join the document with their frames in
    // place.
    FramesTest() {
        view.DetachFromDocument();
        listFrame = new plat::FrameWnd;
        arrayFrame = new plat::FrameWnd;
        statusFrame = new plat::FrameWnd;
        listFrame->SetView(&view);
        arrayFrame->SetView(&array);
        doc->AddView(&view);
        doc->AddView(&array);
        status = AddStatusView();
        statusFrame->SetView(status);
        listFrame->show();
        arrayFrame->show();
    }
    // This runs before the base destructor. Deleting a frame deletes its child widgets, but these
    // views are members or belong to statusViews, so each one is detached and loses its parent
    // before the frames go.
    ~FramesTest() override {
        for (auto& s : statusViews) {
            s->DetachFromDocument();
            s->setParent(nullptr);
        }
        view.DetachFromDocument();
        array.DetachFromDocument();
        view.setParent(nullptr);
        array.setParent(nullptr);
        delete listFrame;
        delete arrayFrame;
        delete statusFrame;
    }
    // Which of List, Array and Both carries the radio mark.
    plat::UINT Marked() {
        // Stays 0 if no command is marked; if several were, the last id would win. The loop relies
        // on the three ids being consecutive.
        plat::UINT marked = 0;
        for (plat::UINT id = ID_VIEW_LIST; id <= ID_VIEW_BOTH; ++id) {
            plat::CmdUI ui;
            ui.m_nID = id;
            EXPECT_TRUE(doc->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui));
            EXPECT_TRUE(ui.m_bEnabled);
            if (ui.m_nCheck) marked = id;
        }
        return marked;
    }
    plat::FrameWnd* listFrame;
    plat::FrameWnd* arrayFrame;
    plat::FrameWnd* statusFrame;
    TestStatusView* status;
};

TEST_F(FramesTest, ViewListArrayAndBothShowTheFramesAndMarkTheChoice) {
    // The constructor showed both frames, so Both is the starting choice.
    EXPECT_EQ(Marked(), ID_VIEW_BOTH);
    doc->OnCmdMsg(ID_VIEW_LIST, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(listFrame->isVisible());
    EXPECT_FALSE(arrayFrame->isVisible());
    EXPECT_EQ(Marked(), ID_VIEW_LIST);
    // The list is still hidden from the step before only for the array: this command has to hide
    // the one frame and bring back the other.
    doc->OnCmdMsg(ID_VIEW_ARRAY, plat::CN_COMMAND, nullptr);
    EXPECT_FALSE(listFrame->isVisible());
    EXPECT_TRUE(arrayFrame->isVisible());
    EXPECT_EQ(Marked(), ID_VIEW_ARRAY);
    doc->OnCmdMsg(ID_VIEW_BOTH, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(Marked(), ID_VIEW_BOTH);
}

TEST_F(FramesTest, OnlyTheCueListAndArrayFramesAskToSave) {
    doc->SetModifiedFlag(true);
    // Neither is the last frame: nothing to ask.
    kivtest::ScriptedMessageBoxes boxes;
    // Three views are attached, so closing either frame leaves others open and raises no question,
    // although the document is modified.
    EXPECT_TRUE(doc->CanCloseFrame(statusFrame));
    EXPECT_TRUE(doc->CanCloseFrame(listFrame));
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    // The array frame is the last one left: the question comes.
    view.DetachFromDocument();
    // The status view goes too, which leaves the array view as the only one attached.
    status->DetachFromDocument();
    kivtest::ScriptedFilePrompts prompts;
    // Answering No still lets the frame close, so the result is true and the box count shows that
    // the question was asked.
    boxes.AnswerAlways(plat::IDNO);
    EXPECT_TRUE(doc->CanCloseFrame(arrayFrame));
    EXPECT_EQ(boxes.AskedBoxes().size(), 1u);
    // A status frame never asks, even as the last.
    array.DetachFromDocument();
    // Now the status view is the only one attached. The count stays at the one box asked for the
    // array frame.
    doc->AddView(status);
    EXPECT_TRUE(doc->CanCloseFrame(statusFrame));
    EXPECT_EQ(boxes.AskedBoxes().size(), 1u);
}

// The class records let an object be made from its name alone; the caller owns the result.
// Comparing the runtime class name catches a record that creates the wrong type.
TEST(HintObjects, AreMadeByTheirClassRecords) {
    const char* names[] = {"CHintEffect", "CHintNotes", "CHintScriptInfo", "CHintCueStatus"};
    for (const char* name : names) {
        const plat::ClassInfo* info = plat::FindClass(name);
        ASSERT_NE(info, nullptr) << name;
        std::unique_ptr<plat::Object> object(info->create());
        EXPECT_STREQ(object->GetRuntimeClass()->name, name);
    }
    std::unique_ptr<plat::Object> made(CHintEffect::CreateObject());
    auto* hint = dynamic_cast<CHintEffect*>(made.get());
    ASSERT_NE(hint, nullptr);
    // A hint made this way refers to no cue until it is filled in: index -1 and a null effect.
    EXPECT_EQ(hint->m_nIndex, -1);
    EXPECT_EQ(hint->m_pEffect, nullptr);
}

}  // namespace
}  // namespace liststest
