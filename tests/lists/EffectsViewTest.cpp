// The effects list view in its frame, driven with the mouse and keys:
// samples, sorts, the cut buffer, drags out of the view and drops into it.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/EffectTypes.h"
#include "lists/Desktop.h"
#include "lists/EffectDragData.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "lists/ListViewExModel.h"
#include "platform/core/Archive.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Frame.h"
#include "support/ByteFixture.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/lists/TestProgram.h"
#include "tests/lists/ViewDragSupport.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using namespace effects_cmd;

// A sound that plays without a device.
class SampleEffect : public CEffect {
public:
    // The tests need a type the view offers to play. A memo would leave the Play command disabled.
    SampleEffect() { m_nType = EFFECT_WAVE; }
    SampleEffect(const SampleEffect& source) = default;
    int HasDuration() const override { return 1; }
    // Clones through the derived type, so a copy is again a SampleEffect and not a plain CEffect.
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<SampleEffect>(*this);
    }
};

// The record an effect writes, its id aside (every copy gets its own id).
kivtest::Bytes RecordOf(CEffect& effect, CEffectList* list, int id) {
    // The given id is swapped in for the time of the write and the effect's own put back
    // afterwards. Two copies written with the same id therefore compare equal if their other
    // written fields do.
    int own = effect.m_nId;
    effect.m_nId = id;
    kivtest::Bytes bytes;
    {
        // The archive lives in its own block, so it is closed before the bytes are returned.
        plat::Archive ar(plat::Archive::store, bytes);
        effect.Serialize(ar, list);
    }
    effect.m_nId = own;
    return bytes;
}

// Builds a main window, an effects frame, a document and a real view around them, then drives the
// view through its widgets and commands. The list owns the effects the helpers add; the pointers
// they return are only good while the effect stays in the list.
class EffectsViewTest : public kivtest::QtTest {
protected:
    EffectsViewTest() {
        // The current desktop is shared state that outlives a test, so it is set here and put back
        // in the destructor.
        SetCurrentDesktop(DESKTOP_EDIT);
        main = new plat::MDIFrameWnd;
        main->resize(900, 600);
        frame = new CEffectsFrm;
        frame->CreateFrame(main, "Effects");
        doc = std::make_unique<CEffectsDoc>();
        // The unique_ptr owns the document, which therefore must not delete itself when the view
        // detaches.
        doc->m_bAutoDelete = false;
        doc->SetTitle("Library.sounds");
        view = new CEffectsView;
        frame->SetView(view);
        doc->AddView(view);
        main->show();
        frame->ActivateFrame(3);
        // Comes after the view has both its frame and its document, as the initial update fills
        // the view from the document.
        view->OnInitialUpdate();
        ProcessEvents();
    }
    ~EffectsViewTest() override {
        // The view leaves the document first, so it holds no pointer to it once the document is
        // destroyed. The frame and the main window follow.
        view->DetachFromDocument();
        doc.reset();
        frame->DestroyWindow();
        // Lets events left by the closing frame run while the main window still exists.
        ProcessEvents();
        delete main;
        SetCurrentDesktop(DESKTOP_EDIT);
        ProcessEvents();
    }

    CEffectList& List() { return *doc->GetList(); }
    CListViewExModel& Model() { return *view->GetRowsModel(); }
    QWidget* Viewport() { return view->GetListCtrl()->viewport(); }

    SampleEffect* AddSample(const std::string& description, const std::string& cue = "") {
        // The raw pointer is taken before the move, because the list owns the effect afterwards.
        // Passing the current count appends the row.
        auto ownedEffect = std::make_unique<SampleEffect>();
        auto* effect = ownedEffect.get();
        effect->m_strDescription = description;
        effect->m_strCueNumber = cue;
        EXPECT_GE(doc->InsertEffect(List().GetCount(), std::move(ownedEffect), true), 0);
        return effect;
    }
    CEffect* AddEffect(int type, const std::string& description, const std::string& cue = "") {
        // The list builds the effect here, so it has the real class of its type, unlike AddSample,
        // which always brings the test's own class.
        std::unique_ptr<CEffect> ownedEffect = List().CreateEffect(type);
        CEffect* effect = ownedEffect.get();
        EXPECT_NE(effect, nullptr) << type;
        effect->m_strDescription = description;
        effect->m_strCueNumber = cue;
        EXPECT_GE(doc->InsertEffect(List().GetCount(), std::move(ownedEffect), true), 0);
        return effect;
    }
    std::vector<std::string> Descriptions() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i)
            out.push_back(List().GetEffect(i)->GetDescription());
        return out;
    }
    std::vector<int> Selected() {
        std::vector<int> rows;
        // A negative row ends the walk, so an empty selection gives an empty vector.
        for (int r = view->GetFirstSelected(); r >= 0; r = view->GetNextSelected(r))
            rows.push_back(r);
        return rows;
    }
    // The middle of the row's Description cell, in viewport coordinates, which is what the mouse
    // helpers expect.
    QPoint RowPoint(int row) {
        return view->GetListCtrl()->visualRect(Model().index(row, 1)).center();
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Viewport(), Qt::LeftButton, modifiers, RowPoint(row));
    }
    bool Command(plat::UINT id) { return view->OnCmdMsg(id, plat::CN_COMMAND, nullptr); }
    // Asks the view for the state of a command without running it. The caller reads the enabled
    // flag or the pane text that the handler left in the returned object.
    plat::CmdUI Update(plat::UINT id) {
        plat::CmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        return ui;
    }
    // Gives -1 when the toolbar has no button for the command at the moment.
    int ToolbarIndexOf(plat::UINT id) { return frame->m_wndToolBar->CommandToIndex(id); }
    std::string StatusPane0() { return frame->m_wndStatusBar->GetPaneText(0); }

    kivtest::Harness harness;
    // Members are built before the constructor's body runs, so the program object is there before
    // the first window.
    listtest::TestProgram app;  // the cut buffer
    plat::MDIFrameWnd* main = nullptr;
    CEffectsFrm* frame = nullptr;
    std::unique_ptr<CEffectsDoc> doc;
    CEffectsView* view = nullptr;
};

TEST_F(EffectsViewTest, ShowsTypeAndDescriptionOfEveryEffect) {
    AddSample("Thunder");
    AddEffect(EFFECT_MEMO, "Note to self");
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Type");
    EXPECT_EQ(Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Description");
    EXPECT_EQ(Model().index(0, 1).data().toString(), "Thunder");
    EXPECT_EQ(Model().index(1, 0).data().toString().toStdString(),
              List().GetEffect(1)->GetTypeName());
    // The flag is set straight on the effect with no refresh, and the next query must already see
    // it: the model reads the image from the effect.
    List().GetEffect(1)->m_bError = 1;
    EXPECT_EQ(Model().index(1, 0).data(CListViewExModel::ImageRole).toInt(), 1);  // the cross
    EXPECT_EQ(Model().index(0, 0).data(CListViewExModel::ImageRole).toInt(), 0);
}

TEST_F(EffectsViewTest, SamplePlayRepaintsItsRowOnlyAndSwapsPlayAndStop) {
    AddSample("Rain");
    SampleEffect* thunder = AddSample("Thunder");
    AddEffect(EFFECT_MEMO, "Memo");
    ClickRow(1);
    ASSERT_EQ(Selected(), std::vector<int>{1});
    EXPECT_TRUE(Update(ID_PLAY_SAMPLE).m_bEnabled);
    EXPECT_FALSE(Update(ID_STOP_SAMPLE).m_bEnabled);

    // The three spies tell a repaint from a rebuild: playing may emit dataChanged for the row, but
    // must not reset the model or remove rows.
    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&Model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&Model(), &QAbstractItemModel::rowsRemoved);
    ASSERT_TRUE(Command(ID_PLAY_SAMPLE));
    harness.Pump();  // the engine's cued and playing notices
    EXPECT_EQ(thunder->GetState(), STATE_PLAYING);
    // An empty spy would let the loop below pass without checking anything.
    ASSERT_FALSE(changed.isEmpty());
    for (const QList<QVariant>& signal : changed) {
        // Both corners of the changed range must be row 1, or a neighbour would be repainted as
        // well.
        EXPECT_EQ(signal[0].toModelIndex().row(), 1);
        EXPECT_EQ(signal[1].toModelIndex().row(), 1);
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // Play and Stop share position 3 of the toolbar. While one is there, the other is not found
    // and gives -1.
    EXPECT_EQ(ToolbarIndexOf(ID_STOP_SAMPLE), 3);
    EXPECT_EQ(ToolbarIndexOf(ID_PLAY_SAMPLE), -1);
    EXPECT_FALSE(Update(ID_PLAY_SAMPLE).m_bEnabled);
    EXPECT_TRUE(Update(ID_STOP_SAMPLE).m_bEnabled);

    // Another row selected: the button follows that row, which is not playing.
    ClickRow(0);
    // After a change of selection the test runs the idle update itself to swap the buttons. The
    // swaps caused by starting and stopping the sample are checked without this call.
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(ToolbarIndexOf(ID_PLAY_SAMPLE), 3);
    // Back on the playing row, the Stop button returns; Stop ends the sample.
    ClickRow(1);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(ToolbarIndexOf(ID_STOP_SAMPLE), 3);
    // Drops the signals of the start and the clicks, so the loop below sees only those that come
    // from stopping.
    changed.clear();
    ASSERT_TRUE(Command(ID_STOP_SAMPLE));
    harness.Pump();
    EXPECT_NE(thunder->GetState(), STATE_PLAYING);
    EXPECT_EQ(ToolbarIndexOf(ID_PLAY_SAMPLE), 3);
    for (const QList<QVariant>& signal : changed) EXPECT_EQ(signal[0].toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);

    // A memo is not auditioned; nor is anything with two rows selected.
    ClickRow(2);
    EXPECT_FALSE(Update(ID_PLAY_SAMPLE).m_bEnabled);
    // Row 2 is still selected from the click before; CTRL adds row 0 to it.
    ClickRow(0, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(Update(ID_PLAY_SAMPLE).m_bEnabled);
}

TEST_F(EffectsViewTest, AFinishedSampleKeepsItsRowAndARemovedEffectsRowGoesAtOnce) {
    AddSample("Rain");
    SampleEffect* thunder = AddSample("Thunder");
    AddSample("Wind");
    QSignalSpy reset(&Model(), &QAbstractItemModel::modelReset);
    // Played and finished on the effect itself, not by a view command, so the view learns of both
    // only through the engine's notices.
    thunder->Play(PLAY_MANUAL);
    thunder->Release(RELEASE_FINISHED);
    harness.Pump();
    EXPECT_EQ(Model().rowCount(), 3);
    EXPECT_EQ(reset.count(), 0);

    // Removed without a refresh: the row is gone before anything can paint it.
    ASSERT_TRUE(doc->DeleteEffect(1));
    // No events are processed between the deletion and this check, so the model must have dropped
    // the row within DeleteEffect.
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Model().GetEffect(0), List().GetEffect(0));
    // Wind has moved up from row 2 to row 1. The model must point to it there and not to the
    // effect just removed.
    EXPECT_EQ(Model().GetEffect(1), List().GetEffect(1));
    // Paints at once, which would read any row still tied to the removed effect.
    view->GetListCtrl()->viewport()->repaint();
    harness.Pump();
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Rain", "Wind"}));
}

TEST_F(EffectsViewTest, SortsFromTheHeaderAndTheCommands) {
    AddSample("Wind");
    AddEffect(EFFECT_MEMO, "Rain");
    AddSample("Crowd");
    struct Case {
        const char* name;
        std::function<void()> sort;
        std::vector<std::string> order;
        std::string message;
    };
    QHeaderView* header = view->GetListCtrl()->header();
    auto clickHeader = [header](int section) {
        // Clicks five pixels inside the left edge of the section, at half the height of the
        // header.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // From the order the description sort left: the memo's type first.
    std::vector<std::string> byType = {"Rain", "Crowd", "Wind"};
    // The cases work on one list and depend on their order. The type sort puts the memo Rain first
    // and leaves Crowd before Wind, as the description sort placed them.
    const Case cases[] = {
        {"description header",
         [&] { clickHeader(1); },
         {"Crowd", "Rain", "Wind"},
         "Sorting by Description."},
        {"type header", [&] { clickHeader(0); }, byType, "Sorting by Type."},
        {"description command",
         [&] { Command(ID_SORT_DESCRIPTION); },
         {"Crowd", "Rain", "Wind"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row is selected first, so the empty selection below shows that the sort cleared it.
        ClickRow(0);
        doc->SetModifiedFlag(false);
        c.sort();
        EXPECT_EQ(Descriptions(), c.order);
        EXPECT_TRUE(Selected().empty());
        EXPECT_TRUE(doc->IsModified());
        // The menu command's case has no message to compare, so the pane is left unchecked there.
        if (!c.message.empty()) {
            EXPECT_EQ(StatusPane0(), c.message);
        }
    }
    // Not on the play desktop, and not with a single effect.
    EXPECT_TRUE(Update(ID_SORT_TYPE).m_bEnabled);
    SetCurrentDesktop(DESKTOP_PLAY);
    EXPECT_FALSE(Update(ID_SORT_TYPE).m_bEnabled);
    clickHeader(1);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Crowd", "Rain", "Wind"}));
}

TEST_F(EffectsViewTest, CutCopyAndPasteKeepEveryFieldOfTheEffect) {
    AddSample("Rain");
    CEffect* wave = AddEffect(EFFECT_WAVE, "Thunder, far away", "12.5");
    kivtest::FillEveryField(wave);
    // Taken before either edit, with 1 as the id. The pasted effects are written with the same id,
    // so the records can be compared byte by byte.
    const kivtest::Bytes original = RecordOf(*wave, &List(), 1);

    // Copy runs first because it leaves the effect in the list; the cut then takes it out. The
    // list grows from 2 to 4 rows in the first pass, falls to 3 with the cut and ends at 5.
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        int row = List().GetIndex(wave);
        int count = List().GetCount();
        ClickRow(row);
        ASSERT_TRUE(Update(cut ? ID_EDIT_CUT : ID_EDIT_COPY).m_bEnabled);
        ASSERT_TRUE(Command(cut ? ID_EDIT_CUT : ID_EDIT_COPY));
        ASSERT_TRUE(app.m_effectClipboard.HasItems());
        EXPECT_EQ(List().GetCount(), cut ? count - 1 : count);
        EXPECT_EQ(Model().rowCount(), List().GetCount());
        // Pasted twice: the buffer keeps its contents.
        for (int paste = 0; paste < 2; ++paste) {
            // With no row selected the paste goes to the end, which is why the last row is the one
            // examined. A selection would place it before the first selected row.
            view->ClearSelection();
            ASSERT_TRUE(Update(ID_EDIT_PASTE).m_bEnabled);
            ASSERT_TRUE(Command(ID_EDIT_PASTE));
            CEffect* pasted = List().GetEffect(List().GetCount() - 1);
            ASSERT_NE(pasted, wave);
            EXPECT_EQ(RecordOf(*pasted, &List(), 1), original);
            EXPECT_EQ(pasted->m_strCueNumber, "12.5");
            // The paste selects what it added, here the single new row at the end.
            EXPECT_EQ(Selected(), std::vector<int>{List().GetCount() - 1});
        }
        if (cut) break;
        // Both pastes went to the end, so this row still holds the copied effect, which the next
        // pass cuts.
        wave = List().GetEffect(row);
    }
}

TEST_F(EffectsViewTest, PasteGoesBeforeTheFirstSelectedRow) {
    AddSample("A");
    AddSample("B");
    AddSample("C");
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);
    // The buffer now holds A and C, though the rows were not adjacent. Pasted at row 1, they stand
    // together as rows 1 and 2 and push B to row 3.
    Command(ID_EDIT_COPY);
    ClickRow(1);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"A", "A", "C", "B", "C"}));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
}

TEST_F(EffectsViewTest, DeleteAsksForEachSelectedEffect) {
    using A = CEffectsView::DeleteAnswer;
    struct Case {
        const char* name;
        std::vector<A> answers;
        std::vector<std::string> left;
        size_t asked;
    };
    // A, C and E are selected each time. A "no" keeps C and goes on to E; a "cancel" keeps C and
    // never asks about E, but A stays deleted; "yes to all" removes all three after one question.
    const Case cases[] = {
        {"yes, no, yes", {A::DELETE_YES, A::DELETE_NO, A::DELETE_YES}, {"B", "C", "D"}, 3},
        {"cancel at the second", {A::DELETE_YES, A::DELETE_CANCEL}, {"B", "C", "D", "E"}, 2},
        {"yes to all", {A::DELETE_YES_TO_ALL}, {"B", "D"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by the cases, so each starts again from the same five rows.
        List().RemoveAll();
        for (const char* name : {"A", "B", "C", "D", "E"}) AddSample(name);
        ClickRow(0);
        ClickRow(2, Qt::ControlModifier);
        ClickRow(4, Qt::ControlModifier);
        std::vector<std::pair<std::string, int>> asked;
        size_t next = 0;
        view->SetDeleteQuestion([&](const std::string& description, int count,
                                    const std::vector<std::string>& alsoRemoves) {
            EXPECT_TRUE(alsoRemoves.empty()) << description;
            asked.push_back({description, count});
            // Once the script runs out the answer is cancel, so a surplus question ends the
            // command and shows up in the count of questions.
            return next < c.answers.size() ? c.answers[next++] : A::DELETE_CANCEL;
        });
        ASSERT_TRUE(Command(ID_DELETE_EFFECT));
        EXPECT_EQ(Descriptions(), c.left);
        EXPECT_EQ(Model().rowCount(), List().GetCount());
        ASSERT_EQ(asked.size(), c.asked);
        // The first question names A and gives the number of selected effects, not of the effects
        // in the list.
        EXPECT_EQ(asked[0], (std::pair<std::string, int>{"A", 3}));
        // Whatever the answers, the selection ends on row 0, where the first selected effect
        // stood.
        EXPECT_EQ(Selected(), std::vector<int>{0});
    }
}

// Removing an effect takes the autofollow and wait rows after it along:
// cutting, moving and deleting name them and ask first, and a refusal keeps
// every row.
TEST_F(EffectsViewTest, CutMoveAndDeleteNameTheFollowingRowsAndAskFirst) {
    using A = CEffectsView::DeleteAnswer;
    enum Edit { CUT, MOVE, DELETE };
    struct Case {
        const char* name;
        Edit edit;
        bool agree;
        std::vector<std::string> left;
    };
    // Only A is selected. Pause is a wait row right after it and goes with it, while B is an
    // ordinary sample and stays. Refused edits leave all three rows.
    const Case cases[] = {
        {"cut refused", CUT, false, {"A", "Pause", "B"}},
        {"cut agreed", CUT, true, {"B"}},
        {"move refused", MOVE, false, {"A", "Pause", "B"}},
        {"move agreed", MOVE, true, {"B"}},
        {"delete refused", DELETE, false, {"A", "Pause", "B"}},
        {"delete agreed", DELETE, true, {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().RemoveAll();
        // Emptied for each case, or a refused cut would find the effects of an earlier one in the
        // buffer.
        app.m_effectClipboard.RemoveAll();
        // The number 4 comes back in the message box, which names the effect "Q4 A".
        AddSample("A", "4");
        AddEffect(EFFECT_WAIT, "Pause");
        AddSample("B");
        ClickRow(0);
        kivtest::ScriptedMessageBoxes boxes;
        std::vector<std::vector<std::string>> named;
        // Only the delete command asks through this callback and passes it the names of the
        // following rows. Cut and move use a message box, so the test scripts both ways.
        view->SetDeleteQuestion(
            [&](const std::string&, int, const std::vector<std::string>& alsoRemoves) {
                named.push_back(alsoRemoves);
                return c.agree ? A::DELETE_YES_TO_ALL : A::DELETE_NO;
            });
        // Plays a target that takes the first effect and reports a move, so the view has a reason
        // to remove the source row.
        view->SetDragRunner([&](std::unique_ptr<CEffectDragData> data) {
            CEffectDragData::FromMime(data.get())->MarkTaken(0);
            return Qt::MoveAction;
        });
        switch (c.edit) {
            case CUT:
                // The answer is set before the command, because the box is asked and answered
                // while the command runs.
                boxes.Answer(c.agree ? plat::IDYES : plat::IDNO);
                ASSERT_TRUE(Command(ID_EDIT_CUT));
                EXPECT_EQ(app.m_effectClipboard.HasItems(), c.agree)
                    << "a refused cut copies nothing";
                break;
            case MOVE:
                boxes.Answer(c.agree ? plat::IDYES : plat::IDNO);
                // The drag reports a move even when the user refuses; the refusal shows only in
                // the rows that stay.
                EXPECT_EQ(view->StartDrag(), Qt::MoveAction);
                break;
            case DELETE:
                ASSERT_TRUE(Command(ID_DELETE_EFFECT));
                // One question in all, listing Pause alone: A itself is not among the rows that go
                // along.
                EXPECT_EQ(named, (std::vector<std::vector<std::string>>{{"Pause"}}));
                break;
        }
        // One box per cut or move, with the following rows indented under the effect that takes
        // them along.
        if (c.edit != DELETE) {
            ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
            const std::string verb = c.edit == CUT ? "Cutting" : "Moving";
            EXPECT_EQ(boxes.AskedBoxes()[0].text,
                      verb + " Q4 A also removes:\n    Pause\n\nRemove them too?");
        }
        EXPECT_EQ(Descriptions(), c.left);
        EXPECT_EQ(Model().rowCount(), List().GetCount());
    }
}

TEST_F(EffectsViewTest, DragDataIsTakenOnlyFromThisProcessAndToolBoxDragsOnlyCarryInserts) {
    AddSample("A");
    // Data offering the formats with any bytes (another program's drag) is not ours.
    QMimeData foreign;
    foreign.setData(CEffectDragData::kEffectFormat, QByteArray(8, '\x11'));
    foreign.setData(CEffectDragData::kToolbarFormat, QByteArray("32882"));
    // Offering the right formats is not enough: FromMime gives null for a plain QMimeData, and the
    // view then neither proposes an action nor inserts anything.
    EXPECT_EQ(CEffectDragData::FromMime(&foreign), nullptr);
    EXPECT_EQ(view->DropActionFor(&foreign, {}), Qt::IgnoreAction);
    EXPECT_FALSE(view->DoDrop(&foreign, 0));
    EXPECT_EQ(List().GetCount(), 1);

    // For a command that is not an insert there is no drag data at all, so callers must expect
    // null.
    for (plat::UINT id : {0u, 32865u, 32906u, 57637u, 33053u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CEffectDragData::ForCommand(id), nullptr);
    }
    for (plat::UINT id : {32882u, 32993u, 32900u, 32941u, 33005u, 33052u}) {
        SCOPED_TRACE(id);
        auto data = CEffectDragData::ForCommand(id);
        ASSERT_NE(data, nullptr);
        // FromMime hands back the very object that was passed in, not a copy made from its bytes.
        EXPECT_EQ(CEffectDragData::FromMime(data.get()), data.get());
        EXPECT_FALSE(data->HasEffects());
        EXPECT_EQ(data->GetCommand(), id);
    }
}

TEST_F(EffectsViewTest, AToolBoxDropSelectsThePlaceAndRunsItsInsertAfterTheDrop) {
    AddSample("A");
    AddSample("B");
    // The stub keeps the property sheet from opening, and its return value of 1 lets the insert go
    // through.
    auto previous = SetEffectSheetOpener([](plat::Window*, CEffect*, CEffect*) { return 1; });
    auto data = CEffectDragData::ForCommand(ID_INSERT_MIDI_COMMAND);
    // ALT turns a drag of effects from another list into a move, but a tool box button has nothing
    // to move and stays a copy.
    EXPECT_EQ(view->DropActionFor(data.get(), Qt::AltModifier), Qt::CopyAction);
    EXPECT_TRUE(view->DoDrop(data.get(), 1));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(List().GetCount(), 2);  // not yet: after the drop
    // Runs the insert that the drop only posted. The list has two rows before this call and three
    // after it.
    ProcessEvents();
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    SetEffectSheetOpener(previous);
    ASSERT_EQ(List().GetCount(), 3);
    // The new effect takes the selected place, row 1, and B moves down to row 2.
    EXPECT_EQ(List().GetEffect(1)->GetType(), EFFECT_MIDI_COMMAND);
}

TEST_F(EffectsViewTest, DroppedFilesAreCopiedWhateverTheModifiersAndBecomeEffects) {
    AddSample("A");
    AddSample("B");
    QMimeData files;
    // The text file in the middle makes no effect, and the upper-case extension of the last one
    // must still be recognised.
    files.setUrls({QUrl::fromLocalFile("/show/sounds/door.wav"),
                   QUrl::fromLocalFile("/show/notes.txt"),
                   QUrl::fromLocalFile("/show/midi/Overture.MID")});
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)})
        EXPECT_EQ(view->DropActionFor(&files, modifiers), Qt::CopyAction);

    // Through the list as a file manager drops: it proposes a move.
    kivtest::DropOutcome outcome = kivtest::SendDrop(
        Viewport(), RowPoint(1), &files, Qt::CopyAction | Qt::MoveAction, Qt::AltModifier);
    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_TRUE(outcome.moveAccepted);
    // The drag offered a move with ALT held, yet the view changes it to a copy, so the sender has
    // no cause to remove the files.
    EXPECT_EQ(outcome.moveAction, Qt::CopyAction);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(outcome.dropAction, Qt::CopyAction);

    // Two rows and two usable files make four. The new effects take rows 1 and 2 in the order of
    // the files, and B goes from row 1 to row 3.
    ASSERT_EQ(List().GetCount(), 4);
    EXPECT_EQ(List().GetEffect(1)->GetType(), EFFECT_WAVE);
    EXPECT_EQ(List().GetEffect(1)->m_strFilePath, "/show/sounds/door.wav");
    EXPECT_EQ(List().GetEffect(2)->GetType(), EFFECT_MIDI_SEQUENCE);
    EXPECT_EQ(List().GetEffect(2)->m_strFilePath, "/show/midi/Overture.MID");
    EXPECT_EQ(List().GetEffect(3)->GetDescription(), "B");
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
}

TEST_F(EffectsViewTest, DraggedEffectsKeepTheirCueNumbersAndAMoveTakesOnlyWhatWasTaken) {
    SampleEffect* a = AddSample("A", "7");
    AddSample("B", "8");
    SampleEffect* c = AddSample("C", "9");
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);

    // The target takes the first copy only (as a cue list refuses a follower).
    std::vector<std::string> numbers;
    // Replaces the real drag with a function that sees the data as a target would and returns the
    // action the target chose.
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> data) {
        const CEffectDragData* seen = CEffectDragData::FromMime(data.get());
        EXPECT_EQ(seen, data.get());
        for (const CEffect* e : seen->GetEffects()) numbers.push_back(e->m_strCueNumber);
        // Both effects were carried but only index 0, A, is marked. The move must go by these
        // marks and not by the selection, so C stays.
        seen->MarkTaken(0);
        return Qt::MoveAction;
    });
    EXPECT_EQ(view->StartDrag(), Qt::MoveAction);
    EXPECT_EQ(numbers, (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(List().GetIndex(a), -1);
    // C was in row 2 and is in row 1 now that A has gone.
    EXPECT_EQ(List().GetIndex(c), 1);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(view->IsDragging());
}

TEST_F(EffectsViewTest, DropsFromAnotherListCloneWithNumbersAndOntoItselfNeedShiftOrAlt) {
    AddSample("A", "1");
    AddSample("B", "2");
    // Another effects list's drag, dropped on row 1.
    CEffectList other(nullptr, CEffectList::LIST_EFFECTS);
    std::vector<std::unique_ptr<CEffect>> copies;
    for (const char* name : {"X", "Y"}) {
        auto ownedE = std::make_unique<SampleEffect>();
        auto* e = ownedE.get();
        e->m_strDescription = name;
        e->m_strCueNumber = std::string("Q") + name;
        other.InsertEffect(other.GetCount(), std::move(ownedE));
        copies.emplace_back(other.CreateEffect(e));
        // Set on the copy by hand, so the data carries the number whatever CreateEffect does with
        // it.
        copies.back()->m_strCueNumber = e->m_strCueNumber;
    }
    CEffectDragData data(std::move(copies));
    EXPECT_EQ(view->DropActionFor(&data, {}), Qt::CopyAction);
    EXPECT_EQ(view->DropActionFor(&data, Qt::AltModifier), Qt::MoveAction);
    EXPECT_TRUE(view->DoDrop(&data, 1));
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"A", "X", "Y", "B"}));
    // The numbers arrive unchanged, also in the clones the drop inserts.
    EXPECT_EQ(List().GetEffect(1)->m_strCueNumber, "QX");
    EXPECT_EQ(List().GetEffect(2)->m_strCueNumber, "QY");
    // One flag for each effect carried. The drop sets them so that the source knows what it may
    // remove after a move.
    EXPECT_EQ(*data.GetTakenRecord(), (std::vector<bool>{true, true}));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));

    // While this view is the drag's source: only with SHIFT or ALT.
    ClickRow(0);
    // The runner is called within StartDrag, so the view still counts as the source and the checks
    // for its own data apply.
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> own) {
        EXPECT_EQ(view->DropActionFor(own.get(), {}), Qt::IgnoreAction);
        EXPECT_EQ(StatusPane0(), "Use SHIFT during drag to drop in same view.");
        EXPECT_EQ(view->DropActionFor(own.get(), Qt::ShiftModifier), Qt::CopyAction);
        // Row 4 equals the count, so the copy of A is added at the end and not before another row.
        EXPECT_TRUE(view->DoDrop(own.get(), 4));
        // Reported as a copy, which leaves the dragged A in row 0; the list holds it twice.
        return Qt::CopyAction;
    });
    view->StartDrag();
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"A", "X", "Y", "B", "A"}));
    EXPECT_EQ(List().GetEffect(4)->m_strCueNumber, "1");
}

TEST_F(EffectsViewTest, AnEmptyListTakesADropFromRowZero) {
    CEffectList other(nullptr, CEffectList::LIST_EFFECTS);
    auto ownedE = std::make_unique<SampleEffect>();
    auto* e = ownedE.get();
    e->m_strDescription = "Door";
    other.InsertEffect(0, std::move(ownedE));
    std::vector<std::unique_ptr<CEffect>> copies;
    copies.emplace_back(other.CreateEffect(e));
    CEffectDragData data(std::move(copies));
    // No row lies under the point, yet the drag must be accepted and the effect inserted as the
    // first one.
    EXPECT_TRUE(kivtest::SendDrop(Viewport(), QPoint(20, 20), &data, Qt::CopyAction).moveAccepted);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"Door"});
}

TEST_F(EffectsViewTest, ThePlayDesktopDisablesTheViewAndRefusesDrops) {
    AddSample("A");
    // Made while editing is allowed; on the edit desktop this data would be welcome, so a refusal
    // comes from the desktop alone.
    auto data = CEffectDragData::ForCommand(ID_INSERT_WAVE);
    SetCurrentDesktop(DESKTOP_PLAY);
    // Applies the current desktop to the list control; the test calls it after each change.
    view->EnableForDesktop();
    EXPECT_FALSE(view->GetListCtrl()->isEnabled());
    // The disabled list takes no drag; it reaches the view around it.
    QDragEnterEvent enter(RowPoint(0), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(StatusPane0(), "You can't drop anything in the Play Desktop.");
    EXPECT_EQ(view->DropActionFor(data.get(), {}), Qt::IgnoreAction);
    for (plat::UINT id :
         {ID_EDIT_CUT, ID_EDIT_PASTE, ID_DELETE_EFFECT, ID_EDIT_SELECT_ALL, ID_INSERT_WAVE})
        EXPECT_FALSE(Update(id).m_bEnabled) << id;
    SetCurrentDesktop(DESKTOP_EDIT);
    view->EnableForDesktop();
    EXPECT_TRUE(view->GetListCtrl()->isEnabled());
}

TEST_F(EffectsViewTest, StatusPanesCountEffectsAndSelectionAndMessagesExpire) {
    AddSample("A");
    AddSample("B");
    AddSample("C");
    ClickRow(0);
    // Extends the selection from row 0 to row 1, which makes two of the three.
    QTest::keyClick(view->GetListCtrl(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Update(ID_INDICATOR_COUNT).m_strText, "Effects: 3");
    EXPECT_EQ(Update(ID_INDICATOR_SELECTED).m_strText, "Selected: 2");
    view->ShowStatusMessage("Sorting by Type.");
    // The limit is inclusive: the message still stands after exactly 5000 and gives way to "Ready"
    // at 5001. The count pane's update is run before each look at the pane.
    harness.Advance(5000);
    Update(ID_INDICATOR_COUNT);
    EXPECT_EQ(StatusPane0(), "Sorting by Type.");
    harness.Advance(1);
    Update(ID_INDICATOR_COUNT);
    EXPECT_EQ(StatusPane0(), "Ready");
}

TEST_F(EffectsViewTest, ViewStateHoldsTheTypeWidthTwiceThenTheDescriptionWidth) {
    view->SetColumnWidths(120, 300);
    view->ResetColumns();
    kivtest::Bytes stored;
    {
        plat::Archive ar(plat::Archive::store, stored);
        view->SerializeState(ar);
    }
    // Four little-endian 32-bit fields: 120, 120, 300 and 1. The width of 300 is stored as 44, 1,
    // 0, 0, since 44 + 1 * 256 = 300.
    EXPECT_EQ(stored, (kivtest::Bytes{120, 0, 0, 0, 120, 0, 0, 0, 44, 1, 0, 0, 1, 0, 0, 0}));

    // Read back: the second field is the Type width; the fourth is ignored.
    kivtest::Bytes record{90, 0, 0, 0, 110, 0, 0, 0, 250, 0, 0, 0, 0, 0, 0, 0};
    {
        plat::Archive ar(plat::Archive::load, record);
        view->SerializeState(ar);
    }
    // Puts the widths that were read onto the list's columns.
    view->ResetColumns();
    EXPECT_EQ(view->GetListCtrl()->columnWidth(0), 110);
    EXPECT_EQ(view->GetListCtrl()->columnWidth(1), 250);
}

TEST_F(EffectsViewTest, DraggingSelectedRowsWithTheMouseStartsTheDrag) {
    AddSample("A");
    AddSample("B");
    AddSample("C");
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    std::vector<std::string> dragged;
    view->SetDragRunner([&](std::unique_ptr<CEffectDragData> data) {
        EXPECT_TRUE(view->IsDragging());
        for (const CEffect* e : data->GetEffects()) dragged.push_back(e->GetDescription());
        // No target took the drag, so the source keeps all three rows.
        return Qt::IgnoreAction;
    });
    // Pressed on a selected row, the selection stays for the drag.
    QPoint from = RowPoint(1);
    // A plain press on an unselected row would change the selection; here rows 0 and 1 must both
    // still be selected when the drag begins.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, from + QPoint(40, 0),
                     Viewport()->mapToGlobal(from + QPoint(40, 0)), Qt::NoButton, Qt::LeftButton,
                     {});
    // sendEvent delivers the move before it returns, so the drag has already run and ended when
    // the checks below are made. The left button is held and the pointer has gone 40 pixels,
    // enough to count as a drag.
    QCoreApplication::sendEvent(Viewport(), &move);
    EXPECT_EQ(dragged, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(EffectsViewTest, TheRightButtonOpensThePropertiesOfTheRowAlone) {
    AddSample("A");
    AddSample("B");
    CEffect* c = AddEffect(EFFECT_MEMO, "C");
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    std::vector<CEffect*> opened;
    // The opener captures nothing, so it reaches the local vector through this static pointer,
    // which has to be set before the click.
    static std::vector<CEffect*>* sink = nullptr;
    sink = &opened;
    auto previous = SetEffectSheetOpener([](plat::Window*, CEffect* effect, CEffect*) {
        sink->push_back(effect);
        return 2;
    });
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, RowPoint(2));
    // Restored before the vector goes out of scope, so no later sheet request is written through
    // the pointer.
    SetEffectSheetOpener(previous);
    // The right click drops the selection of rows 0 and 1 and selects row 2 alone; the sheet opens
    // once, for that effect.
    EXPECT_EQ(Selected(), std::vector<int>{2});
    EXPECT_EQ(opened, std::vector<CEffect*>{c});
}

}  // namespace
