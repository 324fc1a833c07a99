// The KIV program.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/StartupReadAhead.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/sheets/EffectProperty.h"
#include "lists/BaseDoc.h"
#include "lists/ShowReadAhead.h"
#include "platform/audio/JackClient.h"
#include "platform/audio/JackMessages.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/StartupPhases.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/FontPrefetch.h"
#include "platform/ui/SettingsProfile.h"

namespace {

// Qt would abort with a long message; one line says what is wrong.
bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') return true;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// A termination request (Ctrl+C, the session ending, kill) closes the
// program as File Exit does, so that its end is written and the next start
// does not take it for a failure. The handler only writes a byte.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

bool CatchTerminationSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return true;
}

// What the ready report says of each list document: its title, whether it
// came back from an autosave copy and is modified, and the files its cues name.
void ReportDocuments(CKIVApp& app) {
    for (const auto& docTemplate : app.GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments()) {
            auto* list = dynamic_cast<CBaseDoc*>(doc.get());
            if (list == nullptr) continue;
            std::printf("kiv: document \"%s\"%s%s\n", list->GetTitle().c_str(),
                        list->m_bRecovered ? " recovered" : "",
                        list->IsModified() ? " modified" : "");
            for (int i = 0; list->m_pList != nullptr && i < list->m_pList->GetCount(); ++i)
                if (CEffect* effect = list->m_pList->GetEffect(i);
                    effect != nullptr && !effect->m_strFilePath.empty())
                    std::printf("kiv:   %s\n", effect->m_strFilePath.c_str());
        }
}

}  // namespace

// While the program runs: the JACK server going away and coming back is
// shown in the main window's status bar (the log has it from the client).
class JackReports {
public:
    explicit JackReports(CKIVApp& app) {
        if (!plat::jack::Client::IsOpenNow()) return;
        client_ = plat::jack::Client::Acquire();
        if (!client_) return;
        listener_ = client_->AddListener([&app](plat::jack::Client::Event event) {
            const std::string text = event == plat::jack::Client::Event::Lost
                                         ? "The JACK server went away: sound and MIDI on JACK "
                                           "are lost until it returns."
                                         : "The JACK server is back.";
            // From the client's watcher thread to the user-interface thread.
            QMetaObject::invokeMethod(qApp, [&app, text] {
                CMainFrame* main = app.GetMainFrame();
                plat::StatusBar* bar = main != nullptr ? main->GetStatusBar() : nullptr;
                if (bar != nullptr && bar->GetCount() > 0) bar->SetPaneText(0, text);
            });
        });
    }
    ~JackReports() {
        if (client_) client_->RemoveListener(listener_);
    }
    JackReports(const JackReports&) = delete;
    JackReports& operator=(const JackReports&) = delete;

private:
    std::shared_ptr<plat::jack::Client> client_;
    int listener_ = 0;
};

int main(int argc, char** argv) {
    plat::MarkStartupPhase("main");
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "kiv: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); KIV needs a "
                     "desktop session.\n");
        return 1;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The show to open is read on a thread of its own while the rest starts.
    ReadStartupShowAhead(arguments);
    const plat::FontConfigurationPrefetch fonts;
    // Every run writes its log; libjack's own chatter goes there too.
    plat::audio::RouteJackMessagesToLog();
    const std::string logFile = plat::log::OpenLogFile(plat::StateFolder());
    plat::log::Info("KIV 5.20d started (process " + std::to_string(::getpid()) + ")");
    if (logFile.empty())
        std::fprintf(stderr, "kiv: the log file cannot be written in %s\n",
                     plat::StateFolder().c_str());
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("KIV");
    QApplication::setOrganizationName("Lumbrik");
    QApplication::setQuitOnLastWindowClosed(false);
    plat::MarkStartupPhase("toolkit");

    plat::SettingsProfile profile;
    plat::SetProfile(&profile);
    plat::AttachMessageLoopToQt();
    plat::InstallQtMessageBox();
    InstallEffectPropertySheet();

    int result = 0;
    // The program's one JACK client opens on a thread of its own while the
    // rest starts; the engine's sound and MIDI ports find it open. A start
    // that opens a show lists the sound outputs for it soon after the main
    // window: that thread reads the server's port table ahead for that
    // listing. A start without one leaves it alone (it would only compete
    // with the main window's making).
    plat::jack::Client::Prefetch(CShowReadAhead::IsPending());
    {
        CKIVApp app;
        const bool started = app.InitInstance(arguments);
        // Its document has taken it, or nothing will (a later start, another file).
        CShowReadAhead::Discard();
        if (started) {
            plat::MarkStartupPhase("started");
            const JackReports jackReports(app);
            // The main window's close ends the loop.
            QObject::connect(app.GetMainFrame(), &QObject::destroyed, &qapp, &QApplication::quit);
            std::unique_ptr<QSocketNotifier> terminations;
            if (CatchTerminationSignals()) {
                terminations =
                    std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
                // Not from inside a dialog's loop: the frame would go with
                // the dialog still on its stack. Once the dialog is answered.
                auto close = std::make_shared<std::function<void()>>();
                *close = [&app, close = std::weak_ptr(close)] {
                    if (QApplication::activeModalWidget() != nullptr) {
                        QTimer::singleShot(250, [close] {
                            if (auto again = close.lock()) (*again)();
                        });
                        return;
                    }
                    if (CMainFrame* main = app.GetMainFrame(); main != nullptr && !main->m_bClosing) {
                        // Nobody may be there to name an untitled workspace.
                        main->m_bTerminationRequest = true;
                        main->OnClose();
                        if (app.GetMainFrame() == main) main->m_bTerminationRequest = false;
                    }
                };
                QObject::connect(terminations.get(), &QSocketNotifier::activated, [close] {
                    char bytes[16];
                    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
                    }
                    (*close)();
                });
            }
            // KIV_EXIT_WHEN_READY=1, for the start-up benchmark: once the main
            // window is on the screen, say so and end; =print, for the idle
            // benchmark: say so and run on.
            const char* ready = std::getenv("KIV_EXIT_WHEN_READY");
            const std::string readyMode = ready != nullptr ? ready : "";
            if (readyMode == "1" || readyMode == "print") {
                auto* poll = new QTimer(&qapp);
                QObject::connect(poll, &QTimer::timeout, &qapp, [&app, poll, readyMode] {
                    CMainFrame* main = app.GetMainFrame();
                    QWindow* window = main != nullptr ? main->windowHandle() : nullptr;
                    if (window == nullptr || !window->isExposed()) return;
                    plat::MarkStartupPhase("on screen");
                    std::printf("kiv: ready, %zu documents\n", app.CountDocuments());
                    for (const plat::StartupPhase& phase : plat::StartupPhases())
                        std::printf("kiv: phase %s %.1f ms\n", phase.name, phase.ms);
                    ReportDocuments(app);
                    std::fflush(stdout);
                    // Once, and without the closing questions a modified
                    // document would ask; =print runs on.
                    poll->stop();
                    if (readyMode == "1") QApplication::exit(0);
                });
                poll->start(1);
            }
            result = QApplication::exec();
        } else {
            // A start that ended early (another instance runs, a print
            // request, a window that could not be made) leaves no window.
            app.DestroyMainWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            result = app.m_nStartFailure;
        }
        app.ExitInstance();
    }
    plat::jack::Client::ReleasePrefetch();
    profile.Flush();
    plat::log::Info("KIV ended");
    plat::log::CloseLogFile();
    plat::DetachMessageLoopFromQt();
    plat::SetProfile(nullptr);
    return result;
}
