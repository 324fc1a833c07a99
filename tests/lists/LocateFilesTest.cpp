// Locating missing files: the folder search, the Locate File and Locate
// Files dialogs with their worker, and the Locate Files command of the
// documents with its dialogs answered by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/Desktop.h"
#include "lists/EffectsDoc.h"
#include "lists/FileNotFoundDlg.h"
#include "lists/FileSearch.h"
#include "lists/LocateDialogs.h"
#include "lists/LocateFileDlg.h"
#include "lists/LocateFilesDlg.h"
#include "lists/MissingFilesDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/CmdTarget.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

namespace fs = std::filesystem;

class Locate : public kivtest::QtTest {
protected:
    // Creates the files (and their folders) under the scratch folder.
    void Make(const std::vector<std::string>& files) {
        for (const std::string& f : files) {
            fs::path path = Root() + "/" + f;
            fs::create_directories(path.parent_path());
            // Each file contains its own relative path, which gives it a known size that the size
            // column can be checked against.
            std::ofstream(path) << f;
        }
    }
    std::string Root() const { return harness.TempDir() + "/tree"; }
    std::string At(const std::string& relative) const { return Root() + "/" + relative; }

    // Runs the search on the calling thread and returns the matches in the order they were
    // reported. The folders visited are recorded only when the caller passes a vector for them.
    std::vector<std::string> Search(const std::string& name, bool subfolders,
                                    std::vector<std::string>* folders = nullptr) {
        // The search keeps going while this flag is true; here nothing clears it, so the search
        // runs to its end.
        std::atomic<bool> searching{true};
        CFileSearch search(searching);
        std::vector<std::string> found;
        search.onFolder = [&](const std::string& folder) {
            if (folders) folders->push_back(folder);
        };
        search.onMatch = [&](const FoundFile& file) {
            found.push_back(file.Path());
            return true;
        };
        search.Search(Root(), name, subfolders);
        return found;
    }

    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
};

// ---------------------------------------------------------------------------
// The folder search

TEST_F(Locate, TheSearchFindsEveryMatchBelowTheStartWhenAsked) {
    // Two of these are traps: RAIN.WAV has to match rain.wav because case is ignored, and
    // rain.wav.bak must not match because the whole name counts.
    Make({"rain.wav", "act1/rain.wav", "act1/deep/RAIN.WAV", "act2/wind.wav", "act2/rain.wav.bak"});
    struct Case {
        const char* name;
        bool subfolders;
        std::vector<std::string> found;
    } cases[] = {
        {"rain.wav", false, {At("rain.wav")}},
        {"rain.wav", true, {At("rain.wav"), At("act1/rain.wav"), At("act1/deep/RAIN.WAV")}},
        {"wind.wav", false, {}},
        {"wind.wav", true, {At("act2/wind.wav")}},
        {"WIND.WAV", true, {At("act2/wind.wav")}},  // old shows ignored case
        {"thunder.wav", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.subfolders ? " with subfolders" : ""));
        // The comparison includes the order: a folder's own files come before those in its
        // subfolders, so rain.wav precedes act1/rain.wav, and that precedes act1/deep/RAIN.WAV.
        EXPECT_EQ(Search(c.name, c.subfolders), c.found);
    }
}

TEST_F(Locate, ASymbolicLinkLoopIsSearchedOnce) {
    Make({"a/b/rain.wav"});
    // The link leads from a/b/back up to a again, so a search that simply followed it would go
    // round a/b/back/b/back without end.
    fs::create_directory_symlink(Root() + "/a", Root() + "/a/b/back");
    std::vector<std::string> folders;
    EXPECT_EQ(Search("rain.wav", true, &folders), std::vector<std::string>{At("a/b/rain.wav")});
    // Three folders are visited, each once and reported with a trailing slash; the link adds no
    // fourth.
    EXPECT_EQ(folders, (std::vector<std::string>{Root() + "/", At("a/"), At("a/b/")}));
}

TEST_F(Locate, AStopEndsTheSearchWhereItIs) {
    Make({"f1/x", "f2/x", "f3/x", "f4/x"});
    std::atomic<bool> searching{true};
    CFileSearch search(searching);
    std::vector<std::string> found;
    search.onMatch = [&](const FoundFile& file) {
        found.push_back(file.Path());
        // Clearing the flag inside the callback stops the search at a known place, after the
        // second match. f3 and f4 are then left out and Search returns false to tell that it was
        // cut short.
        if (found.size() == 2) searching = false;  // the operator presses Stop
        return true;
    };
    EXPECT_FALSE(search.Search(Root(), "x", true));
    EXPECT_EQ(found, (std::vector<std::string>{At("f1/x"), At("f2/x")}));
}

// ---------------------------------------------------------------------------
// The Locate File dialog

class LocateDialogs : public Locate {
protected:
    void SetUp() override {
        // Has to be in the profile before a test builds its dialog, which takes its starting
        // folder from there.
        harness.Profile().WriteProfileString("LocateFile", "Directory", Root());
    }
};

TEST_F(LocateDialogs, LocateFileListsEveryMatchAndSelectsTheFirst) {
    Make({"a/rain.wav", "b/rain.wav", "c/wind.wav"});
    CLocateFileDlg dialog("rain.wav");
    // FindNow only starts the search and returns; the list and the result can be checked once
    // WaitForSearch has come back.
    dialog.FindNow();
    dialog.WaitForSearch();
    ASSERT_EQ(dialog.m_found->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.m_found->topLevelItem(0)->text(1).toStdString(), At("a"));
    EXPECT_EQ(dialog.m_found->topLevelItem(1)->text(1).toStdString(), At("b"));
    // Column 1 holds the folder and column 2 the size. Make wrote the path a/rain.wav into the
    // file, so the size is 10.
    EXPECT_EQ(dialog.m_found->topLevelItem(0)->text(2).toStdString(),
              std::to_string(std::string("a/rain.wav").size()));
    EXPECT_EQ(dialog.m_strResult, At("a/rain.wav"));
    EXPECT_TRUE(dialog.m_ok->isEnabled());
    // The result follows the selected row, so choosing the second match replaces the first one's
    // path.
    dialog.m_found->setCurrentItem(dialog.m_found->topLevelItem(1));
    EXPECT_EQ(dialog.m_strResult, At("b/rain.wav"));
}

TEST_F(LocateDialogs, LocateFileWithNothingFoundSaysSoAndKeepsOkOff) {
    Make({"a/wind.wav"});
    CLocateFileDlg dialog("rain.wav");
    dialog.FindNow();
    dialog.WaitForSearch();
    EXPECT_EQ(dialog.m_searchText->text().toStdString(), "No files found.");
    EXPECT_FALSE(dialog.m_ok->isEnabled());
    EXPECT_TRUE(dialog.m_strResult.empty());
}

TEST_F(LocateDialogs, ControlsFollowTheSearchState) {
    Make({"a/rain.wav"});
    CLocateFileDlg dialog("rain.wav");
    // Gathers the state of all the controls into one map, so that a single comparison covers them
    // and a failure prints them by name.
    auto state = [&] {
        std::map<std::string, bool> s;
        s["OK"] = dialog.m_ok->isEnabled();
        s["Stop"] = dialog.m_stop->isEnabled();
        s["Cancel"] = dialog.m_cancel->isEnabled();
        s["Skip"] = dialog.m_skip->isEnabled();
        s["Find Now"] = dialog.m_findNow->isEnabled();
        s["Look in"] = dialog.m_placeList->isEnabled();
        s["Browse"] = dialog.m_browse->isEnabled();
        s["Subfolders"] = dialog.m_subfolders->isEnabled();
        return s;
    };
    using S = std::map<std::string, bool>;
    EXPECT_EQ(state(), (S{{"OK", false},
                          {"Stop", false},
                          {"Cancel", true},
                          {"Skip", true},
                          {"Find Now", true},
                          {"Look in", true},
                          {"Browse", true},
                          {"Subfolders", true}}));
    // The states checked next do not depend on how fast the worker is: even if it has already
    // finished, this thread has not yet taken in the news.
    dialog.FindNow();
    // Until the end of the search reaches this thread, the dialog is searching.
    EXPECT_EQ(state(), (S{{"OK", false},
                          {"Stop", true},
                          {"Cancel", false},
                          {"Skip", false},
                          {"Find Now", false},
                          {"Look in", false},
                          {"Browse", false},
                          {"Subfolders", false}}));
    // It neither closes nor starts a second search meanwhile.
    dialog.show();
    // The dialog is shown first because a hidden one would make the isVisible check below
    // meaningless. Cancel, Skip and a second Find Now are then all tried, and none may take effect
    // while the search runs.
    dialog.reject();
    dialog.done(CLocateFileDlg::kSkip);
    dialog.FindNow();
    EXPECT_TRUE(dialog.isVisible());
    dialog.WaitForSearch();
    // A second search would have been able to list the same file twice.
    EXPECT_EQ(dialog.m_found->topLevelItemCount(), 1);
    // OK is now available because there is a match, while Find Now stays off after this search.
    EXPECT_EQ(state(), (S{{"OK", true},
                          {"Stop", false},
                          {"Cancel", true},
                          {"Skip", true},
                          {"Find Now", false},
                          {"Look in", true},
                          {"Browse", true},
                          {"Subfolders", true}}));
    // The same call that was ignored during the search now closes the dialog.
    dialog.done(CLocateFileDlg::kSkip);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), CLocateFileDlg::kSkip);
}

// The operator's keys: Alt+F searches, Return takes the selected match.
// Every button's access key is its own, so Alt+F presses Find Now instead of
// only moving the focus between two controls.
TEST_F(LocateDialogs, LocateFileRunsFromTheKeyboard) {
    Make({"a/rain.wav"});
    CLocateFileDlg dialog("rain.wav");
    dialog.show();
    dialog.activateWindow();
    // Access keys work only in the active window, so the key is sent after the window has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F, Qt::AltModifier);
    // A button's access key clicks it a moment later, as a mouse would.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.m_findNow->isEnabled(); }, 5000));
    dialog.WaitForSearch();
    ASSERT_EQ(dialog.m_found->topLevelItemCount(), 1);
    // Return goes to the control with the focus, as from a real keyboard, or to the dialog itself
    // when no control has it.
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strResult, At("a/rain.wav"));
}

TEST_F(LocateDialogs, ThePlaceSettingsAreWrittenOnOkOnly) {
    Make({"a/rain.wav"});
    harness.Profile().WriteProfileInt("LocateFile", "IncludeSubfolders", 1);
    {
        CLocateFileDlg dialog("rain.wav");
        // Stands in for the folder chooser, so that clicking Browse gives a fixed folder and opens
        // no further window.
        dialog.browseFolder = [&](std::string& folder) {
            folder = At("a");
            return true;
        };
        dialog.m_browse->click();
        dialog.m_subfolders->click();
        EXPECT_EQ(dialog.m_folderText->text().toStdString(), At("a"));
        // The folder and the check box have both been changed by now, yet Cancel must leave the
        // two stored values as they were.
        dialog.m_cancel->click();
    }
    EXPECT_EQ(harness.Profile().GetProfileString("LocateFile", "Directory", ""), Root());
    EXPECT_EQ(harness.Profile().GetProfileInt("LocateFile", "IncludeSubfolders", 1), 1);
    {
        CLocateFileDlg dialog("rain.wav");
        dialog.browseFolder = [&](std::string& folder) {
            folder = At("a");
            return true;
        };
        dialog.m_browse->click();
        dialog.m_subfolders->click();
        // OK is enabled only by a match, so a search has to come first. With subfolders now
        // switched off it looks in a alone, where rain.wav lies directly.
        dialog.FindNow();
        dialog.WaitForSearch();
        dialog.m_ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(harness.Profile().GetProfileString("LocateFile", "Directory", ""), At("a"));
    EXPECT_EQ(harness.Profile().GetProfileInt("LocateFile", "IncludeSubfolders", 1), 0);
}

TEST_F(LocateDialogs, AnEmptyFolderStartsAtTheChosenPlace) {
    // Clears the folder that SetUp stored, so that the dialog has to fall back on the stored
    // place.
    harness.Profile().WriteProfileString("LocateFile", "Directory", "");
    harness.Profile().WriteProfileString("LocateFile", "Drive", "Computer (/)");
    CLocateFileDlg dialog("rain.wav");
    EXPECT_EQ(dialog.m_placeList->currentText().toStdString(), "Computer (/)");
    EXPECT_EQ(CLocateSearchDlg::PlaceFolder("Computer (/)"), "/");
    // The folder is the part in parentheses, and it may contain spaces.
    EXPECT_EQ(CLocateSearchDlg::PlaceFolder("USB STICK (/media/op/USB STICK)"),
              "/media/op/USB STICK");
    // A place not offered here: the first one (the home folder).
    harness.Profile().WriteProfileString("LocateFile", "Drive", "[-d-]");
    CLocateFileDlg other("rain.wav");
    EXPECT_EQ(other.m_placeList->currentIndex(), 0);
}

// ---------------------------------------------------------------------------
// The Locate Files dialog

TEST_F(LocateDialogs, LocateFilesKeepsTheFirstMatchOfEachAndLooksBeyondTheLastFolder) {
    // x and y lie together; z elsewhere, which a search narrowed to the
    // folder of the last find would never reach.
    Make({"sounds/x.wav", "sounds/y.wav", "sounds/again/x.wav", "music/z.mid"});
    // The paths come from another system, with drive letters and backslashes. Just the last part
    // is searched for, ignoring case, so C:\\SHOW\\X.WAV is found as sounds/x.wav.
    std::vector<std::string> missing = {"C:\\SHOW\\X.WAV", "C:\\SHOW\\Y.WAV", "D:\\Z.MID",
                                        "C:\\SHOW\\GONE.WAV"};
    std::vector<std::string> results;
    CLocateFilesDlg dialog(missing, results);
    EXPECT_EQ(dialog.m_fileOf->text().toStdString(), "File 1 of 4");
    EXPECT_FALSE(dialog.m_foundCount->isVisibleTo(&dialog));
    dialog.FindNow();
    dialog.WaitForSearch();
    // The results line up with the missing list, index by index, and a file that was not found
    // leaves an empty string in its place. The second x.wav, in sounds/again, does not replace the
    // first.
    EXPECT_EQ(results, (std::vector<std::string>{At("sounds/x.wav"), At("sounds/y.wav"),
                                                 At("music/z.mid"), ""}));
    EXPECT_EQ(dialog.m_nFound, 3);
    EXPECT_EQ(dialog.m_nNotFound, 1);
    EXPECT_EQ(dialog.m_foundCount->text().toStdString(), "3");
    EXPECT_EQ(dialog.m_notFoundCount->text().toStdString(), "1");
    EXPECT_TRUE(dialog.m_foundCount->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.m_fileOf->text().toStdString(), "File 4 of 4");
    // Holds the folder of the last find, music, with its trailing slash; the failed search for the
    // fourth file leaves it unchanged.
    EXPECT_EQ(dialog.m_strFoundFolder, At("music/"));
}

TEST_F(LocateDialogs, TheFindFileDialogAnswersThroughItsHandler) {
    std::string shown;
    FileNotFoundHandler old = SetFileNotFoundHandler([&](const std::string& text) {
        shown = text;
        return int(CFileNotFoundDlg::kFindAll);
    });
    EXPECT_EQ(ShowFileNotFound("File x.kiv was not found."), CFileNotFoundDlg::kFindAll);
    EXPECT_EQ(shown, "File x.kiv was not found.");
    // The handler writes to a local variable by reference, so it must not stay installed after the
    // test.
    SetFileNotFoundHandler(old);
}

// ---------------------------------------------------------------------------
// The Locate Files command

class LocateCommand : public Locate {
protected:
    // Replaces the three dialogs of the command with functions that record what they were given
    // and answer from the members below, so a test sets those members before it calls
    // OnLocateFiles. The document is itself a member here and therefore must not delete itself.
    LocateCommand() {
        doc.m_bAutoDelete = false;
        SetLocateDialogs(&dialogs);
        dialogs.missingFiles = [this](const std::vector<std::string>& missing) {
            missingShown = missing;
            return missingAnswer;
        };
        dialogs.locateFile = [this](const std::string& name, std::string& chosen) {
            asked.push_back(name);
            // The name has already been added, so size() - 1 is the index of this question: the
            // first gets answer 0. If more questions come than answers were prepared, at() throws
            // instead of reading past the end.
            auto answer = locateAnswers.at(asked.size() - 1);
            chosen = answer.second;
            return answer.first;
        };
        dialogs.locateFiles = [this](const std::vector<std::string>&,
                                     std::vector<std::string>& results) {
            results = autoResults;
            return autoAnswer;
        };
    }
    // The dialogs and the current desktop are global and outlive the fixture, so both are reset
    // for the next test.
    ~LocateCommand() override {
        SetLocateDialogs(nullptr);
        SetCurrentDesktop(DESKTOP_EDIT);
    }
    CEffect* Add(int type, const std::string& path) {
        std::unique_ptr<CEffect> ownedEffect = doc.m_pList->CreateEffect(type);
        // The plain pointer is taken before ownership moves to the list. It stays usable for the
        // checks as long as the list keeps the effect.
        CEffect* effect = ownedEffect.get();
        effect->m_strFilePath = path;
        doc.m_pList->InsertEffect(doc.m_pList->GetCount(), std::move(ownedEffect));
        return effect;
    }
    // Lets the document update the command, as a menu would before it opens, and reads back
    // whether it is enabled.
    bool Enabled() {
        plat::CmdUI ui;
        ui.m_nID = ID_LOCATE_FILES;
        ui.DoUpdate(&doc, true);
        return ui.m_bEnabled;
    }

    CEffectsDoc doc;
    ::LocateDialogs dialogs;
    std::vector<std::string> missingShown, asked;
    int missingAnswer = plat::IDOK;
    std::vector<std::pair<int, std::string>> locateAnswers;
    int autoAnswer = plat::IDOK;
    std::vector<std::string> autoResults;
};

TEST_F(LocateCommand, ItIsOfferedOnTheEditDesktopForAListWithMoreThanItsEnd) {
    struct Case {
        const char* name;
        std::vector<int> types;
        int desktop;
        bool enabled;
    } cases[] = {
        {"empty list", {}, DESKTOP_EDIT, false},
        {"only the end of show", {EFFECT_END}, DESKTOP_EDIT, false},
        {"a memo", {EFFECT_MEMO}, DESKTOP_EDIT, true},
        {"a memo and the end", {EFFECT_MEMO, EFFECT_END}, DESKTOP_EDIT, true},
        {"the play desktop", {EFFECT_MEMO}, DESKTOP_PLAY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one document, so the effects of the case before are removed first.
        doc.m_pList->RemoveAll();
        for (int type : c.types) Add(type, "");
        SetCurrentDesktop(c.desktop);
        EXPECT_EQ(Enabled(), c.enabled);
    }
}

TEST_F(LocateCommand, WithEveryFilePresentOnlyTheMessageShows) {
    Make({"a.wav", "b.mid"});
    CEffect* wave = Add(EFFECT_WAVE, At("a.wav"));
    Add(EFFECT_MIDI_SEQUENCE, At("b.mid"));
    CEffect* memo = Add(EFFECT_MEMO, "/nowhere/c.wav");  // not a file cue
    // Both error marks are set by hand so that the checks below can tell whether the command
    // touched them when it has nothing to locate.
    wave->m_bError = 1;
    memo->m_bError = 1;
    boxes.Answer(plat::IDOK);
    doc.OnLocateFiles();
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "All files were found in their specified locations.");
    EXPECT_TRUE(missingShown.empty());
    EXPECT_EQ(wave->m_bError.load(), 1);  // unchanged
    EXPECT_EQ(memo->m_bError.load(), 1);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(LocateCommand, OneByOneCancellingTheSecondLeavesTheThird) {
    CEffect* a = Add(EFFECT_WAVE, "C:\\SHOW\\A.WAV");
    CEffect* b = Add(EFFECT_WAVE, "C:\\SHOW\\B.WAV");
    CEffect* c = Add(EFFECT_MIDI_SEQUENCE, "/gone/c.mid");
    // The third answer is there so that a wrongly asked third question would show up in the list
    // of names instead of throwing.
    locateAnswers = {{plat::IDOK, "/new/a.wav"}, {plat::IDCANCEL, ""}, {plat::IDOK, "/new/c.mid"}};
    doc.OnLocateFiles();
    EXPECT_EQ(missingShown,
              (std::vector<std::string>{"C:\\SHOW\\A.WAV", "C:\\SHOW\\B.WAV", "/gone/c.mid"}));
    // The Missing Files dialog gets full paths, but each question carries the bare file name, cut
    // at the last backslash. Cancel at B.WAV ends the round, so c.mid is never asked for.
    EXPECT_EQ(asked, (std::vector<std::string>{"A.WAV", "B.WAV"}));
    EXPECT_EQ(a->m_strFilePath, "/new/a.wav");
    EXPECT_EQ(a->m_bError.load(), 0);
    EXPECT_EQ(b->m_strFilePath, "C:\\SHOW\\B.WAV");
    EXPECT_EQ(b->m_bError.load(), 1);
    EXPECT_EQ(c->m_strFilePath, "/gone/c.mid");
    // The third cue is marked as in error although its question never came, so the mark does not
    // depend on the operator's answer.
    EXPECT_EQ(c->m_bError.load(), 1);
    // The one path replaced before the cancel is kept, and it is enough to mark the document as
    // modified.
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(LocateCommand, SkippingMovesOnAndAutoLocateTakesWhatWasFound) {
    CEffect* a = Add(EFFECT_WAVE, "/gone/a.wav");
    CEffect* b = Add(EFFECT_WAVE, "/gone/b.wav");
    // Skip leaves its cue alone and goes on to the next, unlike Cancel, which ends the questions.
    locateAnswers = {{CLocateFileDlg::kSkip, ""}, {plat::IDOK, "/new/b.wav"}};
    doc.OnLocateFiles();
    EXPECT_EQ(a->m_strFilePath, "/gone/a.wav");
    EXPECT_EQ(b->m_strFilePath, "/new/b.wav");

    // Prepares a second round on the same document: the flag is cleared so that a new change
    // shows, and b is given a path that is missing again.
    doc.SetModifiedFlag(false);
    b->m_strFilePath = "/gone/b.wav";
    asked.clear();
    missingAnswer = CMissingFilesDlg::kAutoLocate;
    // One entry for each missing file, in order. The empty one leaves a with its old path and its
    // error mark, while the second gives b a new path and clears its mark.
    autoResults = {"", "/found/b.wav"};
    doc.OnLocateFiles();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(a->m_strFilePath, "/gone/a.wav");
    EXPECT_EQ(a->m_bError.load(), 1);
    EXPECT_EQ(b->m_strFilePath, "/found/b.wav");
    EXPECT_EQ(b->m_bError.load(), 0);
    EXPECT_TRUE(doc.IsModified());

    // Cancel in the Missing Files dialog changes nothing.
    doc.SetModifiedFlag(false);
    // Neither cue's path exists on disk, not even the one just accepted for b, so there are still
    // missing files to ask about when Cancel is answered.
    missingAnswer = plat::IDCANCEL;
    doc.OnLocateFiles();
    EXPECT_FALSE(doc.IsModified());
}

}  // namespace
