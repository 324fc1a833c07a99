// The program's own small dialogs: Set Time Code, Workspace Properties,
// Arguments and About, and the main window's commands that open them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "AppFixture.h"
#include "app/AboutDlg.h"
#include "app/ArgumentsDlg.h"
#include "app/SetTimeCodeDlg.h"
#include "app/WorkspacePropertiesDlg.h"
#include "engine/core/EffectEngine.h"
#include "lists/CuesDoc.h"
#include "platform/ui/Dialogs.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;

// Tests the dialogs first alone and then through the commands that open them. The first group
// builds a dialog, changes its controls, calls accept() where input matters and reads the members
// that accept() fills. The second starts the program and puts a modal handler in the user's place:
// the handler receives the dialog, works it, and returns the result that the waiting command acts
// on. The handler in force before is put back after each use.
class DialogsTest : public kivtest::QtTest {};

TEST_F(DialogsTest, SetTimeCodeStartsWithTheTimeAndResetZeroesIt) {
    CSetTimeCodeDlg dialog(1, 2, 3, 4);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Set Time Code");
    EXPECT_EQ(dialog.GetHours()->value(), 1);
    EXPECT_EQ(dialog.GetFrames()->value(), 4);
    EXPECT_EQ(dialog.GetHours()->maximum(), 23);
    EXPECT_EQ(dialog.GetMinutes()->maximum(), 59);
    EXPECT_EQ(dialog.GetSeconds()->maximum(), 59);
    // Without a fifth argument the frames run from 0 to 29. The next test passes other limits.
    EXPECT_EQ(dialog.GetFrames()->maximum(), 29);
    dialog.GetResetButton()->click();
    for (QSpinBox* spin :
         {dialog.GetHours(), dialog.GetMinutes(), dialog.GetSeconds(), dialog.GetFrames()})
        EXPECT_EQ(spin->value(), 0);
    dialog.GetMinutes()->setValue(12);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // accept() takes the members from the controls: 12 was entered after the reset, and the hours
    // are 0 from the reset, not the 1 given at the start.
    EXPECT_EQ(dialog.m_nMinutes, 12);
    EXPECT_EQ(dialog.m_nHours, 0);
}

TEST_F(DialogsTest, SetTimeCodeRefusesFramesPastTheClocksRate) {
    struct Case {
        int lastFrame;
        const char* typed;
        bool accepted;
    };
    // The last frame is itself still allowed, since frames count from 0: with 25 frames in a
    // second, 24 passes and 25 is refused.
    const Case cases[] = {{29, "29", true}, {29, "30", false}, {24, "24", true},
                          {24, "25", false}, {23, "24", false}};
    kivtest::ScriptedMessageBoxes boxes;
    boxes.AnswerAlways(plat::IDOK);
    for (const Case& c : cases) {
        CSetTimeCodeDlg dialog(0, 0, 0, 0, c.lastFrame);
        EXPECT_EQ(dialog.GetFrames()->maximum(), c.lastFrame);
        // Typing past the range is refused by the spinner; a text that got
        // there anyway is refused by OK.
        dialog.GetFrames()->findChild<QLineEdit*>()->setText(c.typed);
        dialog.accept();
        // Calling accept() does not mean that the dialog accepted. For 29 and "30" it refuses, the
        // result stays other than Accepted, and the comparison yields false as expected. For a
        // case that passes, the number must also have reached m_nFrames.
        EXPECT_EQ(dialog.result() == QDialog::Accepted && dialog.m_nFrames == atoi(c.typed),
                  c.accepted)
            << c.lastFrame << " " << c.typed;
    }
    // The last case has 23 as its last frame, so the message must name the limit of the dialog at
    // hand and not a fixed 29.
    EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 0 and 23.");
}

TEST_F(DialogsTest, WorkspacePropertiesListsTheDocumentsAsGiven) {
    CWorkspacePropertiesDlg dialog("/shows/Hamlet.workkiv", {"{A} /shows/act1.kiv*", "Untitled "});
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Workspace Properties");
    EXPECT_EQ(dialog.GetPathLabel()->text().toStdString(), "/shows/Hamlet.workkiv");
    ASSERT_EQ(dialog.GetDocumentList()->count(), 2);
    EXPECT_EQ(dialog.GetDocumentList()->item(0)->text().toStdString(), "{A} /shows/act1.kiv*");
    EXPECT_EQ(dialog.GetDocumentList()->selectionMode(), QAbstractItemView::NoSelection);
}

TEST_F(DialogsTest, ArgumentsKeepsAtMost255Characters) {
    CArgumentsDlg dialog(nullptr, "-v");
    EXPECT_EQ(dialog.GetEdit()->text().toStdString(), "-v");
    // The text is set by code and not typed, and the limit must hold for it as well: 300
    // characters go in and 255 come out.
    dialog.GetEdit()->setText(QString(300, 'x'));
    dialog.accept();
    EXPECT_EQ(dialog.m_strArguments.size(), 255u);
}

TEST(AboutLine, IsMadeOfTheTitleTheVersionFieldsAndTheReleaseLetter) {
    // The first two fields are joined by a point, the letter follows directly, and the third field
    // becomes the build number: "5,20,2" with "d" gives 5.20d Build 2.
    EXPECT_EQ(CAboutDlg::VersionLine("KIV", "5,20,2", "d"), "KIV 5.20d Build 2");
    EXPECT_EQ(CAboutDlg::VersionLine("KIV", "6,1,15", "a"), "KIV 6.1a Build 15");
    // Missing fields count as empty and are no error. The point and the word Build remain, so the
    // line ends in a space.
    EXPECT_EQ(CAboutDlg::VersionLine("KIV", "5", "d"), "KIV 5.d Build ");
}

TEST_F(DialogsTest, AboutShowsTheVersionLine) {
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "About KIV");
    EXPECT_EQ(dialog.GetVersionLabel()->text().toStdString(), "KIV 5.20d Build 2");
}

// The main window's commands that open them.
class DialogCommands : public AppTest {
protected:
    // Runs `id` along the main window's route with `answer` handling the
    // dialog it opens; the dialog's title, empty when none opened.
    std::string Run(plat::UINT id, std::function<int(QDialog&)> answer) {
        std::string title;
        // The handler runs inside OnCmdMsg(), while the command waits for its dialog, so the
        // references it captures are still alive. It must be taken out again before this function
        // returns, because they end with it.
        auto previous = plat::SetModalHandler([&](QDialog& d) {
            title = d.windowTitle().toStdString();
            return answer(d);
        });
        Main()->OnCmdMsg(id, plat::CN_COMMAND, nullptr);
        plat::SetModalHandler(previous);
        return title;
    }
};

TEST_F(DialogCommands, SetTimeCodeSetsTheClockOnOk) {
    ASSERT_TRUE(Start());
    CEffectEngine* engine = Main()->m_pEngine;
    ASSERT_NE(engine, nullptr);
    engine->SetTimeCode(1, 2, 3, 4);
    std::string title = Run(ID_TIMECODE_SET, [](QDialog& d) {
        // A cast to a reference throws when another dialog was opened, so a wrong command cannot
        // pass unnoticed.
        auto& dialog = dynamic_cast<CSetTimeCodeDlg&>(d);
        EXPECT_EQ(dialog.GetHours()->value(), 1);
        EXPECT_EQ(dialog.GetSeconds()->value(), 3);
        dialog.GetMinutes()->setValue(40);
        dialog.accept();
        // Returns what accept() made of the input instead of a fixed Accepted, so an OK that was
        // refused would not reach the command as a success.
        return dialog.result();
    });
    EXPECT_EQ(title, "Set Time Code");
    int h = 0, m = 0, s = 0, f = 0;
    engine->GetTimeCode(h, m, s, f);
    EXPECT_EQ(h, 1);
    // Just the minutes were changed in the dialog. The hours and seconds must come back as they
    // were, which shows that the dialog was filled from the clock first.
    EXPECT_EQ(m, 40);
    EXPECT_EQ(s, 3);
    // Cancel leaves the clock alone.
    Run(ID_TIMECODE_SET, [](QDialog& d) {
        // The 9 stays in the control, because reject() ends the dialog before it is used; the
        // clock must still say 1.
        dynamic_cast<CSetTimeCodeDlg&>(d).GetHours()->setValue(9);
        d.reject();
        return d.result();
    });
    engine->GetTimeCode(h, m, s, f);
    EXPECT_EQ(h, 1);
}

TEST_F(DialogCommands, WorkspacePropertiesNamesEachDocumentWithItsLetterAndMark) {
    ASSERT_TRUE(Start());
    auto* cues = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"A"}))));
    ASSERT_NE(cues, nullptr);
    ASSERT_NE(app->OpenDocumentFile(Put("Library.sou", EffectsFile("Library", {"X"}))), nullptr);
    ProcessEvents();
    Main()->OnIdleUpdateCmdUI();
    // Marks one of the two documents as changed, so that both forms of the line appear: a star at
    // the end for this one and a space for the library.
    cues->SetModifiedFlag(true);
    std::vector<std::string> lines;
    std::string path;
    std::string title = Run(ID_WORKSPACE_PROPERTIES, [&](QDialog& d) {
        auto& dialog = dynamic_cast<CWorkspacePropertiesDlg&>(d);
        // Copied out while the dialog is open, because the checks run after Run() has returned.
        lines = dialog.m_documents;
        path = dialog.m_strPath;
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(title, "Workspace Properties");
    // No workspace was opened or saved, so the path is the placeholder name.
    EXPECT_EQ(path, "Untitled");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{A} " + cues->GetPathName() + "*");
    EXPECT_EQ(lines[1].back(), ' ');
    // The effects list has no letter in front, so its line begins directly with the slash of its
    // path.
    EXPECT_EQ(lines[1].front(), '/');
    // Takes the mark away again, so the list does not count as changed when the program is closed.
    cues->SetModifiedFlag(false);
}

TEST_F(DialogCommands, AboutOpensFromTheApplication) {
    ASSERT_TRUE(Start());
    std::string title;
    // Run() sends its command to the main window, but this one goes to the application. The
    // handler is therefore set and restored here by hand, in the same order.
    auto previous = plat::SetModalHandler([&](QDialog& d) {
        title = d.windowTitle().toStdString();
        return int(QDialog::Accepted);
    });
    app->OnCmdMsg(plat::ID_APP_ABOUT, plat::CN_COMMAND, nullptr);
    plat::SetModalHandler(previous);
    EXPECT_EQ(title, "About KIV");
}

}  // namespace
