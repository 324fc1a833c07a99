// The main window offscreen: its caption, the right button as GO, its
// timers, the time-code clock's wind buttons, the closing order, the caption
// of the document windows and the engine's hot keys in the running program.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "AppFixture.h"
#include "app/EngineConfiguration.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "engine/core/TimeCodeClock.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "platform/core/Keys.h"
#include "platform/ui/View.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;

// The cue list view keeps no selection yet: this one does, so that the
// current cue and a GO's advance can be seen.
class SelectingCuesView : public CCuesView {
public:
    int GetSelectedIndex() const override { return selected; }
    int GetFocusedIndex() const override { return selected; }
    int SelectItem(int index) override { return selected = index; }
    // This view is only constructed and added to a document, with no window created for it here,
    // so updates from the document are dropped instead of reaching the base class.
    void OnUpdate(plat::View*, plat::LPARAM, plat::Object*) override {}
    // One field stands for both selection and focus, so SelectItem moves the two together. It
    // starts at -1, no row, until a cue is selected.
    int selected = -1;
};

class MainFrame : public AppTest {
protected:
    // Starts the program with cue lists of four memo cues each, opened in order.
    void StartWithShows(int count) {
        // An ASSERT in a helper leaves only the helper, not the test that called it. A test that
        // needs the lists has to check for itself that they are there, as the comparison with {0,
        // 0} does in the right button test.
        ASSERT_TRUE(Start());
        for (int i = 1; i <= count; ++i) {
            std::string name = "Show" + std::to_string(i);
            auto* doc = dynamic_cast<CCuesDoc*>(
                app->OpenDocumentFile(Put(name + ".kiv", CuesFile(name, {"A", "B", "C", "D"}))));
            ASSERT_NE(doc, nullptr);
            // Ahead of the window's own view, which stays.
            views.push_back(std::make_unique<SelectingCuesView>());
            plat::View* real = doc->GetViews().front();
            // The order of these three calls matters: the list goes from real, to real and test
            // view, to test view alone, to test view and real. The document is never without a
            // view, and afterwards GetViews().front() is the selecting view while
            // GetViews().back() is the one with a frame window, which the caption and closing
            // tests look up.
            doc->AddView(views.back().get());
            doc->RemoveView(real);
            doc->AddView(real);
            // Puts each list at its first cue, so a GO shows as a step from 0 to 1.
            doc->SelectCue(0);
            shows.push_back(doc);
        }
        ProcessEvents();
    }
    std::vector<int> Current() {
        // One number per list in the order of opening: {0, 1} means that the first show stands at
        // cue 0 and the second at cue 1.
        std::vector<int> current;
        for (CCuesDoc* doc : shows) current.push_back(doc->GetCurrentCue());
        return current;
    }
    void RightMouse(int on, int mode, int list) {
        // The frame works from settings it has loaded, so the three profile values take effect
        // only with the LoadSettings call after them. The list number counts from 1: list 2 is
        // shows[1].
        harness.Profile().WriteProfileInt("Settings", "RightMouseButton", on);
        harness.Profile().WriteProfileInt("Settings", "RightMouseState", mode);
        harness.Profile().WriteProfileInt("Settings", "MouseList", list);
        Main()->LoadSettings();
    }
    QWidget* Area() { return Main()->GetMDIClient(); }

    // Plain pointers to documents the program owns. Once a list has been closed its entry must not
    // be used again, and neither may Current(), which goes through them all.
    std::vector<CCuesDoc*> shows;
    // Owned here, while the documents hold only the raw pointers passed to AddView.
    std::vector<std::unique_ptr<SelectingCuesView>> views;
};

TEST_F(MainFrame, TheCaptionNamesTheWorkspaceTheDesktopAndTheLock) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Untitled [edit]");
    // The caption shows the workspace without its extension: "Show.workkiv" appears as "Show".
    Main()->m_strWorkspaceTitle = "Show.workkiv";
    // The lock flag is kept for each desktop. It is set before the switch, which rebuilds the
    // caption, and it stays set for the play desktop when the edit desktop's caption later appears
    // without the mark.
    app->m_bViewsLocked[DESKTOP_PLAY] = true;
    Main()->SwitchToDesktop(DESKTOP_PLAY);
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Show [play] ----Views Locked----");
    // Whatever text is asked for, the frame builds its own.
    Main()->SetWindowText("");
    Main()->OnUpdateFrameTitle(true);
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Show [play] ----Views Locked----");
    Main()->SwitchToDesktop(DESKTOP_EDIT);
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Show [edit]");
}

TEST_F(MainFrame, TheRightButtonGoesTheChosenListInBothModes) {
    StartWithShows(2);
    ASSERT_EQ(Current(), (std::vector<int>{0, 0}));

    // Mode 1: down GOes; held, a second down does nothing; after the release it GOes again.
    RightMouse(1, 1, 2);
    QTest::mousePress(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{0, 1}));
    QTest::mousePress(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{0, 1}));
    QTest::mouseRelease(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{0, 1}));
    // A click is a press and a release. In mode 1 only the press counts, so the second list moves
    // one step, from 1 to 2, and not two.
    QTest::mouseClick(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{0, 2}));

    // Any other mode: the release after a press GOes.
    RightMouse(1, 0, 1);
    QTest::mousePress(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{0, 2}));
    QTest::mouseRelease(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{1, 2}));
    // A release without its press does nothing.
    QTest::mouseRelease(Area(), Qt::RightButton);
    EXPECT_EQ(Current(), (std::vector<int>{1, 2}));
}

TEST_F(MainFrame, TheRightButtonIsSwallowedWhileItIsGoEvenWithoutItsList) {
    StartWithShows(2);
    // Counts the presses that get as far as the window. Returning false lets each event go on, so
    // the counting itself swallows nothing.
    struct Seen : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++presses;
            return false;
        }
    } seen;
    Area()->installEventFilter(&seen);
    // Two lists are open, so 3, 0 and -1 name none of them: no list moves, yet the press is still
    // held back. In the last case the setting is off, and the press comes through although list 1
    // exists.
    struct Case {
        int on;
        int list;
        int reachesTheWindow;
    } cases[] = {{1, 3, 0}, {1, 0, 0}, {1, -1, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("MouseList " + std::to_string(c.list) + ", on " + std::to_string(c.on));
        seen.presses = 0;
        RightMouse(c.on, 1, c.list);
        QTest::mouseClick(Area(), Qt::RightButton);
        EXPECT_EQ(seen.presses, c.reachesTheWindow);
        EXPECT_EQ(Current(), (std::vector<int>{0, 0}));
    }
    Area()->removeEventFilter(&seen);
}

TEST_F(MainFrame, TheAutosaveTimerFollowsItsSettingsAndTheDesktop) {
    ASSERT_TRUE(Start());
    // The minutes are held between 1 and 45: 0 and -5 become 1, and 60 becomes 45. With the
    // setting off, or on the play desktop, the period is 0 whatever the minutes say.
    struct Case {
        int on;
        int minutes;
        int desktop;
        int period;  // minutes; 0 when no timer runs
    } cases[] = {
        {1, 3, DESKTOP_EDIT, 3},   {1, 0, DESKTOP_EDIT, 1},   {1, -5, DESKTOP_EDIT, 1},
        {1, 45, DESKTOP_EDIT, 45}, {1, 60, DESKTOP_EDIT, 45}, {0, 3, DESKTOP_EDIT, 0},
        {1, 3, DESKTOP_PLAY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.on) + "/" + std::to_string(c.minutes) + "/" +
                     std::to_string(c.desktop));
        harness.Profile().WriteProfileInt("Settings", "AutosaveOn", c.on);
        harness.Profile().WriteProfileInt("Settings", "AutosaveMinutes", c.minutes);
        // The desktop is switched before the settings are loaded, so the timer is worked out for
        // the desktop of this case.
        Main()->SwitchToDesktop(c.desktop);
        Main()->LoadSettings();
        // This member holds the period in force, not the stored setting: with 3 minutes stored it
        // is 0 on the play desktop.
        EXPECT_EQ(Main()->m_nAutosaveMinutes, c.period);
        EXPECT_EQ(Main()->m_nAutosaveTimer != 0, c.period != 0);
        // The playing status runs on both desktops.
        EXPECT_NE(Main()->m_nStatusTimer, 0u);
    }
    // The last case leaves the play desktop current.
    Main()->SwitchToDesktop(DESKTOP_EDIT);
}

TEST_F(MainFrame, TheClockPaneTimerRunsOnceWhileTheClockRuns) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Main()->m_nClockTimer, 0u);
    Main()->OnCmdMsg(ID_TIMECODE_PLAY, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(Main()->m_bTimeCodeRunning);
    plat::UINT_PTR clock = Main()->m_nClockTimer;
    EXPECT_NE(clock, 0u);
    // Restarting the timers (a desktop switch, the options) keeps one clock timer.
    Main()->StartTimers();
    // The same timer id as before shows that the running timer was kept, not joined or replaced by
    // a second one.
    EXPECT_EQ(Main()->m_nClockTimer, clock);
    harness.Pump();
    Main()->OnCmdMsg(ID_TIMECODE_STOP, plat::CN_COMMAND, nullptr);
    EXPECT_FALSE(Main()->m_bTimeCodeRunning);
    EXPECT_EQ(Main()->m_nClockTimer, 0u);
    // The engine reports a start of its own.
    Main()->OnMessage(WM_TIMECODE_STATE, 1, 0);
    EXPECT_TRUE(Main()->m_bTimeCodeRunning);
    EXPECT_NE(Main()->m_nClockTimer, 0u);
    // State 1 above marked the clock as running and started the timer; state 3 undoes both, just
    // as the stop command does.
    Main()->OnMessage(WM_TIMECODE_STATE, 3, 0);
    EXPECT_FALSE(Main()->m_bTimeCodeRunning);
    EXPECT_EQ(Main()->m_nClockTimer, 0u);
}

TEST_F(MainFrame, RewindStopsAtTheStartOfTheDay) {
    ASSERT_TRUE(Start());
    // A wind step is 1000. The time is unsigned, so 400 less 1000 would wrap round to a huge
    // value; rewinding has to stop at 0 instead.
    struct Case {
        plat::UINT message;
        plat::DWORD from;
        plat::DWORD to;
    } cases[] = {
        {WM_TIMECODE_REWIND, 5000, 4000}, {WM_TIMECODE_REWIND, 1000, 0},
        {WM_TIMECODE_REWIND, 400, 0},     {WM_TIMECODE_REWIND, 0, 0},
        {WM_TIMECODE_FORWARD, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " from " + std::to_string(c.from));
        SetTimeCodeTime(c.from);
        Main()->OnMessage(c.message, 0, 0);
        EXPECT_EQ(GetTimeCodeTime(), c.to);
    }
}

TEST_F(MainFrame, CancelInTheCloseQuestionKeepsEverything) {
    StartWithShows(1);
    std::string config = EngineConfigurationPath();
    // Removed first, so that the file's presence later tells whether a close has written it.
    std::filesystem::remove(config);
    shows[0]->SetModifiedFlag(true);
    boxes.Answer(plat::IDCANCEL);
    Main()->OnClose();
    // Cancel at the first question ends the closing: the modified list is not asked about any
    // more.
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    ASSERT_NE(Main(), nullptr);
    EXPECT_FALSE(Main()->m_bClosing);
    EXPECT_NE(Main()->m_nStatusTimer, 0u);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(shows[0]->IsModified());
    EXPECT_FALSE(plat::FileExists(config));
    EXPECT_TRUE(harness.Profile().GetEntries("Environment").size() == 1u);  // the mark only

    // No to the workspace and to the list: nothing saved, everything closes,
    // the last workspace and the configuration are written.
    boxes.Answer(plat::IDNO).Answer(plat::IDNO);
    // Kept because the application gives no main frame after the close. The frame object is still
    // read just below, so OnClose must not delete it at once.
    CMainFrame* main = Main();
    main->OnClose();
    EXPECT_TRUE(main->m_bClosing);
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(plat::FileExists(config));
    EXPECT_EQ(harness.Profile().GetProfileString("Environment", "MRUWorkspace", "x"), "");
    // The fallback -1 differs from the expected 3, so a missing entry fails here.
    EXPECT_EQ(harness.Profile().GetProfileInt("Environment", "MainFrameState", -1), 3);
}

TEST_F(MainFrame, DocumentWindowsShowTheirStateInTheirCaption) {
    StartWithShows(1);
    // The last view is the window's own; the selecting view in front of it has no frame to ask.
    auto* frame = dynamic_cast<CBaseFrame*>(shows[0]->GetViews().back()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // Without a letter (an effects list's frame never has one).
    frame->m_strListLetter.clear();
    EXPECT_EQ(frame->BuildCaption(), "Cues - Show1");
    shows[0]->SetModifiedFlag(true);
    shows[0]->m_bRecovered = 1;
    // BuildCaption works from the state at the moment of the call, so changed flags show without
    // any refresh. The star for unsaved changes comes first, then the recovered mark, then the
    // lock.
    EXPECT_EQ(frame->BuildCaption(), "Cues - Show1* (Recovered)");
    app->m_bViewsLocked[DESKTOP_EDIT] = true;
    EXPECT_EQ(frame->BuildCaption(), "Cues - Show1* (Recovered) >LOCKED<");
    app->m_bViewsLocked[DESKTOP_EDIT] = false;
    frame->m_strListLetter = "A";
    shows[0]->m_bRecovered = 0;
    EXPECT_EQ(frame->BuildCaption(), "{A} Cues - Show1*");
    shows[0]->GetList()->m_bLearnTimeCode = 1;
    EXPECT_EQ(frame->BuildCaption(), "{A} Cues - Show1*    [Learning Time Code]");
    shows[0]->GetList()->m_bLearnTimeCode = 0;
    // The frame's text is built whatever is asked for.
    frame->SetWindowText("anything");
    EXPECT_EQ(frame->GetWindowText(), "{A} Cues - Show1*");

    std::string lib = Put("Lib.sou", EffectsFile("Lib", {"Rain"}));
    plat::Document* effects = app->OpenDocumentFile(lib);
    ASSERT_NE(effects, nullptr);
    auto* effectsFrame = dynamic_cast<CBaseFrame*>(effects->GetViews().front()->GetParentFrame());
    ASSERT_NE(effectsFrame, nullptr);
    EXPECT_EQ(effectsFrame->BuildCaption(), "Effects - Lib");
}

TEST_F(MainFrame, OpenCueListsAreLetteredInOrderAndTheLettersFollowAClose) {
    StartWithShows(3);
    // The letter is held twice, by the document and by its effect list, and the pair checks that
    // both agree.
    auto letterOf = [](CCuesDoc* doc) {
        return std::make_pair(doc->m_strListLetter, doc->GetList()->GetListLetter());
    };
    EXPECT_EQ(letterOf(shows[0]), std::make_pair(std::string("A"), std::string("A")));
    EXPECT_EQ(letterOf(shows[2]), std::make_pair(std::string("C"), std::string("C")));
    auto* frame = dynamic_cast<CBaseFrame*>(shows[2]->GetViews().back()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->BuildCaption().substr(0, 4), "{C} ");
    // The second list closes: the third becomes B at the next idle.
    shows[1]->OnCloseDocument();
    // The letters are given out again in the idle work, which the test runs by hand because no
    // main loop does it here.
    app->OnIdle(0);
    EXPECT_EQ(letterOf(shows[2]), std::make_pair(std::string("B"), std::string("B")));
    EXPECT_EQ(frame->BuildCaption().substr(0, 4), "{B} ");
}

TEST_F(MainFrame, ClosingTheCueListWindowAsksAndClosesTheWholeList) {
    StartWithShows(1);
    auto* frame = dynamic_cast<CCuesFrm*>(shows[0]->GetViews().back()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    boxes.Answer(plat::IDNO);
    frame->OnClose();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Close Show1.kiv?"});
    EXPECT_EQ(Documents().size(), 1u);
    boxes.Answer(plat::IDYES);
    frame->OnClose();
    EXPECT_TRUE(Documents().empty());
    harness.Pump();
    ProcessEvents();
    // One question for the No and one for the Yes. The events are run first, so a further question
    // raised late by the closing would be counted too.
    EXPECT_EQ(boxes.AskedBoxes().size(), 2u);
}

TEST_F(MainFrame, AListHotKeyGoesItsListInTheRunningProgram) {
    StartWithShows(2);
    CEffectList* list = shows[1]->GetList();
    CHotKey go;
    go.m_nVirtualKey = 'G';
    go.m_nAction = ACTION_GO_LIST;
    list->SetHotKey(ACTION_GO_LIST, go);
    list->m_bKeyboardTriggers = 1;
    // Called last, when both the hot key and the list's keyboard switch are set.
    list->ReloadTriggers();
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main()));

    // Sent to the native window rather than to a chosen widget, so the key takes the way through
    // Qt's own delivery.
    QTest::keyClick(Main()->windowHandle(), Qt::Key_G);
    harness.Pump();
    ProcessEvents();
    harness.Pump();
    // Only the second list was given the key, so the first stays at cue 0.
    EXPECT_EQ(Current(), (std::vector<int>{0, 1}));
    // Another key does nothing.
    QTest::keyClick(Main()->windowHandle(), Qt::Key_H);
    harness.Pump();
    ProcessEvents();
    EXPECT_EQ(Current(), (std::vector<int>{0, 1}));
}

}  // namespace
