// The array window offscreen: its rows' colours and frames read back from a
// grab, the layout of its controls, the GO row's buttons by the selected
// cue's state, selection by click and by key with Instant Play on and off,
// Auto Advance, the time text, the seek buttons and their repeats, and the
// GO button advancing as the document's GO does.
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include "CuesDocFixture.h"
#include "lists/ArrayListBox.h"
#include "lists/ColorButton.h"

namespace {

using liststest::CuesDocTest;
using liststest::ScrubProbe;

class ArrayViewTest : public CuesDocTest {
protected:
    // The base class is built before this body runs, so the harness is ready to take the font. It
    // is written before Open creates the view, because the row height test below counts on this
    // font.
    ArrayViewTest() { harness.Profile().WriteProfileString("Options", "FontArray",
                                                          "-16,0,0,0,700,0,0,0,0,1,2,1,34,Arial"); }
    ~ArrayViewTest() override {
        // The document belongs to the base class and outlives this body, so the view is taken off
        // it while both still exist. The null check covers a test that never called Open.
        if (array) array->DetachFromDocument();
        array.reset();
    }
    // Probes numbered 1, 2, ..., then the end-of-show row; the array opens
    // on them at the form's size.
    void Open(int probes, QSize size = QSize(243, 470)) {
        // Each probe goes in at the end index, which grows with the list, so the probes keep their
        // order and the end-of-show row stays last. Open(3) gives probes on rows 0 to 2 and the
        // end of the show on row 3; row 0 carries cue number "1".
        for (int i = 0; i < probes; ++i) {
            auto ownedProbe = std::make_unique<ScrubProbe>();
            // The plain pointer is taken before the move, since the list owns the probe from then
            // on. Tests may use it only while the row is still in the list.
            auto* probe = ownedProbe.get();
            probe->m_strCueNumber = std::to_string(i + 1);
            probe->m_strDescription = "Cue " + std::to_string(i + 1);
            probe->m_nLength = 200000;
            EXPECT_GE(List().InsertEffect(doc->GetEndIndex(), std::move(ownedProbe)), 0);
            probe_.push_back(probe);
        }
        array = std::make_unique<CArrayView>();
        // The view gets its size before it joins the document and is shown before any test asks
        // isVisible(), which Qt answers with false for a window not yet shown. The events are
        // processed last, so the geometry is settled when Open returns.
        array->resize(size);
        doc->AddView(array.get());
        array->OnInitialUpdate();
        array->show();
        ProcessEvents();
    }
    CArrayListBox* Rows() { return array->GetRowList(); }
    QPoint RowCentre(int index) {
        QRect rect;
        // A failed lookup is reported with its row but does not stop the helper, so the click that
        // follows may land somewhere else. Read the first failure of such a test, not the later
        // ones.
        EXPECT_TRUE(Rows()->GetItemRect(index, rect)) << index;
        return rect.center();
    }
    void Click(int index) {
        QTest::mouseClick(Rows(), Qt::LeftButton, Qt::NoModifier, RowCentre(index));
        // The click itself is delivered at once; the pump then handles what it left waiting, so a
        // test can check states straight after the call.
        harness.Pump();
    }
    void Key(Qt::Key key) {
        QTest::keyClick(Rows(), key);
        harness.Pump();
    }
    // The option commands used here flip a setting and do not take a value. A test that needs a
    // certain setting compares the flag first, or sets the flag directly.
    void Command(plat::UINT id) { EXPECT_TRUE(array->OnCmdMsg(id, plat::CN_COMMAND, nullptr)) << id; }
    // There is no bounds check, and the end-of-show row has no probe: after Open(3) the valid
    // numbers are 0 to 2.
    ScrubProbe* Probe(int i) { return probe_[size_t(i)]; }

    std::unique_ptr<CArrayView> array;
    std::vector<ScrubProbe*> probe_;
};

TEST_F(ArrayViewTest, RowsTakeTheirStatesColoursAndTheSelectedRowItsFrame) {
    // Selection changes only the text colour of a cued row here: 0x000080 selected, 0xFF0000 not.
    // An error turns stopped and idle rows black with grey text, selected or not, while a paused
    // row with an error keeps its paused colours.
    struct Case {
        int state;
        bool error;
        bool selectedRow;
        plat::COLORREF background, text;
    } cases[] = {
        {STATE_CUED, false, true, 0x78FFFF, 0x000080},
        {STATE_CUED, false, false, 0x78FFFF, 0xFF0000},
        {STATE_PLAYING, false, false, 0x8CFF00, 0x000000},
        {STATE_PAUSED, true, false, 0x0000FF, 0xFFFFFF},
        {STATE_SEEKING, false, false, 0xFF0000, 0x8080FF},
        {STATE_STOPPED, true, false, 0x000000, 0x808080},
        {STATE_IDLE, true, true, 0x000000, 0x808080},
        {STATE_IDLE, false, false, 0xFFFFD7, 0xFF0000},
    };
    // This probe is in no list and serves every case. Each case sets both the state and the error
    // flag, so nothing carries over from the one before.
    ScrubProbe effect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        effect.m_nState = c.state;
        effect.m_bError = c.error;
        ArrayRowColors colors = GetArrayRowColors(&effect, c.selectedRow);
        EXPECT_EQ(colors.background, c.background);
        EXPECT_EQ(colors.text, c.text);
        EXPECT_TRUE(colors.hasText);
    }
    EXPECT_FALSE(GetArrayRowColors(nullptr, false).hasText);
    EXPECT_EQ(GetArrayRowColors(nullptr, false).background, 0xFFFFFFu);

    // On screen: a row in each state, read back from a grab of the rows.
    Open(4, QSize(243, 900));
    Probe(0)->m_nState = STATE_PLAYING;
    Probe(1)->m_nState = STATE_PAUSED;
    Probe(2)->m_nState = STATE_CUED;
    // This probe keeps its idle state, so the error alone makes its row black, the fourth expected
    // colour. The fifth expected colour belongs to the end-of-show row, which looks like an idle
    // one.
    Probe(3)->m_bError = 1;
    array->SelectCue(2);
    // The states were written straight into the probes, so the picture is taken after all of them
    // are set and every check below reads this one picture.
    const QImage grab = Rows()->grab().toImage();
    const plat::COLORREF expected[] = {0x8CFF00, 0x0000FF, 0x78FFFF, 0x000000, 0xFFFFD7};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        QRect rect;
        ASSERT_TRUE(Rows()->GetItemRect(row, rect));
        // Ten pixels in from the bottom right corner lies inside the frame and away from the row's
        // text, so the pixel shows the plain background.
        EXPECT_EQ(grab.pixelColor(rect.right() - 10, rect.bottom() - 10),
                  plat::ColorFromColorRef(expected[row]));
        // The selected row has a maroon frame 4 pixels wide, the others a
        // thin grey one.
        const QColor edge = grab.pixelColor(rect.left() + 3, rect.center().y());
        // With a frame 4 pixels wide, left + 3 is its innermost pixel. On the other rows the thin
        // frame has ended by then and the same pixel already shows the background.
        if (row == 2)
            EXPECT_EQ(edge, QColor(0x80, 0, 0));
        else
            EXPECT_EQ(edge, plat::ColorFromColorRef(expected[row]));
        // The outermost pixel differs from the background on every row, so both kinds of frame are
        // seen to exist. Without this check a row with no frame at all would pass.
        EXPECT_NE(grab.pixelColor(rect.left(), rect.center().y()),
                  plat::ColorFromColorRef(expected[row]));
    }
    // Below the last row the list is white.
    QRect last;
    ASSERT_TRUE(Rows()->GetItemRect(4, last));
    EXPECT_EQ(grab.pixelColor(last.center().x(), last.bottom() + 5), QColor(Qt::white));
}

TEST_F(ArrayViewTest, RowsAreThreeLinesOfTheFontTallAndShowNumberAndDescription) {
    Open(2);
    // 16-point rows at the screen's resolution: 3 × h + 8.
    const int h = int(std::lround(16.0 * Rows()->logicalDpiY() / 72.0));
    // At 96 dots per inch h is 16 × 96 / 72 = 21.33, rounded to 21, and a row is 3 × 21 + 8 = 71
    // pixels. Taking the resolution from the widget keeps the check right on other screens.
    EXPECT_EQ(Rows()->GetItemHeight(), 3 * h + 8);
    EXPECT_EQ(GetArrayRowText(Probe(0)), "1 Cue 1");
    Probe(1)->m_strCueNumber.clear();
    // Without a number the space that would follow it goes too: the text is "Cue 2", not " Cue 2".
    EXPECT_EQ(GetArrayRowText(Probe(1)), "Cue 2");
}

TEST_F(ArrayViewTest, ControlsAreLaidOutFromTheWindowsEdges) {
    Open(30, QSize(300, 600));
    struct Case {
        bool goButton, seekButtons;
        int listBottom;
    } cases[] = {{true, false, 0}, {true, true, 0}, {false, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        // The flags print as digits, so a trace of "10" means the GO button on and the seek
        // buttons off.
        SCOPED_TRACE(std::to_string(c.goButton) + std::to_string(c.seekButtons));
        // The command flips the option, and the option is still as the previous case left it. It
        // is sent only when the flag differs from what this case wants.
        if (array->m_bGoButton != c.goButton) Command(ID_ARRAY_GO_BUTTON);
        if (array->m_bSeekButtons != c.seekButtons) Command(ID_ARRAY_SEEK_BUTTONS);
        const QRect go = array->GetGoButton()->geometry();
        EXPECT_EQ(go.left(), 4);
        // QRect::right() and bottom() name the last pixel inside, one less than left + width. A
        // margin of 4 in a window 300 wide therefore gives 295, and the checks that write right()
        // + 1 or bottom() + 1 compare the edge just outside.
        EXPECT_EQ(go.right(), 300 - 4 - 1);
        EXPECT_EQ(go.bottom(), 600 - 4 - 1);
        const QRect pause = array->GetPauseButton()->geometry();
        const QRect stop = array->GetStopButton()->geometry();
        EXPECT_EQ(pause.left(), 4);
        // The middle is (300 - 8) / 2 = 146, without the left margin added. Pause covers 4 to 145
        // and Stop 146 to 295, so Pause is 8 pixels narrower than Stop.
        EXPECT_EQ(pause.right() + 1, (300 - 8) / 2);
        EXPECT_EQ(stop.left(), pause.right() + 1);
        EXPECT_EQ(stop.right(), 300 - 4 - 1);
        const QRect time = array->GetTimeControl()->geometry();
        EXPECT_EQ(time.right(), 300 - 4 - 1);
        // With the GO button off, the time text moves down into its place and ends at the window's
        // margin, 596. With it on, the text ends 6 pixels above the button.
        EXPECT_EQ(time.bottom() + 1, c.goButton ? go.top() - 6 : 600 - 4);
        const QRect progress = array->GetProgressBar()->geometry();
        EXPECT_EQ(progress.left(), 4);
        EXPECT_EQ(progress.right() + 1, time.left() - 12);
        EXPECT_EQ(progress.bottom(), time.bottom());
        // The seek buttons are measured in every case, shown or not: the layout must place them
        // even while they are hidden. Only their visibility follows the option.
        const QRect reverse = array->GetReverseButton()->geometry();
        const QRect forward = array->GetForwardButton()->geometry();
        EXPECT_EQ(reverse.bottom() + 1, progress.top() - 6);
        EXPECT_EQ(reverse.right() + 1, (300 - 8) / 2);
        EXPECT_EQ(forward.left(), reverse.right() + 1);
        EXPECT_EQ(forward.top(), reverse.top());
        EXPECT_EQ(array->GetReverseButton()->isVisible(), c.seekButtons);
        const QRect bar = array->GetScrollBar()->geometry();
        // The list ends 6 pixels above the topmost control that is shown, so hiding the seek
        // buttons gives their height back to the rows.
        const int listBottom = (c.seekButtons ? reverse.top() : progress.top()) - 6;
        EXPECT_EQ(bar.top(), 4);
        EXPECT_EQ(bar.right(), 300 - 4 - 1);
        EXPECT_EQ(bar.bottom() + 1, listBottom);
        // Thirty rows do not fit: the scroll bar shows and the rows end at it.
        EXPECT_TRUE(array->GetScrollBar()->isVisible());
        const QRect rows = Rows()->geometry();
        EXPECT_EQ(rows.topLeft(), QPoint(4, 4));
        EXPECT_EQ(rows.bottom() + 1, listBottom);
        EXPECT_EQ(rows.right() + 1, bar.left());
    }
}

TEST_F(ArrayViewTest, TheScrollBarShowsOnlyWhenRowsDoNotFitAndMovesOneRowAtATime) {
    Open(1, QSize(243, 800));
    EXPECT_FALSE(array->GetScrollBar()->isVisible());
    // With no scroll bar the rows take the whole width between the two margins of 4: 243 - 8 =
    // 235.
    EXPECT_EQ(Rows()->width(), 243 - 8);
    for (int i = 0; i < 20; ++i) {
        auto ownedProbe = std::make_unique<ScrubProbe>();
        auto* probe = ownedProbe.get();
        probe->m_strDescription = "More";
        List().InsertEffect(doc->GetEndIndex(), std::move(ownedProbe));
    }
    // The rows were put into the list directly, so the view is told to read it again, and the
    // events are processed before the scroll bar and the count are looked at.
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    ProcessEvents();
    ASSERT_TRUE(array->GetScrollBar()->isVisible());
    // One probe from Open, twenty added here and the end-of-show row make 22.
    EXPECT_EQ(Rows()->GetCount(), 22);
    QScrollBar* bar = array->GetScrollBar();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page step moves a single row, just like the line step after it, so the top row goes from 0
    // to 1 to 2.
    EXPECT_EQ(Rows()->GetTopIndex(), 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Rows()->GetTopIndex(), 2);
    // The last row at the bottom: a list never scrolls past its end.
    const int fit = array->GetVisibleRowCount(false);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // If ten rows fit, the top row stops at 22 - 10 = 12, and the bar's own value must stop there
    // too. A bar that ran on to 21 would need many steps back before the rows moved.
    EXPECT_EQ(Rows()->GetTopIndex(), 22 - fit);
    EXPECT_EQ(bar->value(), 22 - fit);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Rows()->GetTopIndex(), 22 - fit - 1);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Rows()->GetTopIndex(), 0);
}

TEST_F(ArrayViewTest, TheGoRowFollowsTheSelectedCuesState) {
    Open(2);
    struct Case {
        int state;  // -1: no row selected
        bool goShown, goEnabled, pauseShown, stopShown;
        // Compared only in the cases where the Pause button shows; in the others the text is not
        // looked at.
        const char* pauseCaption;
    } cases[] = {
        {-1, true, false, false, false, "\nPause"},
        {STATE_PLAYING, false, false, true, true, "\nPause"},
        {STATE_PAUSED, false, false, true, true, "\nGO!"},
        {STATE_CUED, true, true, false, false, "\nPause"},
        {STATE_STOPPED, true, true, false, false, "\nPause"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The row is written straight into the field and not chosen through SelectCue, so that
        // only UpdateButtons acts on the state each case sets.
        array->m_nSelectedRow = c.state == -1 ? -1 : 0;
        if (c.state != -1) Probe(0)->m_nState = c.state;
        array->UpdateButtons();
        EXPECT_EQ(array->GetGoButton()->isVisible(), c.goShown);
        EXPECT_EQ(array->GetGoButton()->isEnabled(), c.goEnabled);
        EXPECT_EQ(array->GetPauseButton()->isVisible(), c.pauseShown);
        EXPECT_EQ(array->GetStopButton()->isVisible(), c.stopShown);
        if (c.pauseShown) {
            EXPECT_EQ(array->GetPauseButton()->m_strCaption, c.pauseCaption);
            // The GO look keeps the Pause button's format.
            EXPECT_EQ(array->GetPauseButton()->m_nFormat, plat::UINT(DT_CENTER));
        }
    }
    // A seeking cue leaves the buttons as they were.
    Probe(0)->m_nState = STATE_PLAYING;
    // The playing state first brings the Pause button up. Only then can the seeking state show
    // that it leaves the button alone.
    array->UpdateButtons();
    Probe(0)->m_nState = STATE_SEEKING;
    array->UpdateButtons();
    EXPECT_TRUE(array->GetPauseButton()->isVisible());
    // Instant Play changes the GO button's look; the GO button switched off
    // hides the whole row.
    Probe(0)->m_nState = STATE_CUED;
    Command(ID_ARRAY_INSTANT_PLAY);
    EXPECT_EQ(array->GetGoButton()->m_strCaption, "\nInstant Play");
    Command(ID_ARRAY_GO_BUTTON);
    // The row is cued here, a state that would otherwise show GO, so it is the option that hides
    // it.
    EXPECT_FALSE(array->GetGoButton()->isVisible());
    EXPECT_FALSE(array->GetPauseButton()->isVisible());
}

TEST_F(ArrayViewTest, AClickCuesOrWithInstantPlayStartsAndPausesAKeyOnlyCues) {
    Open(3);
    // Instant Play off: a click cues the row and makes it the current cue.
    Click(1);
    EXPECT_EQ(array->GetSelectedRow(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_EQ(Probe(1)->GetState(), STATE_CUED);
    // The empty play list is what tells cueing from starting: a cue that had been started and then
    // cued again would have left an entry.
    EXPECT_TRUE(Probe(1)->plays.empty());

    Command(ID_ARRAY_INSTANT_PLAY);
    // A click on another row starts it through the document's GO...
    Click(2);
    EXPECT_EQ(Probe(2)->GetState(), STATE_PLAYING);
    // Exactly one manual play: the click must not start the cue both in the array and in the
    // document.
    EXPECT_EQ(Probe(2)->plays, std::vector<int>{PLAY_MANUAL});
    // ...and a click on a playing row pauses it.
    Click(2);
    EXPECT_EQ(Probe(2)->GetState(), STATE_PAUSED);

    // Keys move the selection and only cue, Instant Play or not.
    array->SelectCue(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(array->GetSelectedRow(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    EXPECT_EQ(Probe(1)->GetState(), STATE_CUED);
    // Instant Play is still on at this point, so an empty play list shows that the Down key did
    // not take the path of a click.
    EXPECT_TRUE(Probe(1)->plays.empty());
    Key(Qt::Key_End);
    // End goes to row 3, the end of the show behind the three probes, so that row can be selected
    // as well.
    EXPECT_EQ(array->GetSelectedRow(), 3);
    Key(Qt::Key_Home);
    EXPECT_EQ(array->GetSelectedRow(), 0);
    EXPECT_TRUE(Probe(0)->plays.empty());
}

TEST_F(ArrayViewTest, AutoAdvanceMovesOnOnlyFromTheSelectedRow) {
    // With three probes the end of the show is row 3. Finishing row 2 while it is selected moves
    // on to 3, finishing row 3 stays there, and finishing row 1 while row 0 is selected moves
    // nothing. The last two cases block the step by option: Auto Advance off, then Instant Play
    // on.
    struct Case {
        bool instantPlay, autoAdvance;
        int finished, selected, expected;
    } cases[] = {
        {false, true, 0, 0, 1},  {false, true, 2, 2, 3},  {false, true, 3, 3, 3},
        {false, true, 1, 0, 0},  {false, false, 0, 0, 0}, {true, true, 0, 0, 0},
    };
    Open(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.finished) + " " + std::to_string(c.selected));
        // The flags are set directly because the commands would flip whatever the previous case
        // left. The selection is put back for each case too, as the last one may have moved it.
        array->m_bInstantPlay = c.instantPlay;
        array->m_bAutoAdvance = c.autoAdvance;
        array->SelectCue(c.selected);
        CHintEffect hint(c.finished, List().GetEffect(c.finished));
        doc->UpdateAllViews(nullptr, HINT_EFFECT_DONE, &hint);
        EXPECT_EQ(array->GetSelectedRow(), c.expected);
    }
}

TEST_F(ArrayViewTest, TheTimeTextShowsTheSelectedCueAndNeverANegativeTime) {
    Open(2);
    // Times are in milliseconds: 200000 - 65000 leaves 135 seconds, "<02:15>". The same position
    // is 32.5 percent, which gives 33 when paused and 32 when cued. Past the end, the remaining
    // time stops at zero and the progress at 100, but the elapsed time runs on: 150000 gives
    // "02:30".
    struct Case {
        int format;
        int length, position, state;
        const char* text;
        int progress;
    } cases[] = {
        {CArrayView::STATUS_ELAPSED, 200000, 65000, STATE_PAUSED, "01:05", 33},
        {CArrayView::STATUS_REMAINING, 200000, 65000, STATE_PAUSED, "<02:15>", 33},
        {CArrayView::STATUS_PERCENT, 200000, 65000, STATE_PAUSED, "33%", 33},
        {CArrayView::STATUS_REMAINING, 200000, 65000, STATE_CUED, "<02:15>", 32},
        // Past its end a cue has nothing left.
        {CArrayView::STATUS_REMAINING, 60000, 90000, STATE_PAUSED, "<00:00>", 100},
        {CArrayView::STATUS_REMAINING, 60000, 150000, STATE_PAUSED, "<00:00>", 100},
        {CArrayView::STATUS_ELAPSED, 60000, 150000, STATE_STOPPED, "02:30", 100},
    };
    array->SelectCue(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The command numbers of the three formats follow one another in the order of the format
        // constants, so the constant serves as the offset. Reordering either side would choose the
        // wrong format here.
        Command(ID_ARRAY_STATUS_ELAPSED + plat::UINT(c.format));
        Probe(0)->m_nLength = c.length;
        Probe(0)->m_nPosition = c.position;
        Probe(0)->m_nState = c.state;
        CHintCueStatus hint(Probe(1));  // any cue's tick shows the selected one
        doc->UpdateAllViews(nullptr, HINT_CUE_STATUS, &hint);
        EXPECT_EQ(array->GetTimeText(), c.text);
        EXPECT_EQ(array->GetProgress(), c.progress);
    }
    // A cue without a duration, and the end of the show, show a blank.
    array->SelectCue(2);
    // The blank is one space, not an empty text. Row 2 is the end of the show, behind the two
    // probes.
    EXPECT_EQ(array->GetTimeText(), " ");
    EXPECT_EQ(array->GetProgress(), 0);
}

TEST_F(ArrayViewTest, SeekMessagesReachOnlyCuesWithALength) {
    Open(1);
    CEffect* wait = AddRow(EFFECT_WAIT);
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    array->SelectCue(0);
    Probe(0)->m_nState = STATE_PLAYING;
    // The messages are handed to the view directly, in the order of a real press: down, the steps,
    // up. Down puts the cue into seeking, and up must bring back the state it had before, playing.
    array->OnRepeatMessage(WM_SEEKBUTTON_DOWN);
    EXPECT_EQ(Probe(0)->GetState(), STATE_SEEKING);
    array->OnRepeatMessage(WM_SEEK_FORWARD);
    array->OnRepeatMessage(WM_SEEK_FORWARD);
    array->OnRepeatMessage(WM_SEEK_REVERSE);
    array->OnRepeatMessage(WM_SEEKBUTTON_UP);
    EXPECT_EQ(Probe(0)->GetState(), STATE_PLAYING);
    // Each step is 2000 milliseconds with the sign of its direction. Begin and end carry 0, and
    // each appears once however many steps lie between them.
    EXPECT_EQ(Probe(0)->seeks, (std::vector<std::pair<int, int>>{{SEEK_BEGIN, 0},
                                                                  {SEEK_RELATIVE, 2000},
                                                                  {SEEK_RELATIVE, 2000},
                                                                  {SEEK_RELATIVE, -2000},
                                                                  {SEEK_END_SCRUB, 0}}));
    // The wait row and the end of the show are never left seeking.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        array->SelectCue(row);
        CEffect* effect = List().GetEffect(row);
        // The state is read after the row is selected, so whatever selecting does to it does not
        // count as a change made by the seek messages.
        int before = effect->GetState();
        for (plat::UINT m : {WM_SEEKBUTTON_DOWN, WM_SEEK_FORWARD, WM_SEEK_REVERSE, WM_SEEKBUTTON_UP})
            array->OnRepeatMessage(m);
        EXPECT_EQ(effect->GetState(), before);
    }
    EXPECT_NE(wait->GetState(), STATE_SEEKING);
}

TEST_F(ArrayViewTest, AHeldSeekButtonRepeatsOnTheWindowTimer) {
    Open(1);
    Command(ID_ARRAY_SEEK_BUTTONS);
    array->SelectCue(0);
    Probe(0)->m_nState = STATE_PLAYING;
    CRepeatButton* forward = array->GetForwardButton();
    ASSERT_TRUE(forward->isVisible());
    QTest::mousePress(forward, Qt::LeftButton);
    // The begin and one step at once, then one step every interval.
    EXPECT_EQ(Probe(0)->seeks.size(), 2u);
    // Three more intervals add three steps to the two entries of the press, which makes 5.
    harness.Advance(3 * CButtonRepeater::kRepeatIntervalMs);
    harness.Pump();
    EXPECT_EQ(Probe(0)->seeks.size(), 5u);
    QTest::mouseRelease(forward, Qt::LeftButton);
    // Time goes on after the release to show that the repeats have stopped: only the closing entry
    // is added, the sixth. One step at the press and three repeats make four steps of 2000,
    // position 8000.
    harness.Advance(5 * CButtonRepeater::kRepeatIntervalMs);
    harness.Pump();
    ASSERT_EQ(Probe(0)->seeks.size(), 6u);
    EXPECT_EQ(Probe(0)->seeks.back().first, SEEK_END_SCRUB);
    EXPECT_EQ(Probe(0)->GetPosition(), 4 * 2000);
    EXPECT_EQ(Probe(0)->GetState(), STATE_PLAYING);
}

TEST_F(ArrayViewTest, TheGoButtonGoesAndAdvancesLikeTheDocumentsGo) {
    Open(2);
    CEffect* wait = AddRow(EFFECT_WAIT);
    auto ownedAfter = std::make_unique<ScrubProbe>();
    auto* after = ownedAfter.get();
    List().InsertEffect(doc->GetEndIndex(), std::move(ownedAfter));
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    // The rows are now two probes, the wait on row 2, the last probe on row 3 and the end of the
    // show on row 4. Instant Play is off, so this click only cues row 0 and the GO button has to
    // start it.
    Click(0);
    QTest::mouseClick(array->GetGoButton(), Qt::LeftButton);
    harness.Pump();
    EXPECT_EQ(Probe(0)->GetState(), STATE_PLAYING);
    EXPECT_EQ(array->GetSelectedRow(), 1);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
    // The Pause button of a playing cue pauses it and resumes it itself.
    array->SelectCue(0);
    // GO moved the selection on to row 1. Going back to the playing cue and refreshing the buttons
    // brings up Pause and Stop, which the clicks below need.
    array->UpdateButtons();
    ASSERT_TRUE(array->GetPauseButton()->isVisible());
    QTest::mouseClick(array->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(Probe(0)->GetState(), STATE_PAUSED);
    QTest::mouseClick(array->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(Probe(0)->GetState(), STATE_PLAYING);
    QTest::mouseClick(array->GetStopButton(), Qt::LeftButton);
    EXPECT_EQ(Probe(0)->GetState(), STATE_STOPPED);
    // GO on the cue before a wait steps over the wait.
    array->SelectCue(1);
    array->UpdateButtons();
    QTest::mouseClick(array->GetGoButton(), Qt::LeftButton);
    harness.Pump();
    // From row 1 the selection goes to row 3 and passes the wait on row 2. The index is looked up,
    // so the check holds if rows are added above.
    EXPECT_EQ(array->GetSelectedRow(), List().GetIndex(after));
    EXPECT_NE(wait, nullptr);
}

TEST_F(ArrayViewTest, TheDocumentsSelectionMovesTheArrayAndKeepsItInSight) {
    Open(40);
    // Here the document makes the selection and the array has to follow, the other way round from
    // the clicks above. The view opened at the top, so row 30 of 41 must be scrolled to, and row 2
    // then scrolls back.
    doc->SelectCue(30);
    EXPECT_EQ(array->GetSelectedRow(), 30);
    EXPECT_TRUE(array->IsRowVisible(30, false));
    EXPECT_EQ(Rows()->GetCurSel(), 30);
    // The rows and the scroll bar each keep a position. Scrolling to a selection must move both,
    // or the next step on the bar would start from the wrong row.
    EXPECT_EQ(array->GetScrollBar()->value(), Rows()->GetTopIndex());
    doc->SelectCue(2);
    EXPECT_TRUE(array->IsRowVisible(2, false));
    // The end of the show shows its blank time.
    doc->SelectCue(40);
    EXPECT_EQ(array->GetTimeText(), " ");
}

}  // namespace
