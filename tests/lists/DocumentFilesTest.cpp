// The document files of cue lists and effects lists: the preamble written
// and read, the header checks, the autosave preamble, saving (untitled,
// read-only, failed writes) and the guard on files not read completely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "lists/BaseDoc.h"
#include "lists/EffectsDoc.h"
#include "lists/ListDocSupport.h"
#include "platform/core/Files.h"
#include "platform/ui/CmdTarget.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using listtest::Bytes;
using listtest::PlainCuesDoc;
using listtest::ReadFile;
using listtest::Record;
using listtest::WriteFile;

// Shared set-up for the document file tests. The fixture's boxes is given no answers, so it suits
// tests where no message should come up. A test that expects one declares its own
// ScriptedMessageBoxes in a narrower scope, scripts the reply there and counts only what that
// object was asked.
class DocumentFiles : public kivtest::QtTest {
protected:
    std::unique_ptr<CEffectsDoc> NewEffectsDoc() {
        // The unique_ptr is the owner, so automatic deletion is switched off to keep the document
        // from being destroyed twice.
        auto doc = std::make_unique<CEffectsDoc>();
        doc->m_bAutoDelete = false;
        return doc;
    }
    // An effects list file: preamble, a list named `name` with memo entries.
    static Bytes EffectsFile(const std::vector<std::string>& memos, const std::string& name = "Lib",
                             double version = 5.2) {
        // The announced count is taken from memos, so files made here are complete. {"Thunder",
        // "Rain"} gives a header with count 2, then Memo(1, "Thunder", true) and Memo(2, "Rain",
        // false); only the first entry passes true. Tests that need a count and contents that
        // disagree build their Record by hand.
        Record r;
        r.Preamble("KIV Sound Effects", version).ListHeader(name, int32_t(memos.size()));
        for (size_t i = 0; i < memos.size(); ++i) r.Memo(int32_t(i + 1), memos[i], i == 0);
        return r.bytes;
    }
    // Loops call this again with the same name to put the starting bytes back before each case.
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = harness.TempPath(name);
        WriteFile(path, bytes);
        return path;
    }
    // Reads the rows through the document, in list order. An effects list contributes no end row,
    // so a refused file compares equal to an empty vector; a cue list in the same state still
    // counts one row.
    static std::vector<std::string> Descriptions(const CBaseDoc& doc) {
        std::vector<std::string> out;
        for (int i = 0; i < doc.m_pList->GetCount(); ++i)
            out.push_back(doc.GetEffectDescription(i));
        return out;
    }

    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
};

// ---------------------------------------------------------------------------
// Storing

TEST_F(DocumentFiles, StoredFilesStartWithThePreambleThenTheListRecord) {
    const Bytes cuesStart = {0x08, 'K',  'I',  'V',  ' ',  'C',  'u',  'e',  's', 0x2C,
                             0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x14, 0x40, 0x1A};
    // The leading byte is the length of the name: 0x11 is 17, the number of characters in "KIV
    // Sound Effects".
    Bytes effectsStart = {0x11};
    for (char c : std::string("KIV Sound Effects")) effectsStart.push_back(uint8_t(c));
    for (uint8_t b : {0x2C, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x14, 0x40, 0x1A})
        effectsStart.push_back(b);
    // One length byte, 17 characters and the ten closing bytes, which are the same as those of
    // cuesStart, make 28.
    ASSERT_EQ(effectsStart.size(), 28u);

    struct Case {
        const char* name;
        // A factory rather than a ready document, so that each one is created and destroyed inside
        // its own turn of the loop.
        std::function<std::unique_ptr<CBaseDoc>()> make;
        Bytes start;
    } cases[] = {
        {"cues.kiv", [] { return std::make_unique<PlainCuesDoc>(); }, cuesStart},
        {"fx.sou", [] { return std::unique_ptr<CBaseDoc>(new CEffectsDoc); }, effectsStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = c.make();
        doc->m_bAutoDelete = false;
        std::string path = harness.TempPath(c.name);
        ASSERT_TRUE(doc->OnSaveDocument(path));
        Bytes bytes = ReadFile(path);
        // The text below has 22 characters and a length byte, 23 bytes in all. This has to be an
        // ASSERT: the iterator arithmetic that follows would run past the end of a shorter file.
        ASSERT_GT(bytes.size(), c.start.size() + 23);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.start.size())), c.start);
        Record listHeader;
        listHeader.Text("KIV Engine Version 520");
        EXPECT_EQ(Bytes(bytes.begin() + long(c.start.size()),
                        bytes.begin() + long(c.start.size() + listHeader.bytes.size())),
                  listHeader.bytes);
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(DocumentFiles, OpeningChecksTheHeaderAndLoadsAnyVersion) {
    // Each record fails at a different stage. foreign has the full preamble shape under another
    // name, headerOnly has the right name but stops before the version, and old3 starts with the
    // text of a much older format. empty stays without bytes, which makes the loop skip writing
    // the file.
    Record old3, foreign, cues, empty, headerOnly;
    headerOnly.Text("KIV Sound Effects").U8(0x2C);
    old3.Text("KIV Windows Application 3.10").U8(0);
    foreign.Text("Some Other Program").U8(0x2C).Double(5.2).U8(0x1A);
    cues.Preamble("KIV Cues").ListHeader("Show", 0);
    const std::string kNotValid = " is not a valid KIV Document";

    // The version is no barrier: 0.0, 4.0 and 99.75 all open when the name matches. A well-formed
    // cue list is refused all the same, because the effects document accepts only its own name.
    struct Case {
        const char* file;
        Bytes bytes;  // empty: the file is not there
        bool opens;
        std::vector<std::string> memos;  // read when it opens
        std::string message;             // the start of the one message, "" for none
    } cases[] = {
        {"plain.sou", EffectsFile({"Thunder", "Rain"}), true, {"Thunder", "Rain"}, ""},
        {"v0.sou", EffectsFile({"Old"}, "Lib", 0.0), true, {"Old"}, ""},
        {"v4.sou", EffectsFile({"Four"}, "Lib", 4.0), true, {"Four"}, ""},
        {"v99.sou", EffectsFile({"Far"}, "Lib", 99.75), true, {"Far"}, ""},
        {"foreign.sou", foreign.bytes, false, {}, "%PATH%" + kNotValid},
        {"cues.kiv", cues.bytes, false, {}, "%PATH%" + kNotValid},
        {"short.sou", Bytes{0x11, 'K', 'I'}, false, {}, "%PATH%" + kNotValid},
        {"header-only.sou", headerOnly.bytes, false, {}, "Unable to read %PATH%: "},
        {"old3.dat", old3.bytes, false, {}, "File is older than version 4.0."},
        {"missing.sou", empty.bytes, false, {}, "Unable to open %PATH%."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = harness.TempPath(c.file);
        if (!c.bytes.empty()) WriteFile(path, c.bytes);
        // A new script for each case, so the count of messages starts from zero.
        kivtest::ScriptedMessageBoxes shown;
        shown.AnswerAlways(plat::IDOK);
        auto doc = NewEffectsDoc();
        EXPECT_EQ(doc->OnOpenDocument(path), c.opens);
        EXPECT_EQ(Descriptions(*doc), c.memos);
        EXPECT_FALSE(doc->IsModified());
        if (c.message.empty()) {
            EXPECT_TRUE(shown.AskedBoxes().empty());
        } else {
            ASSERT_EQ(shown.AskedBoxes().size(), 1u);
            std::string expected = c.message;
            // The path is known only at run time, so the table carries a six-character
            // placeholder. For foreign.sou the expected text becomes the full path followed by "
            // is not a valid KIV Document"; the old3.dat message has no placeholder and is used as
            // it stands.
            if (auto at = expected.find("%PATH%"); at != std::string::npos)
                expected.replace(at, 6, path);
            // Only the start is compared, since the messages about opening and reading go on with
            // a reason that the table does not spell out.
            EXPECT_EQ(shown.Texts()[0].substr(0, expected.size()), expected);
        }
        if (c.opens) {
            EXPECT_EQ(doc->m_pList->GetName(), "Lib");
        }
    }
}

// The reverse of the cues.kiv case above: the name check also keeps an effects list out of a cue
// list document.
TEST_F(DocumentFiles, CueListRefusesAnEffectsListFile) {
    std::string path = Put("library.sou", EffectsFile({"Thunder"}));
    kivtest::ScriptedMessageBoxes shown;
    shown.AnswerAlways(plat::IDOK);
    PlainCuesDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(shown.Texts(), std::vector<std::string>{path + " is not a valid KIV Document"});
    EXPECT_EQ(doc.m_pList->GetCount(), 1);  // the end row alone
}

// The table above compares this message only up to the full stop after the path; here the line
// break that introduces the reason is checked too.
TEST_F(DocumentFiles, MissingFileMessageSaysWhy) {
    kivtest::ScriptedMessageBoxes shown;
    shown.AnswerAlways(plat::IDOK);
    auto doc = NewEffectsDoc();
    EXPECT_FALSE(doc->OnOpenDocument(harness.TempPath("gone.sou")));
    ASSERT_EQ(shown.AskedBoxes().size(), 1u);
    // The reason follows the name on a line of its own.
    EXPECT_NE(shown.Texts()[0].find(".\n"), std::string::npos) << shown.Texts()[0];
}

// The same bytes, an autosave preamble followed by a complete effects list, are opened under five
// names, so only the name can decide the outcome. The cases fit a case-sensitive search for ".asd"
// anywhere in the name: "~s1.asd.bak" qualifies, while "~s1.ASD" and "asd.sou", which has no dot
// before asd, do not. Without the skip, the preamble is taken for the header and the file is
// refused.
TEST_F(DocumentFiles, AutosavePreambleIsSkippedOnlyForAnAsdName) {
    Record r;
    r.AutosavePreamble("Lib.sou");
    Bytes bytes = r.bytes;
    Bytes file = EffectsFile({"Thunder"});
    bytes.insert(bytes.end(), file.begin(), file.end());

    struct Case {
        const char* name;
        bool opens;
    } cases[] = {{"~s1.asd", true},
                 {"~s1.asd.bak", true},
                 {"~s1.ASD", false},
                 {"~s1.sou", false},
                 {"asd.sou", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kivtest::ScriptedMessageBoxes shown;
        shown.AnswerAlways(plat::IDOK);
        auto doc = NewEffectsDoc();
        std::string path = Put(c.name, bytes);
        EXPECT_EQ(doc->OnOpenDocument(path), c.opens);
        if (c.opens) {
            EXPECT_EQ(Descriptions(*doc), std::vector<std::string>{"Thunder"});
            EXPECT_TRUE(shown.AskedBoxes().empty());
        } else {
            EXPECT_EQ(shown.Texts(),
                      std::vector<std::string>{path + " is not a valid KIV Document"});
        }
    }
}

// The first file is assembled by the test's own Record, so it is not part of the byte comparison.
// The second and third both come from OnSaveDocument, with a load between them, and any value lost
// or altered on the way would make them differ.
TEST_F(DocumentFiles, SavedAndOpenedAgainGivesTheSameBytes) {
    std::string first = Put("first.sou", EffectsFile({"Thunder", "Rain", "Wind"}));
    auto doc = NewEffectsDoc();
    ASSERT_TRUE(doc->OnOpenDocument(first));
    std::string second = harness.TempPath("second.sou");
    ASSERT_TRUE(doc->OnSaveDocument(second));
    auto again = NewEffectsDoc();
    ASSERT_TRUE(again->OnOpenDocument(second));
    EXPECT_EQ(Descriptions(*again), (std::vector<std::string>{"Thunder", "Rain", "Wind"}));
    std::string third = harness.TempPath("third.sou");
    ASSERT_TRUE(again->OnSaveDocument(third));
    EXPECT_EQ(ReadFile(second), ReadFile(third));
}

// ---------------------------------------------------------------------------
// Files not read completely

TEST_F(DocumentFiles, IncompleteFileOpensWithWhatWasReadAndGuardsTheFile) {
    // Two entries announced: one memo, then a type no class is known for /
    // then nothing more (a cut file).
    Record unknownType;
    unknownType.Preamble("KIV Sound Effects").ListHeader("Lib", 2).Memo(1, "Thunder", true).I32(7);
    Record cut;
    cut.Preamble("KIV Sound Effects").ListHeader("Lib", 2).Memo(1, "Thunder", true);

    struct Case {
        const char* name;
        Bytes bytes;
        size_t messages;  // an unknown type is reported by the list as well
    } cases[] = {{"unknown.sou", unknownType.bytes, 2}, {"cut.sou", cut.bytes, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Put(c.name, c.bytes);
        // The document outlives the inner scope that holds the message script, because the checks
        // on its rows and its guard come after the messages have been dealt with.
        auto doc = NewEffectsDoc();
        {
            kivtest::ScriptedMessageBoxes shown;
            shown.AnswerAlways(plat::IDOK);
            ASSERT_TRUE(doc->OnOpenDocument(path));
            ASSERT_EQ(shown.AskedBoxes().size(), c.messages);
            // rfind with position 0 is a test for "starts with". The last message is the one
            // examined because, for the unknown type, the list's own report comes before it.
            EXPECT_EQ(shown.Texts().back().rfind(path + " was not read completely", 0), 0u)
                << shown.Texts().back();
        }
        // OnOpenDocument is called directly here, so the test itself gives the document its path
        // before asking about the guard.
        doc->SetPathName(path);
        EXPECT_EQ(Descriptions(*doc), std::vector<std::string>{"Thunder"});
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(doc->IsSaveOverGuarded());
    }
}

// An incomplete file may hold entries that never reached the list, and saving over it would lose
// them. Each case opens the same cut file, answers the question differently, then checks the file,
// the modified flag and the guard. The guard ends only when a save has succeeded, be it over the
// file or elsewhere.
TEST_F(DocumentFiles, SavingOverAnIncompleteFileNeedsTheOperatorsYes) {
    Record cut;
    cut.Preamble("KIV Sound Effects").ListHeader("Lib", 2).Memo(1, "Thunder", true);

    enum Answer { cancel, saveElsewhere, cancelTheSaveAs, yes };
    struct Case {
        const char* name;
        Answer answer;
        bool saved;
        bool originalKept;
        bool stillGuarded;
    } cases[] = {
        {"cancel", cancel, false, true, true},
        {"no, then another name", saveElsewhere, true, true, false},
        {"no, then cancel the name", cancelTheSaveAs, false, true, true},
        {"yes", yes, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Put("show.sou", cut.bytes);
        std::string other = harness.TempPath("other.sou");
        // The "another name" case leaves this file behind. Without the removal, the later cases
        // would find it and fail the check that it exists only after saving elsewhere.
        std::remove(other.c_str());
        auto doc = NewEffectsDoc();
        {
            kivtest::ScriptedMessageBoxes shown;
            shown.AnswerAlways(plat::IDOK);
            ASSERT_TRUE(doc->OnOpenDocument(path));
        }
        doc->SetPathName(path);
        // Starting out modified lets the later check tell a cancelled save, which must leave the
        // flag set, from a completed one, which clears it.
        doc->SetModifiedFlag(true);

        kivtest::ScriptedMessageBoxes asked;
        kivtest::ScriptedFilePrompts prompts;
        // Both "no" cases give IDNO here and part ways only at the file prompt scripted below.
        // Cancel and yes get no prompt script, since neither should ask for a name.
        asked.Answer(c.answer == cancel ? plat::IDCANCEL
                     : c.answer == yes  ? plat::IDYES
                                        : plat::IDNO);
        if (c.answer == saveElsewhere) prompts.Choose(other);
        if (c.answer == cancelTheSaveAs) prompts.Cancel();
        EXPECT_EQ(doc->DoFileSave(), c.saved);
        ASSERT_EQ(asked.AskedBoxes().size(), 1u);
        EXPECT_NE(asked.Texts()[0].find("Save over it anyway?"), std::string::npos);
        // The low four bits of a message box type hold the button set; masking drops the icon and
        // other flags.
        EXPECT_EQ(asked.AskedBoxes()[0].type & 0x0F, plat::MB_YESNOCANCEL);
        // For "yes" this has to come out false: the bytes on disk must have changed, which shows
        // that the save really went over the cut file.
        EXPECT_EQ(ReadFile(path) == cut.bytes, c.originalKept);
        EXPECT_EQ(plat::FileExists(other), c.answer == saveElsewhere);
        EXPECT_EQ(doc->IsModified(), !c.saved);
        EXPECT_EQ(doc->IsSaveOverGuarded(), c.stillGuarded);
        if (c.answer == saveElsewhere) {
            EXPECT_EQ(doc->GetPathName(), other);
        }
        if (c.saved) {
            // Once agreed or saved elsewhere, saving asks nothing more.
            doc->SetModifiedFlag(true);
            // Nothing is scripted, as no question is expected: the document is modified again, yet
            // the guard has gone.
            kivtest::ScriptedMessageBoxes none;
            EXPECT_TRUE(doc->DoFileSave());
            EXPECT_TRUE(none.AskedBoxes().empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(DocumentFiles, UntitledSaveAsProposesTheDocumentsFolderAndNamesTheList) {
    // The folder setting is tried with and without a trailing slash, and both must lead to the
    // same proposal.
    struct Case {
        const char* folderSuffix;  // appended to the temporary folder
    } cases[] = {{""}, {"/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderSuffix);
        harness.Profile().WriteProfileString("Settings", "DirectoryDocs",
                                             harness.TempDir() + c.folderSuffix);
        auto doc = NewEffectsDoc();
        // An untitled document has no path to offer, so its title becomes the proposed file name.
        doc->SetTitle("Effects1");
        doc->SetModifiedFlag(true);
        kivtest::ScriptedFilePrompts prompts;
        std::string chosen = harness.TempPath("Thunder Library.sou");
        prompts.Choose(chosen);
        // Sent as a command, so the routing to the Save As handler is tested along with the
        // handler.
        doc->OnCmdMsg(plat::ID_FILE_SAVE_AS, plat::CN_COMMAND, nullptr);
        ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
        // With the setting ending in "/", plain joining would give "//Effects1"; exactly one slash
        // is expected in both cases.
        EXPECT_EQ(prompts.AskedPrompts()[0].path, harness.TempDir() + "/Effects1");
        EXPECT_FALSE(prompts.AskedPrompts()[0].open);
        EXPECT_TRUE(plat::FileExists(chosen));
        EXPECT_EQ(doc->GetPathName(), chosen);
        // The list takes its name from the chosen file without folder or extension: "Thunder
        // Library.sou" gives "Thunder Library".
        EXPECT_EQ(doc->m_pList->GetName(), "Thunder Library");
        EXPECT_FALSE(doc->IsModified());
    }
}

// With an empty path, plain Save has to ask for a name too. Cancelling the prompt leaves the
// document untitled.
TEST_F(DocumentFiles, FileSaveOfAnUntitledDocumentAsksForAName) {
    auto doc = NewEffectsDoc();
    doc->SetTitle("Effects2");
    kivtest::ScriptedFilePrompts prompts;
    prompts.Cancel();
    doc->OnCmdMsg(plat::ID_FILE_SAVE, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_TRUE(doc->GetPathName().empty());
}

TEST_F(DocumentFiles, ReadOnlyFileQuestion) {
    struct Case {
        const char* name;
        int answer;
        bool result;
        bool prompted;  // Yes goes on to ask for another name
    } cases[] = {
        {"no", plat::IDNO, false, false},
        {"cancel", plat::IDCANCEL, false, false},
        {"yes, then cancel the name", plat::IDYES, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Put("locked.sou", EffectsFile({"Thunder"}));
        ::chmod(path.c_str(), 0444);
        auto doc = NewEffectsDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path));
        doc->SetPathName(path);
        doc->SetModifiedFlag(true);
        Bytes before = ReadFile(path);

        // Both ways of saving must put the same question. They run one after the other on one
        // document, which works only because no answer here saves anything: the flag stays set and
        // the file keeps its bytes.
        for (bool fileSave : {false, true}) {
            SCOPED_TRACE(fileSave ? "DoFileSave" : "DoSave");
            kivtest::ScriptedMessageBoxes asked;
            kivtest::ScriptedFilePrompts prompts;
            asked.Answer(c.answer);
            // Only "yes" goes on to the file prompt, and cancelling that counts as a failed save
            // as well.
            if (c.prompted) prompts.Cancel();
            EXPECT_EQ(fileSave ? doc->DoFileSave() : doc->DoSave(path, true), c.result);
            EXPECT_EQ(asked.Texts(),
                      std::vector<std::string>{"Unable to save " + path +
                                               ". This file is marked as Read Only.\nDo you want "
                                               "to save it under another name?"});
            EXPECT_EQ(prompts.AskedPrompts().size(), c.prompted ? 1u : 0u);
            EXPECT_TRUE(doc->IsModified());
            EXPECT_EQ(ReadFile(path), before);
        }
        ::chmod(path.c_str(), 0644);
    }
}

// Here the read-only file is picked in the prompt and is not the document's own. The refusal must
// lead back to a second prompt, and a name that was turned down must not stay behind as the
// document's path.
TEST_F(DocumentFiles, SaveAsOntoAReadOnlyFileAsksForAnotherName) {
    std::string locked = Put("locked.sou", EffectsFile({"Thunder"}));
    ::chmod(locked.c_str(), 0444);
    Bytes before = ReadFile(locked);
    std::string free = harness.TempPath("free.sou");
    struct Case {
        const char* name;
        int answer;
        bool saved;
    } cases[] = {{"no", plat::IDNO, false}, {"yes, then another name", plat::IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewEffectsDoc();
        doc->SetTitle("Effects1");
        doc->SetModifiedFlag(true);
        kivtest::ScriptedMessageBoxes asked;
        kivtest::ScriptedFilePrompts prompts;
        // Choices are queued in the order they will be asked for: the locked file first, then,
        // after a "yes" in the message box, the free name.
        prompts.Choose(locked);
        asked.Answer(c.answer);
        if (c.saved) prompts.Choose(free);
        // The empty path makes DoSave ask for a name at once.
        EXPECT_EQ(doc->DoSave("", true), c.saved);
        EXPECT_EQ(asked.Texts().size(), 1u);
        EXPECT_EQ(ReadFile(locked), before);
        EXPECT_EQ(doc->GetPathName(), c.saved ? free : "");
        EXPECT_EQ(doc->IsModified(), !c.saved);
    }
    ::chmod(locked.c_str(), 0644);
}

// The question before closing is a plain "save or not", without the read-only text that DoSave
// shows. Answering no gives up the changes, and SaveModified returns true so that closing can go
// on.
TEST_F(DocumentFiles, SaveModifiedOfAReadOnlyFileAsksSaveOrNot) {
    std::string path = Put("locked.sou", EffectsFile({"Thunder"}));
    ::chmod(path.c_str(), 0444);
    auto doc = NewEffectsDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    doc->SetPathName(path);
    {
        kivtest::ScriptedMessageBoxes none;
        EXPECT_TRUE(doc->SaveModified());  // unmodified: nothing to ask
    }
    doc->SetModifiedFlag(true);
    kivtest::ScriptedMessageBoxes asked;
    asked.Answer(plat::IDNO);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(asked.Texts(), std::vector<std::string>{"Save " + path + "?"});
    EXPECT_EQ(asked.AskedBoxes()[0].type & 0x0F, plat::MB_YESNO);
    ::chmod(path.c_str(), 0644);
}

// The autosave copy may be the only record of unsaved work, so it is dropped only once the real
// file has been written. A failed store must leave the copy, its path, the recovered mark and the
// modified flag as they were.
TEST_F(DocumentFiles, AutosaveCopyGoesOnlyAfterASuccessfulStore) {
    struct Case {
        const char* name;
        std::string target;
        bool saved;
    } cases[] = {
        {"written", harness.TempPath("ok.sou"), true},
        {"folder missing", harness.TempPath("no-such-folder/x.sou"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the successful one deletes it.
        std::string autosave = Put("~s1.asd", Bytes{1, 2, 3});
        auto doc = NewEffectsDoc();
        // The path and the recovered mark are set by hand to imitate a document opened from its
        // autosave copy.
        doc->m_strAutosavePath = autosave;
        doc->m_bRecovered = plat::TRUE;
        doc->SetModifiedFlag(true);
        kivtest::ScriptedMessageBoxes shown;
        shown.AnswerAlways(plat::IDOK);
        EXPECT_EQ(doc->OnSaveDocument(c.target), c.saved);
        EXPECT_EQ(plat::FileExists(autosave), !c.saved);
        EXPECT_EQ(doc->m_strAutosavePath.empty(), c.saved);
        EXPECT_EQ(doc->m_bRecovered, c.saved ? plat::FALSE : plat::TRUE);
        EXPECT_EQ(doc->IsModified(), !c.saved);
        EXPECT_EQ(plat::FileExists(c.target), c.saved);
        if (!c.saved) {
            ASSERT_EQ(shown.AskedBoxes().size(), 1u);
            // The message names the target and then breaks the line before the reason.
            EXPECT_EQ(shown.Texts()[0].rfind("Unable to save " + c.target + ".\n", 0), 0u);
        }
    }
}

TEST_F(DocumentFiles, FailedSaveLeavesTheOldFile) {
    // The target is a folder: the new file cannot replace it.
    std::string target = harness.TempPath("taken.sou");
    // Creating a folder inside the target makes the target itself a folder, and one that is not
    // empty.
    ASSERT_TRUE(plat::MakeFolders(target + "/inside"));
    auto doc = NewEffectsDoc();
    kivtest::ScriptedMessageBoxes shown;
    shown.AnswerAlways(plat::IDOK);
    EXPECT_FALSE(doc->OnSaveDocument(target));
    struct stat st {};
    // Finding the inner folder still there shows that the failed save neither removed nor emptied
    // the target.
    ASSERT_EQ(::stat((target + "/inside").c_str(), &st), 0);
    EXPECT_EQ(shown.AskedBoxes().size(), 1u);
}

TEST_F(DocumentFiles, DestroyingTheDocumentDeletesItsAutosaveFile) {
    std::string autosave = Put("~s2.asd", Bytes{1});
    {
        // The inner block ends the document's life before the file is looked for; no save or close
        // call is involved.
        auto doc = NewEffectsDoc();
        doc->m_strAutosavePath = autosave;
    }
    EXPECT_FALSE(plat::FileExists(autosave));
}

// ---------------------------------------------------------------------------
// Modified mark and the Save item

TEST_F(DocumentFiles, ModifiedMarkAndSaveItemFollowTheModifiedFlag) {
    // One document goes through both states, so the handlers must follow the flag at each update
    // and not keep an earlier result.
    auto doc = NewEffectsDoc();
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        doc->SetModifiedFlag(modified);
        plat::CmdUI mark;
        mark.m_nID = ID_INDICATOR_MODIFIED;
        doc->OnCmdMsg(ID_INDICATOR_MODIFIED, plat::CN_UPDATE_COMMAND_UI, &mark);
        // The text is set in the unmodified state too, to an empty string; otherwise an old "*"
        // would stay on display.
        EXPECT_TRUE(mark.m_bTextSet);
        EXPECT_EQ(mark.m_strText, modified ? "*" : "");
        // Routing goes on after the mark is set, so this handler does not claim the update for
        // itself.
        EXPECT_TRUE(mark.m_bContinueRouting);
        plat::CmdUI save;
        save.m_nID = plat::ID_FILE_SAVE;
        doc->OnCmdMsg(plat::ID_FILE_SAVE, plat::CN_UPDATE_COMMAND_UI, &save);
        EXPECT_EQ(save.m_bEnabled, modified);
    }
}

// ---------------------------------------------------------------------------
// Editing entry points

int AnswerOk(plat::Window*, CEffect*, CEffect*) {
    // Stands in for the settings sheet: it changes nothing in the effects and returns the value
    // that counts as OK.
    return 1;
}

// With the prompt on, the sheet's result decides whether the row is added. With the prompt off the
// sheet is not consulted: the last case has no opener, which would mean cancel, and the row is
// still added.
TEST_F(DocumentFiles, WaitAndRestartAskForTheirSettingsWhenThePromptIsOn) {
    struct Case {
        const char* name;
        int type;
        int prompt;
        EffectSheetOpener opener;  // null: the sheet is cancelled
        bool added;
    } cases[] = {
        {"wait, cancelled", EFFECT_WAIT, 1, nullptr, false},
        {"restart, cancelled", EFFECT_RESTART, 1, nullptr, false},
        {"wait, OK", EFFECT_WAIT, 1, AnswerOk, true},
        {"wait, no prompt", EFFECT_WAIT, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", c.prompt);
        // The opener is shared by the whole program, so the previous one is kept and put back at
        // the end of the case.
        EffectSheetOpener previous = SetEffectSheetOpener(c.opener);
        PlainCuesDoc doc;
        // Two memos (by path: no sheet), the end row last.
        ASSERT_EQ(doc.AddEffect(0, EFFECT_MEMO, "1", "/sounds/a.wav", false), 0);
        ASSERT_EQ(doc.AddEffect(1, EFFECT_MEMO, "2", "/sounds/b.wav", false), 1);
        // Delivers what the list still has to report about the two memos before the flag is
        // cleared; a late report could otherwise set it again and blur the result.
        harness.Pump();
        doc.SetModifiedFlag(false);
        // Pointers are kept, not descriptions, so the later comparison shows that the very same
        // effects stand in the same order, end row included.
        std::vector<CEffect*> before;
        for (int i = 0; i < doc.m_pList->GetCount(); ++i)
            before.push_back(doc.m_pList->GetEffect(i));

        int result = doc.AddEffect(1, c.type, "", "", true);
        harness.Pump();  // what the list reports about the change
        // AddEffect returns the index of the new row, here 1, or -1 when nothing was added.
        EXPECT_EQ(result, c.added ? 1 : -1);
        EXPECT_EQ(doc.IsModified(), c.added);
        if (!c.added) {
            std::vector<CEffect*> after;
            for (int i = 0; i < doc.m_pList->GetCount(); ++i)
                after.push_back(doc.m_pList->GetEffect(i));
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(doc.GetEffectType(1), c.type);
        }
        SetEffectSheetOpener(previous);
    }
}

// A cancelled wait must not cost the list the autofollow that stands at the insertion point.
TEST_F(DocumentFiles, CancelledWaitBeforeAnAutofollowKeepsTheAutofollow) {
    harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", 1);
    PlainCuesDoc doc;
    ASSERT_EQ(doc.AddEffect(0, EFFECT_MEMO, "1", "/sounds/a.wav", false), 0);
    std::unique_ptr<CEffect> ownedFollow = doc.m_pList->CreateEffect(EFFECT_AUTOFOLLOW);
    // Taken before the move, which empties ownedFollow. The list owns the effect from then on, and
    // this pointer serves only to recognise it later.
    CEffect* follow = ownedFollow.get();
    ASSERT_EQ(doc.InsertEffect(1, std::move(ownedFollow), false), 1);
    ASSERT_EQ(doc.AddEffect(2, EFFECT_MEMO, "2", "/sounds/b.wav", false), 2);
    int before = doc.m_pList->GetCount();
    EXPECT_EQ(doc.AddEffect(1, EFFECT_WAIT, "", "", false), -1);
    EXPECT_EQ(doc.m_pList->GetCount(), before);
    // An equal count alone would not notice an autofollow that had been replaced, so the effect
    // itself is compared.
    EXPECT_EQ(doc.m_pList->GetEffect(1), follow);
}

// Complements the cancelled cases above, which start unmodified: undoing the wait must restore the
// earlier state of the flag and not simply clear it.
TEST_F(DocumentFiles, CancelledWaitLeavesAModifiedDocumentModified) {
    harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", 1);
    PlainCuesDoc doc;
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.AddEffect(0, EFFECT_WAIT, "", "", false), -1);
    harness.Pump();
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocumentFiles, InsertAndAttributesMarkTheDocumentModified) {
    PlainCuesDoc doc;
    // Index -1 is accepted for an insertion; in a list with nothing but the end row, the memo
    // lands at 0, ahead of that row.
    EXPECT_EQ(doc.InsertEffect(-1, doc.m_pList->CreateEffect(EFFECT_MEMO), false), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetEffectType(0), EFFECT_MEMO);
    // An index beyond the list is answered with EFFECT_NONE and an empty description, so callers
    // may ask without checking the range first.
    EXPECT_EQ(doc.GetEffectType(99), EFFECT_NONE);
    EXPECT_EQ(doc.GetEffectDescription(99), "");
    doc.SetModifiedFlag(false);
    // There is no row -1 to edit, so the call must leave the cleared flag alone.
    doc.EditAttributes(-1);
    EXPECT_FALSE(doc.IsModified());
}

}  // namespace
