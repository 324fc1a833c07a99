#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <filesystem>
#include <functional>
#include <set>

#include "CuesViewFixture.h"
#include "lists/IntegrityNoticeDlg.h"
#include "platform/core/Archive.h"
#include "platform/core/MessageBox.h"
#include "support/ScriptedAnswers.h"

namespace cuesviewtest {
namespace {

using Model = CCuesViewModel;

TEST_F(CuesViewTest, ANewListShowsAndSelectsTheEndRowAlone) {
    Open();
    EXPECT_EQ(view->GetItemCount(), 1);
    EXPECT_EQ(view->GetSelectedIndex(), 0);
    EXPECT_EQ(doc->GetCurrentCue(), 0);
    EXPECT_EQ(PaneText(0), CCuesView::kIdleMessage);
}

TEST_F(CuesViewTest, GoFromTheViewPlaysTheSelectedCueAndMovesTheSelection) {
    ProbeEffect* a = AddProbe("1", "Thunder");
    ProbeEffect* b = AddProbe("2", "Rain");
    ProbeEffect* c = AddProbe("3", "Birds");
    Open();
    ClickRow(1);
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    EXPECT_EQ(b->cues, 1) << "a selected cue is cued";
    EXPECT_TRUE(b->plays.empty());

    Command(ID_CUES_GO);
    EXPECT_EQ(b->plays, std::vector<int>{PLAY_MANUAL});
    EXPECT_EQ(view->GetSelectedIndex(), 2);
    EXPECT_EQ(c->cues, 1);
    EXPECT_TRUE(a->plays.empty());
    EXPECT_TRUE(c->plays.empty());

    // GO is refused on the end-of-show row.
    view->OnNext();
    EXPECT_EQ(view->GetSelectedIndex(), 3);
    EXPECT_FALSE(Update(ID_CUES_GO).enabled);
    ClickRow(0);
    EXPECT_TRUE(Update(ID_CUES_GO).enabled);
}

TEST_F(CuesViewTest, PauseStopNextAndPreviousActOnTheCurrentCue) {
    ProbeEffect* a = AddProbe("1", "Thunder");
    AddProbe("2", "Rain");
    Open();
    view->OnGo();
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    view->OnPrevious();
    EXPECT_EQ(view->GetSelectedIndex(), 0);
    view->OnPause();
    EXPECT_EQ(a->GetState(), STATE_PAUSED);
    view->OnStop();
    EXPECT_NE(a->GetState(), STATE_PLAYING);
    EXPECT_NE(a->GetState(), STATE_PAUSED);
    view->OnNext();
    EXPECT_EQ(view->GetSelectedIndex(), 1);
}

TEST_F(CuesViewTest, ASelectionTheProgramMakesNeverGoesACue) {
    std::vector<ProbeEffect*> probes;
    for (int i = 0; i < 4; ++i) probes.push_back(AddProbe(std::to_string(i + 1), "cue"));
    Open();
    QSignalSpy user(List(), &plat::ItemView::UserSelectionChanged);

    doc->SelectCue(2);
    doc->Advance();
    view->OnNext();
    view->OnPrevious();
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    doc->GotoCueNumber("2");
    harness.Pump();
    EXPECT_EQ(user.count(), 0);
    for (ProbeEffect* p : probes) EXPECT_TRUE(p->plays.empty());

    // The operator's own keys move the selection and cue, but never play.
    QTest::keyClick(List(), Qt::Key_Down);
    harness.Pump();
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(view->GetSelectedIndex(), 2);
    for (ProbeEffect* p : probes) EXPECT_TRUE(p->plays.empty());
}

TEST_F(CuesViewTest, ARowSelectedAgainAfterTheSelectionWentIsCuedAgain) {
    ProbeEffect* a = AddProbe("1", "one");
    Open();
    EXPECT_EQ(a->cues, 1);
    view->ClearSelection();
    a->Release(RELEASE_STOPPED);
    view->SelectItem(0);
    EXPECT_EQ(a->cues, 2);
    view->SelectItem(0);
    EXPECT_EQ(a->cues, 2) << "no change, no cue";
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Every row against the list: its effect, number and description, in order.
void ExpectRowsAreTheList(CCuesView* view, CCuesDoc* doc) {
    CListViewExModel* model = view->GetRowsModel();
    ASSERT_EQ(model->GetRowCount(), doc->GetList()->GetCount());
    for (int row = 0; row < model->GetRowCount(); ++row) {
        CEffect* effect = doc->GetList()->GetEffect(row);
        EXPECT_EQ(model->GetEffect(row), effect) << row;
        EXPECT_EQ(model->index(row, Model::COLUMN_NUMBER).data().toString().toStdString(),
                  effect->m_strCueNumber)
            << row;
        EXPECT_EQ(model->index(row, Model::COLUMN_DESCRIPTION).data().toString().toStdString(),
                  effect->GetDescription())
            << row;
    }
}

TEST_F(CuesViewTest, TheRowsAreTheListOnceTheViewIsOpenEvenIfTheDocumentSpokeFirst) {
    for (int i = 0; i < 6; ++i) AddProbe(std::to_string(i + 1), "cue " + std::to_string(i));
    // A document opened from a file tells its views before their initial update.
    doc->AddView(view);
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    view->OnInitialUpdate();
    frame->show();
    harness.Pump();
    ExpectRowsAreTheList(view, doc.get());
    EXPECT_EQ(view->GetSelectedIndex(), 0);
    auto* first = dynamic_cast<ProbeEffect*>(doc->GetList()->GetEffect(0));
    EXPECT_GE(first->cues, 1);
    EXPECT_EQ(first->GetState(), STATE_CUED) << "the first cue is cued at open";
}

TEST_F(CuesViewTest, ARefreshOfTheSameRowsLeavesTheViewAsARebuildWould) {
    AddProbe("1", "Thunder");
    ProbeEffect* b = AddProbe("2", "Rain");
    AddProbe("3", "Birds");
    Open();
    doc->SelectCue(1);
    const int cuesBefore = b->cues;
    QSignalSpy resets(view->GetRowsModel(), &QAbstractItemModel::modelReset);
    PaintCounter painted(List()->viewport());
    b->m_strDescription = "Heavy rain";
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    harness.Pump();
    ProcessEvents();
    EXPECT_EQ(resets.count(), 0) << "the rows are laid out again only when they changed";
    ExpectRowsAreTheList(view, doc.get());
    EXPECT_GT(painted.paints, 0) << "the shown cells are read again";
    EXPECT_EQ(Cell(1, Model::COLUMN_DESCRIPTION), "Heavy rain");
    // As after a rebuild: the selection on its row alone, its cue cued again.
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(b->cues, cuesBefore + 1);
}

// The model alone, on a list that tells it nothing.
TEST_F(CuesViewTest, TheModelRebuildsOnRefreshOnlyWhenItsRowsAreNoLongerTheList) {
    std::vector<ProbeEffect*> probes;
    for (int i = 0; i < 4; ++i) probes.push_back(AddProbe(std::to_string(i + 1), "cue"));
    CCuesViewModel model;
    model.SetList(doc->GetList());
    CEffectList* list = doc->GetList();
    struct Case {
        const char* change;
        std::function<void()> make;
        bool rebuilt;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a field", [&] { probes[1]->m_strDescription = "changed"; }, false},
        {"a cue inserted", [&] { AddProbe("9", "aaa"); }, true},
        {"a cue removed", [&] { list->RemoveEffect(probes[0]); }, true},
        {"the order", [&] { list->SortByDescription(); }, true},
        {"every cue", [&] { list->RemoveAll(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_EQ(model.Refresh(), c.rebuilt);
        ASSERT_EQ(model.GetRowCount(), list->GetCount());
        for (int row = 0; row < list->GetCount(); ++row)
            EXPECT_EQ(model.GetEffect(row), list->GetEffect(row)) << row;
    }
}

TEST_F(CuesViewTest, APlayingCueUpdatesItsOwnCellsAndNoOtherRow) {
    harness.Profile().WriteProfileInt("Settings", "CueStatusColumn", 1);
    std::vector<ProbeEffect*> probes;
    for (int i = 0; i < 5; ++i) probes.push_back(AddProbe(std::to_string(i + 1), "cue", 60000));
    Open();
    doc->Go(1);
    doc->Go(3);
    harness.Pump();
    ProcessEvents();

    QSignalSpy changed(view->GetRowsModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view->GetRowsModel(), &QAbstractItemModel::modelReset);
    const QString before = Cell(1, Model::COLUMN_STATUS);
    for (int second = 0; second < 3; ++second) {
        // The engine's timers move the positions of what plays.
        probes[1]->m_nPosition += 1000;
        probes[3]->m_nPosition += 1000;
        harness.Advance(1000);
        doc->UpdatePlayingStatus();
    }
    EXPECT_EQ(reset.count(), 0);
    std::set<int> rows;
    for (const QList<QVariant>& args : changed) {
        auto top = args[0].value<QModelIndex>(), bottom = args[1].value<QModelIndex>();
        EXPECT_EQ(top.row(), bottom.row());
        EXPECT_EQ(top.column(), Model::COLUMN_STATUS);
        rows.insert(top.row());
    }
    EXPECT_EQ(rows, (std::set<int>{1, 3}));
    EXPECT_EQ(changed.count(), 6);
    // The cell is read from the effect when painted, not stored.
    EXPECT_EQ(before, "<01:00>");
    EXPECT_EQ(Cell(1, Model::COLUMN_STATUS), "<00:57>");
    EXPECT_EQ(Cell(0, Model::COLUMN_STATUS), "<01:00>");
    EXPECT_EQ(view->GetRowsModel()->index(1, 0).data(Model::ImageRole).toInt(),
              Model::IMAGE_PLAYING);
}

TEST_F(CuesViewTest, StatusUpdatesWithTheStatusColumnHiddenTouchNoRow) {
    AddProbe("1", "cue");
    Open();
    doc->Go(0);
    harness.Pump();
    QSignalSpy changed(view->GetRowsModel(), &QAbstractItemModel::dataChanged);
    harness.Advance(1000);
    doc->UpdatePlayingStatus();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(CuesViewTest, ARemovedCueLeavesTheRowsBeforeItIsDeleted) {
    AddProbe("1", "one");
    ProbeEffect* gone = AddProbe("2", "two");
    AddProbe("3", "three");
    Open();
    ClickRow(1);
    bool stillListed = false;
    QObject::connect(view->GetRowsModel(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex&, int first, int last) {
                         EXPECT_EQ(first, 1);
                         EXPECT_EQ(last, 1);
                         stillListed = doc->GetList()->GetIndex(gone) == 1;
                     });
    ASSERT_TRUE(doc->DeleteCue(1));
    EXPECT_TRUE(stillListed) << "the row went while the engine announced the removal";
    harness.Pump();
    view->repaint();
    ASSERT_EQ(view->GetItemCount(), doc->GetList()->GetCount());
    EXPECT_EQ(Cell(1, Model::COLUMN_DESCRIPTION), "three");
}

TEST_F(CuesViewTest, ColumnsColoursAndFontComeFromTheProfile) {
    auto& profile = harness.Profile();
    profile.WriteProfileInt("Settings", "CueStatusColumn", 1);
    profile.WriteProfileInt("Settings", "TimeCodeColumn", 1);
    profile.WriteProfileInt("Options", "ColorCuesNumber", 0x0000FF);
    profile.WriteProfileInt("Options", "ColorCuesDescription", 0x00FF00);
    profile.WriteProfileString("Options", "FontCues", "-24,0,0,0,700,0,0,0,0,1,2,1,34,DejaVu Sans");
    AddProbe("7", "WWWWWWWW");
    Open();

    const QHeaderView* header = List()->header();
    EXPECT_FALSE(header->isSectionHidden(Model::COLUMN_STATUS));
    EXPECT_TRUE(header->isSectionHidden(Model::COLUMN_TYPE));
    EXPECT_FALSE(header->isSectionHidden(Model::COLUMN_TIMECODE));
    EXPECT_EQ(view->GetLogicalColumn(2), Model::COLUMN_TIMECODE);
    EXPECT_EQ(view->GetColumnColor(Model::COLUMN_NUMBER), 0x0000FFu);
    EXPECT_EQ(view->GetColumnColor(Model::COLUMN_STATUS), 0x008000u);
    EXPECT_EQ(view->GetColumnColor(Model::COLUMN_DESCRIPTION), 0x00FF00u);
    EXPECT_EQ(view->GetListFont().pixelSize(), 24);
    EXPECT_EQ(view->GetListFont().weight(), QFont::Bold);

    // The description of the unselected row is drawn in its colour.
    view->SelectRow(1);
    QImage image = List()->viewport()->grab().toImage();
    QRect cell = List()->visualRect(view->GetRowsModel()->index(0, Model::COLUMN_DESCRIPTION));
    int green = 0;
    cell &= image.rect();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0)) ++green;
    EXPECT_GT(green, 20);
}

TEST_F(CuesViewTest, TheReservedColourDrawsAColumnInTheTextColour) {
    harness.Profile().WriteProfileInt("Options", "ColorCuesDescription",
                                      static_cast<int>(COLOR_NO_COLUMN_COLOR));
    harness.Profile().WriteProfileString("Options", "FontCues",
                                         "-24,0,0,0,700,0,0,0,0,1,2,1,34,DejaVu Sans");
    AddProbe("7", "WWWWWWWW");
    Open();
    view->SetTextColor(0xFF0000);  // blue
    view->SelectRow(1);
    QImage image = List()->viewport()->grab().toImage();
    QRect cell = List()->visualRect(view->GetRowsModel()->index(0, Model::COLUMN_DESCRIPTION));
    int blue = 0;
    cell &= image.rect();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 255)) ++blue;
    EXPECT_GT(blue, 20);
}

TEST_F(CuesViewTest, ADisabledViewHighlightsNoRow) {
    AddProbe("1", "one");
    Open();
    view->SelectRow(0);
    const QColor highlight = List()->palette().color(QPalette::Active, QPalette::Highlight);
    auto highlighted = [&] {
        QImage image = List()->viewport()->grab().toImage();
        QRect row = view->GetRowRect(0);
        return image.pixelColor(std::min(row.right(), image.width() - 1) - 2, row.center().y()) ==
               highlight;
    };
    EXPECT_TRUE(highlighted());
    // Wider: the highlight reaches the new right edge.
    frame->resize(900, 400);
    ProcessEvents();
    EXPECT_TRUE(highlighted());
    view->setEnabled(false);
    EXPECT_FALSE(highlighted());
}

TEST_F(CuesViewTest, AHiddenColumnComesBackAtItsLastWidth) {
    Open();
    const int sample =
        QFontMetrics(view->GetListFont()).horizontalAdvance(QStringLiteral("<99:99>")) + 15;
    view->SetStatusColumn(1);
    EXPECT_EQ(List()->header()->sectionSize(Model::COLUMN_STATUS), sample);
    EXPECT_EQ(harness.Profile().GetProfileInt("Settings", "CueStatusColumn", 0), 1);
    List()->header()->resizeSection(Model::COLUMN_STATUS, 97);
    view->SetStatusColumn(2);
    EXPECT_TRUE(List()->header()->isSectionHidden(Model::COLUMN_STATUS));
    EXPECT_EQ(harness.Profile().GetProfileInt("Settings", "CueStatusColumn", 1), 0);
    view->SetStatusColumn(2);
    EXPECT_EQ(List()->header()->sectionSize(Model::COLUMN_STATUS), 97);
}

TEST_F(CuesViewTest, StatusTextInEachFormat) {
    struct Case {
        bool duration;
        int length, position, format;
        const char* text;
    };
    const Case cases[] = {
        {false, 60000, 5000, 0, " "},        {false, 60000, 5000, 1, " "},
        {false, 60000, 5000, 2, " "},        {true, 60000, 65500, 0, "01:05"},
        {true, 60000, 15500, 1, "<00:44>"},  {true, 60000, 61000, 1, "<00:00>"},
        {true, 60000, 125000, 1, "<-1:00>"}, {true, 60000, 30000, 2, "50%"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CEffect> effect;
        if (c.duration)
            effect = std::make_unique<ProbeEffect>();
        else
            effect = std::make_unique<CEffect>();
        effect->m_nLength = c.length;
        effect->m_nPosition = c.position;
        EXPECT_EQ(Model::GetStatusText(effect.get(), c.format), c.text)
            << c.position << " format " << c.format;
    }
}

TEST_F(CuesViewTest, CueNumbersFollowHideDecimalsAndNumberFollowers) {
    ProbeEffect* probe = AddProbe("12.50", "cue");
    CEffect* wait = AddRow(EFFECT_WAIT, "13");
    Open();
    EXPECT_EQ(Cell(0, Model::COLUMN_NUMBER), "12.50");
    EXPECT_EQ(Cell(1, Model::COLUMN_NUMBER), "");
    view->SelectRow(1);
    RecordingCmdUI pane = Update(ID_INDICATOR_CUE_NUMBER);
    EXPECT_EQ(pane.text, "Q ");
    EXPECT_FALSE(pane.enabled);

    harness.Profile().WriteProfileInt("Settings", "HideDecimal", 1);
    harness.Profile().WriteProfileInt("Settings", "NumberWaitAuto", 1);
    view->LoadSettings();
    EXPECT_EQ(Cell(0, Model::COLUMN_NUMBER), "12");
    EXPECT_EQ(Cell(1, Model::COLUMN_NUMBER), "13");
    EXPECT_EQ(Update(ID_INDICATOR_CUE_NUMBER).text, "Q13");
    view->SelectRow(0);
    EXPECT_EQ(Update(ID_INDICATOR_CUE_NUMBER).text, "Q12.50");
    (void)probe;
    (void)wait;
}

TEST_F(CuesViewTest, ScriptAndPatchPanes) {
    ProbeEffect* probe = AddProbe("1", "cue");
    probe->m_strAct = "I";
    probe->m_strScene = "2";
    probe->m_strPage = "30";
    AddProbe("2", "plain");
    Open();
    view->SelectRow(0);
    EXPECT_EQ(Update(ID_INDICATOR_SCRIPT).text, "I-2-30");
    EXPECT_EQ(Update(ID_INDICATOR_PATCH).text, doc->GetPatchText(0));
    view->SelectRow(1);
    EXPECT_EQ(Update(ID_INDICATOR_SCRIPT).text, " ");
}

TEST_F(CuesViewTest, AStatusMessageGivesWayToTheIdleTextAfterFiveSeconds) {
    Open();
    view->ShowStatusMessage("PANIC - stopping and uncueing effects");
    harness.Advance(5000);
    Update(ID_INDICATOR_CUE_NUMBER);
    EXPECT_EQ(PaneText(0), "PANIC - stopping and uncueing effects");
    harness.Advance(1);
    Update(ID_INDICATOR_CUE_NUMBER);
    EXPECT_EQ(PaneText(0), CCuesView::kIdleMessage);
}

TEST_F(CuesViewTest, StatusHeaderClicksCycleTheFormat) {
    harness.Profile().WriteProfileInt("Settings", "CueStatusColumn", 1);
    Open();
    QHeaderView* header = List()->header();
    auto click = [&] {
        QPoint at(header->sectionViewportPosition(Model::COLUMN_STATUS) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    std::vector<int> formats{view->GetStatusFormat()};
    for (int i = 0; i < 3; ++i) {
        click();
        formats.push_back(view->GetStatusFormat());
    }
    EXPECT_EQ(formats, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_TRUE(Update(ID_STATUS_REMAINING).radio);
    Command(ID_STATUS_PERCENT);
    EXPECT_EQ(view->GetStatusFormat(), 2);
}

TEST_F(CuesViewTest, TheWorkspaceRecordKeepsColumnsFormatAndWidths) {
    Open();
    // Status shown, Type hidden, Time Code shown, percent, widths by column
    // (each wider than the least a header section takes in any font).
    std::vector<uint8_t> record = {1,   0, 0, 0, 0,   0, 0, 0, 1,    0,    0, 0,
                                   2,   0, 0, 0, 100, 0, 0, 0, 110,  0,    0, 0,
                                   120, 0, 0, 0, 130, 0, 0, 0, 0x2C, 0x01, 0, 0};
    {
        plat::Archive in(plat::Archive::load, record);
        view->Serialize(in);
    }
    view->ResetColumns();
    EXPECT_TRUE(view->IsColumnShown(Model::COLUMN_STATUS));
    EXPECT_FALSE(view->IsColumnShown(Model::COLUMN_TYPE));
    EXPECT_EQ(view->GetStatusFormat(), 2);
    EXPECT_EQ(List()->header()->sectionSize(Model::COLUMN_DESCRIPTION), 300);
    std::vector<uint8_t> written;
    {
        plat::Archive out(plat::Archive::store, written);
        view->Serialize(out);
    }
    EXPECT_EQ(written, record);
}

}  // namespace
}  // namespace cuesviewtest

namespace cuesviewtest {
namespace {

class CuesViewIntegrity : public CuesViewTest {
protected:
    CuesViewIntegrity() { harness.Profile().WriteProfileInt("Settings", "ShowIntegrity", 1); }
    // A wave cue whose file is not there.
    void AddMissingWave() {
        CEffect* wave = AddRow(EFFECT_WAVE, "1");
        ASSERT_NE(wave, nullptr);
        wave->m_strFilePath = harness.TempPath("gone.wav");
    }
    // The check at open begins once the rows are painted (or at once when the
    // view is not shown), reads the files on a pooled thread, and its answer
    // comes through the event queue.
    void WaitForIntegrityCheck() {
        QDeadlineTimer deadline(60000);
        while (view->IsCheckingIntegrity() && !deadline.hasExpired()) {
            ProcessEvents();
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
            ProcessEvents();
            if (view->IsCheckingIntegrity()) QThread::msleep(1);  // a timer to come
        }
        ASSERT_FALSE(view->IsCheckingIntegrity());
    }
    kivtest::ScriptedMessageBoxes boxes;
};

TEST_F(CuesViewIntegrity, OpeningAShowChecksItAndReportsAFailure) {
    AddMissingWave();
    doc->SetTitle("Show.kiv");
    Open();
    WaitForIntegrityCheck();
    EXPECT_EQ(PaneText(0).rfind("Show.kiv has FAILED show integrity.", 0), 0u) << PaneText(0);
    EXPECT_EQ(doc->GetList()->GetEffect(0)->m_bError, 1);
    EXPECT_EQ(view->GetRowsModel()->index(0, 0).data(Model::ImageRole).toInt(), Model::IMAGE_ERROR);
    // The command asks again and says so in a box.
    boxes.AnswerAlways(plat::IDOK);
    Command(ID_CUES_INTEGRITY);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_ICONEXCLAMATION);
    // The box names the marked row and where the command to find files is.
    const std::string& text = boxes.AskedBoxes()[0].text;
    EXPECT_NE(text.find("\nCue 1: "), std::string::npos) << text;
    EXPECT_NE(text.find("Locate Files... in the Cues menu"), std::string::npos) << text;
    EXPECT_EQ(text.find("Main menu"), std::string::npos) << text;
}

// The files are read away from the user-interface thread, and the list may
// change before their answer is taken: each row is judged as it is then.
TEST_F(CuesViewIntegrity, TheCheckAtOpenMarksTheRowsAsTheyAreWhenItsFilesHaveBeenRead) {
#ifndef KIV_DEMO_SHOW
    GTEST_SKIP() << "built without the demo show's wave files";
#else
    const std::string good =
        (std::filesystem::path(KIV_DEMO_SHOW).parent_path() / "Tone 440 Hz.wav").string();
    ASSERT_TRUE(std::filesystem::exists(good)) << good;
    const std::string gone = harness.TempPath("gone.wav");
    struct Row {
        const char* number;
        std::string fileAtOpen;
        std::string fileLater;  // the file named once the check has begun
        int error;              // the row's mark once the answer is in
    };
    // The first row is the current cue, which the view cues: with no sound
    // device here that marks it whatever its file, so it names none.
    const Row rows[] = {{"1", gone, gone, 1},
                        {"2", good, good, 0},
                        {"3", good, gone, 1},
                        {"4", gone, good, 0},
                        {"5", gone, "", -1}};  // removed meanwhile
    std::vector<CEffect*> waves;
    for (const Row& r : rows) {
        CEffect* wave = AddRow(EFFECT_WAVE, r.number);
        ASSERT_NE(wave, nullptr);
        wave->m_strFilePath = r.fileAtOpen;
        waves.push_back(wave);
    }
    doc->SetTitle("Show.kiv");
    doc->AddView(view);
    view->OnInitialUpdate();
    EXPECT_TRUE(view->IsCheckingIntegrity());
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].fileLater.empty())
            ASSERT_EQ(doc->GetList()->RemoveEffect(waves[i]), 1);
        else
            waves[i]->m_strFilePath = rows[i].fileLater;
    }
    CEffect* added = AddRow(EFFECT_WAVE, "6");  // after the check began
    ASSERT_NE(added, nullptr);
    added->m_strFilePath = gone;
    frame->show();
    WaitForIntegrityCheck();

    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].error < 0) continue;
        SCOPED_TRACE(rows[i].number);
        EXPECT_EQ(waves[i]->m_bError.load(), rows[i].error);
        const int row = doc->GetList()->GetIndex(waves[i]);
        EXPECT_EQ(view->GetRowsModel()->index(row, 0).data(Model::ImageRole).toInt() ==
                      Model::IMAGE_ERROR,
                  rows[i].error == 1);
    }
    EXPECT_GT(waves[1]->GetLength(), 0);
    EXPECT_EQ(added->m_bError.load(), 1);
    EXPECT_EQ(PaneText(0).rfind("Show.kiv has FAILED show integrity.", 0), 0u) << PaneText(0);
    // The notice names the marked rows.
    std::vector<std::string> notices;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* notice = dynamic_cast<CIntegrityNoticeDlg*>(w); notice && notice->isVisible())
            notices.push_back(notice->GetText());
    ASSERT_EQ(notices.size(), 1u);
    for (const char* marked : {"\nCue 1: ", "\nCue 3: ", "\nCue 6: "})
        EXPECT_NE(notices[0].find(marked), std::string::npos) << marked << notices[0];
    for (const char* clean : {"\nCue 2: ", "\nCue 4: "})
        EXPECT_EQ(notices[0].find(clean), std::string::npos) << clean << notices[0];
#endif
}

// The check waits for the rows to be painted; a window never shown (or never
// painted) is checked all the same.
TEST_F(CuesViewIntegrity, AListWhoseWindowIsNotShownIsCheckedAllTheSame) {
    AddMissingWave();
    doc->SetTitle("Show.kiv");
    doc->AddView(view);
    view->OnInitialUpdate();
    EXPECT_TRUE(view->IsCheckingIntegrity());
    EXPECT_EQ(PaneText(0), CCuesView::kIdleMessage);  // not before the loop runs
    WaitForIntegrityCheck();
    EXPECT_EQ(PaneText(0).rfind("Show.kiv has FAILED show integrity.", 0), 0u) << PaneText(0);
    EXPECT_EQ(doc->GetList()->GetEffect(0)->m_bError, 1);
}

TEST_F(CuesViewIntegrity, NoCheckForAnEmptyListOrWhenTurnedOff) {
    Open();
    EXPECT_EQ(PaneText(0), CCuesView::kIdleMessage);

    harness.Profile().WriteProfileInt("Settings", "ShowIntegrity", 0);
    AddMissingWave();
    view->OnInitialUpdate();
    EXPECT_EQ(PaneText(0), CCuesView::kIdleMessage);
}

}  // namespace
}  // namespace cuesviewtest
