// Editing in the cue list view: new cues and their numbers, the cut buffer,
// deletion, the rules on where autofollow and wait rows may stand, and drags
// into, out of and within the view.
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CuesViewFixture.h"
#include "TestProgram.h"
#include "ViewDragSupport.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TriggerEffect.h"
#include "lists/EffectDragData.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/ScriptedAnswers.h"

namespace cuesviewtest {
namespace {

// The record an effect writes, its id and cue number aside (a copy gets its
// own id, and a cue list gives a placed cue its own number).
kivtest::Bytes RecordOf(CEffect& effect, CEffectList* list) {
    // Id and number are overwritten for the length of the write, so that a copy and its source
    // give equal bytes, and then put back. Without the restore a cue in the list would lose both.
    int id = effect.m_nId;
    std::string number = effect.m_strCueNumber;
    effect.m_nId = 1;
    effect.m_strCueNumber.clear();
    kivtest::Bytes bytes;
    {
        // The inner block ends the archive before the bytes are returned, so nothing it still
        // holds can be missing from them.
        plat::Archive ar(plat::Archive::store, bytes);
        effect.Serialize(ar, list);
    }
    effect.m_nId = id;
    effect.m_strCueNumber = number;
    return bytes;
}

// Layouts go in as strings of letters and are read back the same way, so a test can compare the
// whole order of a list in one line. Message boxes get scripted answers, and the boxes asked can
// be checked afterwards.
class CuesEditTest : public CuesViewTest {
protected:
    CuesEditTest() { doc->GetList()->SetName("Show"); }

    // Rows before the end-of-show row: C a cue, A autofollow, W wait, F fade.
    void Build(const std::string& layout) {
        // Only cues are counted, not rows: "CAC" gives "Cue 1" in row 0 and "Cue 2" in row 2.
        int n = 0;
        for (char c : layout) {
            if (c == 'C') {
                std::string number = std::to_string(++n);
                AddProbe(number, "Cue " + number);
            } else {
                AddRow(TypeOf(c));
            }
        }
    }
    static int TypeOf(char kind) {
        switch (kind) {
            case 'A':
                return EFFECT_AUTOFOLLOW;
            case 'W':
                return EFFECT_WAIT;
            case 'F':
                return EFFECT_FADE;
            case 'M':
                return EFFECT_MEMO;
            default:
                return EFFECT_WAVE;
        }
    }
    // The list's rows as letters, the end-of-show row as E.
    std::string Layout() {
        // Any type without a letter of its own reads as C, so probes, wave cues and MIDI sequences
        // look alike here. A test that cares about the type must ask the effect.
        std::string out;
        CEffectList* list = doc->GetList();
        for (int i = 0; i < list->GetCount(); ++i) {
            switch (list->GetType(i)) {
                case EFFECT_AUTOFOLLOW:
                    out += 'A';
                    break;
                case EFFECT_WAIT:
                    out += 'W';
                    break;
                case EFFECT_FADE:
                    out += 'F';
                    break;
                case EFFECT_MEMO:
                    out += 'M';
                    break;
                case EFFECT_END:
                    out += 'E';
                    break;
                default:
                    out += 'C';
            }
        }
        return out;
    }
    // Drag data carrying one copy of each kind, made as a list's drag makes them.
    std::unique_ptr<CEffectDragData> DragOf(const std::string& kinds) {
        // The copies belong to the drag data once it is made. A dragged probe arrives with a
        // description and a number of its own, as a cue from another list would.
        std::vector<std::unique_ptr<CEffect>> copies;
        for (char kind : kinds) {
            if (kind == 'C') {
                auto probe = std::make_unique<ProbeEffect>();
                probe->m_strDescription = "Dragged";
                probe->m_strCueNumber = "77";
                copies.push_back(std::move(probe));
            } else {
                copies.emplace_back(doc->GetList()->CreateEffect(TypeOf(kind)));
            }
        }
        return std::make_unique<CEffectDragData>(std::move(copies));
    }
    CEffectList& Cues() { return *doc->GetList(); }
    // Only the end row left.
    void Clear() {
        while (Cues().GetCount() > 1) Cues().RemoveEffect(0);
        // The rows were removed in the list directly, without the view, so the view has to be told
        // to read everything again.
        view->OnUpdate(nullptr, HINT_REFRESH_ALL, nullptr);
    }

    listtest::TestProgram app;  // the cut buffer
    kivtest::ScriptedMessageBoxes boxes;
};

// ---------------------------------------------------------------------------
// Where autofollow and wait rows may go

TEST_F(CuesEditTest, PlacementRulesDecideWhereEachKindOfDroppedCueMayLand) {
    // Each case drops one cue at a row and compares the full layout afterwards. A refused drop
    // must leave the layout as built, plus the end row. A place past the end is pulled back to
    // just before the end row: "C" with place 9 gives "CCE".
    struct Case {
        const char* layout;  // rows before the end row
        int place;
        char kind;
        const char* after;  // the rows afterwards; null when refused
    } cases[] = {
        // An autofollow never first, never next to another, never after a wait.
        {"CC", 0, 'A', nullptr},
        {"CC", 1, 'A', "CACE"},
        {"CC", 2, 'A', "CCAE"},
        {"CAC", 1, 'A', nullptr},
        {"CAC", 2, 'A', nullptr},
        {"CWC", 2, 'A', nullptr},
        {"CWC", 1, 'A', "CAWCE"},
        // A wait never first, never next to another, never before an autofollow.
        {"CC", 0, 'W', nullptr},
        {"CC", 1, 'W', "CWCE"},
        {"CWC", 1, 'W', nullptr},
        {"CWC", 2, 'W', nullptr},
        {"CAC", 1, 'W', nullptr},
        {"CAC", 2, 'W', "CAWCE"},
        // Every other cue anywhere; nothing after the end row.
        {"CAC", 0, 'C', "CCACE"},
        {"CAC", 2, 'C', "CACCE"},
        {"CWC", 2, 'F', "CWFCE"},
        {"", 0, 'C', "CE"},
        {"", 0, 'A', nullptr},
        {"C", 9, 'C', "CCE"},
        {"C", 9, 'W', "CWE"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " place " + std::to_string(c.place) + " " + c.kind);
        Clear();
        Build(c.layout);
        view->OnUpdate(nullptr, HINT_REFRESH_ALL, nullptr);
        // Every case needs fresh drag data, because the record of what was taken is kept inside
        // it.
        auto data = DragOf(std::string(1, c.kind));

        // The action offered doesn't depend on the place: even a drop that will be refused is
        // shown as a copy. The placement rule is applied in DoDrop.
        EXPECT_EQ(view->DropActionFor(data.get(), {}), Qt::CopyAction);
        EXPECT_EQ(view->DoDrop(data.get(), c.place), c.after != nullptr);
        EXPECT_EQ(Layout(), c.after ? std::string(c.after) : std::string(c.layout) + "E");
        EXPECT_EQ((*data->GetTakenRecord())[0], c.after != nullptr);
        if (!c.after) {
            EXPECT_EQ(PaneText(0), "Can not drop AUTOFOLLOW/WAIT at this location.");
        }
        // The view must show as many rows as the list holds, after a refusal as well as after a
        // drop.
        EXPECT_EQ(view->GetItemCount(), Cues().GetCount());
    }
}

TEST_F(CuesEditTest, ARefusedFollowerIsSkippedAndTheRestOfTheDropStillLands) {
    Build("CC");
    // Trace of "ACW" at row 0: A is refused and uses up no row, C lands in row 0, and W goes to
    // row 1, now legal because a cue stands above it. The taken record follows the order of the
    // drag data, not the rows, and one landed cue is enough for DoDrop to return true.
    Open();
    auto data = DragOf("ACW");
    // Row 0: the autofollow may not be first; the cue lands, then the wait after it.
    EXPECT_TRUE(view->DoDrop(data.get(), 0));
    EXPECT_EQ(Layout(), "CWCCE");
    EXPECT_EQ(*data->GetTakenRecord(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(view->GetSelectedIndex(), 1) << "the last cue dropped is selected";
}

// The rows are C, A, C, E. At row 1 a wait would stand before the autofollow, and at row 2 an
// autofollow would follow another, so those are off. At row 0 nothing stands above and all three
// are off. No selection counts as the end row and gives the same answers as row 3.
TEST_F(CuesEditTest, FollowerCommandsAreEnabledOnlyWhereTheRowWouldMeanSomething) {
    Build("CAC");
    Open();
    struct Case {
        int selected;  // -1: nothing selected (the new row goes before the end row)
        bool autofollow, wait, fade;
    } cases[] = {
        {0, false, false, false}, {1, false, false, true}, {2, false, true, true},
        {3, true, true, true},    {-1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        if (c.selected < 0)
            view->ClearSelection();
        else
            view->SelectItem(c.selected);
        EXPECT_EQ(Update(CCuesView::ID_INSERT_AUTOFOLLOW).enabled, c.autofollow);
        EXPECT_EQ(Update(CCuesView::ID_INSERT_WAIT).enabled, c.wait);
        EXPECT_EQ(Update(CCuesView::ID_INSERT_FADE).enabled, c.fade);
    }
}

// ---------------------------------------------------------------------------
// New cues and their numbers

TEST_F(CuesEditTest, ANewCueWithNothingSelectedGoesBeforeTheEndRow) {
    Build("CC");
    Open();
    view->ClearSelection();
    Command(CCuesView::ID_INSERT_AUTOFOLLOW);
    EXPECT_EQ(Layout(), "CCAE");
    EXPECT_EQ(view->GetSelectedIndex(), 2);
    // With a selection the new cue goes there.
    view->SelectItem(1);
    Command(CCuesView::ID_INSERT_WAIT);
    EXPECT_EQ(Layout(), "CWCAE");
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    // Paste with nothing selected goes there too.
    view->SelectItem(0);
    // Copy works on the selected row, so it has to run before the selection is cleared. The end
    // row is then row 4, which is where the pasted cue lands and is selected.
    Command(CCuesView::ID_EDIT_COPY);
    view->ClearSelection();
    view->PasteCues();
    EXPECT_EQ(Layout(), "CWCACE");
    EXPECT_EQ(view->GetSelectedIndex(), 4);
}

TEST_F(CuesEditTest, NewCuesAreNumberedOnlyAsTheLastCueBeforeTheEndRow) {
    // Settings and the expected number for one new cue. The numbers are matched to the rows by
    // position, followers and memos included: with "CM" the memo holds "9". Rows beyond the end of
    // the vector get no number.
    struct Case {
        std::vector<std::string> numbers;  // of the cues before the end row
        int type;                          // of the new cue
        int numberType;                    // 0 letters, 1 numbers
        double increment;
        bool numberFollowers, numberFollowed;
        const char* layout;  // C cue, A autofollow, M memo
        int row;             // -1: the end row
        std::string expected;
    } cases[] = {
        {{"A", "B"}, EFFECT_WAVE, 0, 1.0, false, false, "CC", -1, "C.00"},
        {{"3.25"}, EFFECT_WAVE, 1, 0.5, false, false, "C", -1, "3.75"},
        {{"3.25"}, EFFECT_WAVE, 1, 1.0, false, false, "C", -1, "4.00"},
        {{}, EFFECT_WAVE, 1, 0.5, false, false, "", -1, "0.50"},
        {{}, EFFECT_WAVE, 0, 1.0, false, false, "", -1, "A.00"},
        {{"1", "2"}, EFFECT_WAVE, 1, 1.0, false, false, "CC", 1, ""},
        // Followers and memos get no number unless followers are numbered.
        {{"5"}, EFFECT_AUTOFOLLOW, 1, 1.0, false, false, "C", -1, ""},
        {{"5"}, EFFECT_MEMO, 1, 1.0, false, false, "C", -1, ""},
        {{"5"}, EFFECT_AUTOFOLLOW, 1, 1.0, true, false, "C", -1, "6.00"},
        // A cue after a follower is numbered only with NumberFollowed; the
        // follower and unnumbered cues are passed over for the base.
        {{"5", ""}, EFFECT_WAVE, 1, 1.0, false, false, "CA", -1, ""},
        {{"5", ""}, EFFECT_WAVE, 1, 1.0, false, true, "CA", -1, "6.00"},
        {{"5", ""}, EFFECT_WAVE, 1, 1.0, false, false, "CC", -1, "6.00"},
        {{"5", "9"}, EFFECT_WAVE, 1, 1.0, false, false, "CM", -1, "6.00"},
        {{"5", "9"}, EFFECT_WAVE, 1, 1.0, true, false, "CM", -1, "10.00"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " -> " + c.expected);
        Clear();
        size_t n = 0;
        for (char kind : std::string(c.layout)) {
            CEffect* e = kind == 'C' ? AddProbe("", "cue") : AddRow(TypeOf(kind));
            // The number is written after the row was added, so it replaces whatever adding the
            // row may have set.
            e->m_strCueNumber = n < c.numbers.size() ? c.numbers[n] : "";
            ++n;
        }
        view->m_nNumberType = c.numberType;
        view->m_dIncrement = c.increment;
        view->m_bNumberFollowed = c.numberFollowed;
        // This option lives in the cues model, the other three in the view. All four are set again
        // for each case, so none carries over from the one before.
        view->GetCuesModel()->SetNumberFollowers(c.numberFollowers);
        // The end row's index depends on the rows just built, so -1 is turned into a row only
        // here.
        int row = c.row < 0 ? doc->GetEndIndex() : c.row;
        // An increment of 1.0 goes to the next whole number, 3.25 to 4.00, while 0.5 is simply
        // added, 3.25 to 3.75. In "CM" the memo's 9 is passed over, giving 6.00, unless followers
        // are numbered, when it is the base and gives 10.00.
        EXPECT_EQ(view->MakeCueNumber(c.type, row), c.expected);
    }
    // The settings of the last case are still in force and would give 10.00; switching automatic
    // numbering off overrides them and yields an empty text.
    view->m_bAutoNumber = false;
    EXPECT_EQ(view->MakeCueNumber(EFFECT_WAVE, doc->GetEndIndex()), "");
}

// ---------------------------------------------------------------------------
// The cut buffer and deletion

TEST_F(CuesEditTest, CutCopyAndPasteKeepEveryFieldOfTheCue) {
    AddProbe("1", "Rain");
    CEffect* wave = AddRow(EFFECT_WAVE, "12.5");
    wave->m_strDescription = "Thunder, far away";
    kivtest::FillEveryField(wave);
    Open();
    // The record is taken while the cue is still in the list, because the second round cuts it and
    // the pasted cues are then all there is to compare.
    const kivtest::Bytes original = RecordOf(*wave, &Cues());

    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        const plat::UINT id = cut ? CCuesView::ID_EDIT_CUT : CCuesView::ID_EDIT_COPY;
        int count = Cues().GetCount();
        // The index is looked up in each round: the first round ends with a paste at row 0, which
        // moves the wave cue from row 1 to row 2.
        view->SelectItem(Cues().GetIndex(wave));
        ASSERT_TRUE(Update(id).enabled);
        Command(id);
        ASSERT_TRUE(app.m_effectClipboard.HasItems());
        EXPECT_EQ(Cues().GetCount(), cut ? count - 1 : count);
        EXPECT_EQ(view->GetItemCount(), Cues().GetCount());
        // Pasted twice on the end row: the buffer keeps its contents, and
        // each pasted cue takes the next number.
        for (const char* number : cut ? std::vector<const char*>{"15.00", "16.00"}
                                      : std::vector<const char*>{"13.00", "14.00"}) {
            view->SelectItem(doc->GetEndIndex());
            ASSERT_TRUE(Update(CCuesView::ID_EDIT_PASTE).enabled);
            Command(CCuesView::ID_EDIT_PASTE);
            CEffect* pasted = Cues().GetEffect(doc->GetEndIndex() - 1);
            ASSERT_NE(pasted, wave);
            EXPECT_EQ(RecordOf(*pasted, &Cues()), original);
            EXPECT_EQ(pasted->m_strCueNumber, number);
            EXPECT_EQ(view->GetSelectedIndex(), doc->GetEndIndex() - 1);
        }
        // Pasted in the middle: no number.
        view->SelectItem(0);
        Command(CCuesView::ID_EDIT_PASTE);
        EXPECT_EQ(Cues().GetEffect(0)->m_strCueNumber, "");
        EXPECT_EQ(RecordOf(*Cues().GetEffect(0), &Cues()), original);
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(CuesEditTest, CutAndCopyAreRefusedOnTheEndRowAndEditingOnThePlayDesktop) {
    Build("C");
    Open();
    view->SelectItem(1);
    for (plat::UINT id : {CCuesView::ID_EDIT_CUT, CCuesView::ID_EDIT_COPY,
                          CCuesView::ID_EDIT_DELETE, CCuesView::ID_CUES_DELETE})
        EXPECT_FALSE(Update(id).enabled) << id;
    EXPECT_EQ(view->StartDrag(), Qt::IgnoreAction) << "the end row is never dragged";
    // Called directly, past the disabled command: the function itself must refuse the end row,
    // leaving both the list and the cut buffer untouched.
    view->CopySelection(true);
    EXPECT_EQ(Layout(), "CE");
    EXPECT_FALSE(app.m_effectClipboard.HasItems());

    // A cue is put in the buffer before the desktop changes, so that Paste is disabled because of
    // the Play desktop and not because there is nothing to paste.
    view->SelectItem(0);
    Command(CCuesView::ID_EDIT_COPY);
    SetCurrentDesktop(DESKTOP_PLAY);
    for (plat::UINT id :
         {CCuesView::ID_EDIT_CUT, CCuesView::ID_EDIT_COPY, CCuesView::ID_EDIT_PASTE,
          CCuesView::ID_EDIT_DELETE, CCuesView::ID_INSERT_WAVE, CCuesView::ID_INSERT_MEMO,
          CCuesView::ID_INSERT_AUTOFOLLOW, CCuesView::ID_INSERT_FADE})
        EXPECT_FALSE(Update(id).enabled) << id;
    auto data = DragOf("C");
    EXPECT_EQ(view->DropActionFor(data.get(), {}), Qt::IgnoreAction);
    EXPECT_EQ(PaneText(0), "You can't drop anything in the Play Desktop.");
    // The direct calls are tried as well as the command states: drop, paste and insert each refuse
    // on their own, so a caller that skips the state check still can't edit.
    EXPECT_FALSE(view->DoDrop(data.get(), 0));
    view->PasteCues();
    EXPECT_EQ(view->InsertNewCue(EFFECT_AUTOFOLLOW), -1);
    EXPECT_EQ(Layout(), "CE");
}

TEST_F(CuesEditTest, PasteSkipsFollowersThatCannotStandAtThePlace) {
    // Unlike a refused drop, a refused paste leaves the selection where it was and asks nothing.
    // What decides is the row above and the row below the place, so the same autofollow that fails
    // at row 2 is accepted at row 3.
    Build("CACW");
    Open();
    view->SelectItem(1);
    Command(CCuesView::ID_EDIT_COPY);  // the autofollow
    view->SelectItem(2);
    Command(CCuesView::ID_EDIT_PASTE);  // after an autofollow: refused, silently
    EXPECT_EQ(Layout(), "CACWE");
    EXPECT_EQ(view->GetSelectedIndex(), 2);
    view->SelectItem(3);
    Command(CCuesView::ID_EDIT_PASTE);  // after a cue, before a wait: fine
    EXPECT_EQ(Layout(), "CACAWE");
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(CuesEditTest, DeleteAsksNamingTheCue) {
    Build("CC");
    Open();
    view->SelectItem(1);
    // Answers are used in the order given: the first delete gets No and keeps the row, the second
    // gets Yes. Both delete commands ask the same question, built from the cue's number and
    // description.
    boxes.Answer(plat::IDNO).Answer(plat::IDYES);
    Command(CCuesView::ID_EDIT_DELETE);
    EXPECT_EQ(Layout(), "CCE");
    Command(CCuesView::ID_CUES_DELETE);
    EXPECT_EQ(Layout(), "CE");
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>(2, "Are you sure you want to delete Q2 Cue 2?"));
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_YESNO | plat::MB_ICONQUESTION);
}

// ---------------------------------------------------------------------------
// Rows that go with a removed cue

TEST_F(CuesEditTest, TheRemovalListNamesExactlyWhatRemovingTheCueTakes) {
    // Lists of an engine, so that the trigger of the other list finds its target.
    CEffectEngine engine;
    CEffectList show(nullptr, 0);
    show.SetName("Show");
    CEffectList other(nullptr, 0);
    other.SetName("Other");
    // Inserts just before the end row, which is the last one. The list takes ownership, so the
    // returned pointer is only for reference and is valid as long as the row is in the list.
    auto add = [](CEffectList& list, std::unique_ptr<CEffect> made) {
        CEffect* effect = made.get();
        EXPECT_NE(effect, nullptr);
        EXPECT_GE(list.InsertEffect(list.GetCount() - 1, std::move(made)), 0);
        return effect;
    };
    CEffect* door = add(show, std::make_unique<ProbeEffect>());
    CEffect* follow = add(show, show.CreateEffect(EFFECT_AUTOFOLLOW));
    CEffect* rain = add(show, std::make_unique<ProbeEffect>());
    auto* fade = dynamic_cast<CFadeEffect*>(add(show, show.CreateEffect(EFFECT_FADE)));
    auto* stopBoth = dynamic_cast<CStopEffect*>(add(show, show.CreateEffect(EFFECT_STOP)));
    auto* stopDoor = dynamic_cast<CStopEffect*>(add(show, show.CreateEffect(EFFECT_STOP)));
    auto* restart = dynamic_cast<CRestartEffect*>(add(show, show.CreateEffect(EFFECT_RESTART)));
    auto* trigger = dynamic_cast<CTriggerEffect*>(add(other, other.CreateEffect(EFFECT_TRIGGER)));
    CEffect* wait = add(other, other.CreateEffect(EFFECT_WAIT));
    ASSERT_TRUE(fade && stopBoth && stopDoor && restart && trigger);
    fade->SetTarget(door);
    stopBoth->AddTarget(door);
    // With a second target this stop still has something to do once the door is gone, so it stays;
    // the one that targets the door alone goes with it.
    stopBoth->AddTarget(rain);
    stopDoor->AddTarget(door);
    restart->SetTarget(door);
    // The list name is set first because the trigger finds its target through the named list. The
    // ASSERT that follows makes sure it was found, or the other list would play no part in this
    // test.
    trigger->m_strListName = "Show";
    trigger->SetTarget(door);
    ASSERT_EQ(trigger->GetTargetEffect(), door);

    // What goes with the door: the autofollow right after it, the fade and the stop that have no
    // other target, and the trigger in the other list, which in turn takes the wait after it. The
    // restart also targets the door but stays.
    std::vector<CEffect*> listed = show.ListRemoval(door);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), door);
    const std::set<CEffect*> expected{door, follow, fade, stopDoor, trigger, wait};
    EXPECT_EQ(std::set<CEffect*>(listed.begin(), listed.end()), expected);
    // The set comparison would hide an effect listed twice; the size check rules that out.
    EXPECT_EQ(listed.size(), expected.size());
    // Listing changed nothing: the references are all still there.
    EXPECT_EQ(fade->GetTargetAsSet(), door);
    EXPECT_TRUE(stopBoth->HasTarget(door));
    EXPECT_TRUE(stopDoor->HasTarget(door));
    EXPECT_EQ(restart->GetTarget(), door);
    EXPECT_TRUE(show.ListRemoval(wait).empty()) << "not a row of this list";
    EXPECT_EQ(show.ListRemoval(rain), std::vector<CEffect*>{rain}) << "one of two stop targets";

    // The removal takes what was listed, nothing more.
    std::vector<CEffect*> before;
    for (CEffectList* list : {&show, &other})
        for (int i = 0; i < list->GetCount(); ++i) before.push_back(list->GetEffect(i));
    // The pointers were collected beforehand and are only looked up from here on, never followed,
    // since a removed effect may no longer exist.
    show.RemoveEffect(door);
    std::set<CEffect*> gone;
    for (CEffect* e : before)
        if (show.GetIndex(e) < 0 && other.GetIndex(e) < 0) gone.insert(e);
    EXPECT_EQ(gone, expected);
}

// Three attempts on the same cue: a cut answered No, a move answered No and a move answered Yes.
// The list must be unchanged after the first, hold only the extra copy after the second, and lose
// the cue with its followers after the third.
TEST_F(CuesEditTest, CutAndMoveAskBeforeTakingOtherRowsAndNoRemovesNothing) {
    ProbeEffect* door = AddProbe("1", "Door");
    AddRow(EFFECT_AUTOFOLLOW);
    AddProbe("2", "Rain");
    auto* fade = dynamic_cast<CFadeEffect*>(AddRow(EFFECT_FADE));
    ASSERT_NE(fade, nullptr);
    fade->m_strDescription = "Fade Door";
    // The custom description gives the fade a fixed text, so the question can be compared word for
    // word.
    fade->m_bCustomDescription = 1;
    fade->SetTarget(door);
    Open();
    const std::string question =
        "Cutting Q1 Door also removes:\n    Fade Door\n    AUTOFOLLOW\n\nRemove them too?";

    view->SelectItem(0);
    boxes.Answer(plat::IDNO);
    Command(CCuesView::ID_EDIT_CUT);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(Layout(), "CACFE");
    EXPECT_FALSE(app.m_effectClipboard.HasItems()) << "a refused cut copies nothing either";

    // A move: the target has taken its copy; No leaves the source as it was.
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> own) {
        EXPECT_EQ(view->DropActionFor(own.get(), Qt::AltModifier), Qt::MoveAction);
        // The drop happens inside the drag, before the question is asked. Answering No therefore
        // keeps both the source and the new copy: "CACF" becomes "CACFC" before the end row.
        EXPECT_TRUE(view->DoDrop(own.get(), doc->GetEndIndex()));
        return Qt::MoveAction;
    });
    view->SelectItem(0);
    boxes.Answer(plat::IDNO);
    EXPECT_EQ(view->StartDrag(), Qt::MoveAction);
    EXPECT_EQ(Layout(), "CACFCE");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(boxes.Texts().back().rfind("Moving Q1 Door also removes:", 0), 0u);

    // Yes: the cue and what goes with it.
    view->SelectItem(0);
    boxes.Answer(plat::IDYES);
    EXPECT_EQ(view->StartDrag(), Qt::MoveAction);
    // The second drop makes "CACFCC" before the end row, then the door, its autofollow and the
    // fade go, leaving three cues. The dropped cue was in row 5 and three rows above it went, so
    // it is now in row 2 and the selection has to follow.
    EXPECT_EQ(Layout(), "CCCE");
    EXPECT_EQ(Cues().GetIndex(door), -1);
    EXPECT_EQ(view->GetSelectedIndex(), 2) << "the dropped cue stays selected";
    EXPECT_EQ(boxes.Unanswered(), 0u);
}

// ---------------------------------------------------------------------------
// Drags

TEST_F(CuesEditTest, ADragWithinTheViewNeedsShiftOrAltAndRoundTripsEveryField) {
    AddProbe("1", "Rain");
    CEffect* wave = AddRow(EFFECT_WAVE, "2");
    wave->m_strDescription = "Thunder";
    wave->m_strFilePath = "/sounds/thunder.wav";
    wave->m_strNotes = "on the flash";
    wave->m_nReserved = 9;
    wave->SetGroupVolume(1, 9000, 8000);
    AddProbe("3", "Birds");
    Open();
    // The record of the source is taken once, before any drag. The last case drags the copy made
    // by the one before, so it also shows that a copy of a copy loses nothing.
    const kivtest::Bytes original = RecordOf(*wave, &Cues());

    struct Case {
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction action;
        const char* after;
    } cases[] = {
        {Qt::NoModifier, Qt::IgnoreAction, "CCCE"},
        {Qt::ShiftModifier, Qt::CopyAction, "CCCCE"},
        {Qt::AltModifier, Qt::MoveAction, "CCCCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        view->SelectItem(Cues().GetIndex(wave));
        view->SetDragRunner([&](std::unique_ptr<CEffectDragData> own) {
            Qt::DropAction action = view->DropActionFor(own.get(), c.modifiers);
            EXPECT_EQ(action, c.action);
            if (action == Qt::IgnoreAction) {
                EXPECT_EQ(PaneText(0), "Use SHIFT during drag to drop in same view.");
                return Qt::IgnoreAction;
            }
            // Dropping at row 0 pushes the source one row down while the drag is still running. A
            // move must find the source again by the effect itself; by its old row, the last case
            // would remove the new copy instead.
            EXPECT_TRUE(view->DoDrop(own.get(), 0));
            return action;
        });
        EXPECT_EQ(view->StartDrag(), c.action);
        EXPECT_EQ(Layout(), c.after);
        if (c.action == Qt::IgnoreAction) continue;
        CEffect* dropped = Cues().GetEffect(0);
        EXPECT_NE(dropped, wave);
        EXPECT_EQ(RecordOf(*dropped, &Cues()), original);
        EXPECT_EQ(dropped->m_strCueNumber, "") << "not the last cue: no number";
        EXPECT_EQ(Cues().GetIndex(wave) >= 0, c.action == Qt::CopyAction);
        // The next case drags this copy. After a move the old pointer must not be used again in
        // any case, since its cue has left the list.
        wave = dropped;
    }
}

TEST_F(CuesEditTest, TheMouseDragsTheCuePressedOnAndTheRightButtonOpensItsProperties) {
    Build("MC");
    Open();
    std::vector<std::string> dragged;
    // The runner stands in for the real drag: it notes what would be carried and reports that
    // nothing was dropped, so the list stays as it is. The dragging flag must be set while it runs
    // and cleared afterwards.
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> data) {
        EXPECT_TRUE(view->m_bDragging);
        for (const CEffect* e : data->GetEffects()) dragged.push_back(e->GetDescription());
        return Qt::IgnoreAction;
    });
    auto dragFrom = [&](int row) {
        QPoint from = RowPoint(row);
        QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, from);
        // A sideways move of 40 pixels is well over the usual distance Qt waits for before a drag
        // starts, and it stays in the same row. The move event is built by hand so that it carries
        // the held left button.
        QPoint to = from + QPoint(40, 0);
        QMouseEvent move(QEvent::MouseMove, to, List()->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(List()->viewport(), &move);
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, to);
    };
    dragFrom(1);
    EXPECT_EQ(dragged, std::vector<std::string>{"Cue 1"});
    EXPECT_FALSE(view->m_bDragging);
    dragged.clear();
    dragFrom(2);
    EXPECT_TRUE(dragged.empty()) << "the end row";
    EXPECT_EQ(Layout(), "MCE");

    std::vector<CEffect*> opened;
    // The opener is a plain function, so the lambda can't capture the local vector; it reaches it
    // through this static pointer.
    static std::vector<CEffect*>* sink = nullptr;
    sink = &opened;
    auto previous = SetEffectSheetOpener([](plat::Window*, CEffect* effect, CEffect*) {
        sink->push_back(effect);
        return 2;
    });
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowPoint(0));
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowPoint(2));
    // With this option on, a right click no longer opens the properties. Together with the end
    // row, which has none to open, that leaves row 0 as the one effect expected.
    view->m_bRightMouseGo = true;
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowPoint(1));
    // The previous opener is put back before the test ends, because the sink points at a vector
    // that dies with it.
    SetEffectSheetOpener(previous);
    EXPECT_EQ(opened, std::vector<CEffect*>{Cues().GetEffect(0)});
}

// The runner reports a move although its drop was refused. The source must go by the taken record,
// not by the returned action, or the wait would be removed without having landed anywhere; with
// nothing to remove, no question is asked either.
TEST_F(CuesEditTest, AMoveRemovesFromTheSourceOnlyWhatTheTargetTook) {
    Build("CCW");
    Open();
    CEffect* wait = Cues().GetEffect(2);
    view->SelectItem(2);
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> own) {
        // Onto row 0: a wait may not stand first.
        EXPECT_FALSE(view->DoDrop(own.get(), 0));
        return Qt::MoveAction;
    });
    EXPECT_EQ(view->StartDrag(), Qt::MoveAction);
    EXPECT_EQ(Layout(), "CCWE");
    EXPECT_EQ(Cues().GetIndex(wait), 2);
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(CuesEditTest, ACueFromAnEffectsListTakesTheNumberOfItsPlace) {
    Build("CC");
    Open();
    CEffectList library(nullptr, 1);
    std::unique_ptr<CEffect> ownedSource = library.CreateEffect(EFFECT_WAVE);
    CEffect* source = ownedSource.get();
    source->m_strDescription = "Gunshot";
    source->m_strCueNumber = "40";
    library.InsertEffect(0, std::move(ownedSource));
    std::vector<std::unique_ptr<CEffect>> copies;
    copies.emplace_back(library.CreateEffect(source));
    // The copy is given the number 40 so that there is one to be replaced. At the end, after cues
    // 1 and 2, it becomes 3.00; at row 0 it is cleared.
    copies.back()->m_strCueNumber = source->m_strCueNumber;
    CEffectDragData data(std::move(copies));

    EXPECT_TRUE(view->DoDrop(&data, doc->GetEndIndex()));
    EXPECT_EQ(Cues().GetEffect(2)->GetDescription(), "Gunshot");
    EXPECT_EQ(Cues().GetEffect(2)->m_strCueNumber, "3.00");
    // The same drag data is dropped a second time: a drop takes copies and doesn't use the data
    // up. The source in the library keeps its number through both.
    EXPECT_TRUE(view->DoDrop(&data, 0));
    EXPECT_EQ(Cues().GetEffect(0)->m_strCueNumber, "");
    EXPECT_EQ(source->m_strCueNumber, "40");
}

TEST_F(CuesEditTest, DroppedFilesAreCopiedWhateverTheModifiersAndBecomeCues) {
    Build("CC");
    Open();
    QMimeData files;
    // Of the three files two become cues: the text file is passed over, and the upper-case
    // extension is still recognised as MIDI.
    files.setUrls({QUrl::fromLocalFile("/show/door.wav"), QUrl::fromLocalFile("/show/notes.txt"),
                   QUrl::fromLocalFile("/show/theme.MID")});
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier)})
        EXPECT_EQ(view->DropActionFor(&files, modifiers), Qt::CopyAction);

    // Through the list's own drop events, with the move modifier held.
    kivtest::DropOutcome outcome = kivtest::SendDrop(
        List()->viewport(), RowPoint(1), &files, Qt::CopyAction | Qt::MoveAction, Qt::AltModifier);
    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_EQ(outcome.moveAction, Qt::CopyAction);
    EXPECT_EQ(outcome.dropAction, Qt::CopyAction);
    EXPECT_EQ(Layout(), "CCCCE");
    EXPECT_EQ(Cues().GetEffect(1)->GetType(), EFFECT_WAVE);
    EXPECT_EQ(Cues().GetEffect(1)->m_strFilePath, "/show/door.wav");
    EXPECT_EQ(Cues().GetEffect(2)->GetType(), EFFECT_MIDI_SEQUENCE);
    EXPECT_EQ(view->GetSelectedIndex(), 2) << "in the middle: the last new cue";

    // At the end: numbered, and the end row is selected afterwards.
    EXPECT_TRUE(view->DoDrop(&files, doc->GetEndIndex()));
    // The base is cue 2 in row 3, the last before the end row; the two cues dropped earlier in the
    // middle have no numbers to count from. So the new ones in rows 4 and 5 get 3.00 and 4.00.
    EXPECT_EQ(Cues().GetEffect(4)->m_strCueNumber, "3.00");
    EXPECT_EQ(Cues().GetEffect(5)->m_strCueNumber, "4.00");
    EXPECT_EQ(view->GetSelectedIndex(), doc->GetEndIndex());
}

TEST_F(CuesEditTest, DropsOfForeignDataAreRefusedAndAToolBoxDropInsertsAtThePlace) {
    Build("CC");
    Open();
    QMimeData foreign;
    // The format name is the right one but the bytes were not made by the drag data class.
    // Carrying the name alone isn't enough to be accepted.
    foreign.setData(CEffectDragData::kEffectFormat, QByteArray(8, '\x11'));
    EXPECT_EQ(view->DropActionFor(&foreign, {}), Qt::IgnoreAction);
    EXPECT_FALSE(view->DoDrop(&foreign, 0));
    EXPECT_EQ(Layout(), "CCE");

    // A tool box drop carries a command instead of effects. Alt doesn't turn it into a move, and
    // the drop only selects the row, so that the insert command, which runs once events are
    // processed, puts the autofollow there.
    auto tool = CEffectDragData::ForCommand(CCuesView::ID_INSERT_AUTOFOLLOW);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(view->DropActionFor(tool.get(), Qt::AltModifier), Qt::CopyAction);
    EXPECT_TRUE(view->DoDrop(tool.get(), 1));
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    EXPECT_EQ(Layout(), "CCE") << "the insert runs after the drop";
    ProcessEvents();
    EXPECT_EQ(Layout(), "CACE");
    EXPECT_EQ(view->GetSelectedIndex(), 1);
}

}  // namespace
}  // namespace cuesviewtest
