// The GO window, the cue status windows and the notes window offscreen: the
// GO caption fitted to the window, the cue status times (a cue run past its
// end among them), its caption, commands and scrub, the notes flash, the act
// spinner and the notes of a cue with and without a current cue.
#include <functional>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "CuesDocFixture.h"
#include "engine/core/EffectTimer.h"
#include "lists/ColorButton.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"

namespace {

using liststest::CuesDocTest;
using liststest::ProbeEffect;
using liststest::ScrubProbe;

// A main window of 900 by 700 is shown first, then a test puts real frames and views into it
// through Make and cues into the document through AddMedia. Tests act through document hints,
// commands, mouse and keys, and move time with the harness, then read captions, texts and cue
// states back. The raw pointers in frames and views are kept so that the destructor can take the
// windows down.
class ShowWindowsTest : public CuesDocTest {
protected:
    ShowWindowsTest() {
        main = new plat::MDIFrameWnd;
        main->resize(900, 700);
        main->show();
        doc->SetTitle("Show.kiv");
    }
    // Order matters: the views leave the document first, so that it holds no pointer to a view
    // whose frame is going. Events are then processed while the main window still exists, and it
    // is deleted last because the frames were created inside it.
    ~ShowWindowsTest() override {
        for (plat::View* v : views) v->DetachFromDocument();
        for (CBaseFrame* f : frames) f->DestroyWindow();
        ProcessEvents();
        delete main;
    }
    // Builds a frame of the given kind inside the main window and returns its view. The view joins
    // the document before OnInitialUpdate, so its first update can already reach the document, and
    // both pointers are recorded for the destructor.
    template <class Frame, class View>
    View* Make(const char* kind) {
        auto* frame = new Frame;
        EXPECT_TRUE(frame->CreateFrame(main, kind));
        auto* v = new View;
        frame->SetView(v);
        doc->AddView(v);
        frame->ActivateFrame(plat::SW_SHOWNORMAL);
        v->OnInitialUpdate();
        frames.push_back(frame);
        views.push_back(v);
        ProcessEvents();
        return v;
    }
    // Inserts at the document's end index, so cues added in turn to an empty list take rows 0, 1
    // and so on. The list takes ownership; the returned pointer is good while the cue stays in the
    // list.
    ScrubProbe* AddMedia(const std::string& number, const std::string& description, int length) {
        auto ownedProbe = std::make_unique<ScrubProbe>();
        auto* probe = ownedProbe.get();
        probe->m_strCueNumber = number;
        probe->m_strDescription = description;
        probe->m_nLength = length;
        EXPECT_GE(List().InsertEffect(doc->GetEndIndex(), std::move(ownedProbe)), 0);
        return probe;
    }

    plat::MDIFrameWnd* main = nullptr;
    std::vector<CBaseFrame*> frames;
    std::vector<plat::View*> views;
};

TEST_F(ShowWindowsTest, TheGoCaptionIsAsHighAsTheButtonAndAQuarterAsWide) {
    auto* go = Make<CGoButtonFrm, CGoButtonView>("GO");
    // Wide, small and flat windows. 400 by 200 must give a font 200 high with characters 100 wide,
    // and 600 by 120 gives 120 and 150, so width and height are followed separately.
    for (QSize size : {QSize(400, 200), QSize(160, 90), QSize(600, 120)}) {
        SCOPED_TRACE(size.width());
        go->resize(size);
        ProcessEvents();
        CColorButton* button = go->GetButton();
        EXPECT_EQ(button->size(), go->size());
        EXPECT_EQ(button->m_nFontHeight, button->height());
        EXPECT_EQ(button->m_nCharWidth, button->width() / 4);
        EXPECT_EQ(button->m_strCaption, "GO!");
    }
    // The button GOes the current cue and moves on.
    ScrubProbe* first = AddMedia("1", "One", 60000);
    // The second cue gives GO a row to move on to: row 0 plays and row 1 becomes current.
    AddMedia("2", "Two", 60000);
    doc->SelectCue(0);
    QTest::mouseClick(go->GetButton(), Qt::LeftButton);
    harness.Pump();
    EXPECT_EQ(first->GetState(), STATE_PLAYING);
    EXPECT_EQ(doc->GetCurrentCue(), 1);
}

TEST_F(ShowWindowsTest, ACueStatusWindowShowsItsCuesTimesNeverNegative) {
    auto* status = Make<CCueStatusFrm, CCueStatusView>("Cue Status");
    doc->AddCueStatusView(status);
    // The elapsed and remaining texts and the caption are read from the frame, the percentage from
    // the view.
    auto* frame = dynamic_cast<CCueStatusFrm*>(status->GetParentFrame());
    // Without a cue: zeros and the plain caption.
    EXPECT_EQ(frame->GetElapsedText(), "00:00");
    EXPECT_EQ(frame->GetRemainingText(), "<00:00>");
    EXPECT_EQ(status->GetPercentText(), "0%");
    EXPECT_EQ(frame->GetWindowText(), "Cue Status - Show");

    // 65000 of 200000 ms leaves 135 seconds, shown as 02:15, and is 32.5 percent, expected as 33%
    // while playing and 32% while cued. At 90000 of 60000 ms the elapsed time runs on to 01:30,
    // but the remaining time stops at zero and the percentage at 100. A length of 0 must give 0%
    // although there is nothing to divide by.
    struct Case {
        int length, position, state;
        const char *elapsed, *remaining, *percent;
    } cases[] = {
        {200000, 65000, STATE_PLAYING, "01:05", "<02:15>", "33%"},
        {200000, 65000, STATE_CUED, "01:05", "<02:15>", "32%"},
        {60000, 90000, STATE_PAUSED, "01:30", "<00:00>", "100%"},
        {60000, 150000, STATE_PAUSED, "02:30", "<00:00>", "100%"},
        {0, 0, STATE_CUED, "00:00", "<00:00>", "0%"},
    };
    // The length of 1 is a placeholder that the cases overwrite. The state is set by hand, as no
    // media is loaded here.
    ScrubProbe* cue = AddMedia("5.00", "Thunder", 1);
    cue->m_nState = STATE_CUED;
    ASSERT_EQ(doc->PutInCueStatus(cue), 0);
    EXPECT_EQ(frame->GetWindowText(), "5.00 Thunder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        cue->m_nLength = c.length;
        cue->m_nPosition = c.position;
        cue->m_nState = c.state;
        // The last tick is brought up to the present together with the position, so the expected
        // times rest on the position given in the case.
        cue->m_nLastTick = GetEngineTick();
        CHintCueStatus hint(cue);
        doc->UpdateAllViews(nullptr, HINT_CUE_STATUS, &hint);
        EXPECT_EQ(frame->GetElapsedText(), c.elapsed);
        EXPECT_EQ(frame->GetRemainingText(), c.remaining);
        EXPECT_EQ(status->GetPercentText(), c.percent);
    }
    // Another cue's tick changes nothing; Clear empties the window.
    ScrubProbe* other = AddMedia("6", "Rain", 5000);
    // The last case left the position at 0. The window's own cue now moves to 1000 ms unannounced,
    // so if the hint for the other cue refreshed this window it would show 00:01 instead of 00:00.
    cue->m_nPosition = 1000;
    CHintCueStatus otherHint(other);
    doc->UpdateAllViews(nullptr, HINT_CUE_STATUS, &otherHint);
    EXPECT_EQ(frame->GetElapsedText(), "00:00");
    EXPECT_TRUE(status->OnCmdMsg(ID_CUESTATUS_CLEAR, plat::CN_COMMAND, nullptr));
    EXPECT_EQ(status->GetEffect(), nullptr);
    EXPECT_EQ(frame->GetWindowText(), "Cue Status - Show");
}

// Whatever sets the caption again, the cue's caption keeps the list letter
// the frame has at that moment, and the window without a cue keeps it too.
TEST_F(ShowWindowsTest, TheCueStatusCaptionKeepsItsListLetter) {
    auto* status = Make<CCueStatusFrm, CCueStatusView>("Cue Status");
    doc->AddCueStatusView(status);
    auto* frame = dynamic_cast<CCueStatusFrm*>(status->GetParentFrame());
    ScrubProbe* cue = AddMedia("5.00", "Thunder", 60000);
    cue->m_nState = STATE_PLAYING;
    ASSERT_EQ(doc->PutInCueStatus(cue), 0);
    EXPECT_EQ(frame->GetWindowText(), "5.00 Thunder");
    CHintCueStatus tick(cue);
    // The rows run in order on one window, each starting from what the row before left, so
    // "cleared" has to come last. "caption of its own" hands the finished caption back to the
    // frame: the letter must not be doubled into "{A} {A} 5.00 Thunder".
    const struct Case {
        const char* event;
        const char* letter;
        std::function<void()> run;
        const char* caption;
    } cases[] = {
        {"letter given", "A", [&] { frame->OnUpdateFrameTitle(true); }, "{A} 5.00 Thunder"},
        {"tick", "A", [&] { doc->UpdateAllViews(nullptr, HINT_CUE_STATUS, &tick); },
         "{A} 5.00 Thunder"},
        {"title hint", "A", [&] { doc->UpdateAllViews(nullptr, HINT_TITLE); }, "{A} 5.00 Thunder"},
        {"idle update", "A", [&] { frame->OnIdleUpdateCmdUI(); }, "{A} 5.00 Thunder"},
        {"caption of its own", "A", [&] { frame->SetWindowText(frame->GetWindowText()); },
         "{A} 5.00 Thunder"},
        {"letter moved", "B", [&] { frame->OnUpdateFrameTitle(true); }, "{B} 5.00 Thunder"},
        {"tick after the move", "B",
         [&] { doc->UpdateAllViews(nullptr, HINT_CUE_STATUS, &tick); }, "{B} 5.00 Thunder"},
        {"cleared", "B",
         [&] { status->OnCmdMsg(ID_CUESTATUS_CLEAR, plat::CN_COMMAND, nullptr); },
         "{B} Cue Status - Show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The letter is in place before the event runs, so the caption expected afterwards shows
        // that the event used the frame's present letter.
        frame->m_strListLetter = c.letter;
        c.run();
        ProcessEvents();
        EXPECT_EQ(frame->GetWindowText(), c.caption);
    }
}

TEST_F(ShowWindowsTest, TheCaptionNumbersFollowersOnlyWhenAsked) {
    for (int numberWaitAuto : {0, 1}) {
        SCOPED_TRACE(numberWaitAuto);
        // Written before the window is made, so the setting holds whether it is read at creation
        // or when the caption is built.
        harness.Profile().WriteProfileInt("Settings", "NumberWaitAuto", numberWaitAuto);
        auto* status = Make<CCueStatusFrm, CCueStatusView>("Cue Status");
        CEffect* follow = AddRow(EFFECT_AUTOFOLLOW, "5.00");
        doc->AddCueStatusView(status);
        // The slot is assigned and the view told directly, so the follower appears in this pass's
        // window even though the second pass has two status windows in the document.
        doc->m_slots.AssignFree(follow);
        status->ShowEffect(follow);
        EXPECT_EQ(status->GetParentFrame()->GetWindowText(),
                  numberWaitAuto ? "5.00 " + follow->GetDescription()
                                 : "  " + follow->GetDescription());
    }
}

TEST_F(ShowWindowsTest, CueStatusCommandsRunTheirCueAndAHeldSeekButtonScrubs) {
    auto* status = Make<CCueStatusFrm, CCueStatusView>("Cue Status");
    doc->AddCueStatusView(status);
    auto* frame = dynamic_cast<CCueStatusFrm*>(status->GetParentFrame());
    // Without a cue every command is disabled and does nothing.
    for (plat::UINT id : {ID_CUESTATUS_CLEAR, ID_CUESTATUS_PLAY, ID_CUESTATUS_PAUSE, ID_CUESTATUS_STOP,
                          ID_CUESTATUS_SEEK_REVERSE, ID_CUESTATUS_SEEK_FORWARD}) {
        // Records what the update handler decides. It starts as enabled, so a command whose
        // handler never calls Enable fails the check too.
        struct UI : plat::CmdUI {
            void Enable(bool on) override { enabled = on; }
            bool enabled = true;
        } ui;
        ui.m_nID = id;
        status->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        EXPECT_FALSE(ui.enabled) << id;
    }
    ScrubProbe* cue = AddMedia("1", "Wind", 100000);
    cue->m_nState = STATE_CUED;
    ASSERT_EQ(doc->PutInCueStatus(cue), 0);
    status->OnCmdMsg(ID_CUESTATUS_PLAY, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(cue->GetState(), STATE_PLAYING);
    status->OnCmdMsg(ID_CUESTATUS_PAUSE, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(cue->GetState(), STATE_PAUSED);
    // The cue plays again before the scrub, so that the end of the scrub has a playing state to
    // return to.
    status->OnCmdMsg(ID_CUESTATUS_PLAY, plat::CN_COMMAND, nullptr);

    // Five timer steps while Seek Forward is held: the begin, six steps of
    // 2000 ms (one at once), the end, and the cue plays again.
    int index = frame->m_wndToolBar->CommandToIndex(ID_CUESTATUS_SEEK_FORWARD);
    // Holding needs a real press and release, which a command message cannot give, so the
    // toolbar's own widget for the command is looked up.
    auto* button = qobject_cast<QAbstractButton*>(
        frame->m_wndToolBar->widgetForAction(frame->m_wndToolBar->GetAction(index)));
    ASSERT_NE(button, nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) {
        harness.Advance(CButtonRepeater::kRepeatIntervalMs);
        harness.Pump();
    }
    EXPECT_EQ(cue->GetState(), STATE_SEEKING);
    QTest::mouseRelease(button, Qt::LeftButton);
    harness.Pump();
    // The release is a click too, which runs the command once more.
    ASSERT_EQ(cue->seeks.size(), 9u);
    EXPECT_EQ(cue->seeks.front(), (std::pair<int, int>{SEEK_BEGIN, 0}));
    // The nine seeks are one begin, seven steps and one end: one step at the press, five from the
    // timer and one from the click. The comparisons are added as 0 or 1.
    int steps = 0, ends = 0;
    for (const auto& seek : cue->seeks) {
        steps += seek == std::pair<int, int>{SEEK_RELATIVE, 2000};
        ends += seek.first == SEEK_END_SCRUB;
    }
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(cue->GetState(), STATE_PLAYING);

    status->OnCmdMsg(ID_CUESTATUS_STOP, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(cue->GetState(), STATE_STOPPED);
}

TEST_F(ShowWindowsTest, NewNotesFlashTheCaptionSevenTimes) {
    auto* notes = Make<CNotesFrm, CNotesView>("Notes");
    // The cases share one window, so each text is compared with the one before. Repeating a text
    // or emptying it must not flash, while "Louder" after the empty text must.
    struct Case {
        const char* notes;
        bool flashes;
    } cases[] = {{"Cue the bell", true}, {"Cue the bell", false}, {"", false}, {"Louder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        CHintNotes hint(c.notes);
        doc->UpdateAllViews(nullptr, HINT_NOTES, &hint);
        EXPECT_EQ(notes->GetText(), c.notes);
        EXPECT_EQ(notes->IsFlashing(), c.flashes);
        if (!c.flashes) continue;
        // Inverted at once, then six more inversions 500 ms apart, then normal.
        int inversions = notes->IsCaptionInverted() ? 1 : 0;
        bool last = notes->IsCaptionInverted();
        // The first inversion is already counted, and six changes in the first six ticks make
        // seven, which leaves the caption inverted. The four further ticks give it time to return
        // to normal and would reveal a flash that does not stop.
        for (int tick = 0; tick < 10; ++tick) {
            harness.Advance(500);
            harness.Pump();
            if (notes->IsCaptionInverted() != last && tick < 6) ++inversions;
            last = notes->IsCaptionInverted();
        }
        EXPECT_EQ(inversions, 7);
        EXPECT_FALSE(notes->IsCaptionInverted());
        EXPECT_FALSE(notes->IsFlashing());
        // The count covers the six timed inversions, not the immediate one. It is 6 again after
        // the second flash, so it must start anew for each.
        EXPECT_EQ(notes->m_nFlashCount, 6);
    }
    // With FlashNotes off nothing flashes.
    notes->m_bFlashNotes = false;
    // This text differs from "Louder" and would flash, so the switched-off flag is what holds it
    // back.
    CHintNotes hint("Quiet");
    doc->UpdateAllViews(nullptr, HINT_NOTES, &hint);
    EXPECT_FALSE(notes->IsFlashing());
}

TEST_F(ShowWindowsTest, TheActSpinnerFollowsNumeralsAndNumbers) {
    auto* notes = Make<CNotesFrm, CNotesView>("Notes");
    AddMedia("1", "One", 1000);
    doc->SelectCue(0);
    // The idle update: a cue is current now.
    notes->UpdateReadOnly();
    CScriptInfoBar* bar = notes->GetScriptInfoBar();
    ASSERT_NE(bar, nullptr);
    // Order matters, because a text that gives no position leaves the spinner where it was: "12"
    // keeps the 3 before it and "Prologue" keeps the 10 from "x". An empty text sets 0, and small
    // numerals count like capitals.
    struct Typed {
        const char* text;
        int spinner;
    } typed[] = {{"vii", 7}, {"3", 3}, {"12", 3}, {"IV", 4}, {"", 0}, {"x", 10}, {"Prologue", 10}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        // The whole text as one edit, as a paste makes it.
        bar->GetActEdit()->setText(t.text);
        // QLineEdit sends textEdited for a user's edits but not for setText, so the signal is sent
        // by hand.
        emit bar->GetActEdit()->textEdited(t.text);
        EXPECT_EQ(bar->GetActSpin()->GetPos(), t.spinner);
        // The cue stores the act as typed, cut to five characters: "Prologue" becomes "Prolo".
        EXPECT_EQ(List().GetEffect(0)->m_strAct, std::string(t.text).substr(0, 5));
    }
    // Up from position 3 shows IV and stores it in the cue.
    bar->GetActSpin()->SetPos(3);
    bar->GetActSpin()->Step(1);
    EXPECT_EQ(bar->GetActEdit()->text(), "IV");
    EXPECT_EQ(List().GetEffect(0)->m_strAct, "IV");
    // The scene spinner writes its number into the entry.
    bar->GetSceneSpin()->Step(1);
    EXPECT_EQ(bar->GetSceneEdit()->text(), "1");
    EXPECT_EQ(List().GetEffect(0)->m_strScene, "1");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ShowWindowsTest, NotesAreTypedIntoTheCurrentCueAndRefusedWithoutOne) {
    auto* notes = Make<CNotesFrm, CNotesView>("Notes");
    // No cue current: the notes cannot be typed.
    doc->SelectCue(-1);
    // The fixture's view loses its selection and focus as well, so neither it nor the document
    // offers a current cue.
    view.selected = view.focused = -1;
    notes->UpdateReadOnly();
    EXPECT_TRUE(notes->GetEdit()->isReadOnly());
    ScrubProbe* cue = AddMedia("1", "One", 1000);
    doc->SelectCue(0);
    notes->UpdateReadOnly();
    ASSERT_FALSE(notes->GetEdit()->isReadOnly());
    QTest::keyClicks(notes->GetEdit(), "Bell");
    // The cue has the text as soon as the keys are typed, with no separate step to store it.
    EXPECT_EQ(cue->m_strNotes, "Bell");
    EXPECT_TRUE(doc->IsModified());
    // Delete with the caret before the last character removes it.
    QTextCursor cursor = notes->GetEdit()->textCursor();
    // Position 3 lies between the last two letters of "Bell", so Delete has one character after
    // the caret to remove.
    cursor.setPosition(3);
    notes->GetEdit()->setTextCursor(cursor);
    EXPECT_TRUE(notes->OnCmdMsg(ID_NOTES_DELETE, plat::CN_COMMAND, nullptr));
    EXPECT_EQ(cue->m_strNotes, "Bel");
    EXPECT_TRUE(notes->OnCmdMsg(ID_NOTES_CLEAR, plat::CN_COMMAND, nullptr));
    EXPECT_EQ(cue->m_strNotes, "");
    // At most 10000 characters.
    notes->GetEdit()->setPlainText(QString(10000, 'a'));
    // The text is filled exactly to the limit, so a single further key must be refused.
    QTest::keyClicks(notes->GetEdit(), "b");
    EXPECT_EQ(notes->GetText().size(), 10000u);
    // On the play desktop nothing can be changed and the spinners go.
    SetCurrentDesktop(DESKTOP_PLAY);
    // The cue is still current, so the change of desktop alone has to make the notes read-only.
    notes->UpdateReadOnly();
    EXPECT_TRUE(notes->GetEdit()->isReadOnly());
    EXPECT_TRUE(notes->GetScriptInfoBar()->GetActEdit()->isReadOnly());
    // isVisibleTo asks whether the spinner would show if the bar did, so the answer does not
    // depend on the bar itself being on screen.
    EXPECT_FALSE(notes->GetScriptInfoBar()->GetActSpin()->isVisibleTo(notes->GetScriptInfoBar()));
}

}  // namespace
