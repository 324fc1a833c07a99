// Opening and saving a show's workspace in a fresh process: 8 cue lists of
// 1,000 cues each, with their windows, written by the demo show tool and
// saved once as a workspace by the program. Each of 7 fresh processes starts
// the program offscreen, opens the workspace until every window is laid out
// and then saves it, printing both times; the medians are reported.
// Goals: open under 0.5 s, save under 0.2 s.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/EventLoop.h"

extern char** environ;

namespace {

constexpr int kLists = 8;
constexpr int kCues = 1000;
// Odd, so that the median is one of the measured times: the fourth of seven.
constexpr int kRuns = 7;
constexpr double kOpenGoalMs = 500, kSaveGoalMs = 200;
using Ms = std::chrono::duration<double, std::milli>;

// Starts args[0] by its path, without a search of PATH, and blocks until it ends. The result is
// its exit code, or -1 when it could not be spawned or was ended by a signal, so callers need only
// test for 0. The list must not be empty.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program, offscreen, with its settings in `folder`; nothing it asks
// waits for an answer.
struct Program {
    // The environment is set before the application object exists, so that its start already sees
    // the folder. These settings stay in the process after the object is gone and pass on to
    // processes spawned later, which set their own.
    explicit Program(const std::string& folder) {
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::setenv("TMPDIR", folder.c_str(), 1);
        plat::SetFilePromptHandler(
            [](std::string&, bool, const std::string&, const std::string&, const std::string&) {
                return false;
            });
        plat::AttachMessageLoopToQt();
        app = std::make_unique<CKIVApp>();
        ok = app->InitInstance({});
        if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
        QApplication::processEvents();
    }
    // Runs after a failed start too, hence the test for a main window.
    ~Program() {
        if (CMainFrame* main = app->GetMainFrame()) {
            main->m_bAutosaveWorkspace = false;
            for (const auto& t : app->GetDocTemplates())
                for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
            main->OnClose();
        }
        app->DestroyMainWindow();
        app->ExitInstance();
        app.reset();
        plat::DetachMessageLoopFromQt();
    }
    std::unique_ptr<CKIVApp> app;
    bool ok = false;
};

// Writes List1.kiv to List8.kiv, opens them all in one program and saves that as the workspace.
// The program lives only inside this function, so it is shut down before the first timed process
// starts.
int Prepare(const std::string& folder, const std::string& tool, const std::string& workspace) {
    for (int i = 1; i <= kLists; ++i)
        if (Run({tool, folder, "--cues", std::to_string(kCues), "--name",
                 "List" + std::to_string(i) + ".kiv"}) != 0) {
            std::fprintf(stderr, "the demo show tool failed\n");
            return 1;
        }
    Program program(folder + "/prepare");
    if (!program.ok) return 1;
    for (int i = 1; i <= kLists; ++i)
        if (program.app->OpenDocumentFile(folder + "/List" + std::to_string(i) + ".kiv") == nullptr)
            return 1;
    CMainFrame* main = program.app->GetMainFrame();
    main->m_strWorkspacePath = workspace;
    return main->SaveWorkspace(workspace) ? 0 : 1;
}

// One open and one save, appended to `results` as "open save".
int RunFresh(const std::string& workspace, const std::string& results) {
    std::string folder = std::filesystem::path(workspace).parent_path().string();
    // The process id gives each run a settings folder of its own, so no run starts with what
    // another one left. It lies beside the workspace and is removed with it.
    Program program(folder + "/fresh-" + std::to_string(::getpid()));
    if (!program.ok) return 1;
    CMainFrame* main = program.app->GetMainFrame();
    // The clock starts once the program is up, so its start is not part of the opening time.
    auto t0 = std::chrono::steady_clock::now();
    bool opened = main->OpenWorkspaceByName(workspace);
    // Inside the timed span, so that work the opening queued is counted with it.
    QApplication::processEvents();
    auto t1 = std::chrono::steady_clock::now();
    // Saved under another name, so the next run opens the same file as this one.
    bool saved = main->SaveWorkspace(workspace + ".saved.workkiv");
    auto t2 = std::chrono::steady_clock::now();
    if (!opened || !saved) return 1;
    // Appended, since each process adds one line; a failed run has returned above and leaves none,
    // which main notices by the count.
    std::ofstream(results, std::ios::app) << Ms(t1 - t0).count() << " " << Ms(t2 - t1).count() << "\n";
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// Two programs in one: normally it prepares the workspace and spawns itself once per run, and with
// --fresh=WORKSPACE and a results file it does a single timed run and ends.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    plat::SetMessageBoxHandler(
        [](const std::string& text, const std::string&, plat::UINT) {
            std::fprintf(stderr, "message: %s\n", text.c_str());
            return plat::IDNO;
        });
    QApplication qapp(argc, argv);
    constexpr const char* kFresh = "--fresh=";
    if (argc == 3 && std::strncmp(argv[1], kFresh, std::strlen(kFresh)) == 0)
        return RunFresh(argv[1] + std::strlen(kFresh), argv[2]);

    std::string folder = std::filesystem::temp_directory_path().string() + "/kiv-workspace-XXXXXX";
    if (!::mkdtemp(folder.data())) return 1;
    std::string workspace = folder + "/Show.workkiv";
    std::string results = folder + "/results.txt";
    if (Prepare(folder, KIV_MAKE_SHOW, workspace) != 0) {
        std::fprintf(stderr, "could not prepare the workspace\n");
        return 1;
    }
    for (int run = 0; run < kRuns; ++run)
        if (Run({"/proc/self/exe", std::string(kFresh) + workspace, results}) != 0)
            std::fprintf(stderr, "run %d failed\n", run + 1);
    std::vector<double> open, save;
    std::ifstream in(results);
    for (double o, s; in >> o >> s;) {
        open.push_back(o);
        save.push_back(s);
    }
    double openMs = Median(open), saveMs = Median(save);
    std::printf(
        "workspace of %d cue lists x %d cues, %ju bytes; median of %zu fresh processes: "
        "open %.1f ms (goal < %.0f ms: %s), save %.1f ms (goal < %.0f ms: %s)\n",
        kLists, kCues, std::uintmax_t(std::filesystem::file_size(workspace)), open.size(), openMs,
        kOpenGoalMs, openMs < kOpenGoalMs ? "met" : "MISSED", saveMs, kSaveGoalMs,
        saveMs < kSaveGoalMs ? "met" : "MISSED");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Only the number of results decides: a missed goal is printed but still ends with 0.
    return open.size() == size_t(kRuns) ? 0 : 1;
}
