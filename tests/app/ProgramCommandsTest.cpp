// The main window's program-wide commands: the scan of dropped files, the
// lookups over the open documents, GO by list name, making a cue list
// active, and the web pages.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "lists/CuesDoc.h"
#include "lists/Desktop.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "platform/ui/View.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;
using Scan = CMainFrame::DropScan;

// Checks the commands that reach across the open documents. The scan of dropped names is tested
// alone, as it needs just a list of names and no window. The other tests start the program, write
// small list files where they need them, and call the main window or send it commands. Where a
// result depends on which document is active, ProcessEvents() runs after opening or activating and
// before the lookup.
TEST(DroppedFiles, AWorkspaceEndsTheScanAndOnlyDocumentsAloneOpen) {
    struct Case {
        std::vector<std::string> names;
        std::string workspace;
        std::vector<std::string> documents;
    };
    const Case cases[] = {
        {{"a.kiv", "b.kiv"}, "", {"a.kiv", "b.kiv"}},
        {{"a.kiv", "rain.wav"}, "", {}},
        {{"rain.wav", "show.workkiv"}, "", {}},
        {{"a.kiv", "show.workkiv", "b.kiv"}, "show.workkiv", {}},
        {{"show.workkiv", "other.workkiv"}, "show.workkiv", {}},
        {{"lib.SOU", "fx.sounds", "A.KIV"}, "", {"lib.SOU", "fx.sounds", "A.KIV"}},
        {{}, "", {}},
    };
    // The first name that is not a document decides the result. In "a.kiv", "show.workkiv",
    // "b.kiv" the workspace wins and both lists are dropped; in "rain.wav", "show.workkiv" the
    // sound file comes first and the workspace is not taken either. Of two workspaces the first
    // counts, and the case of an extension makes no difference.
    for (const Case& c : cases) {
        Scan scan = CMainFrame::ScanDroppedFiles(c.names);
        EXPECT_EQ(scan.workspace, c.workspace) << c.names.size();
        EXPECT_EQ(scan.documents, c.documents) << c.names.size();
    }
}

class ProgramCommands : public AppTest {};

TEST_F(ProgramCommands, DroppedDocumentsOpenAllOrNothing) {
    ASSERT_TRUE(Start());
    const std::string a = Put("A.kiv", CuesFile("A", {"x"}));
    const std::string b = Put("B.kiv", CuesFile("B", {"y"}));
    const std::string wave = Put("rain.wav", {});
    // One file of another kind holds back A.kiv too. The same A.kiv opens in the next drop, so it
    // was the sound file that stopped it.
    Main()->OnDropFiles({a, wave});
    EXPECT_EQ(CountDocuments(), 0);
    Main()->OnDropFiles({a, b});
    EXPECT_EQ(CountCuesDocuments(), 2);
}

TEST_F(ProgramCommands, TheLookupsCountAndFindTheOpenLists) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetCuesDocument(1), nullptr);
    EXPECT_EQ(GetFirstCuesDocument(), nullptr);
    EXPECT_FALSE(Main()->EnsureCuesListActive());
    auto* show = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("show.kiv", CuesFile("show", {"A", "B"}))));
    auto* second = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("second.kiv", CuesFile("second", {"C"}))));
    auto* library = dynamic_cast<CEffectsDoc*>(
        app->OpenDocumentFile(Put("library.sou", EffectsFile("library", {"X"}))));
    // Each pointer is null both when the file did not open and when it opened as the wrong kind of
    // document, so this one check covers both.
    ASSERT_TRUE(show && second && library);
    ProcessEvents();
    EXPECT_EQ(CountCuesDocuments(), 2);
    EXPECT_EQ(CountEffectsDocuments(), 1);
    EXPECT_EQ(CountDocuments(), 3);
    // Cue lists are numbered from 1 in the order they were opened. Zero and 3 lie outside the two
    // open lists, and the effects list takes no number although CountDocuments() includes it.
    EXPECT_EQ(GetCuesDocument(0), nullptr);
    EXPECT_EQ(GetCuesDocument(1), show);
    EXPECT_EQ(GetFirstCuesDocument(), show);
    EXPECT_EQ(GetCuesDocument(2), second);
    EXPECT_EQ(GetCuesDocument(3), nullptr);

    // With the effects list active, a cue list is made active.
    Main()->MDIActivate(
        dynamic_cast<plat::MDIChildWnd*>(library->GetViews().front()->GetParentFrame()));
    ProcessEvents();
    EXPECT_EQ(GetActiveEffectsDocument(), library);
    // The lookup follows the active document alone: two cue lists are open, yet the result is null
    // while the effects list is in front.
    EXPECT_EQ(GetActiveCuesDocument(), nullptr);
    EXPECT_TRUE(Main()->EnsureCuesListActive());
    ProcessEvents();
    // The first cue list is chosen, not `second`, which was opened after it.
    EXPECT_EQ(GetActiveCuesDocument(), show);

    ClearAllModifiedFlags();
    for (plat::Document* doc : std::vector<plat::Document*>{show, second, library})
        EXPECT_FALSE(doc->IsModified());
}

TEST_F(ProgramCommands, PlayCuesFileGoesTheListOfThatNameInAnyCase) {
    ASSERT_TRUE(Start());
    auto* show = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("show.kiv", CuesFile("show", {"A", "B", "C"}))));
    ASSERT_NE(show, nullptr);
    ProcessEvents();
    show->SelectCue(0);
    Main()->PlayCuesFile("show");
    // GO moves the list one cue on, from 0 to 1 here and from 1 to 2 below. The name matches with
    // or without its extension and in either case, and a name that is not open moves nothing.
    EXPECT_EQ(show->GetCurrentCue(), 1);
    Main()->PlayCuesFile("SHOW.KIV");
    EXPECT_EQ(show->GetCurrentCue(), 2);
    Main()->PlayCuesFile("other");
    EXPECT_EQ(show->GetCurrentCue(), 2);
    // The GO calls started cues, so they are stopped before the test ends.
    show->Panic();
}

TEST_F(ProgramCommands, TheWebPagesOpenFixedAddressesAndSayWhenTheyCannot) {
    ASSERT_TRUE(Start());
    std::vector<std::string> opened;
    bool works = true;
    // Stands in for the browser. `works` is captured by reference, so the same function can report
    // a failure later without being replaced.
    Main()->m_openUrl = [&](const std::string& address) {
        opened.push_back(address);
        return works;
    };
    Main()->OnCmdMsg(ID_HOME_PAGE, plat::CN_COMMAND, nullptr);
    Main()->OnCmdMsg(ID_UPDATE_WEB_PAGE, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{CMainFrame::kHomePage, CMainFrame::kUpdatePage}));
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    works = false;
    boxes.Answer(plat::IDOK);
    Main()->OnCmdMsg(ID_HOME_PAGE, plat::CN_COMMAND, nullptr);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text,
              std::string("Could not find ") + CMainFrame::kHomePage +
                  ". Address may be wrong, or no Internet connection exists.");
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    // The update page is for the edit desktop.
    SetCurrentDesktop(DESKTOP_PLAY);
    // Asks the main window for the command's state in the way a menu update does, without needing
    // the menu.
    plat::CmdUI ui;
    ui.m_nID = ID_UPDATE_WEB_PAGE;
    ui.DoUpdate(Main(), true);
    EXPECT_FALSE(ui.m_bEnabled);
    // The current desktop is set through a free function and would outlast this test, so it is put
    // back to edit for whatever runs next.
    SetCurrentDesktop(DESKTOP_EDIT);
}

}  // namespace
