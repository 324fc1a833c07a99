// The command interface console in the running program, offscreen: typing,
// completion and Enter; every command carried out against real documents
// with the result it answers; the remote command through the engine and
// through the single-instance socket; the console's place per desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "AppFixture.h"
#include "app/CommandExecutor.h"
#include "app/CommandInterfaceDlg.h"
#include "app/DesktopPassword.h"
#include "app/MenuTables.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/EffectsDoc.h"
#include "platform/core/Profile.h"
#include "platform/ui/SingleInstance.h"
#include "support/ScopedEffectClass.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using namespace cmdtext;

// Memo rows that record what is done to them and have a length.
std::vector<std::string> g_calls;

// Stands in for the memo effect while a test runs. Each transport method logs its call and then
// hands on to CEffect, so tests can check which cues a command reached and in what order while the
// normal cue behaviour still runs.
class RecordingCue : public CEffect {
public:
    explicit RecordingCue(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_MEMO;
        m_strTypeName = "Memo";
    }
    RecordingCue(const RecordingCue& other) : CEffect(other) {}
    // The copy has to be a RecordingCue as well, otherwise a cloned cue would no longer write to
    // g_calls.
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<RecordingCue>(*this);
    }
    // Reports a length and SetDuration stores it in milliseconds in m_nLength, which gives the SET
    // TIME checks a value to change and read back through GetLength.
    int HasDuration() const override { return 1; }
    void SetDuration(int ms) override { m_nLength = ms; }
    // The entry is written before the base call, so g_calls holds the order in which the methods
    // were entered. A cue numbered 2 that is cued logs "Q2.Cue".
    int Cue() override {
        g_calls.push_back("Q" + m_strCueNumber + ".Cue");
        return CEffect::Cue();
    }
    int Play(int mode) override {
        g_calls.push_back("Q" + m_strCueNumber + ".Play");
        return CEffect::Play(mode);
    }
    int Pause() override {
        g_calls.push_back("Q" + m_strCueNumber + ".Pause");
        return CEffect::Pause();
    }
    int Stop() override {
        g_calls.push_back("Q" + m_strCueNumber + ".Stop");
        return CEffect::Stop();
    }
};

// Factory with the signature the fixture registers for EFFECT_MEMO; the caller owns the new cue.
std::unique_ptr<CEffect> CreateRecordingCue(plat::HWND notify) {
    return std::make_unique<RecordingCue>(notify);
}

class CommandInterface : public AppTest {
protected:
    // The member cueClass_ is built before this body runs, so EFFECT_MEMO already creates
    // RecordingCue objects when the first list is made. GoogleTest builds a new fixture for each
    // test, so clearing the global log here keeps calls from one test out of the next.
    CommandInterface() : cueClass_(EFFECT_MEMO, &CreateRecordingCue) { g_calls.clear(); }

    CCommandInterfaceDlg* Console() const { return Main()->m_pCommandInterface; }

    // A new cue list with cues numbered as given (each 10 s long).
    CCuesDoc* NewList(const std::vector<std::string>& numbers) {
        // An empty path asks the template for a new document instead of loading one. The letters
        // in commands follow the order in which cue lists are made: the first list is A, the
        // second B.
        plat::Document* doc = app->m_pCuesTemplate->OpenDocumentFile(std::string());
        EXPECT_NE(doc, nullptr);
        app->CreateCuesWindows(doc);
        auto* cues = dynamic_cast<CCuesDoc*>(doc);
        for (const std::string& number : numbers) {
            std::unique_ptr<CEffect> ownedEffect = cues->GetList()->CreateEffect(EFFECT_MEMO);
            // The raw pointer is taken before ownership moves into the list below, and it serves
            // only to fill in the cue before it is inserted.
            CEffect* effect = ownedEffect.get();
            effect->m_strCueNumber = number;
            effect->SetDuration(10000);
            // Inserting at the end index puts each cue in front of the end-of-show row, so rows
            // keep the order of the given numbers. A list made from two numbers therefore counts
            // three rows.
            cues->InsertEffect(cues->GetEndIndex(), std::move(ownedEffect), true);
        }
        cues->SelectCue(0);
        // Building the list may mark it as changed. Clearing the flag means a later IsModified
        // shows only what the tested command did.
        cues->SetModifiedFlag(false);
        ProcessEvents();
        return cues;
    }

    // Types the line and presses Enter; the result in the status line.
    std::string Run(const std::string& line) {
        // The line must already parse as complete, because Enter on an incomplete line only
        // completes it and the command would not run. With a complete line a single OnOK carries
        // it out.
        Console()->SetCommandText(line);
        EXPECT_TRUE(Console()->GetParser().IsComplete()) << line;
        Console()->OnOK();
        // Read before pending events are processed, so the text is the answer to this command and
        // not something a later event wrote.
        std::string result = Console()->GetStatusText();
        harness.Pump();
        ProcessEvents();
        return result;
    }

    // The index is a zero-based row, not a cue number: in a list made from 1, 2 and 7, row 2 is
    // cue 7.
    CEffect* Cue(CCuesDoc* doc, int index) { return doc->GetList()->GetEffect(index); }

    kivtest::ScopedEffectClass cueClass_;
};

// ------------------------------------------------------------------ the console

TEST_F(CommandInterface, TypingShowsTheParseEnterCompletesThenExecutes) {
    ASSERT_TRUE(Start());
    CCommandInterfaceDlg* console = Console();
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->isVisible()) << "hidden until asked for";
    EXPECT_EQ(console->windowTitle(), "Command Interface");

    // One letter is enough to find the verb, but the line still counts as unfinished. The first
    // Enter therefore only writes out GO, and it takes the second Enter to execute it.
    QTest::keyClicks(console->GetEdit(), "g");
    EXPECT_EQ(console->GetStatusText(), "Invalid :\t\tGO");
    QTest::keyClick(console->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(console->GetCommandText(), "GO");
    EXPECT_EQ(console->GetStatusText(), "Accepted:\tGO");
    // No cue list: the GO is answered and the line emptied.
    QTest::keyClick(console->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(console->GetCommandText(), "");
    EXPECT_EQ(console->GetStatusText(), kListNotFound);
    EXPECT_EQ(console->GetStatusLine()->text().toStdString(), kListNotFound);

    // A failed token: Enter leaves the line alone.
    console->SetCommandText("GO b Q5");
    // The status names the token that failed and what was expected there. Since nothing can be
    // completed, OnOK keeps the text so that the operator can correct it.
    EXPECT_EQ(console->GetStatusText(), "Invalid :\t\tGO <Invalid Cue List: A-Z>");
    console->OnOK();
    EXPECT_EQ(console->GetCommandText(), "GO b Q5");
    // COPY Q5 TO is complete as far as it goes: Enter empties it, runs nothing.
    console->SetCommandText("COPY Q5 TO");
    console->OnOK();
    EXPECT_EQ(console->GetCommandText(), "");
    EXPECT_EQ(console->GetStatusText(), "Invalid :\t\tCOPY Q5 TO ");

    // Esc does nothing; the window only goes with the main window.
    console->show();
    // Qt dialogs hide on Escape and on close() by default, so both are tried here to show that the
    // console overrides that.
    QTest::keyClick(console->GetEdit(), Qt::Key_Escape);
    EXPECT_TRUE(console->isVisible());
    console->close();
    EXPECT_TRUE(console->isVisible());

    // No more than 128 characters.
    console->GetEdit()->setText(QString(200, 'x'));
    EXPECT_EQ(console->GetCommandText().size(), CCommandParser::kMaxLine);
}

TEST_F(CommandInterface, TheConsoleIsStretchedSidewaysOnly) {
    ASSERT_TRUE(Start());
    CCommandInterfaceDlg* console = Console();
    EXPECT_EQ(console->minimumWidth(), 128);
    EXPECT_EQ(console->maximumWidth(), 800);
    // Equal minimum and maximum heights fix the height, while the differing widths above leave the
    // window free to stretch sideways.
    EXPECT_EQ(console->minimumHeight(), console->maximumHeight());
    EXPECT_LE(console->maximumHeight(), 72);
}

TEST_F(CommandInterface, TheMenuCommandShowsAndHidesItPerDesktop) {
    ASSERT_TRUE(Start());
    CMainFrame* main = Main();
    // The command is a toggle: the first call shows the console and records that for the current
    // desktop, and the same call further down hides it again.
    main->OnCmdMsg(ID_VIEW_COMMAND_INTERFACE, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(Console()->isVisible());
    EXPECT_TRUE(main->m_bConsoleVisible[DESKTOP_EDIT]);
    // Moved by the operator: the place is kept for this desktop.
    Console()->move(123, 145);
    ProcessEvents();
    // The position is read back instead of being compared with 123,145, because move() places the
    // window with its frame while geometry() leaves the frame out.
    QRect g = Console()->geometry();
    EXPECT_EQ(main->m_rcConsole[DESKTOP_EDIT].left, g.left());
    EXPECT_EQ(main->m_rcConsole[DESKTOP_EDIT].top, g.top());

    // The play desktop has its own: hidden there.
    main->SwitchToDesktop(DESKTOP_PLAY);
    // Visibility is stored per desktop, so switching hides the console here and switching back
    // restores both its visibility and its place.
    EXPECT_FALSE(Console()->isVisible());
    main->SwitchToDesktop(DESKTOP_EDIT);
    EXPECT_TRUE(Console()->isVisible());
    EXPECT_EQ(Console()->geometry().topLeft(), g.topLeft());

    main->OnCmdMsg(ID_VIEW_COMMAND_INTERFACE, plat::CN_COMMAND, nullptr);
    EXPECT_FALSE(Console()->isVisible());
    EXPECT_FALSE(main->m_bConsoleVisible[DESKTOP_EDIT]);
    // In the Window menu of every window kind.
    for (FrameKind kind : kFrameKinds) {
        // Only the direct items of each top-level menu are searched, so the command has to sit at
        // that level for every frame kind.
        bool found = false;
        for (const plat::MenuItem& menu : MenuTable(kind))
            for (const plat::MenuItem& item : menu.items)
                found = found || item.id == ID_VIEW_COMMAND_INTERFACE;
        EXPECT_TRUE(found) << FrameKindName(kind);
    }
}

// ------------------------------------------------------------------ verbs

TEST_F(CommandInterface, VerbsNeedACueListAndActOnTheNamedOne) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Run("GO"), kListNotFound);
    EXPECT_EQ(Run("PANIC"), kOK) << "a panic needs no list";
    app->m_pEffectsTemplate->OpenDocumentFile(std::string());
    ProcessEvents();
    // The open effects list takes no letter either: the cue list made next is still addressed as
    // A.
    EXPECT_EQ(Run("GO"), kListNotFound) << "an effects list is no cue list";

    CCuesDoc* a = NewList({"1", "2", "3"});
    CCuesDoc* b = NewList({"1", "2"});
    // Row 1 is cue 2. GO B names no cue, so it plays the selected one, and the log must show Q2
    // rather than Q1.
    b->SelectCue(1);
    EXPECT_EQ(Run("GO B"), kOK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q2.Cue", "Q2.Play"}));
    EXPECT_EQ(Run("GO C"), kListNotFound);

    g_calls.clear();
    EXPECT_EQ(Run("GO Q3 A"), kOK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q3.Cue", "Q3.Play"}));
    // Q3 sits in row 2 of three cues, so after GO the selection moves to row 3, the end-of-show
    // row.
    EXPECT_EQ(a->GetCurrentCue(), a->GetEndIndex()) << "advanced past the cue";

    // A cue that is not there: nothing is played, selected or stopped.
    g_calls.clear();
    a->SelectCue(0);
    // Q2.5 lies between two existing cues and must not be rounded to either. The selection stays
    // at row 0 and the log stays empty for all six verbs.
    for (const char* line : {"GO Q99 A", "GOTO Q2.5 A", "PLAY Q99 A", "STOP Q99 A", "PAUSE Q99 A",
                             "CUE Q99 A"}) {
        EXPECT_EQ(Run(line), kCueNotFound) << line;
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(a->GetCurrentCue(), 0);

    // Rows count from zero, so Q2 is row 1; NEXT moves to row 2 and PREVIOUS back to row 1.
    EXPECT_EQ(Run("GOTO Q2 A"), kOK);
    EXPECT_EQ(a->GetCurrentCue(), 1);
    EXPECT_EQ(Run("NEXT A"), kOK);
    EXPECT_EQ(a->GetCurrentCue(), 2);
    EXPECT_EQ(Run("PREVIOUS A"), kOK);
    EXPECT_EQ(a->GetCurrentCue(), 1);

    g_calls.clear();
    EXPECT_EQ(Run("PLAY Q1 A"), kOK);
    EXPECT_EQ(Run("PAUSE Q1 A"), kOK);
    EXPECT_EQ(Run("STOP Q1 A"), kOK);
    EXPECT_EQ(Run("CUE Q2 A"), kOK);
    // PLAY cues the effect before playing it, just as GO does, which is why one PLAY leaves two
    // entries. PAUSE, STOP and CUE leave one each.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q1.Cue", "Q1.Play", "Q1.Pause", "Q1.Stop",
                                                 "Q2.Cue"}));
    EXPECT_EQ(a->GetCurrentCue(), 1) << "PLAY does not advance";
    // The end-of-show row is never played from here.
    g_calls.clear();
    // With the end-of-show row selected and no cue named, the commands still answer kOK but reach
    // no cue, so an OK result alone does not prove that something played.
    a->SelectCue(a->GetEndIndex());
    EXPECT_EQ(Run("PLAY A"), kOK);
    EXPECT_EQ(Run("CUE A"), kOK);
    EXPECT_TRUE(g_calls.empty());

    EXPECT_EQ(Run("PANIC B"), kOK);
}

TEST_F(CommandInterface, GoTakesTheActiveCueList) {
    ASSERT_TRUE(Start());
    NewList({"1"});
    CCuesDoc* b = NewList({"7", "8"});
    // The second list was opened last and is the active one. Without a letter GO must use it, and
    // its row 1 is cue 8; falling back to list A would log Q1.
    b->SelectCue(1);
    EXPECT_EQ(Run("GO"), kOK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q8.Cue", "Q8.Play"}));
}

// ------------------------------------------------------------------ SET

TEST_F(CommandInterface, SetChangesTheCueAndMarksTheList) {
    ASSERT_TRUE(Start());
    CCuesDoc* a = NewList({"1", "2", "7"});
    CEffect* one = Cue(a, 0);
    CEffect* seven = Cue(a, 2);

    // The cue is looked up before anything is changed, so a failed SET leaves the modified flag
    // clear.
    EXPECT_EQ(Run("SET TIME 5 Q99"), kCueNotFound);
    EXPECT_FALSE(a->IsModified());

    EXPECT_EQ(Run("SET DESCRIPTION \"Door slam\" Q1"), kOK);
    EXPECT_EQ(one->m_strDescription, "Door slam");
    EXPECT_EQ(one->m_bCustomDescription, 1);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(Run("SET DESCRIPTION \"\" Q1"), kOK);
    EXPECT_EQ(one->m_strDescription, "");

    EXPECT_EQ(Run("SET CUE# Q7.5 Q7"), kOK);
    // The number is stored with two decimals, so 7.5 becomes "7.50". Renumbering changes only the
    // text and the cue keeps its row.
    EXPECT_EQ(seven->m_strCueNumber, "7.50");
    EXPECT_EQ(a->GetList()->GetIndex(seven), 2) << "not moved";

    // A sign makes the time relative: 10000 ms plus 2500 gives 12500. The next command takes off
    // half a millisecond, too little to change the stored length. Without a sign the value is
    // absolute, so 3 gives 3000, and 3000 minus 9000 is held at 0.
    EXPECT_EQ(Run("SET TIME +2.5 Q1"), kOK);
    EXPECT_EQ(one->GetLength(), 12500);
    EXPECT_EQ(Run("SET TIME -0.0005 Q1"), kOK);
    EXPECT_EQ(one->GetLength(), 12500);
    EXPECT_EQ(Run("SET TIME 3 Q1"), kOK);
    EXPECT_EQ(one->GetLength(), 3000);
    EXPECT_EQ(Run("SET TIME -9 Q1"), kOK);
    EXPECT_EQ(one->GetLength(), 0) << "never below nothing";

    // Levels: hundredths of a dB, 10000 is full level.
    int left = 0, right = 0;
    // An unsigned level is an amount below full: 6 dB is 600 hundredths, so 10000 - 600 = 9400 on
    // both sides.
    EXPECT_EQ(Run("SET VOLUME 6 Q1"), kOK);
    one->GetGroupVolume(1, left, right);
    EXPECT_EQ(left, 9400);
    EXPECT_EQ(right, 9400);
    // Items separated by commas go to successive channels starting at 1, so the 10 lands on
    // channel 2 as 10000 - 1000 = 9000.
    EXPECT_EQ(Run("SET VOLUME 6,10 Q2"), kOK);
    Cue(a, 1)->GetGroupVolume(2, left, right);
    EXPECT_EQ(left, 9000);
    EXPECT_EQ(Run("SET VOLUME 3=12,0 Q1"), kOK);
    one->GetGroupVolume(3, left, right);
    EXPECT_EQ(left, 8800);
    one->GetGroupVolume(4, left, right);
    EXPECT_EQ(left, 10000) << "the item after channel 3 is channel 4";
    // Signed levels are relative and the colon splits left from right. Channel 3 stood at 8800, so
    // +6 gives 9400 on the left and -6 gives 8200 on the right.
    EXPECT_EQ(Run("SET VOLUME 3=+6:-6 Q1"), kOK);
    one->GetGroupVolume(3, left, right);
    EXPECT_EQ(left, 9400);
    EXPECT_EQ(right, 8200);
    EXPECT_EQ(Run("SET VOLUME 4=+6 Q1"), kOK);
    one->GetGroupVolume(4, left, right);
    EXPECT_EQ(left, 10000) << "held at full level";

    for (int g = 1; g <= 8; ++g) one->m_assignments.SetAssignFlag(g, 0);
    // Numbers outside 1 to 8 are accepted but have no effect. The flags were cleared just before,
    // so any flag set now would have come from this command.
    EXPECT_EQ(Run("SET ASSIGN 0,9,12 Q1"), kOK);
    for (int g = 0; g <= 8; ++g) EXPECT_EQ(one->m_assignments.GetAssignFlag(g), 0) << g;
    EXPECT_EQ(Run("SET ASSIGN 1,3 Q1"), kOK);
    EXPECT_EQ(one->m_assignments.GetAssignFlag(1), 1);
    EXPECT_EQ(one->m_assignments.GetAssignFlag(3), 1);
    EXPECT_EQ(Run("SET UNASSIGN 3 Q1"), kOK);
    EXPECT_EQ(one->m_assignments.GetAssignFlag(3), 0);

    one->m_bTimeCode = 0;
    EXPECT_EQ(Run("SET TIMECODE 1:0:0:0 Q1"), kOK);
    EXPECT_EQ(one->m_bTimeCode, 1);
    EXPECT_EQ(one->m_nStampHours, 1);
    // The sign makes this relative too. 15 frames off 1:00:00:00 borrows a second of 30 frames,
    // and 30 - 15 leaves 0:59:59:15.
    EXPECT_EQ(Run("SET TIMECODE -0:0:0:15 Q1"), kOK);
    EXPECT_EQ(one->m_nStampHours, 0);
    EXPECT_EQ(one->m_nStampMinutes, 59);
    EXPECT_EQ(one->m_nStampSeconds, 59);
    EXPECT_EQ(one->m_nStampFrames, 15);

    EXPECT_EQ(Run("SET TRIGGER Ctrl+F5 Q1"), kOK);
    EXPECT_EQ(one->m_bHotKey, 1);
    EXPECT_EQ(one->m_hotKey.m_bCtrl, 1);
    // The key is held as a scan code despite the member's name, so the expected value has to go
    // through KeyToScanCode.
    EXPECT_EQ(one->m_hotKey.m_nVirtualKey, CHotKey::KeyToScanCode("F5"));
    EXPECT_EQ(Run("SET TRIGGER 90,60,127 Q1"), kOK);
    EXPECT_EQ(one->m_bHotMidi, 1);
    // The first MIDI number is read as hexadecimal and the two data bytes as decimal: "90,60,127"
    // gives 0x90, 60 and 127.
    EXPECT_EQ(one->m_hotMidi.m_nStatus, 0x90);
    EXPECT_EQ(one->m_hotMidi.m_nData1, 60);
    EXPECT_EQ(one->m_hotMidi.m_nData2, 127);
}

TEST_F(CommandInterface, EditingIsRefusedOnThePlayDesktopFirst) {
    ASSERT_TRUE(Start());
    Main()->SwitchToDesktop(DESKTOP_PLAY);
    // Neither list C nor cue Q99 exists, so the answer shows which check comes first: the desktop
    // is tested before the list and the cue.
    EXPECT_EQ(Run("SET TIME 5 Q99 C"), kEditDesktopOnly) << "before the list and the cue";
    CCuesDoc* a = NewList({"1"});
    for (const char* line : {"SET TIME 5", "COPY Q1 TO Q2", "DELETE Q1", "LEARN", "NEW CUES",
                             "PROPERTIES", "TRIGGER F5"})
        EXPECT_EQ(Run(line), kEditDesktopOnly) << line;
    // One cue plus the end-of-show row makes 2, so neither COPY nor DELETE has touched the list.
    EXPECT_EQ(a->GetList()->GetCount(), 2);
    EXPECT_FALSE(a->IsModified());
    EXPECT_EQ(Run("GO"), kOK) << "the show still runs";
}

// ------------------------------------------------------------------ command words

TEST_F(CommandInterface, ListCommandsCopyDeleteLearnTriggerColumnList) {
    ASSERT_TRUE(Start());
    CCuesDoc* a = NewList({"1", "2"});
    CCuesDoc* b = NewList({"5"});

    EXPECT_EQ(Run("COPY Q1 TO Q1.5 A"), kOK);
    // Two cues and the end-of-show row made 3 rows and the copy makes 4. It stands in row 1,
    // between cues 1 and 2.
    ASSERT_EQ(a->GetList()->GetCount(), 4);
    EXPECT_EQ(Cue(a, 1)->m_strCueNumber, "1.50");
    EXPECT_EQ(Run("COPY Q9 TO Q9.5 A"), kCueNotFound);

    EXPECT_EQ(Run("DELETE Q99 A"), kCueNotFound);
    EXPECT_EQ(Run("DELETE Q1.5 A"), kOK);
    EXPECT_EQ(a->GetList()->GetCount(), 3);
    // Without a cue number DELETE takes the selected row. The end-of-show row does not count as a
    // cue, so the command is refused and the count stays at 3.
    a->SelectCue(a->GetEndIndex());
    EXPECT_EQ(Run("DELETE A"), kCueNotFound) << "the end of the show stays";
    EXPECT_EQ(a->GetList()->GetCount(), 3);

    // LEARN has no on or off word; each call flips the flag.
    EXPECT_EQ(Run("LEARN A"), kOK);
    EXPECT_EQ(a->GetList()->m_bLearnTimeCode, 1);
    EXPECT_EQ(Run("LEARN A"), kOK);
    EXPECT_EQ(a->GetList()->m_bLearnTimeCode, 0);
    EXPECT_EQ(Run("LEARN C"), kListNotFound);

    b->SetModifiedFlag(false);
    EXPECT_EQ(Run("TRIGGER F5 B"), kOK);
    EXPECT_EQ(b->GetList()->m_bKeyboardTriggers, 1);
    // A list-level TRIGGER sets the hot key of the list's GO action and also switches keyboard
    // triggers on; the MIDI form below does the same for MIDI.
    EXPECT_EQ(b->GetList()->GetHotKey(ACTION_GO_LIST).m_nVirtualKey, CHotKey::KeyToScanCode("F5"));
    EXPECT_TRUE(b->IsModified()) << "the list's triggers are saved with it";
    EXPECT_EQ(Run("TRIGGER 90,60,127 B"), kOK);
    EXPECT_EQ(b->GetList()->m_bMidiTriggers, 1);
    EXPECT_EQ(b->GetList()->GetHotMidi(ACTION_GO_LIST).m_nStatus, 0x90);

    CCuesView* view = a->GetFirstCuesView();
    ASSERT_NE(view, nullptr);
    // The starting state is read rather than assumed, because a bare COLUMN command toggles.
    // Adding REMAIN, ON or OFF sets a definite state whatever it was before.
    const bool status = view->IsColumnShown(CCuesView::COLUMN_STATUS);
    EXPECT_EQ(Run("COLUMN STATUS A"), kOK);
    EXPECT_NE(view->IsColumnShown(CCuesView::COLUMN_STATUS), status);
    EXPECT_EQ(Run("COLUMN STATUS REMAIN A"), kOK);
    EXPECT_TRUE(view->IsColumnShown(CCuesView::COLUMN_STATUS));
    EXPECT_EQ(view->GetStatusFormat(), 1);
    EXPECT_EQ(Run("COLUMN TYPE OFF A"), kOK);
    EXPECT_FALSE(view->IsColumnShown(CCuesView::COLUMN_TYPE));
    EXPECT_EQ(Run("COLUMN TIMECODE ON A"), kOK);
    EXPECT_TRUE(view->IsColumnShown(CCuesView::COLUMN_TIMECODE));
    EXPECT_EQ(Run("COLUMN TYPE C"), kListNotFound);

    EXPECT_EQ(Run("LIST A"), kOK);
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), a);
    // The title comes from the document itself, so the check does not depend on how new lists are
    // named.
    const std::string title = b->GetTitle();
    EXPECT_EQ(Run("LIST \"" + title + "\""), kOK);
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), b);
    EXPECT_EQ(Run("LIST \"Nothing\""), kListNotFound);
    EXPECT_EQ(Run("LIST Z"), kListNotFound);

    EXPECT_EQ(Run("SAVE C"), kListNotFound) << "a letter that names no list saves nothing";
    EXPECT_EQ(Run("SAVEAS C"), kListNotFound);
}

TEST_F(CommandInterface, OpenFindsTheFileAsTypedOrInTheDocumentsFolder) {
    ASSERT_TRUE(Start());
    const std::string folder = harness.TempPath("docs");
    Put("docs/Act one.kiv", CuesFile("Act one", {"a"}));
    // Points the documents folder at the temporary one, so that a bare name can be found there.
    plat::GetProfile().WriteProfileString("Settings", "DirectoryDocs", folder);

    EXPECT_EQ(Run("OPEN \"Nowhere\""), kFileNotFound);
    // An empty title gets its own answer, separate from that for a file that does not exist.
    EXPECT_EQ(Run("OPEN \"\""), kTitleNotFound);
    EXPECT_EQ(Run("OPEN WORKSPACE \"\""), kTitleNotFound);
    EXPECT_EQ(Run("OPEN WORKSPACE \"Nowhere\""), kFileNotFound);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Run("OPEN \"Act one\""), kOK);
    ASSERT_EQ(Documents().size(), 1u);
    // The name was typed without an extension and the file found has .kiv. CLOSE below accepts the
    // same short name, although the title includes the extension.
    EXPECT_EQ(Documents()[0]->GetTitle(), "Act one.kiv");
    EXPECT_NE(dynamic_cast<CCuesDoc*>(Documents()[0]), nullptr);

    EXPECT_EQ(Run("CLOSE \"Act one\""), kOK);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Run("CLOSE"), kOK) << "nothing open, nothing closed";

    EXPECT_EQ(Run("NEW CUES"), kOK);
    EXPECT_EQ(Run("NEW EFFECTS"), kOK);
    EXPECT_EQ(Documents().size(), 2u);
}

TEST_F(CommandInterface, TimeCodeCommandsDriveTheClock) {
    ASSERT_TRUE(Start());
    CEffectEngine* engine = Main()->m_pEngine;
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(Run("TIMECODE 30D"), kOK);
    EXPECT_EQ(engine->GetTimeCodeFormat(), TIMECODE_30_DROP);
    EXPECT_EQ(Run("TIMECODE 25"), kOK);
    EXPECT_EQ(engine->GetTimeCodeFormat(), TIMECODE_25_EBU);
    EXPECT_EQ(Run("TIMECODE 1:02:03:04"), kOK);
    int h = 0, m = 0, s = 0, f = 0;
    engine->GetTimeCode(h, m, s, f);
    EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{1, 2, 3, 4}));
    // With a sign the time is added to the clock: 1:02:03 plus 10 seconds is 1:02:13. Frames are
    // left out of this comparison.
    EXPECT_EQ(Run("TIMECODE +0:0:10:0"), kOK);
    engine->GetTimeCode(h, m, s, f);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{1, 2, 13}));
    EXPECT_EQ(Run("TIMECODE RESET"), kOK);
    engine->GetTimeCode(h, m, s, f);
    EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Run("TIMECODE PLAY"), kOK);
    EXPECT_TRUE(Main()->m_bTimeCodeRunning);
    EXPECT_EQ(Run("TIMECODE STOP"), kOK);
    EXPECT_FALSE(Main()->m_bTimeCodeRunning);
}

TEST_F(CommandInterface, SwitchFollowsTheDesktopAndItsPassword) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Run("SWITCH EDIT"), kOK);
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_EDIT) << "already there";
    EXPECT_EQ(Run("SWITCH PLAY"), kOK);
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_PLAY);

    // With a password the way back asks for it; unanswered, it stays closed.
    StoreDesktopPassword(HashDesktopPassword("secret"));
    int asked = 0;
    QTimer answer;
    // A modal dialog runs its own event loop and holds up the code that opened it. The timer fires
    // inside that loop and rejects the dialog, so it must be started before the command. The
    // counter is declared before the timer and so outlives it.
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++asked;
            dialog->reject();
        }
    });
    answer.start(10);
    Main()->RunRemoteCommand("SWITCH EDIT");
    harness.Pump();
    ProcessEvents();
    // Exactly one dialog means that a rejected prompt is not asked again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_PLAY);
}

// ------------------------------------------------------------------ remote commands

TEST_F(CommandInterface, ARemoteLineRunsAsIfTypedAndEntered) {
    ASSERT_TRUE(Start());
    CCuesDoc* a = NewList({"1", "5"});
    Main()->RunRemoteCommand("GO Q5 A");
    harness.Pump();
    ProcessEvents();
    // Row 0 is selected, so the log shows that the cue named in the line was played and not the
    // selected one.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q5.Cue", "Q5.Play"}));
    EXPECT_EQ(Console()->GetStatusText(), kOK);
    EXPECT_EQ(Console()->GetCommandText(), "");
    // An incomplete line is completed, not run.
    Main()->RunRemoteCommand("g");
    harness.Pump();
    ProcessEvents();
    EXPECT_EQ(Console()->GetCommandText(), "GO");
    // The two entries are still those of the first command, so completing "g" to GO has played
    // nothing.
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(a->GetList()->GetCount(), 3);
}

// The real socket: a later start with --command hands the line over as text.
TEST_F(CommandInterface, ALaterStartHandsItsCommandToTheRunningProgram) {
    ASSERT_TRUE(Start());
    NewList({"1", "5"});
    std::atomic<bool> done{false}, taken{false};
    // The hand-over runs in a second thread, which leaves this one free to process the events
    // through which the running program receives the line. The flags are atomic because both
    // threads use them.
    std::thread later([&] {
        plat::SingleInstance other("LBKIVClass");
        taken = other.HandOver({"--command", "GO Q5 A"});
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Waits until the hand-over has returned and a cue has been logged, since either may come
    // first. The time limit turns a lost message into a failed check instead of a hang.
    while ((!done || g_calls.empty()) && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        harness.Pump();
    }
    // A std::thread must be joined before it is destroyed, or the program terminates. The thread
    // also refers to local variables of this test.
    later.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Q5.Cue", "Q5.Play"}));
}

TEST(RemoteCommandLine, TheLineIsNoFileName) {
    std::string line;
    // The line may follow as its own argument or after an equals sign; both forms give the same
    // plain text.
    EXPECT_TRUE(CAppCommandLineInfo::FindRemoteCommand({"--command", "GO Q5 A"}, line));
    EXPECT_EQ(line, "GO Q5 A");
    EXPECT_TRUE(CAppCommandLineInfo::FindRemoteCommand({"--command=STOP"}, line));
    EXPECT_EQ(line, "STOP");
    EXPECT_FALSE(CAppCommandLineInfo::FindRemoteCommand({"show.kiv"}, line));
    CAppCommandLineInfo info;
    info.Parse({"--command", "GO Q5 A"});
    EXPECT_TRUE(info.m_bRemoteCommand);
    // "GO Q5 A" has no leading dash or slash and would otherwise pass for a plain file name, so
    // Parse has to consume it together with its flag.
    EXPECT_EQ(info.m_strFileName, "");
    EXPECT_EQ(info.m_nShellCommand, CAppCommandLineInfo::FileNew);
}

}  // namespace
