// Workspaces in the running program (offscreen): saved and opened again
// with every window where it was, refused and damaged files changing
// nothing, a file that cannot be written stopping the close, the save
// question's decisions, missing and old-style document paths; desktops:
// per-desktop placement, locked views, triggers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AppFixture.h"
#include "app/MissingDocumentPrompt.h"
#include "app/WorkspaceFile.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/TriggerEffect.h"
#include "lists/BaseFrame.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "platform/ui/View.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;

// Stands in for the question about a missing document. The test sets the answer and the files to
// be found, and reads afterwards what was asked and where a search began.
class FakeMissingPrompt : public CMissingDocumentPrompt {
public:
    int AskMissingFile(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool SearchFile(const std::string& name, const std::string& folder,
                    std::string& chosen) override {
        // The search is recorded before the outcome is known, so a search that finds nothing is
        // listed too.
        searched.push_back(name + " in " + folder);
        // An empty list plays the user giving up the search; otherwise the paths are handed out in
        // order, one per search, and used up.
        if (found.empty()) return false;
        chosen = found.front();
        found.erase(found.begin());
        return true;
    }
    int answer = kSkip;
    std::vector<std::string> found;
    std::vector<std::string> asked;
    std::vector<std::string> searched;
};

// Starts the program with a scripted missing-document prompt and with autosave off, so that a
// workspace file is written only where a test asks for it.
class Workspace : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        auto prompt = std::make_unique<FakeMissingPrompt>();
        // The pointer is taken before ownership moves to the main frame. It is for scripting only
        // and must not be deleted here or used once the frame has let the prompt go.
        missing = prompt.get();
        Main()->SetMissingDocumentPrompt(std::move(prompt));
        Main()->m_bAutosaveWorkspace = false;
    }
    // Writes a cue list with the cues A and B and opens it. The result is null if the file does
    // not open or is no cue list, so tests that use it check it first.
    CCuesDoc* OpenShow(const std::string& name) {
        return dynamic_cast<CCuesDoc*>(
            app->OpenDocumentFile(Put(name + ".kiv", CuesFile(name, {"A", "B"}))));
    }
    plat::Document* OpenSounds() {
        return app->OpenDocumentFile(Put("Sounds.sou", EffectsFile("Sounds", {"Rain"})));
    }
    // Goes through the document's first view, so the document must have one; for a cue list that
    // is the cue window, not one of its further windows.
    static CBaseFrame* FrameOf(plat::Document* doc) {
        return dynamic_cast<CBaseFrame*>(doc->GetViews().front()->GetParentFrame());
    }
    // Reads the file with the plain reader, not through the main frame, so that a test sees what
    // is stored apart from what opening it does. The checks do not stop the test: after a failure
    // an unfilled WorkspaceFile comes back.
    WorkspaceFile ReadBack(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
        WorkspaceFile file;
        std::string error;
        EXPECT_TRUE(ReadWorkspaceFile(bytes, file, &error)) << error;
        return file;
    }
    FakeMissingPrompt* missing = nullptr;
};

TEST_F(Workspace, AShowComesBackWithEveryWindowWhereItWas) {
    CCuesDoc* show = OpenShow("Act1");
    ASSERT_NE(show, nullptr);
    ASSERT_NE(OpenSounds(), nullptr);
    // A place of the test's own choosing, so that finding the window there after reopening cannot
    // be put down to default placement.
    FrameOf(show)->MoveWindow(plat::RECT{24, 40, 424, 340});
    std::string path = harness.TempPath("Show.workkiv");
    ASSERT_TRUE(Main()->SaveWorkspace(path));
    // Saving under a path does not make it the most recently used workspace; the same entry is
    // filled further down, after the file has been opened.
    EXPECT_EQ(harness.Profile().GetProfileString("Environment", "MRUWorkspace", ""), "");

    WorkspaceFile file = ReadBack(path);
    ASSERT_EQ(file.documents.size(), 2u);
    EXPECT_EQ(file.documents[0].kind, WORKSPACE_DOC_CUES);
    EXPECT_EQ(file.documents[0].path, show->GetPathName());
    EXPECT_EQ(file.documents[1].kind, WORKSPACE_DOC_EFFECTS);
    // The cue list's further windows come with it: the array window
    // (hidden), the notes, the GO window and two cue status windows.
    std::vector<plat::LONG> types;
    // The order of the records matters, as the checks below and the next test pick windows by
    // index: 0 cues, 1 array, 2 notes, 3 GO, then the two status windows.
    for (const WorkspaceWindow& w : file.documents[0].windows) types.push_back(w.type);
    EXPECT_EQ(types, (std::vector<plat::LONG>{VIEW_TYPE_CUES, VIEW_TYPE_ARRAY, VIEW_TYPE_NOTES,
                                              VIEW_TYPE_GO, VIEW_TYPE_CUE_STATUS,
                                              VIEW_TYPE_CUE_STATUS}));
    ASSERT_GE(file.documents[0].windows.size(), 2u);
    // Hidden on both desktops: index 0 is edit and index 1 is play.
    EXPECT_EQ(file.documents[0].windows[1].frame.visible, (std::array<plat::LONG, 2>{0, 0}));
    EXPECT_EQ(file.documents[0].windows[0].frame.desktops[0].normal, (plat::RECT{24, 40, 424, 340}));
    EXPECT_EQ(file.documents[1].windows[0].type, VIEW_TYPE_EFFECTS);

    // Closes the documents first, so that whatever is open afterwards can only have come from the
    // file.
    Main()->ResetWorkspace();
    EXPECT_TRUE(Documents().empty());
    ASSERT_TRUE(Main()->OpenWorkspaceByName(path));
    EXPECT_EQ(Main()->m_strWorkspaceTitle, "Show.workkiv");
    // The title keeps the extension, but the caption drops it: "Show.workkiv" shows as "Show".
    EXPECT_EQ(Main()->BuildCaption(), "KIV v5.20d- Show [edit]");
    ASSERT_EQ(Documents(app->m_pCuesTemplate).size(), 1u);
    ASSERT_EQ(Documents(app->m_pEffectsTemplate).size(), 1u);
    CBaseFrame* frame = FrameOf(Documents(app->m_pCuesTemplate)[0]);
    EXPECT_EQ(frame->GetWindowRect(), (plat::RECT{24, 40, 424, 340}));
    EXPECT_EQ(frame->BuildCaption(), "{A} Cues - Act1");
    EXPECT_EQ(harness.Profile().GetProfileString("Environment", "MRUWorkspace", ""), path);
    ASSERT_NE(app->m_pRecentWorkspaceList, nullptr);
    EXPECT_EQ((*app->m_pRecentWorkspaceList)[0], path);
}

// The array window's switches and where it shows come back; a workspace
// of 5.01 has no GO-button switch, and the GO button then shows.
TEST_F(Workspace, TheArrayWindowComesBackWithItsSwitches) {
    CCuesDoc* show = OpenShow("Act1");
    ASSERT_NE(show, nullptr);
    CArrayView* array = show->GetFirstArrayView();
    ASSERT_NE(array, nullptr);
    // Shows the array window, which is hidden when a list is opened; its record below therefore
    // has visible {1, 0}, on the edit desktop only.
    show->OnCmdMsg(ID_VIEW_BOTH, plat::CN_COMMAND, nullptr);
    // Afterwards instant play and the seek buttons are on, while auto advance and the GO button
    // are off. The mix matters: a switch that was not restored could otherwise pass by having the
    // expected default.
    for (plat::UINT id : {ID_ARRAY_INSTANT_PLAY, ID_ARRAY_SEEK_BUTTONS, ID_ARRAY_GO_BUTTON,
                          ID_ARRAY_AUTO_ADVANCE, ID_ARRAY_STATUS_PERCENT})
        EXPECT_TRUE(array->OnCmdMsg(id, plat::CN_COMMAND, nullptr)) << id;
    // The notes window keeps its text.
    for (plat::View* view : show->GetViews())
        if (auto* notes = dynamic_cast<CNotesView*>(view)) notes->SetText("Bell at the top");
    std::string path = harness.TempPath("Array.workkiv");
    ASSERT_TRUE(Main()->SaveWorkspace(path));
    WorkspaceFile file = ReadBack(path);
    ASSERT_EQ(file.documents.size(), 1u);
    ASSERT_EQ(file.documents[0].windows.size(), 6u);
    // A 4-byte length of 15, low byte first, and then the text without an end mark: 19 bytes.
    const std::vector<uint8_t>& notesRecord = file.documents[0].windows[2].view;
    EXPECT_EQ(notesRecord, (std::vector<uint8_t>{15, 0, 0, 0, 'B', 'e', 'l', 'l', ' ', 'a', 't', ' ',
                                                 't', 'h', 'e', ' ', 't', 'o', 'p'}));
    const WorkspaceWindow& record = file.documents[0].windows[1];
    EXPECT_EQ(record.type, VIEW_TYPE_ARRAY);
    // Five 4-byte numbers: 1, 0, 2, 1, 0. The last is the GO button, the one a 16-byte record
    // leaves out.
    EXPECT_EQ(record.view, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                                 0, 0, 0, 0}));
    EXPECT_EQ(record.frame.visible, (std::array<plat::LONG, 2>{1, 0}));

    // The current version must come first: the older turn shortens the array record in the shared
    // file object, and the fifth number is then gone for good.
    for (double version : {WORKSPACE_VERSION, 5.01}) {
        SCOPED_TRACE(version);
        file.version = version;
        // The older record has four switches.
        if (version < 5.02) file.documents[0].windows[1].view.resize(16);
        std::string written = Put("Again.workkiv", WriteWorkspaceFile(file));
        Main()->ResetWorkspace();
        ASSERT_TRUE(Main()->OpenWorkspaceByName(written));
        ASSERT_EQ(Documents(app->m_pCuesTemplate).size(), 1u);
        auto* doc = dynamic_cast<CCuesDoc*>(Documents(app->m_pCuesTemplate)[0]);
        ASSERT_NE(doc, nullptr);
        int arrays = 0, statuses = 0, gos = 0;
        // Opening a list already brings its six windows, so the workspace has to reuse them.
        // Adding its own beside them would give two array windows and four status windows here.
        for (plat::View* view : doc->GetViews()) {
            arrays += dynamic_cast<CArrayView*>(view) != nullptr;
            statuses += dynamic_cast<CCueStatusView*>(view) != nullptr;
            gos += dynamic_cast<CGoButtonView*>(view) != nullptr;
        }
        EXPECT_EQ(arrays, 1);
        EXPECT_EQ(statuses, 2);
        EXPECT_EQ(doc->m_slots.GetSize(), 2);
        EXPECT_EQ(gos, 1);
        CArrayView* back = doc->GetFirstArrayView();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->m_bInstantPlay);
        EXPECT_FALSE(back->m_bAutoAdvance);
        EXPECT_EQ(back->m_nStatusFormat, CArrayView::STATUS_PERCENT);
        EXPECT_TRUE(back->m_bSeekButtons);
        // With 5.20 the stored 0 hides the button. With 5.01 nothing is stored and it shows,
        // although it was off when the record was made.
        EXPECT_EQ(back->m_bGoButton, version < 5.02);
        EXPECT_TRUE(back->GetParentFrame()->isVisible());
    }
}

// A trigger saved while its target list was closed names that list once a
// workspace opening both lists is read, with the integrity check off too.
TEST_F(Workspace, ATriggerNamesItsListAgainOnceTheWorkspaceIsRead) {
    // Switched off so that the trigger's text cannot depend on the check being run when the lists
    // are opened.
    harness.Profile().WriteProfileInt("Settings", "ShowIntegrity", 0);
    CCuesDoc* first = OpenShow("Act1");
    CCuesDoc* second = OpenShow("Act2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::unique_ptr<CEffect> made = first->GetList()->CreateEffect(EFFECT_TRIGGER);
    // The plain pointer stays usable after the effect is moved into the list below, since moving
    // the unique_ptr hands over the object without copying it.
    auto* trigger = dynamic_cast<CTriggerEffect*>(made.get());
    ASSERT_NE(trigger, nullptr);
    trigger->m_nAction = ACTION_PLAY_EFFECT;
    trigger->m_strListName = "Act2";
    // Effects are counted from 0, so this is the cue B of Act2.
    trigger->SetTarget(second->GetList()->GetEffect(1));
    first->InsertEffect(0, std::move(made), false);
    // As stored while Act2 was closed.
    trigger->m_strDescription = "Play Effect";
    // Saved only after the description was overwritten, so the file holds the short text and the
    // full one has to be built again on opening.
    ASSERT_TRUE(first->OnSaveDocument(first->GetPathName()));
    std::string path = harness.TempPath("Triggers.workkiv");
    ASSERT_TRUE(Main()->SaveWorkspace(path));

    Main()->ResetWorkspace();
    ASSERT_TRUE(Main()->OpenWorkspaceByName(path));
    ASSERT_EQ(Documents(app->m_pCuesTemplate).size(), 2u);
    // Act1 was opened and saved first and so comes back first. Its trigger is read while Act2 is
    // not yet open, which is why the name can be completed only after the last document.
    auto* back = dynamic_cast<CCuesDoc*>(Documents(app->m_pCuesTemplate)[0]);
    ASSERT_NE(back, nullptr);
    CEffect* again = back->GetList()->GetEffect(0);
    ASSERT_NE(again, nullptr);
    // "{B}" is the letter of Act2, the second list open, as "{A}" is that of the first; the quoted
    // B is the cue.
    EXPECT_EQ(again->GetDescription(), "Play Effect: {B} Act2 \"B\"");
}

TEST_F(Workspace, ARefusedOrDamagedFileChangesNothing) {
    OpenShow("Act1");
    std::string good = harness.TempPath("Good.workkiv");
    ASSERT_TRUE(Main()->SaveWorkspace(good));
    // Path and title are set by hand to known values, so that a failed open that touched either
    // would show.
    Main()->m_strWorkspacePath = good;
    Main()->m_strWorkspaceTitle = "Good.workkiv";
    std::vector<uint8_t> damaged;
    ASSERT_TRUE(plat::ReadWholeFile(good, damaged));
    // Taking 30 bytes off the end leaves the preamble whole: the file passes the version gate and
    // fails in its body, unlike the cue list below, which fails at the gate.
    damaged.resize(damaged.size() - 30);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"Cues.workkiv", CuesFile("Act1", {"A"}), "is not a valid KIV Workspace file."},
        {"Cut.workkiv", damaged, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Put(c.name, c.bytes);
        boxes.AnswerAlways(plat::IDOK);
        EXPECT_FALSE(Main()->OpenWorkspaceFile(path, c.name, "workkiv"));
        // A failed open shows two boxes, first the reason and then the general message. They are
        // counted from the end because the boxes of the earlier case are still in the list.
        ASSERT_GE(boxes.Texts().size(), 2u);
        EXPECT_NE(boxes.Texts()[boxes.Texts().size() - 2].find(c.message), std::string::npos);
        EXPECT_EQ(boxes.Texts().back(), "Could not open workspace " + path);
        EXPECT_EQ(Documents().size(), 1u);
        EXPECT_EQ(Main()->m_strWorkspacePath, good);
        EXPECT_EQ(Main()->m_strWorkspaceTitle, "Good.workkiv");
    }
}

TEST_F(Workspace, AWorkspaceThatCannotBeWrittenIsAFailureAndClosingStops) {
    OpenShow("Act1");
    // The folder does not exist, so the file cannot be created.
    std::string path = harness.TempPath("no-such-folder/Show.workkiv");
    boxes.AnswerAlways(plat::IDOK);
    EXPECT_FALSE(Main()->SaveWorkspace(path));
    ASSERT_FALSE(boxes.Texts().empty());
    // Searching from position 0 and expecting 0 checks that the message starts with this text;
    // whatever follows the path is left open.
    EXPECT_EQ(boxes.Texts().back().rfind("Unable to save workspace " + path, 0), 0u);

    // With a path and autosave on, closing writes the workspace without asking. The write fails,
    // so the close has to be given up with the document still open.
    Main()->m_strWorkspacePath = path;
    Main()->m_bAutosaveWorkspace = true;
    Main()->OnClose();
    ASSERT_NE(Main(), nullptr);
    EXPECT_FALSE(Main()->m_bClosing);
    EXPECT_EQ(Documents().size(), 1u);
    // Put back so that a later close does not try the same path again.
    Main()->m_strWorkspacePath.clear();
    Main()->m_bAutosaveWorkspace = false;
}

// The result tells what happened: IDYES means that no question was needed, IDOK that the workspace
// was saved through the dialog, and IDNO and IDCANCEL pass on the user's choice. A cancelled save
// dialog counts as IDCANCEL, although the question was answered with Yes.
TEST_F(Workspace, TheSaveQuestionDecidesByTitleDocumentsAndAutosave) {
    struct Case {
        const char* what;
        bool document;
        bool titled;
        bool autosave;
        std::vector<int> answers;   // message boxes, in order
        std::string saveAs;          // the save dialog's answer; empty cancels it
        int result;
        bool written;
    };
    const Case cases[] = {
        {"nothing open, untitled", false, false, false, {}, "", plat::IDYES, false},
        {"untitled, Yes, named", true, false, false, {plat::IDYES}, "Named.workkiv", plat::IDOK, true},
        {"untitled, Yes, dialog cancelled", true, false, true, {plat::IDYES}, "", plat::IDCANCEL,
         false},
        {"untitled, No", true, false, false, {plat::IDNO}, "", plat::IDNO, false},
        {"untitled, Cancel", true, false, false, {plat::IDCANCEL}, "", plat::IDCANCEL, false},
        {"titled, autosave", true, true, true, {}, "", plat::IDYES, true},
        {"titled, no autosave", true, true, false, {}, "", plat::IDYES, false},
        {"titled without documents, autosave", false, true, true, {}, "", plat::IDYES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Main()->ResetWorkspace();
        if (c.document) OpenShow("Act1");
        std::string titled = harness.TempPath("Titled.workkiv");
        // The cases share their file names, so a file left by an earlier case would pass for one
        // written by this case.
        std::filesystem::remove(titled);
        // Where no name is chosen, "x" gives the check further down a path at which no file may
        // appear.
        std::string named = harness.TempPath(c.saveAs.empty() ? "x" : c.saveAs);
        std::filesystem::remove(named);
        if (c.titled) {
            Main()->m_strWorkspacePath = titled;
            Main()->m_strWorkspaceTitle = "Titled.workkiv";
        }
        Main()->m_bAutosaveWorkspace = c.autosave;
        // New for each case, so the number of texts is the number of questions this case asked.
        kivtest::ScriptedMessageBoxes asked;
        for (int a : c.answers) asked.Answer(a);
        kivtest::ScriptedFilePrompts files;
        // The save dialog opens only after a Yes, so it is scripted only then.
        if (!c.answers.empty() && c.answers[0] == plat::IDYES) {
            if (c.saveAs.empty())
                files.Cancel();
            else
                files.Choose(named);
        }
        EXPECT_EQ(Main()->PromptSaveWorkspace(), c.result);
        // As many boxes as scripted answers: a titled workspace must not ask at all.
        EXPECT_EQ(asked.Texts().size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(asked.Texts()[0], "Save workspace Untitled?");
        }
        bool written = plat::FileExists(c.titled ? titled : named);
        EXPECT_EQ(written, c.written);
        // Saving under a new name also renames the workspace that is open.
        if (!c.saveAs.empty()) {
            EXPECT_EQ(Main()->m_strWorkspaceTitle, c.saveAs);
        }
        // Clears what the case set, so that nothing is saved under its path when the next case
        // resets the workspace.
        Main()->m_bAutosaveWorkspace = false;
        Main()->m_strWorkspacePath.clear();
        Main()->m_strWorkspaceTitle = "Untitled";
    }
}

TEST_F(Workspace, AnOldStylePathIsLookedForBesideTheWorkspace) {
    std::string folder = harness.TempPath("shows");
    Put("shows/Act1.kiv", CuesFile("Act1", {"A"}));
    // The folder part of a drive-letter path means nothing here, so only "Act1.kiv" is taken from
    // it and looked for in the workspace's folder.
    EXPECT_EQ(CMainFrame::FindWorkspaceDocument("C:\\Shows\\Act1.kiv", folder), folder + "/Act1.kiv");
    // An empty result stands for not found.
    EXPECT_EQ(CMainFrame::FindWorkspaceDocument("C:\\Shows\\Gone.kiv", folder), "");
    // A path that exists is returned as it is, and the workspace's folder plays no part.
    EXPECT_EQ(CMainFrame::FindWorkspaceDocument(folder + "/Act1.kiv", "/elsewhere"),
              folder + "/Act1.kiv");
    // A path of this system that is gone is not guessed at.
    EXPECT_EQ(CMainFrame::FindWorkspaceDocument("/gone/Act1.kiv", folder), "");
}

TEST_F(Workspace, MissingDocumentsAreSearchedAndFindAllAsksOnce) {
    WorkspaceFile file;
    // Two files that do not exist and one empty path, which stands for a list that was untitled
    // when saved. None has window records, and the lists have to open all the same.
    for (const char* path : {"/gone/One.kiv", "/gone/Two.kiv", ""}) {
        WorkspaceDocument doc;
        doc.path = path;
        file.documents.push_back(doc);
    }
    std::string path = Put("Lost.workkiv", WriteWorkspaceFile(file));
    std::string one = Put("found/One.kiv", CuesFile("One", {"A"}));
    std::string two = Put("found/Two.kiv", CuesFile("Two", {"A"}));
    missing->answer = CMissingDocumentPrompt::kFindAll;
    // Handed out in this order, so the first search must be the one for One.kiv.
    missing->found = {one, two};
    ASSERT_TRUE(Main()->OpenWorkspace(path));
    // One question for two missing files: after "find all" the second goes straight to the search.
    EXPECT_EQ(missing->asked,
              std::vector<std::string>{
                  "File /gone/One.kiv was not found. You may attempt to find it yourself."});
    ASSERT_EQ(missing->searched.size(), 2u);
    // The second search starts in the folder where the first file was found, not in the lost
    // /gone.
    EXPECT_EQ(missing->searched[1], "Two.kiv in " + harness.TempPath("found"));
    auto docs = Documents(app->m_pCuesTemplate);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0]->GetPathName(), one);
    EXPECT_EQ(docs[1]->GetPathName(), two);
    EXPECT_TRUE(docs[2]->GetPathName().empty()) << "an untitled list comes back untitled";

    // Skip: a new untitled list takes the missing one's place.
    Main()->ResetWorkspace();
    missing->answer = CMissingDocumentPrompt::kSkip;
    missing->asked.clear();
    ASSERT_TRUE(Main()->OpenWorkspace(path));
    // Skipping answers for one file only, so both missing files are asked about; the empty path
    // raises no question.
    EXPECT_EQ(missing->asked.size(), 2u);
    EXPECT_EQ(Documents(app->m_pCuesTemplate).size(), 3u);
}

TEST_F(Workspace, EachDesktopKeepsItsOwnPlacement) {
    CCuesDoc* show = OpenShow("Act1");
    CBaseFrame* frame = FrameOf(show);
    frame->MoveWindow(plat::RECT{13, 30, 313, 230});
    harness.Profile().WriteProfileInt("Options", "SnapToGrid", 1);
    // The frame has to read its settings again to see the grid switch. The window was moved before
    // that and is still at 13, 30.
    frame->LoadSettings();
    Main()->OnSwitchDesktop();
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_PLAY);
    // Snapped when the edit placement was stored; first time on play: it stays.
    EXPECT_EQ(frame->GetWindowRect(), (plat::RECT{8, 24, 308, 224}));
    frame->MoveWindow(plat::RECT{200, 100, 400, 300});
    Main()->OnSwitchDesktop();
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_EDIT);
    EXPECT_EQ(frame->GetWindowRect(), (plat::RECT{8, 24, 308, 224}));
    // Snapped too when the play placement was stored.
    Main()->OnSwitchDesktop();
    // The corner goes down to a multiple of 8 and the size stays: 100 becomes 96, 200 already
    // fits, and the bottom moves from 300 to 296. On the edit desktop 13, 30 became 8, 24 in the
    // same way.
    EXPECT_EQ(frame->GetWindowRect(), (plat::RECT{200, 96, 400, 296}));
    EXPECT_EQ(Main()->BuildCaption(), "KIV v5.20d- Untitled [play]");
}

TEST_F(Workspace, LockedViewsRefuseWindowCommands) {
    CCuesDoc* show = OpenShow("Act1");
    CBaseFrame* frame = FrameOf(show);
    // The command toggles the lock of the current desktop, here edit; the second call below takes
    // it off again.
    Main()->OnLockViews();
    EXPECT_TRUE(app->m_bViewsLocked[DESKTOP_EDIT]);
    EXPECT_EQ(Main()->BuildCaption(), "KIV v5.20d- Untitled [edit] ----Views Locked----");
    EXPECT_EQ(frame->BuildCaption(), "{A} Cues - Act1    >LOCKED<");
    // While locked, the frame refuses these commands by returning false; after unlocking, the move
    // goes through.
    for (plat::UINT command : {plat::SC_CLOSE, plat::SC_MINIMIZE, plat::SC_MOVE, plat::SC_RESTORE})
        EXPECT_FALSE(frame->OnSysCommand(command)) << command;
    Main()->OnLockViews();
    EXPECT_TRUE(frame->OnSysCommand(plat::SC_MOVE));
}

TEST_F(Workspace, TriggersSwitchAtOnceOnTheEditDesktopAndAfterAQuestionOnPlay) {
    Main()->OnEnableTriggers();
    EXPECT_FALSE(Main()->m_bTriggers[DESKTOP_EDIT]);
    // The engine keeps a flag of its own, which has to follow the switch at once.
    EXPECT_EQ(Main()->m_pEngine->m_bTriggersEnabled.load(), 0);
    EXPECT_TRUE(boxes.Texts().empty());
    Main()->SwitchToDesktop(DESKTOP_PLAY);
    // Answers for the two calls that follow: No leaves the triggers on, Yes turns them off. Two
    // texts at the end show that each call asked once.
    boxes.Answer(plat::IDNO).Answer(plat::IDYES);
    Main()->OnEnableTriggers();
    EXPECT_TRUE(Main()->m_bTriggers[DESKTOP_PLAY]);
    Main()->OnEnableTriggers();
    EXPECT_FALSE(Main()->m_bTriggers[DESKTOP_PLAY]);
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

}  // namespace
