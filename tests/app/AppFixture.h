#pragma once
// The whole program in a test: the application object started with a
// command line on the harness (manual clock, in-memory profile), Qt
// offscreen with the program's message loop, the configuration file and the
// single-instance socket in the test's own folder, and hand-written cue list,
// effects list and autosave files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "lists/BaseDoc.h"
#include "lists/ListDocSupport.h"
#include "platform/core/Files.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/EventLoop.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace apptest {

using listtest::Bytes;
using listtest::Record;

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) previous_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A cue list file with memo cues.
inline Bytes CuesFile(const std::string& name, const std::vector<std::string>& memos) {
    Record r;
    r.Preamble("KIV Cues").ListHeader(name, int32_t(memos.size()));
    for (size_t i = 0; i < memos.size(); ++i) r.Memo(int32_t(i + 1), memos[i], i == 0);
    return r.bytes;
}

inline Bytes EffectsFile(const std::string& name, const std::vector<std::string>& memos) {
    Record r;
    r.Preamble("KIV Sound Effects").ListHeader(name, int32_t(memos.size()));
    for (size_t i = 0; i < memos.size(); ++i) r.Memo(int32_t(i + 1), memos[i], i == 0);
    return r.bytes;
}

// An autosave copy: its header, the mark, the document's title, the document.
inline Bytes AutosaveFile(const std::string& header, const std::string& title,
                          const Bytes& document) {
    Record r;
    r.Text(header).U8(0x1A).Text(title);
    Bytes bytes = r.bytes;
    bytes.insert(bytes.end(), document.begin(), document.end());
    return bytes;
}

class AppTest : public kivtest::QtTest {
protected:
    AppTest()
        : config_("XDG_CONFIG_HOME", harness.TempPath("config")),
          // The single-instance socket lives in the temporary folder: each
          // test has its own, so parallel tests never meet.
          tmp_("TMPDIR", harness.TempPath("tmp")) {
        plat::MakeFolders(harness.TempPath("config"));
        plat::MakeFolders(harness.TempPath("tmp"));
        plat::AttachMessageLoopToQt();
        app = std::make_unique<CKIVApp>();
    }
    ~AppTest() override {
        Shutdown();
        plat::DetachMessageLoopFromQt();
        ProcessEvents();
    }

    // Starts the program with `arguments`; the splash goes at once.
    bool Start(const std::vector<std::string>& arguments = {}) {
        bool started = app->InitInstance(arguments);
        if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
        harness.Pump();
        ProcessEvents();
        return started;
    }

    // Closes the main window (nothing asked: every document unmodified
    // first) and ends the program.
    void Shutdown() {
        if (!app) return;
        if (CMainFrame* main = app->GetMainFrame()) {
            for (const auto& t : app->GetDocTemplates())
                for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
            // An untitled workspace with documents asks to be saved: No,
            // answered apart from what the test itself was asked.
            kivtest::ScriptedMessageBoxes closing;
            closing.AnswerAlways(plat::IDNO);
            main->m_bAutosaveWorkspace = false;
            main->OnClose();
        }
        app->DestroyMainWindow();
        app->ExitInstance();
        app.reset();
        ProcessEvents();
    }

    CMainFrame* Main() const { return app->GetMainFrame(); }

    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = harness.TempPath(name);
        plat::MakeFolders(plat::FolderOf(path));
        listtest::WriteFile(path, bytes);
        return path;
    }

    std::vector<plat::Document*> Documents(plat::DocTemplate* t) const {
        std::vector<plat::Document*> docs;
        for (const auto& d : t->GetDocuments()) docs.push_back(d.get());
        return docs;
    }
    std::vector<plat::Document*> Documents() const {
        std::vector<plat::Document*> docs;
        for (const auto& t : app->GetDocTemplates())
            for (const auto& d : t->GetDocuments()) docs.push_back(d.get());
        return docs;
    }

    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    kivtest::ScriptedMessageBoxes boxes;
    std::unique_ptr<CKIVApp> app;

private:
    ScopedEnv config_;
    ScopedEnv tmp_;
};

}  // namespace apptest
