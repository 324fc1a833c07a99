// Opening documents by name: the file name's extension decides, an open file
// is found however its path is written; File New and File Open; the recent
// files and recent workspaces lists with their sizes and menu items.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <unistd.h>

#include <filesystem>

#include "AppFixture.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "platform/ui/Menu.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;

// Fixture for the tests that open files. The usual order is to fill the profile and write files
// with Put first, since the recent lists and folders are read from the profile as the application
// starts, then Start, then an open by name or by menu command. Documents() shows what stayed open
// and the scripted boxes show what the operator was told.
class Opening : public AppTest {
protected:
    Opening() {
        // The working folder is the test's: relative names resolve there.
        previousFolder_ = std::filesystem::current_path();
        // Must follow the line that saves the old folder, or the destructor would return to the
        // test's folder instead of the one the run began in.
        std::filesystem::current_path(harness.TempDir());
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow. This body runs before the base fixture is destroyed, so the process has left the
    // temporary folder by then.
    ~Opening() override { std::filesystem::current_path(previousFolder_); }

    // The File menu's actions after its update handlers ran.
    std::vector<QAction*> FileMenu() {
        // The menu is found by its text with the ampersand of its access key, so renaming the File
        // menu or moving that key makes this return an empty list with a failed expectation.
        QMenu* file = nullptr;
        for (QAction* a : Main()->menuBar()->actions())
            if (a->menu() != nullptr && a->text() == "&File") file = a->menu();
        EXPECT_NE(file, nullptr);
        // A fatal ASSERT can't be used in a function that returns a value, so the failure is
        // recorded above and the null menu is left here by hand.
        if (file == nullptr) return {};
        plat::UpdateMenu(file, Main());
        std::vector<QAction*> actions;
        for (QAction* a : file->actions()) actions.push_back(a);
        return actions;
    }
    // Each call runs the update handlers again through FileMenu, so the enabled state and text are
    // those of the moment of the call. Null means that no item has the id; the callers assert on
    // that before they use the action.
    QAction* MenuItem(plat::UINT id) {
        for (QAction* a : FileMenu())
            if (plat::MenuCommandId(a) == id) return a;
        return nullptr;
    }

private:
    std::filesystem::path previousFolder_;
};

TEST_F(Opening, TheFileNamesExtensionChoosesTheKindNeverAFolderName) {
    ASSERT_TRUE(Start());
    Put("shows/Show.kiv", CuesFile("Show", {"One"}));
    Put("shows/Show.KIV", CuesFile("Upper", {"One"}));
    Put("shows/Lib.sou", EffectsFile("Lib", {"Rain"}));
    Put("shows/Lib.sounds", EffectsFile("Long", {"Rain"}));
    Put("My.kiv files/Wind.sounds", EffectsFile("Wind", {"Wind"}));
    Put("My.kiv files/notes", CuesFile("Notes", {}));
    // The content is a well-formed cues file, so the refusal of readme.txt shows that neither the
    // bytes nor the .sou folder can stand in for the extension.
    Put("My.sou/readme.txt", CuesFile("Readme", {}));
    struct Case {
        const char* path;
        const char* kind;  // "cues", "effects" or "" when nothing opens
    } cases[] = {
        {"shows/Show.kiv", "cues"},
        {"shows/Show.KIV", "cues"},
        {"shows/Lib.sou", "effects"},
        {"shows/Lib.sounds", "effects"},
        {"My.kiv files/Wind.sounds", "effects"},
        {"My.kiv files/notes", ""},
        {"My.sou/readme.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = harness.TempPath(c.path);
        // Made anew for each case, so its record starts empty and the counts below are for this
        // one path.
        kivtest::ScriptedMessageBoxes shown;
        shown.AnswerAlways(plat::IDOK);
        plat::Document* doc = app->OpenDocumentFile(path);
        // An empty kind marks the paths that must be refused; the kind checks further down would
        // need a document.
        if (*c.kind == '\0') {
            EXPECT_EQ(doc, nullptr);
            // Nothing opens, and the operator is told.
            EXPECT_EQ(shown.AskedBoxes().size(), 1u);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(shown.AskedBoxes().empty());
        // Made a std::string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(c.kind) == "cues")
            EXPECT_NE(dynamic_cast<CCuesDoc*>(doc), nullptr);
        else
            EXPECT_NE(dynamic_cast<CEffectsDoc*>(doc), nullptr);
    }
    // Seven cases less the two refused: two cues and three effects documents. None is closed in
    // the loop, and Show.kiv and Show.KIV count as two files.
    EXPECT_EQ(Documents().size(), 5u);
}

// The name has a known extension, so the refusal comes from reading the file and not from choosing
// the kind as in the test above.
TEST_F(Opening, AFileThatDoesNotOpenIsReportedAndNotKept) {
    ASSERT_TRUE(Start());
    std::string gone = harness.TempPath("gone.kiv");
    kivtest::ScriptedMessageBoxes shown;
    shown.AnswerAlways(plat::IDOK);
    EXPECT_EQ(app->OpenDocumentFile(gone), nullptr);
    // One message, the document's own, which says why.
    ASSERT_EQ(shown.Texts().size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this checks a prefix. The
    // reason after the full stop depends on the system and is left open, but it is printed on
    // failure.
    EXPECT_EQ(shown.Texts()[0].rfind("Unable to open " + gone + ".", 0), 0u) << shown.Texts()[0];
    EXPECT_TRUE(Documents().empty());
}

// Each file that does not open gives one message that names it: a folder
// named like a show is refused as a folder, an unreadable or foreign file is
// reported by the document alone.
TEST_F(Opening, EachFileThatDoesNotOpenGivesOneMessage) {
    ASSERT_TRUE(Start());
    std::string folder = harness.TempPath("Folder.kiv");
    // Makes Folder.kiv itself as a folder with another inside it, so the path exists and has a
    // show's extension but can't be read as a file.
    plat::MakeFolders(folder + "/inside");
    std::string unreadable = Put("Locked.kiv", CuesFile("Locked", {"One"}));
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Ten bytes of plain text under a valid extension: the file can be read, so the failure comes
    // from its content and gets a different message from the locked file's.
    std::string foreign = Put("Foreign.kiv", listtest::Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'o', 'w'});
    std::string effectsFolder = harness.TempPath("Sounds.sou");
    plat::MakeFolders(effectsFolder);
    struct Case {
        std::string path;
        std::string begins;
    };
    const Case cases[] = {
        {folder, "Could not open document " + folder + ": it is a folder."},
        {effectsFolder, "Could not open document " + effectsFolder + ": it is a folder."},
        {foreign, foreign + " is not a valid KIV Document"},
        // Root reads what it likes: then the file opens and says nothing.
        {unreadable, ::geteuid() == 0 ? std::string() : "Unable to open " + unreadable + "."},
    };
    for (const Case& c : cases) {
        kivtest::ScriptedMessageBoxes shown;
        shown.AnswerAlways(plat::IDOK);
        plat::Document* doc = app->OpenDocumentFile(c.path);
        // Only the unreadable file run as root has no expected text; it must open, so the checks
        // for a refusal are skipped.
        if (c.begins.empty()) {
            EXPECT_NE(doc, nullptr) << c.path;
            continue;
        }
        EXPECT_EQ(doc, nullptr) << c.path;
        ASSERT_EQ(shown.Texts().size(), 1u) << c.path;
        EXPECT_EQ(shown.Texts()[0].rfind(c.begins, 0), 0u) << shown.Texts()[0];
    }
    std::filesystem::permissions(unreadable, std::filesystem::perms::owner_all);
}

TEST_F(Opening, AnOpenFileIsFoundHoweverItsPathIsWritten) {
    ASSERT_TRUE(Start());
    std::string show = Put("Show.kiv", CuesFile("Show", {"One"}));
    std::filesystem::create_symlink(show, harness.TempPath("Link.kiv"));
    // The folder has to exist, because the system resolves "sub/../Show.kiv" by going through sub.
    plat::MakeFolders(harness.TempPath("sub"));
    plat::Document* doc = app->OpenDocumentFile(show);
    ASSERT_NE(doc, nullptr);
    // Four spellings of the path opened above in absolute form: three relative ones, which rely on
    // the working folder set by the fixture, and a symbolic link. Each must return the same
    // document pointer, not an equal copy.
    for (const char* other : {"./Show.kiv", "Show.kiv", "sub/../Show.kiv", "Link.kiv"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(app->OpenDocumentFile(other), doc);
    }
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(Opening, FileNewOffersBothKindsAndFileOpenStartsInTheDocumentsFolder) {
    harness.Profile().WriteProfileString("Settings", "DirectoryDocs", harness.TempPath("docs"));
    std::string show = Put("docs/Show.kiv", CuesFile("Show", {"One"}));
    ASSERT_TRUE(Start());
    kivtest::ScriptedChoices choices;
    // One answer for each File New below: position 0 is Cues, 1 is Effects, and -1 is a choice
    // given up. Three questions are therefore asked, but only two documents are made.
    choices.Choose(0).Choose(1).Choose(-1);
    for (int i = 0; i < 3; ++i) app->OnCmdMsg(plat::ID_FILE_NEW, plat::CN_COMMAND, nullptr);
    ASSERT_EQ(choices.AskedChoices().size(), 3u);
    EXPECT_EQ(choices.AskedChoices()[0].items, (std::vector<std::string>{"Cues", "Effects"}));
    EXPECT_EQ(Documents(app->m_pCuesTemplate).size(), 1u);
    EXPECT_EQ(Documents(app->m_pEffectsTemplate).size(), 1u);

    kivtest::ScriptedFilePrompts prompts;
    // The first File Open gets the show and the second is cancelled, so two prompts leave just one
    // more document.
    prompts.Choose(show).Cancel();
    app->OnCmdMsg(plat::ID_FILE_OPEN, plat::CN_COMMAND, nullptr);
    app->OnCmdMsg(plat::ID_FILE_OPEN, plat::CN_COMMAND, nullptr);
    ASSERT_EQ(prompts.AskedPrompts().size(), 2u);
    EXPECT_TRUE(prompts.AskedPrompts()[0].open);
    // The prompt's path ends in a separator, with no file name yet. The added "x" stands in for
    // one: "docs/x" has the folder "docs", while a path without the separator would become "docsx"
    // and give the parent folder.
    EXPECT_EQ(plat::FolderOf(prompts.AskedPrompts()[0].path + "x"), harness.TempPath("docs"));
    EXPECT_EQ(prompts.AskedPrompts()[0].defaultExtension, "kiv");
    // One from File New and one from File Open; the cancelled prompt adds none.
    EXPECT_EQ(Documents(app->m_pCuesTemplate).size(), 2u);
}

TEST_F(Opening, RecentListsKeepTheirSizesAndAWorkspaceListOfNoneIsNotMade) {
    harness.Profile().WriteProfileInt("Recent File List", "MaxMRUFiles", 2);
    // A size of 0 means that no list object is made at all, so code that uses
    // m_pRecentWorkspaceList has to allow for null.
    harness.Profile().WriteProfileInt("Recent Project List", "MaxMRUProjects", 0);
    // An old entry beyond the size is not read.
    harness.Profile().WriteProfileString("Recent File List", "File3", "/old/Three.kiv");
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->m_pRecentWorkspaceList, nullptr);
    ASSERT_NE(app->GetRecentFileList(), nullptr);
    EXPECT_EQ(app->GetRecentFileList()->GetCount(), 0);

    std::vector<std::string> paths;
    for (const char* name : {"A.kiv", "B.sou", "C.kiv"}) {
        // The last letter picks the content: only "B.sou" ends in u and gets an effects file, so
        // each file matches its extension.
        paths.push_back(
            Put(name, std::string(name).back() == 'u' ? EffectsFile("B", {}) : CuesFile("X", {})));
        ASSERT_NE(app->OpenDocumentFile(paths.back()), nullptr);
    }
    // The list holds resolved paths, which can differ from the ones passed in when the temporary
    // folder is reached through a link.
    std::string newest = std::filesystem::canonical(paths[2]).string();
    std::string second = std::filesystem::canonical(paths[1]).string();
    const plat::RecentFileList& files = *app->GetRecentFileList();
    // Three files went into a list of two, newest first: C.kiv is at 0, B.sou at 1, and A.kiv has
    // dropped off the end.
    ASSERT_EQ(files.GetCount(), 2);
    EXPECT_EQ(files[0], newest);
    EXPECT_EQ(files[1], second);

    // Without a list the menu item is there but disabled.
    QAction* workspaces = MenuItem(ID_RECENT_WORKSPACE_FIRST);
    ASSERT_NE(workspaces, nullptr);
    EXPECT_FALSE(workspaces->isEnabled());

    // The entries are looked for in the profile after the application has shut down; the profile
    // belongs to the harness and can still be read then.
    Shutdown();
    plat::MemoryProfile& p = harness.Profile();
    EXPECT_EQ(p.GetProfileString("Recent File List", "File1"), newest);
    EXPECT_EQ(p.GetProfileString("Recent File List", "File2"), second);
    EXPECT_EQ(p.GetProfileInt("Recent File List", "MaxMRUFiles", -1), 2);
    // Nothing but the size is written for the workspace list.
    EXPECT_EQ(p.GetEntries("Recent Project List"), std::vector<std::string>{"MaxMRUProjects"});
    EXPECT_EQ(p.GetProfileInt("Recent Project List", "MaxMRUProjects", -1), 0);
}

TEST_F(Opening, AutosaveFilesStayOutOfTheRecentFilesMenu) {
    harness.Profile().WriteProfileString("Recent File List", "File1", "/shows/Show.kiv");
    // The entry sits between two shows, so the test also proves that the entries after a hidden
    // one still get their menu items, in order.
    harness.Profile().WriteProfileString("Recent File List", "File2", "/autosave/~kiv1.asd");
    harness.Profile().WriteProfileString("Recent File List", "File3", "/shows/Lib.sou");
    harness.Profile().WriteProfileString("Recent Project List", "Project1", "/shows/Act1.workkiv");
    ASSERT_TRUE(Start());
    std::vector<std::string> labels;
    for (QAction* a : FileMenu()) {
        plat::UINT id = plat::MenuCommandId(a);
        // Recent files are told from the other File items by their command id range, not by
        // position or text.
        if (id >= plat::ID_FILE_MRU_FIRST && id <= plat::ID_FILE_MRU_LAST)
            labels.push_back(a->text().toStdString());
    }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(labels[0].find("Show.kiv"), std::string::npos) << labels[0];
    EXPECT_NE(labels[1].find("Lib.sou"), std::string::npos) << labels[1];
    QAction* workspace = MenuItem(ID_RECENT_WORKSPACE_FIRST);
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(workspace->isEnabled());
    EXPECT_NE(workspace->text().toStdString().find("Act1.workkiv"), std::string::npos);
}

TEST_F(Opening, ARecentWorkspaceThatIsGoneIsReportedAndRemoved) {
    harness.Profile().WriteProfileString("Recent Project List", "Project1",
                                         "/nowhere/Act1.workkiv");
    ASSERT_TRUE(Start());
    // One answer is queued before the command, because the box is asked while the command runs.
    boxes.Answer(plat::IDOK);
    Main()->OnCmdMsg(ID_RECENT_WORKSPACE_FIRST, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "The workspace /nowhere/Act1.workkiv could not be found. It will be "
                  "removed from the menu."});
    // The answered message also takes the entry out of the list, so the menu does not offer it
    // again.
    EXPECT_EQ(app->m_pRecentWorkspaceList->GetCount(), 0);
}

TEST_F(Opening, ARecentFileThatDoesNotOpenLeavesTheList) {
    harness.Profile().WriteProfileString("Recent File List", "File1", harness.TempPath("gone.kiv"));
    ASSERT_TRUE(Start());
    boxes.AnswerAlways(plat::IDOK);
    // The entry was read at start although its file does not exist; the failure shows only when
    // the item is chosen. Unlike a missing workspace, the message is the document's own "Unable to
    // open".
    Main()->OnCmdMsg(plat::ID_FILE_MRU_FIRST, plat::CN_COMMAND, nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Unable to open " + harness.TempPath("gone.kiv") + ".", 0),
              0u)
        << boxes.Texts()[0];
    EXPECT_EQ(app->GetRecentFileList()->GetCount(), 0);
}

}  // namespace
