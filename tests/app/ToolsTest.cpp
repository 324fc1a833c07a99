// The external tools: the list in the settings (round trip, a shorter list
// replacing a longer one, more than sixteen stored), the Tools page (add,
// remove, move, rename, the sixteen limit, a menu text too long), starting a
// tool as a program with an argument list and no shell, and the Tools menu
// built from the list as it opens.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "AppFixture.h"
#include "app/ArgumentsDlg.h"
#include "app/PageTools.h"
#include "app/Tools.h"
#include "platform/ui/Menu.h"
#include "support/ScriptedAnswers.h"

namespace {

// Tests here move data one way round: Store writes raw entries into the harness's settings, CTools
// or the Customize sheet reads them, and the checks look at the settings or at a freshly loaded
// CTools. Message boxes and file prompts are answered from scripts, so an answer has to be queued
// before the click that asks for it.
class ToolsTest : public kivtest::QtTest {
protected:
    plat::Profile& Profile() { return harness.Profile(); }
    // Writes only the count, the menu names and the paths. Store(2) gives MenuName#0 "&Tool 0" up
    // to PathName#1 "/opt/tool1"; arguments, directory and the ask flag have no entry. Call it
    // before Load or OpenPage, which read what is there.
    void Store(int count) {
        Profile().WriteProfileInt("Tools", "NumTools", count);
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            Profile().WriteProfileString("Tools", "MenuName#" + n, "&Tool " + n);
            Profile().WriteProfileString("Tools", "PathName#" + n, "/opt/tool" + n);
        }
    }
    // The Tools page in a sheet, shown.
    CPageTools& OpenPage() {
        // The fixture owns the sheet, so the returned page stays valid until the next OpenPage or
        // the end of the test.
        sheet = std::make_unique<CCustomizeSheet>();
        sheet->Create();
        return sheet->GetToolsPage();
    }
    // Reads the rows of the list widget, not the page's CTools, so a row that was not refreshed
    // after a change shows up here.
    std::vector<std::string> Items(const CPageTools& page) {
        std::vector<std::string> items;
        for (int i = 0; i < page.m_pList->count(); ++i)
            items.push_back(page.m_pList->item(i)->text().toStdString());
        return items;
    }

    // Members are destroyed in reverse order: the sheet goes first, while the scripted answers and
    // the harness with its settings still exist.
    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
    kivtest::ScriptedFilePrompts prompts;
    std::unique_ptr<CCustomizeSheet> sheet;
};

TEST_F(ToolsTest, TheListRoundTripsThroughTheSettings) {
    CTools tools;
    tools.Load();
    EXPECT_EQ(tools.GetCount(), 0);
    // One tool fills every field and the other leaves what it can empty, so both values of the ask
    // flag make the trip.
    tools.Add({"&Editor", "/usr/bin/editor", "-n %f", "/tmp", true});
    tools.Add({"&Meter", "meter", "", "", false});
    tools.Save();
    // A second object, so the checks see what was stored and not what the first one still holds.
    CTools back;
    back.Load();
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetAt(0)->m_strMenuName, "&Editor");
    EXPECT_EQ(back.GetAt(0)->m_strPathName, "/usr/bin/editor");
    EXPECT_EQ(back.GetAt(0)->m_strDefaultArguments, "-n %f");
    EXPECT_EQ(back.GetAt(0)->m_strInitialDirectory, "/tmp");
    EXPECT_TRUE(back.GetAt(0)->m_bAskArguments);
    EXPECT_FALSE(back.GetAt(1)->m_bAskArguments);
    // The stored form itself is fixed here: entries are numbered from 0 and the flag is kept as
    // the integer 1.
    EXPECT_EQ(Profile().GetProfileString("Tools", "MenuName#1", ""), "&Meter");
    EXPECT_EQ(Profile().GetProfileInt("Tools", "AskArguments#0", -1), 1);
}

TEST_F(ToolsTest, SavingTwoAfterFourLeavesExactlyTwo) {
    Store(4);
    CTools tools;
    tools.Load();
    // Index, then number: this takes out tools 2 and 3 and leaves 0 and 1.
    tools.RemoveAt(2, 2);
    tools.Save();
    EXPECT_EQ(Profile().GetProfileInt("Tools", "NumTools", -1), 2);
    EXPECT_EQ(Profile().GetProfileString("Tools", "PathName#1", ""), "/opt/tool1");
    // The default "gone" comes back only if the entry is absent; lowering NumTools without
    // deleting the old entries would fail here.
    for (const char* entry : {"MenuName#2", "PathName#3", "AskArguments#2"})
        EXPECT_EQ(Profile().GetProfileString("Tools", entry, "gone"), "gone") << entry;
}

TEST_F(ToolsTest, MoreThanSixteenStoredLoadsSixteenAndKeepsTheRest) {
    Store(20);
    CTools tools;
    tools.Load();
    EXPECT_EQ(tools.GetCount(), CTools::kMaxTools);
    tools.GetAt(0)->m_strMenuName = "&First";
    tools.Save();
    // With all sixteen loaded tools still in the list, the count stays 20, so tools 16 to 19
    // remain counted though they were never loaded. The changed name shows that the save did
    // write.
    EXPECT_EQ(Profile().GetProfileInt("Tools", "NumTools", -1), 20);
    EXPECT_EQ(Profile().GetProfileString("Tools", "MenuName#0", ""), "&First");
    EXPECT_EQ(Profile().GetProfileString("Tools", "PathName#19", ""), "/opt/tool19");
    // A shorter list counts only itself; the values beyond stay untouched.
    tools.RemoveAt(0);
    // Sixteen less one gives 15. PathName#17 was beyond the sixteen that were loaded, so this save
    // does not delete it, unlike the entries dropped in the test above.
    tools.Save();
    EXPECT_EQ(Profile().GetProfileInt("Tools", "NumTools", -1), 15);
    EXPECT_EQ(Profile().GetProfileString("Tools", "PathName#17", ""), "/opt/tool17");
}

TEST_F(ToolsTest, MovingSwapsNeighboursAndStopsAtTheEnds) {
    Store(3);
    CTools tools;
    tools.Load();
    // The first two calls point past an end and do nothing. MoveDown(0) then swaps the first two,
    // giving the order 1, 0, 2.
    tools.MoveUp(0);
    tools.MoveDown(2);
    tools.MoveDown(0);
    EXPECT_EQ(tools.GetAt(0)->m_strPathName, "/opt/tool1");
    EXPECT_EQ(tools.GetAt(1)->m_strPathName, "/opt/tool0");
    // Swaps the last two, so the order 1, 0, 2 becomes 1, 2, 0.
    tools.MoveUp(2);
    EXPECT_EQ(tools.GetAt(1)->m_strPathName, "/opt/tool2");
}

TEST_F(ToolsTest, AnEmptyListDisablesRemoveAndTheMoves) {
    CPageTools& page = OpenPage();
    EXPECT_EQ(page.m_pList->count(), 0);
    EXPECT_FALSE(page.m_pRemove->isEnabled());
    EXPECT_FALSE(page.m_pUp->isEnabled());
    EXPECT_FALSE(page.m_pDown->isEnabled());
    // Edits change no tool while there is none.
    page.m_pCommand->setText("x");
    EXPECT_EQ(page.GetTools().GetCount(), 0);
}

TEST_F(ToolsTest, AddingTakesTheFileTitleAsMenuTextAndSelectsTheNewTool) {
    Store(1);
    CPageTools& page = OpenPage();
    prompts.Choose("/usr/local/bin/Edit.sh");
    page.m_pAdd->click();
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(prompts.AskedPrompts()[0].title, "Command");
    // The menu text comes from the path: the directories and the extension are dropped and an
    // ampersand is put in front, so /usr/local/bin/Edit.sh becomes "&Edit".
    EXPECT_EQ(Items(page), (std::vector<std::string>{"&Tool 0", "&Edit"}));
    EXPECT_EQ(page.m_pList->currentRow(), 1);
    EXPECT_EQ(page.m_pCommand->text(), "/usr/local/bin/Edit.sh");
    EXPECT_EQ(page.m_pArguments->text(), "");
    EXPECT_FALSE(page.m_pAsk->isChecked());
    // The new tool is the last of two, so it can go up but not down.
    EXPECT_TRUE(page.m_pUp->isEnabled());
    EXPECT_FALSE(page.m_pDown->isEnabled());
    // A cancelled prompt adds nothing.
    prompts.Cancel();
    page.m_pAdd->click();
    EXPECT_EQ(page.m_pList->count(), 2);
}

TEST_F(ToolsTest, ASeventeenthToolIsRefused) {
    Store(16);
    CPageTools& page = OpenPage();
    boxes.Answer(plat::IDOK);
    page.m_pAdd->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Maximum number of tools."});
    // The limit is tested before the file prompt opens, so the operator is not asked for a file
    // that would be refused.
    EXPECT_TRUE(prompts.AskedPrompts().empty());
    EXPECT_EQ(page.m_pList->count(), 16);
}

TEST_F(ToolsTest, RemovingKeepsTheSelectionInPlace) {
    Store(3);
    CPageTools& page = OpenPage();
    page.m_pList->setCurrentRow(2);
    // Nothing follows row 2, so the selection falls back to the new last row, 1, and the fields
    // show that tool.
    page.m_pRemove->click();
    EXPECT_EQ(page.m_pList->currentRow(), 1);
    EXPECT_EQ(page.m_pCommand->text(), "/opt/tool1");
    // Here a tool does follow: it moves up into row 0, which stays selected.
    page.m_pList->setCurrentRow(0);
    page.m_pRemove->click();
    EXPECT_EQ(Items(page), std::vector<std::string>{"&Tool 1"});
    EXPECT_EQ(page.m_pList->currentRow(), 0);
    // Removing the only tool leaves no current row and must also clear the fields, or they would
    // show a tool that is gone.
    page.m_pRemove->click();
    EXPECT_EQ(page.m_pList->count(), 0);
    EXPECT_EQ(page.m_pList->currentRow(), -1);
    EXPECT_EQ(page.m_pMenuText->text(), "");
    EXPECT_EQ(page.m_pCommand->text(), "");
    EXPECT_FALSE(page.m_pRemove->isEnabled());
}

TEST_F(ToolsTest, EditsChangeTheSelectedToolAndOkStoresThem) {
    Store(3);
    CPageTools& page = OpenPage();
    page.m_pList->setCurrentRow(1);
    // Key events go through the line edit as typing does; the row's text has to follow at once.
    QTest::keyClicks(page.m_pMenuText, "X");
    EXPECT_EQ(page.m_pList->item(1)->text(), "&Tool 1X");
    page.m_pArguments->setFocus();
    QTest::keyClicks(page.m_pArguments, "-v");
    page.m_pAsk->click();
    // The selection travels with the moved tool, so further clicks keep moving the same one.
    page.m_pDown->click();
    EXPECT_EQ(page.m_pList->currentRow(), 2);
    EXPECT_EQ(Items(page), (std::vector<std::string>{"&Tool 0", "&Tool 2", "&Tool 1X"}));
    // Two steps take the tool from row 2 to row 0, past both others, where Up switches off.
    page.m_pUp->click();
    page.m_pUp->click();
    EXPECT_EQ(page.m_pList->currentRow(), 0);
    EXPECT_FALSE(page.m_pUp->isEnabled());
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    CTools stored;
    stored.Load();
    ASSERT_EQ(stored.GetCount(), 3);
    EXPECT_EQ(stored.GetAt(0)->m_strMenuName, "&Tool 1X");
    EXPECT_EQ(stored.GetAt(0)->m_strDefaultArguments, "-v");
    EXPECT_TRUE(stored.GetAt(0)->m_bAskArguments);
}

TEST_F(ToolsTest, AMenuTextLongerThanTwentyFiveCharactersIsNotStored) {
    Store(2);
    CPageTools& page = OpenPage();
    // One character over the limit of 25, set on the tool directly and not through the edit field.
    page.GetTools().GetAt(1)->m_strMenuName = std::string(26, 'a');
    // Another row is selected first, so the later jump to row 1 can only come from the refused OK.
    page.m_pList->setCurrentRow(0);
    page.m_pCommand->setText("/changed");
    boxes.Answer(plat::IDOK);
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter no more than 25 characters."});
    // The tool with the long text is shown for the operator to shorten.
    EXPECT_EQ(page.m_pList->currentRow(), 1);
    EXPECT_EQ(Profile().GetProfileString("Tools", "MenuName#1", ""), "&Tool 1");
    page.m_pMenuText->setText("&Short");
    // The tool is given its short name directly as well, as the long one was, so the second OK
    // does not rest on setText alone.
    page.GetTools().GetAt(1)->m_strMenuName = "&Short";
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileString("Tools", "MenuName#1", ""), "&Short");
}

TEST_F(ToolsTest, CancelDropsTheEdits) {
    Store(1);
    CPageTools& page = OpenPage();
    // The removal touches only the page's own list; the stored count is still 1 after Cancel.
    page.m_pRemove->click();
    sheet->PressButton(plat::IDCANCEL);
    EXPECT_EQ(Profile().GetProfileInt("Tools", "NumTools", -1), 1);
}

TEST(ToolArguments, AreSplitAtBlanksWithQuotesKeepingAnArgumentWhole) {
    EXPECT_EQ(SplitToolArguments(""), std::vector<std::string>{});
    // A run of blanks separates once and yields no empty argument between the two.
    EXPECT_EQ(SplitToolArguments("-a  b"), (std::vector<std::string>{"-a", "b"}));
    // The quotes are taken off, and a semicolon is an ordinary character.
    EXPECT_EQ(SplitToolArguments("\"my show.kiv\" x;y"),
              (std::vector<std::string>{"my show.kiv", "x;y"}));
    // Dollar signs, parentheses and backquotes mean nothing here, so only the blanks split the
    // text, into four words.
    EXPECT_EQ(SplitToolArguments("$(rm -rf /) `id`"),
              (std::vector<std::string>{"$(rm", "-rf", "/)", "`id`"}));
}

// Starting a real program: touch makes the files its arguments name, which
// shows what it got, word for word.
class StartToolTest : public kivtest::QtTest {
protected:
    // The directory must exist before a tool runs in it, since touch makes files but no
    // directories.
    StartToolTest() { dir = QString::fromStdString(harness.TempPath("run")); QDir().mkpath(dir); }
    // The program runs on its own after StartTool returns, so its file is waited for, up to ten
    // seconds, while events are processed.
    bool Appears(const QString& name) {
        return QTest::qWaitFor([&] { return QFile::exists(dir + "/" + name); }, 10000);
    }
    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
    QString dir;
};

TEST_F(StartToolTest, TheProgramGetsItsArgumentsAsTheyAreWithoutAShell) {
    // Split into "one two", "three;touch", "four", "$(touch" and "five)". A shell would run the
    // last part as a command and make a file "five"; here the name keeps its parenthesis.
    CToolItem tool{"&Touch", "touch", "\"one two\" three;touch four $(touch five)", "", false};
    // The file names are relative, so they land in this directory only because the tool is started
    // in it.
    tool.m_strInitialDirectory = dir.toStdString();
    ASSERT_TRUE(StartTool(tool, nullptr));
    ASSERT_TRUE(Appears("one two"));
    ASSERT_TRUE(Appears("three;touch"));
    ASSERT_TRUE(Appears("$(touch"));
    EXPECT_FALSE(QFile::exists(dir + "/five"));
}

TEST_F(StartToolTest, AskingForArgumentsReplacesTheDefaultsAndCancelRunsNothing) {
    CToolItem tool{"&Touch", "touch", "default", dir.toStdString(), true};
    std::string offered;
    // The callback gets the default arguments by reference and may change them; returning false
    // cancels, and StartTool then returns false as well.
    EXPECT_FALSE(StartTool(tool, [&](std::string& arguments) {
        offered = arguments;
        return false;
    }));
    EXPECT_EQ(offered, "default");
    ASSERT_TRUE(StartTool(tool, [](std::string& arguments) {
        arguments = "asked";
        return true;
    }));
    ASSERT_TRUE(Appears("asked"));
    // Looked for only after "asked" has appeared. It covers both calls: the cancelled one ran
    // nothing, and the answered one dropped the default.
    EXPECT_FALSE(QFile::exists(dir + "/default"));
    // Cancelling is no failure, so no message box reports it.
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(StartToolTest, AProgramThatCannotStartIsReportedWithItsCommandLine) {
    boxes.Answer(plat::IDOK);
    CToolItem tool{"&Gone", "/no/such/program", "-x y", "", false};
    EXPECT_FALSE(StartTool(tool, nullptr));
    // The message joins the path and the argument text with a blank, as the tool holds them.
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Could not execute the application /no/such/program -x y"});
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_OK);
}

// The Tools menu of the running program.
class ToolsMenu : public apptest::AppTest {
protected:
    // Looks only through the menus of the main window's current kind and returns null if none has
    // the title. Items() relies on finding one.
    QMenu* Menu() {
        for (QMenu* menu : Main()->GetMenus(Main()->GetMenuKind()))
            if (menu->title() == "&Tools") return menu;
        return nullptr;
    }
    std::vector<std::pair<std::string, bool>> Items() {
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* a : Menu()->actions())
            if (!a->isSeparator()) items.push_back({a->text().toStdString(), a->isEnabled()});
        return items;
    }
};

TEST_F(ToolsMenu, IsRebuiltFromTheToolsEveryTimeItOpens) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Menu(), nullptr);
    // Build first, then update: the update sets the enabled state of the items the build has just
    // put in.
    Main()->BuildToolsMenu(Menu());
    plat::UpdateMenu(Menu(), Main());
    // With no tools a disabled placeholder stands in their place, ahead of the fixed items.
    EXPECT_EQ(Items(), (std::vector<std::pair<std::string, bool>>{
                           {"Tool1", false}, {"&Plug-Ins", true}, {"&Customize...", true},
                           {"&Options...", true}}));
    Main()->m_tools.Add({"&Editor", "editor", "", "", false});
    Main()->m_tools.Add({"&Meter", "meter", "", "", false});
    // Opened twice, since a build that added to the old items would list each tool a second time.
    for (int opening = 0; opening < 2; ++opening) {
        Main()->BuildToolsMenu(Menu());
        plat::UpdateMenu(Menu(), Main());
        EXPECT_EQ(Items(), (std::vector<std::pair<std::string, bool>>{{"&Editor", true},
                                                                      {"&Meter", true},
                                                                      {"&Plug-Ins", true},
                                                                      {"&Customize...", true},
                                                                      {"&Options...", true}}));
    }
    // The Customize sheet's OK reloads the list from the settings.
    QTimer::singleShot(0, [] {
        // Runs inside the sheet's modal loop. It is queued beforehand because the Customize
        // command does not return until the sheet closes, which the OK pressed here brings about.
        auto* sheet = qobject_cast<CCustomizeSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->GetToolsPage().m_pList->setCurrentRow(0);
        sheet->PressButton(plat::IDOK);
    });
    // Written before the sheet opens. The two tools added above are only in memory, so one tool
    // named "&Stored" afterwards proves that the list was replaced from the settings.
    harness.Profile().WriteProfileInt("Tools", "NumTools", 1);
    harness.Profile().WriteProfileString("Tools", "MenuName#0", "&Stored");
    ASSERT_TRUE(Main()->OnCmdMsg(ID_CUSTOMIZE, plat::CN_COMMAND, nullptr));
    ASSERT_EQ(Main()->m_tools.GetCount(), 1);
    EXPECT_EQ(Main()->m_tools.GetAt(0)->m_strMenuName, "&Stored");
}

TEST_F(ToolsMenu, AToolItemRunsItsTool) {
    ASSERT_TRUE(Start());
    const std::string dir = harness.TempPath("menu-run");
    QDir().mkpath(QString::fromStdString(dir));
    Main()->m_tools.Add({"&Touch", "touch", "made", dir, false});
    // A tool's command is ID_TOOL_FIRST plus its index in the list, so this runs tool 0.
    ASSERT_TRUE(Main()->OnCmdMsg(ID_TOOL_FIRST, plat::CN_COMMAND, nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(dir + "/made")); },
                                10000));
    // A tool that asks shows the Arguments dialog with its defaults.
    Main()->m_tools.Add({"&Ask", "touch", "offered", dir, true});
    std::string offered;
    // The handler answers dialogs in place of a modal loop and turns down any but the Arguments
    // dialog. It refers to a local variable, so the previous handler is put back before the test
    // ends.
    plat::ModalHandler previous = plat::SetModalHandler([&](QDialog& dialog) {
        auto* arguments = dynamic_cast<CArgumentsDlg*>(&dialog);
        if (arguments == nullptr) return int(QDialog::Rejected);
        offered = arguments->GetEdit()->text().toStdString();
        arguments->GetEdit()->setText("typed");
        arguments->accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Main()->OnCmdMsg(ID_TOOL_FIRST + 1, plat::CN_COMMAND, nullptr));
    plat::SetModalHandler(std::move(previous));
    // The dialog opened with the tool's default, while the file "typed" shows that the program got
    // the text entered instead.
    EXPECT_EQ(offered, "offered");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(QString::fromStdString(dir + "/typed")); }, 10000));
}

}  // namespace
