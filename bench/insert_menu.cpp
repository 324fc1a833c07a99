// The cue list's Insert From Effects List menu opening with 16 effects
// lists of 1,000 effects each open in the program, offscreen, one effect
// selected in each: the model of the open lists is built and the menu's
// items are made, as the menu's opening does. Also the Replace menu, which
// looks at each list's selection too. Goal: under 5 ms.
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"

namespace {

constexpr int kLists = 16;
constexpr int kEffects = 1000;
// An odd count, so the median is one measured time: with 51 runs, index 25 has 25 times on either
// side of it.
constexpr int kRuns = 51;
constexpr double kGoalMs = 5;
using Ms = std::chrono::duration<double, std::milli>;

// Takes its own copy, so sorting leaves the caller's times in the order they were measured. An
// even count would give the upper of the two middle values, and an empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Opens the menu of one placeholder `runs` times; the opening times.
std::vector<double> TimeOpening(CMainFrame* main, plat::UINT placeholder, int* items) {
    QMenu menu;
    plat::BuildMenu(&menu, {{placeholder, "None", {}}}, main);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        // The menu is never put on screen: emitting the signal by hand runs the slots connected to
        // it before the call returns, so the two clock readings enclose just that work.
        Q_EMIT menu.aboutToShow();
        // Read before the deferred deletions below are carried out, so they are not counted in
        // this opening.
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(Ms(t1 - t0).count());
        // The items the last opening put there go as the next one runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    *items = 0;
    // Counted once after the last run, so this is what one opening shows and not a sum over all
    // runs. Hidden actions are left out.
    for (QAction* a : menu.actions()) *items += a->isVisible() ? 1 : 0;
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set before the application starts: a message is printed and answered with No at once, so
    // there is no box to wait for with nobody there to press a button.
    plat::SetMessageBoxHandler([](const std::string& text, const std::string&, plat::UINT) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return plat::IDNO;
    });
    QApplication qapp(argc, argv);
    std::string folder = std::filesystem::temp_directory_path().string() + "/kiv-insert-XXXXXX";
    // mkdtemp writes the real name over the XXXXXX in place, so every later use of folder has the
    // created path. The two variables that depend on it are set before InitInstance runs.
    if (!::mkdtemp(folder.data())) return 1;
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    plat::AttachMessageLoopToQt();
    auto app = std::make_unique<CKIVApp>();
    if (!app->InitInstance({})) return 1;
    if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
    plat::GetProfile().WriteProfileInt("Settings", "ShowIntegrity", 0);
    CMainFrame* main = app->GetMainFrame();

    for (int i = 0; i < kLists; ++i) {
        // The cast also gives null when the open itself returned null, so one check covers both
        // cases.
        auto* doc = dynamic_cast<CEffectsDoc*>(app->m_pEffectsTemplate->OpenDocumentFile(""));
        if (doc == nullptr) return 1;
        for (int e = 0; e < kEffects; ++e) {
            std::unique_ptr<CEffect> effect = doc->GetList()->CreateEffect(EFFECT_MEMO);
            effect->m_strDescription = "Effect " + std::to_string(e + 1);
            doc->InsertEffect(e, std::move(effect), false);
        }
        doc->UpdateAllViews(nullptr, 0);
        auto* view = dynamic_cast<CEffectsView*>(doc->GetViews().front());
        // Rows count from 0, so with the effects in the order inserted this is the one described
        // as "Effect 501". It has to stay below kEffects.
        int row = 500;
        view->SelectItems(&row, 1);
    }
    auto* cues = dynamic_cast<CCuesDoc*>(app->m_pCuesTemplate->OpenDocumentFile(""));
    if (cues == nullptr) return 1;
    // Gives the new cue list its one cue, which SelectCue(0) below needs.
    cues->InsertEffect(0, cues->GetList()->CreateEffect(EFFECT_MEMO), true);
    QApplication::processEvents();
    main->MDIActivate(dynamic_cast<plat::MDIChildWnd*>(cues->GetViews().front()->GetParentFrame()));
    cues->SelectCue(0);
    // Lets events queued by the activation and the selection run now, before the first timed
    // opening.
    QApplication::processEvents();

    int insertItems = 0, replaceItems = 0;
    const double insertMs =
        Median(TimeOpening(main, CCuesView::ID_INSERT_FROM_LIST_FIRST, &insertItems));
    const double replaceMs =
        Median(TimeOpening(main, CCuesView::ID_REPLACE_FROM_LIST_FIRST, &replaceItems));
    // The comparison is strict, so exactly 5 ms is MISSED. The verdict is only printed; the exit
    // code does not depend on it.
    auto verdict = [](double ms) { return ms < kGoalMs ? "met" : "MISSED"; };
    std::printf(
        "Insert From Effects List with %d effects lists x %d effects open, median of %d "
        "openings: %.3f ms for %d items (goal < %.0f ms: %s); Replace: %.3f ms for %d items (%s)\n",
        kLists, kEffects, kRuns, insertMs, insertItems, kGoalMs, verdict(insertMs), replaceMs,
        replaceItems, verdict(replaceMs));

    // The inserted effects are test data, so the changed marks are cleared on every document
    // before OnClose.
    main->m_bAutosaveWorkspace = false;
    for (const auto& t : app->GetDocTemplates())
        for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
    main->OnClose();
    app->DestroyMainWindow();
    app->ExitInstance();
    // The application object goes while qapp still exists, since qapp is destroyed only when main
    // returns. The folder is removed after that, once the application has finished with it.
    app.reset();
    plat::DetachMessageLoopFromQt();
    std::filesystem::remove_all(folder);
    return 0;
}
