// The Options sheet with 8 cue lists of 1,000 cues open in the program,
// offscreen:
// - opened with every one of its ten pages shown once (each page fills its
//   controls from the settings and the engine);
// - OK with every page shown: the pages store, the configuration file is
//   written and every open window reads the options again; once with
//   nothing changed and once with a new cue list font, which every cue list
//   window takes over.
// Medians of several runs. Goal: each under 100 ms.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SheetOptions.h"
#include "app/SplashWnd.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/EventLoop.h"

namespace {

constexpr int kLists = 8;
constexpr int kCues = 1000;
constexpr int kRuns = 9;
constexpr double kGoalMs = 100;
using Ms = std::chrono::duration<double, std::milli>;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A sheet on the program's engine with every page shown once.
std::unique_ptr<CSheetOptions> OpenEveryPage(CMainFrame* main) {
    auto sheet = std::make_unique<CSheetOptions>("Options", main, main->m_pEngine);
    sheet->EnableStackedTabs(main->m_bStackedTabs);
    sheet->Create();
    for (int page = 0; page < sheet->GetPageCount(); ++page) sheet->SetActivePage(page);
    QApplication::processEvents();
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    plat::SetMessageBoxHandler([](const std::string& text, const std::string&, plat::UINT) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return plat::IDNO;
    });
    QApplication qapp(argc, argv);
    kivbench::ScratchFolder scratch("kiv-options");
    const std::string& folder = scratch.Path();
    if (folder.empty()) return 1;
    for (int i = 1; i <= kLists; ++i)
        if (!kivbench::RunTool({KIV_MAKE_SHOW, folder, "--cues", std::to_string(kCues), "--name",
                                "List" + std::to_string(i) + ".kiv"})) {
            std::fprintf(stderr, "the demo show tool failed\n");
            return 1;
        }
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    plat::AttachMessageLoopToQt();
    auto app = std::make_unique<CKIVApp>();
    if (!app->InitInstance({})) return 1;
    if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
    plat::GetProfile().WriteProfileInt("Settings", "ShowIntegrity", 0);
    for (int i = 1; i <= kLists; ++i)
        if (app->OpenDocumentFile(folder + "/List" + std::to_string(i) + ".kiv") == nullptr) {
            std::fprintf(stderr, "could not open list %d\n", i);
            return 1;
        }
    QApplication::processEvents();
    CMainFrame* main = app->GetMainFrame();

    std::vector<double> open, ok, okFont;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<CSheetOptions> sheet = OpenEveryPage(main);
        auto t1 = std::chrono::steady_clock::now();
        open.push_back(Ms(t1 - t0).count());
        // The Options command's OK, as the main window runs it.
        auto ok0 = std::chrono::steady_clock::now();
        sheet->PressButton(plat::IDOK);
        sheet->SaveActivePage();
        main->SaveConfiguration();
        main->ApplyOptions();
        QApplication::processEvents();
        auto ok1 = std::chrono::steady_clock::now();
        ok.push_back(Ms(ok1 - ok0).count());
        sheet.reset();

        sheet = OpenEveryPage(main);
        plat::GetProfile().WriteProfileString(
            "Options", "FontCues",
            run % 2 ? "-19,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif"
                    : "-21,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif");
        sheet->m_pageDesktop.LoadSettings();
        auto f0 = std::chrono::steady_clock::now();
        sheet->PressButton(plat::IDOK);
        sheet->SaveActivePage();
        main->SaveConfiguration();
        main->ApplyOptions();
        QApplication::processEvents();
        auto f1 = std::chrono::steady_clock::now();
        okFont.push_back(Ms(f1 - f0).count());
    }
    auto verdict = [](double ms) { return ms < kGoalMs ? "met" : "MISSED"; };
    const double openMs = Median(open), okMs = Median(ok), fontMs = Median(okFont);
    std::printf(
        "Options sheet with %d cue lists x %d cues open, median of %d runs: every page shown "
        "%.1f ms (goal < %.0f ms: %s); OK applied %.1f ms (%s); OK with a new cue list font "
        "%.1f ms (%s)\n",
        kLists, kCues, kRuns, openMs, kGoalMs, verdict(openMs), okMs, verdict(okMs), fontMs,
        verdict(fontMs));

    main->m_bAutosaveWorkspace = false;
    for (const auto& t : app->GetDocTemplates())
        for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
    main->OnClose();
    app->DestroyMainWindow();
    app->ExitInstance();
    app.reset();
    plat::DetachMessageLoopFromQt();
    return 0;
}
