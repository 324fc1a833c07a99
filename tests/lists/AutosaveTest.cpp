// Autosave copies of the list documents: when a copy is written and when it
// goes, its bytes, its folder, a write that fails, and the writer that puts
// copies on disk off the user-interface thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/AutosaveWriter.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "lists/ListDocSupport.h"
#include "platform/core/Files.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using listtest::Bytes;
using listtest::ReadFile;
using listtest::Record;
namespace fs = std::filesystem;

// The documents tell their views; here the status lines are kept.
template <class Doc>
class Recording : public Doc {
public:
    // The tests hold documents on the stack or in a unique_ptr, so a document must not delete
    // itself. The this-> is required because the base depends on the template parameter.
    Recording() { this->m_bAutoDelete = false; }
    void ShowStatusMessage(const std::string& text) override { status.push_back(text); }
    std::vector<std::string> status;
};
using CuesDoc = Recording<CCuesDoc>;
using EffectsDoc = Recording<CEffectsDoc>;

class Autosave : public kivtest::QtTest {
public:
    void SetUp() override {
        // The folder goes into the profile before any document exists, so every autosave of the
        // test lands there unless the test itself changes the setting.
        folder = harness.TempPath("backups");
        harness.Profile().WriteProfileString("Settings", "DirectoryAutosave", folder);
    }
    // The naming hook is shared by all documents. One case below replaces its clock, and without
    // this reset later tests would get the fixed start too.
    void TearDown() override { CBaseDoc::AutosaveNaming() = {}; }
    // What the writer has written, and what it posted, delivered.
    void Settle() {
        // The flush comes first: it waits for the writes, whose results are then posted to this
        // thread, and the pump delivers them. The other way round, the last result would still be
        // waiting when a test checks the status.
        CAutosaveWriter::Instance().Flush();
        harness.Pump();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a folder that does not exist gives an empty list and no exception.
        // Sorting is needed because a directory is read in no fixed order.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void AddMemos(CBaseDoc& doc, int count) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CEffect> ownedMemo = doc.m_pList->CreateEffect(EFFECT_MEMO);
            CEffect* memo = ownedMemo.get();
            memo->m_strCueNumber = std::to_string(i + 1);
            memo->m_strDescription = "memo " + std::to_string(i + 1);
            // Each memo goes in at the front, so three of them end up as 3, 2, 1.
            doc.m_pList->InsertEffect(0, std::move(ownedMemo));
        }
        // The memos are put into the list directly, so the document is marked as changed by hand;
        // an unmodified one would write nothing.
        doc.SetModifiedFlag(true);
    }

    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
    std::string folder;
};

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(Autosave, CopiesComeAndGoWithTheDocumentsEdits) {
    struct Case {
        const char* name;
        // The step gets the unique_ptr itself and not the document, so that a case can close the
        // document by resetting it.
        std::function<void(Autosave&, std::unique_ptr<CuesDoc>&)> steps;
        size_t files;  // autosave files left in the folder
    } cases[] = {
        {"an unmodified document writes nothing",
         [](Autosave&, std::unique_ptr<CuesDoc>& doc) {
             doc->SetModifiedFlag(false);
             // Having nothing to write counts as success, and no file name is chosen for it.
             EXPECT_TRUE(doc->Autosave());
             EXPECT_TRUE(doc->m_strAutosavePath.empty());
         },
         0},
        {"two autosaves write one file",
         [](Autosave& t, std::unique_ptr<CuesDoc>& doc) {
             doc->Autosave();
             t.Settle();
             const std::string first = doc->m_strAutosavePath;
             AddMemos(*doc, 1);
             doc->Autosave();
             t.Settle();
             EXPECT_EQ(doc->m_strAutosavePath, first);
         },
         1},
        {"a save deletes the copy and the next autosave takes a new name",
         [](Autosave& t, std::unique_ptr<CuesDoc>& doc) {
             // The name search starts on the same number every time, as it
             // does all through minute 0 of an hour: the deleted copy's
             // name, free again, is the first it meets.
             CBaseDoc::AutosaveNaming().now = [] { return plat::UniqueFileStart{1, 0, 0}; };
             doc->Autosave();
             t.Settle();
             const std::string first = doc->m_strAutosavePath;
             // A failed ASSERT returns from this lambda only; the loop below still counts the
             // files and goes on to the next case.
             ASSERT_TRUE(doc->DoSave(t.harness.TempPath("show.kiv"), true));
             EXPECT_TRUE(doc->m_strAutosavePath.empty());
             // Checked before the writer is settled: the copy must be gone when the save returns.
             EXPECT_FALSE(plat::FileExists(first));
             AddMemos(*doc, 1);
             doc->Autosave();
             t.Settle();
             EXPECT_NE(doc->m_strAutosavePath, first);
             EXPECT_TRUE(plat::FileExists(doc->m_strAutosavePath));
             EXPECT_FALSE(plat::FileExists(first));
         },
         1},
        {"closing without saving deletes the copy",
         [](Autosave& t, std::unique_ptr<CuesDoc>& doc) {
             doc->Autosave();
             t.Settle();
             EXPECT_TRUE(plat::FileExists(doc->m_strAutosavePath));
             doc.reset();
         },
         0},
        {"a copy deleted while its write waits never appears",
         [](Autosave& t, std::unique_ptr<CuesDoc>& doc) {
             doc->Autosave();
             // No flush comes between the two calls, so the write may still be queued or already
             // under way. In either case Settle must find no file.
             doc->DeleteAutosaveFile();
             t.Settle();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the folder, so leftovers cannot spoil the count, and the first
        // autosave has to create it.
        fs::remove_all(folder);
        auto doc = std::make_unique<CuesDoc>();
        AddMemos(*doc, 2);
        c.steps(*this, doc);
        Settle();
        // Counted while the document is still open, unless the case closed it. Closing it first
        // would delete the copy that is to be counted.
        EXPECT_EQ(Files().size(), c.files);
        doc.reset();
        Settle();
    }
}

TEST_F(Autosave, BackedUpIsSaidOnlyOnceTheCopyIsOnDisk) {
    CuesDoc doc;
    AddMemos(doc, 1);
    EXPECT_TRUE(doc.Autosave());
    CAutosaveWriter::Instance().Flush();
    // The copy is already on disk after the flush, but its message is only delivered by the pump.
    EXPECT_TRUE(doc.status.empty());  // not before its message arrives
    harness.Pump();
    ASSERT_EQ(doc.status.size(), 1u);
    EXPECT_EQ(doc.status[0], "Backed-up " + doc.m_strAutosavePath + ".");
    // A backup is not a save: the document stays modified, so closing it still has something to
    // save.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.m_bRecovered);
}

// ---------------------------------------------------------------------------
// The file

TEST_F(Autosave, TheCopyIsItsHeaderTheTitleAndTheWholeDocumentFile) {
    struct Case {
        std::function<std::unique_ptr<CBaseDoc>()> make;
        std::string header, prefix, documentHeader;
    } cases[] = {
        {[] { return std::make_unique<CuesDoc>(); }, "KIV v5.20 Autosave Cues file", "~q",
         "KIV Cues"},
        {[] { return std::make_unique<EffectsDoc>(); }, "KIV v5.20 Autosave Effects file", "~s",
         "KIV Sound Effects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::unique_ptr<CBaseDoc> doc = c.make();
        doc->SetTitle("Act One.kiv");
        AddMemos(*doc, 2);
        ASSERT_TRUE(doc->Autosave());
        Settle();
        const std::string path = doc->m_strAutosavePath;
        EXPECT_EQ(plat::FolderOf(path), folder);
        const std::string name = plat::FileNameOf(path);
        // Two characters of prefix, four lower-case hexadecimal digits and the four of ".asd" make
        // ten, as in "~q0a3f.asd".
        ASSERT_EQ(name.size(), 10u) << name;
        EXPECT_EQ(name.substr(0, 2), c.prefix);
        EXPECT_EQ(name.substr(2, 4).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(name.substr(6), ".asd");

        // Header, end mark, title (the name, never the folder), then a
        // document file: its preamble and the list record, whose first field
        // is the engine's text.
        const Bytes head = Record()
                               .Text(c.header)
                               .U8(0x1A)
                               .Text("Act One.kiv")
                               .Preamble(c.documentHeader)
                               .Text("KIV Engine Version 520")
                               .bytes;
        const Bytes bytes = ReadFile(path);
        // The comparison below copies head.size() bytes, so a shorter file must end the test here
        // and not be read past its end.
        ASSERT_GE(bytes.size(), head.size());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(head.size())), head);

        // The document reader skips the autosave preamble and reads the rest.
        std::unique_ptr<CBaseDoc> back = c.make();
        ASSERT_TRUE(back->OnOpenDocument(path));
        ASSERT_EQ(back->m_pList->GetCount(), doc->m_pList->GetCount());
        for (int i = 0; i < doc->m_pList->GetCount(); ++i)
            EXPECT_EQ(back->GetEffectDescription(i), doc->GetEffectDescription(i));
    }
}

// The snapshot is taken into the buffer of the previous write: a shorter
// copy after a longer one is exactly what a new buffer would hold.
TEST_F(Autosave, ASnapshotInTheLastWritesBufferHoldsOnlyTheShowAsItIsNow) {
    CuesDoc doc;
    doc.SetTitle("Reuse.kiv");
    AddMemos(doc, 40);
    ASSERT_TRUE(doc.Autosave());
    Settle();
    const Bytes longer = ReadFile(doc.m_strAutosavePath);
    for (int i = 0; i < 35; ++i) doc.m_pList->RemoveEffect(0);
    // Taking memos out of the list does not go through the document, so it is marked as changed
    // again before the second copy.
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.Autosave());
    Settle();
    const Bytes reused = ReadFile(doc.m_strAutosavePath);
    // The test means something only if the second copy is shorter, 5 memos after 40. Bytes left in
    // the buffer from the first would then show at its end.
    ASSERT_LT(reused.size(), longer.size());

    CAutosaveWriter::Instance().TakeBuffer();  // the next snapshot starts afresh
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.Autosave());
    Settle();
    EXPECT_EQ(ReadFile(doc.m_strAutosavePath), reused);
    CuesDoc back;
    ASSERT_TRUE(back.OnOpenDocument(doc.m_strAutosavePath));
    EXPECT_EQ(back.m_pList->GetCount(), doc.m_pList->GetCount());
}

TEST_F(Autosave, WithoutAFolderSetTheUsersDataFolderIsUsedAndRemembered) {
    const std::string data = harness.TempPath("data");
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may make the pointer from getenv invalid.
    // Afterwards the pointer is only compared with null, to tell a variable that was unset from
    // one that was empty.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    harness.Profile().WriteProfileString("Settings", "DirectoryAutosave", "");
    {
        // The document lives in a block of its own, so it is closed and its copy removed before
        // the variable gets its old value back.
        CuesDoc doc;
        AddMemos(doc, 1);
        ASSERT_TRUE(doc.Autosave());
        Settle();
        const std::string chosen =
            harness.Profile().GetProfileString("Settings", "DirectoryAutosave", "");
        EXPECT_EQ(chosen, data + "/Lumbrik/KIV/Autosave");
        EXPECT_EQ(plat::FolderOf(doc.m_strAutosavePath), chosen);
        EXPECT_TRUE(plat::FileExists(doc.m_strAutosavePath));
        EXPECT_NE(plat::FolderOf(doc.m_strAutosavePath), plat::ProgramFolder());
    }
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(Autosave, AFolderThatCannotBeMadeIsReportedInTheStatusLine) {
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the user has.
    const std::string blocker = harness.TempPath("a file");
    listtest::WriteFile(blocker, {1});
    harness.Profile().WriteProfileString("Settings", "DirectoryAutosave", blocker + "/backups");
    CuesDoc doc;
    AddMemos(doc, 1);
    // This failure is known at once and returned. A write that fails later, as in the next test,
    // can only be told through the status line.
    EXPECT_FALSE(doc.Autosave());
    Settle();
    EXPECT_EQ(doc.status, std::vector<std::string>{"Could not autosave file."});
    EXPECT_TRUE(doc.m_strAutosavePath.empty());
}

TEST_F(Autosave, AFailedWriteKeepsThePreviousCopyAndSaysSo) {
    CuesDoc doc;
    AddMemos(doc, 1);
    ASSERT_TRUE(doc.Autosave());
    Settle();
    const Bytes before = ReadFile(doc.m_strAutosavePath);
    doc.status.clear();

    // A disk that is full after a few more bytes than the first copy.
    AddMemos(doc, 200);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write fails with an error the writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value may be set again. The
    // limit holds for the whole process, which is why it is in force just for the autosave and its
    // flush.
    small.rlim_cur = before.size() + 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_TRUE(doc.Autosave());  // on its way
    // The write must be over before the limit is lifted, or it could succeed after all. The pump
    // can wait, since it only delivers the result.
    CAutosaveWriter::Instance().Flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    harness.Pump();

    EXPECT_EQ(doc.status, std::vector<std::string>{"Could not autosave file."});
    EXPECT_EQ(ReadFile(doc.m_strAutosavePath), before);
    // No temporary file is left beside it.
    EXPECT_EQ(Files().size(), 1u);

    // The next autosave tries the same file again.
    doc.status.clear();
    // The document is still modified after the failure, so the larger copy is tried again without
    // another edit.
    doc.Autosave();
    Settle();
    ASSERT_EQ(doc.status.size(), 1u);
    EXPECT_EQ(doc.status[0], "Backed-up " + doc.m_strAutosavePath + ".");
    EXPECT_GT(ReadFile(doc.m_strAutosavePath).size(), before.size());
}

// ---------------------------------------------------------------------------
// The writer

TEST(AutosaveWriter, TheNewestSnapshotOfAFileWinsAndDiscardedFilesStayGone) {
    kivtest::Harness harness;
    // This writer is the test's own and not the shared one, so neither its queue nor its kept
    // buffer holds anything from other tests.
    CAutosaveWriter writer;
    const std::string a = harness.TempPath("a.asd"), b = harness.TempPath("b.asd");
    // Snapshot i is i × 100 bytes of value i, so the file shows which one was written last: 2000
    // bytes of 20. Those in between may be skipped or written, but none may land after the newest.
    for (uint8_t i = 1; i <= 20; ++i) writer.Write(a, Bytes(size_t(i) * 100, i), 0);
    writer.Write(b, Bytes{7}, 0);
    writer.Discard(b);
    writer.Flush();
    EXPECT_EQ(ReadFile(a), Bytes(2000, 20));
    EXPECT_FALSE(plat::FileExists(b));
    CAutosaveWriter::Result result;
    EXPECT_FALSE(writer.TakeResult(9999, result));

    // The largest written buffer comes back, empty, once.
    const Bytes buffer = writer.TakeBuffer();
    EXPECT_TRUE(buffer.empty());
    // The buffer keeps the memory of the 2000-byte snapshot while holding no bytes. The second
    // take finds nothing left, so two snapshots can never share one buffer.
    EXPECT_GE(buffer.capacity(), 2000u);
    EXPECT_EQ(writer.TakeBuffer().capacity(), 0u);
}

}  // namespace
