// The program's start and end against the in-memory profile: the
// unstable-run mark, the recent lists written at the end, the start-up
// command (new documents, the clock from the command line, the play
// desktop), autosave recovery and the last workspace.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AppFixture.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "platform/ui/SingleInstance.h"

namespace {

using apptest::AppTest;
using apptest::AutosaveFile;
using apptest::Bytes;
using apptest::CuesFile;
using apptest::EffectsFile;

constexpr const char* kUncleanNotice =
    "Not loading most recently used workspace. Previous execution did not exit properly do to a "
    "failure.";

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

class Startup : public AppTest {
protected:
    plat::MemoryProfile& Profile() { return harness.Profile(); }
    int Mark() { return Profile().GetProfileInt("Environment", "AppUnstableState", -1); }
};

TEST_F(Startup, ACleanRunSetsTheMarkAndItsEndWritesTheListsAndClearsIt) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Untitled [edit]");
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    // Nothing of the end is written before it.
    EXPECT_TRUE(Profile().GetEntries("Recent File List").empty());

    Shutdown();
    EXPECT_EQ(Mark(), 0);
    EXPECT_EQ(Profile().GetProfileInt("Recent File List", "MaxMRUFiles", -1), 4);
    EXPECT_EQ(Profile().GetProfileInt("Recent Project List", "MaxMRUProjects", -1), 4);
    // Written even when empty, so that the next start reopens nothing.
    EXPECT_TRUE(Has(Profile().GetEntries("Environment"), "MRUWorkspace"));
    EXPECT_EQ(Profile().GetProfileString("Environment", "MRUWorkspace", "x"), "");
}

TEST_F(Startup, AfterAnUncleanRunTheLastWorkspaceStaysClosedAndTheNoticeShows) {
    Profile().WriteProfileInt("Environment", "AppUnstableState", 1);
    Profile().WriteProfileString("Environment", "MRUWorkspace", harness.TempPath("gone.workkiv"));
    ASSERT_TRUE(Start());
    // Not even the message about the missing workspace: it was not looked for.
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    EXPECT_EQ(Main()->m_wndStatusBar->GetPaneText(0), kUncleanNotice);
    EXPECT_EQ(Mark(), 1);
}

TEST_F(Startup, AfterACleanRunAMissingLastWorkspaceIsReported) {
    std::string gone = harness.TempPath("gone.workkiv");
    Profile().WriteProfileInt("Environment", "AppUnstableState", 0);
    Profile().WriteProfileString("Environment", "MRUWorkspace", gone);
    boxes.Answer(plat::IDOK);
    ASSERT_TRUE(Start());
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"The workspace " + gone + " could not be found."});
    EXPECT_EQ(Main()->m_wndStatusBar->GetPaneText(0), "");

    // LoadMRUWorkspace other than 1 does not look.
    Shutdown();
    Profile().WriteProfileInt("Environment", "LoadMRUWorkspace", 2);
    app = std::make_unique<CKIVApp>();
    ASSERT_TRUE(Start());
    EXPECT_EQ(boxes.AskedBoxes().size(), 1u);
}

// A program that runs already, on a thread of its own so that it answers
// while this one waits for it.
class RunningInstance {
public:
    RunningInstance() {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                instance_ = std::make_unique<plat::SingleInstance>("LBKIVClass");
                claimed_ = instance_->Claim({});
                instance_->SetHandler([this](const std::vector<std::string>& arguments) {
                    std::lock_guard lock(mutex_);
                    received_.push_back(arguments);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningInstance() {
        QMetaObject::invokeMethod(
            &context_, [this] { instance_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool Claimed() const { return claimed_; }
    std::vector<std::vector<std::string>> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // The running program answers the later start first and takes the
    // arguments from its event loop afterwards: on its own thread here, so
    // they may come a moment after the later start has ended.
    std::vector<std::vector<std::string>> ReceivedWithin(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Received().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Received();
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<plat::SingleInstance> instance_;
    bool claimed_ = false;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> received_;
};

TEST_F(Startup, ALaterStartHandsItsFileOverAndWritesNothing) {
    RunningInstance running;
    ASSERT_TRUE(running.Claimed());
    EXPECT_FALSE(Start({"show.kiv", "/play"}));
    EXPECT_EQ(Main(), nullptr);
    Shutdown();
    for (const char* section : {"Environment", "Recent File List", "Recent Project List"})
        EXPECT_TRUE(Profile().GetEntries(section).empty()) << section;
    // The name goes over as a full path: the running program has another folder.
    std::string full = (std::filesystem::current_path() / "show.kiv").string();
    EXPECT_EQ(running.ReceivedWithin(std::chrono::seconds(10)),
              (std::vector<std::vector<std::string>>{{full, "/play"}}));
}

TEST_F(Startup, NewDocumentFlagsStartWithTheirDocumentAndNothingElse) {
    // Autosave files and a last workspace that the flags must leave alone.
    Profile().WriteProfileString("Settings", "DirectoryAutosave", harness.TempPath("autosave"));
    std::string asd =
        Put("autosave/~kiv1.asd",
            AutosaveFile("KIV v5.20 Autosave Cues file", "Show.kiv", CuesFile("Show", {"One"})));
    Profile().WriteProfileString("Environment", "MRUWorkspace", harness.TempPath("gone.workkiv"));
    struct Case {
        const char* flag;
        size_t cues;
        size_t effects;
    } cases[] = {{"/ShellNewWorkspace", 0, 0}, {"/ShellNewCues", 1, 0}, {"/ShellNewEffects", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        if (!app) app = std::make_unique<CKIVApp>();
        ASSERT_TRUE(Start({c.flag}));
        EXPECT_EQ(Documents(app->m_pCuesTemplate).size(), c.cues);
        EXPECT_EQ(Documents(app->m_pEffectsTemplate).size(), c.effects);
        EXPECT_TRUE(app->m_bStartupDocument);
        EXPECT_TRUE(plat::FileExists(asd));
        Shutdown();
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(Startup, TheClockStartsWhereTheCommandLineSaysInItsFormat) {
    // In order: each start reads the configuration file the end before wrote,
    // so a start without a known format keeps the one that is in force.
    struct Case {
        std::vector<std::string> arguments;
        int format;
        std::vector<int> clock;
    } cases[] = {
        {{"/t30", "/h25", "/m61", "/s60", "/f31"}, TIMECODE_30_NONDROP, {1, 1, 0, 1}},
        {{"/t29", "/f31"}, TIMECODE_30_NONDROP, {0, 0, 0, 1}},
        {{"/t25", "/h25", "/m61", "/s60", "/f31"}, TIMECODE_25_EBU, {1, 1, 0, 6}},
        {{"/t29", "/f31"}, TIMECODE_25_EBU, {0, 0, 0, 6}},
        {{"/t24", "/f24"}, TIMECODE_24_FILM, {0, 0, 0, 0}},
        {{"/t30D", "/s5", "/f31"}, TIMECODE_30_DROP, {0, 0, 5, 1}},
        {{}, TIMECODE_30_DROP, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace);
        if (!app) app = std::make_unique<CKIVApp>();
        ASSERT_TRUE(Start(c.arguments));
        EXPECT_EQ(Main()->m_pEngine->GetTimeCodeFormat(), c.format);
        // On the clock's milliseconds: reading it back as frames rounds down
        // a 30 fps frame (33 ms) to none.
        EXPECT_EQ(GetTimeCodeTime(),
                  SmpteToMilli(c.format, c.clock[0], c.clock[1], c.clock[2], c.clock[3]));
        EXPECT_FALSE(Main()->m_bTimeCodeRunning);
        Shutdown();
        kivtest::ResetTimeCode();
    }
}

TEST_F(Startup, PlayStartsOnThePlayDesktopWithTheClockRunning) {
    ASSERT_TRUE(Start({"/play"}));
    // One record of the desktop, which the program and the documents read.
    EXPECT_EQ(GetCurrentDesktop(), DESKTOP_PLAY);
    EXPECT_TRUE(app->m_bStartPlay);
    EXPECT_TRUE(Main()->m_bTimeCodeRunning);
    EXPECT_EQ(Main()->GetWindowText(), "KIV v5.20d- Untitled [play]");
    // No autosave on the play desktop.
    EXPECT_EQ(Main()->m_nAutosaveTimer, 0u);
    Shutdown();
    SetCurrentDesktop(DESKTOP_EDIT);
}

TEST_F(Startup, AutosavedDocumentsComeBackUntitledModifiedAndRecovered) {
    Profile().WriteProfileString("Settings", "DirectoryAutosave", harness.TempPath("autosave"));
    Profile().WriteProfileString("Settings", "DirectoryDocs", harness.TempPath("docs"));
    // A show of that name in the documents folder, which a later save must not replace.
    std::string show = Put("docs/Show.kiv", CuesFile("Other show", {"Keep"}));
    auto showBytes = listtest::ReadFile(show);
    std::string cues = Put(
        "autosave/~kiv1.asd",
        AutosaveFile("KIV v5.20 Autosave Cues file", "Show.kiv", CuesFile("Show", {"One", "Two"})));
    std::string effects = Put("autosave/~kiv2.asd", AutosaveFile("KIV v5.20 Autosave Effects file",
                                                                 "../../elsewhere/Lib.sou",
                                                                 EffectsFile("Lib", {"Rain"})));
    std::string foreign =
        Put("autosave/~kiv3.asd", AutosaveFile("Something else", "X.kiv", CuesFile("X", {})));
    std::string cut = Put("autosave/~kiv4.asd", Bytes{0x20, 'K', 'I'});
    std::string other = Put("autosave/notes.txt", AutosaveFile("KIV v5.20 Autosave Cues file",
                                                               "N.kiv", CuesFile("N", {})));
    // The last workspace is not reopened when documents came back.
    Profile().WriteProfileString("Environment", "MRUWorkspace", harness.TempPath("gone.workkiv"));

    ASSERT_TRUE(Start());
    EXPECT_TRUE(boxes.AskedBoxes().empty()) << boxes.Texts()[0];
    auto cueDocs = Documents(app->m_pCuesTemplate);
    auto effectDocs = Documents(app->m_pEffectsTemplate);
    ASSERT_EQ(cueDocs.size(), 1u);
    ASSERT_EQ(effectDocs.size(), 1u);
    struct Expect {
        plat::Document* doc;
        std::string title;
    } expected[] = {{cueDocs[0], "Show.kiv"}, {effectDocs[0], "Lib.sou"}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.title);
        auto* doc = dynamic_cast<CBaseDoc*>(e.doc);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), e.title);
        EXPECT_EQ(doc->GetPathName(), "");
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc->m_bRecovered);
    }
    EXPECT_EQ(dynamic_cast<CBaseDoc*>(cueDocs[0])->m_pList->GetCount() >= 2, true);
    EXPECT_FALSE(plat::FileExists(cues));
    EXPECT_FALSE(plat::FileExists(effects));
    EXPECT_TRUE(plat::FileExists(foreign));
    EXPECT_TRUE(plat::FileExists(cut));
    EXPECT_TRUE(plat::FileExists(other));

    // Saving asks for a name; cancelled, the show in the documents folder is untouched.
    kivtest::ScriptedFilePrompts prompts;
    prompts.Cancel();
    EXPECT_FALSE(cueDocs[0]->DoFileSave());
    EXPECT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(listtest::ReadFile(show), showBytes);
    EXPECT_FALSE(std::filesystem::exists(harness.TempPath("elsewhere")));
}

// The start puts the document windows' captions on their title bars only
// once the main window is shown and laid out: every window a start opens has
// its caption on its bar all the same, whatever opened it.
TEST_F(Startup, EveryDocumentWindowOfTheStartShowsItsCaption) {
    Profile().WriteProfileString("Settings", "DirectoryAutosave", harness.TempPath("autosave"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        size_t windows;  // at least
    };
    const std::string show = Put("Show.kiv", CuesFile("Show", {"One", "Two"}));
    const Case cases[] = {
        {"a show on the command line", {show}, 6},
        {"a new cue list", {"/ShellNewCues"}, 6},
        {"a recovered show", {}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arguments.empty())
            Put("autosave/~kiv1.asd", AutosaveFile("KIV v5.20 Autosave Cues file", "Show.kiv",
                                                   CuesFile("Show", {"One", "Two"})));
        if (!app) app = std::make_unique<CKIVApp>();
        ASSERT_TRUE(Start(c.arguments));
        const auto frames = Main()->GetChildFrames();
        EXPECT_GE(frames.size(), c.windows);
        for (plat::MDIChildWnd* frame : frames) {
            const std::string caption = frame->GetWindowText();
            EXPECT_FALSE(caption.empty());
            EXPECT_EQ(frame->GetSubWindow()->windowTitle().toStdString(), caption);
            EXPECT_EQ(frame->windowTitle().toStdString(), caption);
        }
        Shutdown();
    }
}

TEST_F(Startup, NoAutosaveFolderMeansNothingIsRecovered) {
    // The default folder is empty: files in the working folder stay where they are.
    std::string asd = Put("~kiv1.asd", AutosaveFile("KIV v5.20 Autosave Cues file", "Show.kiv",
                                                    CuesFile("Show", {"One"})));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(plat::FileExists(asd));
}

}  // namespace
