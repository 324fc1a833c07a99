/*
 * Runs the program from its first argument to its exit, and opens documents on the way.
 * InitInstance first finds out whether another copy already runs; if not, it registers the
 * document templates, builds the main window and engine, then carries out the command line,
 * autosave recovery or the last workspace. Opened cue documents pass through CreateCuesWindows,
 * which adds their Array, Notes, GO and Cue Status windows. Command lines of later starts are
 * queued until the start is complete and then opened one at a time. ExitInstance saves the recent
 * lists and clears the mark that tells the next start this run ended in order.
 */
#include "app/KIVApp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <utility>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/NoticeWnd.h"
#include "app/ProgramIcon.h"
#include "app/SplashWnd.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/ArrayFrm.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/BaseDoc.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "lists/SharedFunctions.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/StartupPhases.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Printing.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Set by the constructor and cleared by the destructor. The mouse hook, the notice handler and the
// context-menu filter carry no pointer of their own and reach the application through this, so
// they check it for null.
CKIVApp* g_kivApp = nullptr;

constexpr plat::UINT ID_RECENT_WORKSPACE_LAST = 32783;
// Shown wherever CreateCuesWindows reports failure, after the document has been closed.
constexpr const char* kNoWindows = "Could not create windows. Maybe low on system resources.";

// The characters go through unsigned char because std::tolower is undefined for negative values,
// which a plain char can hold for letters outside ASCII.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Appends a separator unless one is there. An empty name stays empty: "/" alone would mean the
// root folder rather than no folder.
std::string Folder(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
    return folder + "/";
}

// The extension of the file name itself, lower case, without its dot.
std::string ExtensionOf(const std::string& path) {
    // The folder part is cut off first so that its dots do not count: "old.kiv/notes" has no
    // extension, while "Act.1.KIV" gives "kiv" because only the last dot matters.
    std::string name = plat::FileNameOf(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

// The same file written another way ("./show.kiv", a link) is the same document.
std::string CanonicalPath(const std::string& path) {
    // weakly_canonical also accepts a path whose last parts do not exist, so a file that has been
    // deleted still gets a comparable name. When it fails, the path is used as it was written.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : canonical.string();
}

// Swallows context menus while the right button is the GO button: the press
// and release never reach a widget, but the window system still asks for one.
class ContextMenuFilter : public QObject {
public:
    // Returning true ends the event here. The setting is read at each event, so switching the
    // right-button GO on or off works without installing the filter again. Without a main window,
    // menus pass through.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu) return false;
        CKIVApp* app = GetKIVApp();
        CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
        return main != nullptr && main->m_bRightMouseGo;
    }
};

}  // namespace

CKIVApp* GetKIVApp() {
    return g_kivApp;
}

// Decides by the extension alone, case ignored, and does not look at the disk. The older "dat"
// files, which OpenDocumentFile also takes, are not counted here.
bool IsDocumentFileName(const std::string& path) {
    std::string ext = ExtensionOf(path);
    return ext == "kiv" || ext == "sounds" || ext == "sou";
}

// ------------------------------------------------------------ application

CKIVApp::CKIVApp() {
    // The global pointer comes first; the command handlers registered below only run later, when
    // the lists and the main window they use may or may not exist, hence their null checks.
    g_kivApp = this;
    SetProgramServices(this);
    AddCommand(ID_FILE_SAVE_ALL, [this] { OnFileSaveAll(); });
    AddCommand(plat::ID_FILE_PRINT_SETUP, [this] { plat::DoPrintSetup(GetMainFrame()); });
    AddCommand(plat::ID_APP_ABOUT, [this] {
        CAboutDlg about(GetMainFrame());
        plat::ExecModal(about);
    });
    AddUpdate(ID_FILE_SAVE_ALL, [this](plat::CmdUI* ui) { ui->Enable(CountDocuments() > 0); });
    // The offset from the first id is the index in the list. The path is copied out before
    // opening, because opening a file adds to the same list and can move its entries.
    AddCommandRange(plat::ID_FILE_MRU_FIRST, plat::ID_FILE_MRU_LAST, [this](plat::UINT id) {
        int index = int(id - plat::ID_FILE_MRU_FIRST);
        if (!m_pRecentFileList || index >= m_pRecentFileList->GetCount()) return;
        std::string path = (*m_pRecentFileList)[index];
        if (OpenDocumentFile(path) == nullptr) m_pRecentFileList->Remove(index);
        AfterOpening();
    });
    // The walk goes from the end to the start so that removing an entry does not shift those still
    // to be looked at.
    AddUpdate(plat::ID_FILE_MRU_FIRST, [this](plat::CmdUI* ui) {
        if (!m_pRecentFileList) {
            ui->Enable(false);
            return;
        }
        // Autosave files read back at start-up stay out of the menu.
        for (int i = m_pRecentFileList->GetCount() - 1; i >= 0; --i)
            if ((*m_pRecentFileList)[i].find(".asd") != std::string::npos)
                m_pRecentFileList->Remove(i);
        m_pRecentFileList->UpdateMenu(ui);
    });
    AddCommandRange(ID_RECENT_WORKSPACE_FIRST, ID_RECENT_WORKSPACE_LAST, [this](plat::UINT id) {
        int index = int(id - ID_RECENT_WORKSPACE_FIRST);
        if (!m_pRecentWorkspaceList || index >= m_pRecentWorkspaceList->GetCount()) return;
        std::string path = (*m_pRecentWorkspaceList)[index];
        // Checked before the main frame is asked, so that a workspace that has gone leaves the
        // menu with a message instead of failing on every choice.
        if (!plat::FileExists(path)) {
            plat::MessageBox(
                "The workspace " + path + " could not be found. It will be removed from the menu.",
                "KIV", plat::MB_OK | plat::MB_ICONINFORMATION);
            m_pRecentWorkspaceList->Remove(index);
            return;
        }
        if (CMainFrame* main = GetMainFrame()) main->OpenWorkspaceByName(path);
    });
    // The list is null when the profile allows no recent workspaces (see LoadRecentLists); the
    // menu item is then greyed.
    AddUpdate(ID_RECENT_WORKSPACE_FIRST, [this](plat::CmdUI* ui) {
        if (!m_pRecentWorkspaceList)
            ui->Enable(false);
        else
            m_pRecentWorkspaceList->UpdateMenu(ui);
    });
}

// Covers the ends that do not pass through ExitInstance. That method sets mouseHook_ to 0, so the
// hook is not removed twice. The two global pointers are cleared only while they still point to
// this object.
CKIVApp::~CKIVApp() {
    if (m_pNoticeWnd) plat::SetNoticeHandler(nullptr);
    if (mouseHook_ != 0) plat::RemoveMouseHook(mouseHook_);
    if (g_kivApp == this) g_kivApp = nullptr;
    if (GetProgramServices() == this) SetProgramServices(nullptr);
}

// Null before the main window is made and again once DestroyMainWindow has let go of it, so
// callers test the result.
CMainFrame* CKIVApp::GetMainFrame() const {
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

// Returns true when this process is to become the running program. False means it is done: its
// arguments went to the other copy, or a remote command found no program to take it.
bool CKIVApp::CheckFirstInstance(const std::vector<std::string>& arguments) {
    // A name given here is relative to this start's folder, not the running
    // program's: it goes over as a full path.
    std::vector<std::string> handedOver;
    bool commandLine = false;
    // std::exchange returns the flag left by the previous argument while storing the one for the
    // next. With "--command", "GO 5", "show.kiv", the second is passed on untouched because the
    // first set the flag; the third sees it cleared and becomes a full path.
    for (const std::string& a : arguments) {
        // A remote command's line goes over as typed.
        if (std::exchange(commandLine, a == "--command")) {
            handedOver.push_back(a);
            continue;
        }
        // Flags and empty arguments are not paths and keep their text. If the full path cannot be
        // formed, the argument goes over as typed.
        std::error_code ec;
        auto absolute = IsFlagArgument(a) || a.empty() ? std::filesystem::path(a)
                                                       : std::filesystem::absolute(a, ec);
        handedOver.push_back(ec ? a : absolute.string());
    }
    instance_ = std::make_unique<plat::SingleInstance>("LBKIVClass");
    // A remote command is for the program that runs; it never starts one.
    std::string line;
    // Handled before Claim, so that a remote command cannot make this process the running program.
    // Both outcomes return false; only a failed hand-over sets the failure code and writes to
    // stderr.
    if (CAppCommandLineInfo::FindRemoteCommand(arguments, line)) {
        if (!instance_->HandOver(handedOver)) {
            std::fprintf(stderr, "kiv: KIV is not running; the command \"%s\" was not given.\n",
                         line.c_str());
            m_nStartFailure = 1;
        }
        return false;
    }
    if (!instance_->Claim(handedOver)) return false;
    // Set only once this process holds the claim. Calls that arrive during the rest of the start
    // are merely queued, since running_ is still false.
    instance_->SetHandler([this](const std::vector<std::string>& args) { OnSecondInstance(args); });
    return true;
}

// Queued first and then drained, because the call can arrive during the start or while an earlier
// file has a message box open. In both cases HandOverWaiting returns at once and the entry waits.
void CKIVApp::OnSecondInstance(const std::vector<std::string>& arguments) {
    laterStarts_.push_back(arguments);
    HandOverWaiting();
}

void CKIVApp::HandOverWaiting() {
    // One at a time: a file whose box is still open (its own loop runs)
    // keeps the next waiting until the box is answered.
    if (!running_ || handingOver_) return;
    handingOver_ = true;
    // running_ is tested again on each round, since opening a file can run an event loop in which
    // the program's state changes.
    while (!laterStarts_.empty() && running_) {
        // The entry is moved out and erased before it is opened. Opening may let OnSecondInstance
        // append to the same vector, which would invalidate a reference into it.
        std::vector<std::string> next = std::move(laterStarts_.front());
        laterStarts_.erase(laterStarts_.begin());
        OpenHandedOver(next);
    }
    handingOver_ = false;
}

// Arguments that arrive with no main window, or while it is closing, are dropped. A remote command
// is looked for first, as it must not restore or raise the window.
void CKIVApp::OpenHandedOver(const std::vector<std::string>& arguments) {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr || main->m_bClosing) return;
    // A command for the console leaves the windows where the operator has them.
    if (std::string line; CAppCommandLineInfo::FindRemoteCommand(arguments, line)) {
        main->RunRemoteCommand(line);
        return;
    }
    if (main->isMinimized()) main->showNormal();
    main->raise();
    main->activateWindow();
    // Only the file: the later start's clock, desktop and GO flags would
    // disturb a running show.
    CAppCommandLineInfo info;
    info.Parse(arguments);
    if (info.m_nShellCommand == CAppCommandLineInfo::FileOpen && !info.m_strFileName.empty()) {
        OpenStartupFile(info.m_strFileName);
        // The program may have been closed while a box was open.
        if (GetMainFrame() == main && !main->m_bClosing) AfterOpening();
    }
}

// Documents close while the main window still exists, as their windows are its children.
// m_pMainWnd is then cleared before the window is destroyed, so code that runs during the
// destruction gets null from GetMainFrame rather than a half-destroyed window.
void CKIVApp::DestroyMainWindow() {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr) return;
    CloseAllDocuments(true);
    m_pMainWnd = nullptr;
    main->DestroyWindow();
}

// The resources live in a static library: nothing else pulls them in.
static void InitProgramResources() {
    Q_INIT_RESOURCE(resources);
}

// The order of the steps matters: each one uses what the earlier ones made. It returns false on
// three paths: the command line was handed over, the main window could not be created, or the
// start was only for printing.
bool CKIVApp::InitInstance(const std::vector<std::string>& arguments) {
    InitProgramResources();
    // Every window of the program shows its icon (never the toolkit's).
    QApplication::setWindowIcon(ProgramIcon());
    // 2. One program per user: a later start hands its command line over.
    if (!CheckFirstInstance(arguments)) return false;
    // ExitInstance reads this. A process that merely handed its arguments over must not write the
    // recent lists or clear the unclean-exit mark of the program that is running.
    startedCleanly_ = true;
    // 3-4.
    CAppCommandLineInfo info;
    info.Parse(arguments);
    CSplashWnd::EnableSplashScreen(info.m_bShowSplash);
    CSplashWnd::ReadPictureAhead();
    // 5. The wait cursor until the start is done, on every path.
    plat::WaitCursor wait;
    // 10.
    plat::Profile& profile = plat::GetProfile();
    // The two limits default to 4 entries; SaveRecentLists writes them back at exit.
    m_nMaxRecentFiles = profile.GetProfileInt("Recent File List", "MaxMRUFiles", 4);
    m_nMaxRecentWorkspaces = profile.GetProfileInt("Recent Project List", "MaxMRUProjects", 4);
    LoadRecentLists(m_nMaxRecentFiles, m_nMaxRecentWorkspaces);
    // 11-12.
    auto* main = new CMainFrame;
    // From here GetMainFrame returns the window, though OnCreate runs only after the templates
    // below exist.
    m_pMainWnd = main;
    auto cues = std::make_unique<plat::DocTemplate>(
        801, "Cues\nUntitled\nCues\nCues (*.kiv)\n.kiv\nKIV.Cues\nKIV Cues file",
        [] { return std::make_unique<CCuesDoc>(); },
        [main] {
            auto* frame = new CCuesFrm;
            // A frame that cannot be created is deleted here and null goes back, which the callers
            // treat as "no window". The casts give both returns the same type, which a lambda
            // without a stated return type requires.
            if (!frame->CreateFrame(main, "Cues")) {
                delete frame;
                return static_cast<plat::MDIChildWnd*>(nullptr);
            }
            return static_cast<plat::MDIChildWnd*>(frame);
        },
        [] { return new CCuesView; });
    // The plain pointer is taken before ownership moves to the template list. The same pattern
    // repeats for the templates below.
    m_pCuesTemplate = cues.get();
    AddDocTemplate(std::move(cues));
    // This template names two extensions, ".sou" and ".sounds"; OpenWithTemplate picks it for
    // either one.
    auto effects = std::make_unique<plat::DocTemplate>(
        802,
        "Effects\nUntitled\nEffects\nEffects (*.sou)\n.sou;.sounds\nKIV.Effects\nKIV Effects file",
        [] { return std::make_unique<CEffectsDoc>(); },
        [main] {
            auto* frame = new CEffectsFrm;
            if (!frame->CreateFrame(main, "Effects")) {
                delete frame;
                return static_cast<plat::MDIChildWnd*>(nullptr);
            }
            return static_cast<plat::MDIChildWnd*>(frame);
        },
        [] { return new CEffectsView; });
    m_pEffectsTemplate = effects.get();
    AddDocTemplate(std::move(effects));
    // The document factory yields nothing because an Array window is never opened on a file of its
    // own: CreateWindowOf attaches it to an existing cues document.
    auto array = std::make_unique<plat::DocTemplate>(
        803, "Array\nUntitled\n\n\n\nKIV.Array\n", [] { return std::unique_ptr<plat::Document>(); },
        [main] {
            auto* frame = new CArrayFrm;
            if (!frame->CreateFrame(main, "Array")) {
                delete frame;
                return static_cast<plat::MDIChildWnd*>(nullptr);
            }
            return static_cast<plat::MDIChildWnd*>(frame);
        },
        [] { return new CArrayView; });
    m_pArrayTemplate = array.get();
    // Kept apart from the document templates, so the loops over GetDocTemplates that look for open
    // files, choose a template by extension or save everything do not meet the window-only ones.
    windowTemplates_.push_back(std::move(array));
    // Builds the three remaining window-only templates the same way. The frame factory keeps
    // `kind` as a pointer and uses it long after this call, so it has to be a string literal or
    // something that lives as long.
    auto windowTemplate = [this, main](plat::UINT id, const char* kind, auto makeFrame,
                                       auto makeView) {
        auto t = std::make_unique<plat::DocTemplate>(
            id, std::string(kind) + "\nUntitled\n\n\n\nKIV." + kind + "\n",
            [] { return std::unique_ptr<plat::Document>(); },
            [main, kind, makeFrame] {
                CBaseFrame* frame = makeFrame();
                if (!frame->CreateFrame(main, kind)) {
                    delete frame;
                    return static_cast<plat::MDIChildWnd*>(nullptr);
                }
                return static_cast<plat::MDIChildWnd*>(frame);
            },
            makeView);
        // Read before the move, after which t is empty.
        plat::DocTemplate* made = t.get();
        windowTemplates_.push_back(std::move(t));
        return made;
    };
    m_pNotesTemplate = windowTemplate(
        804, "Notes", [] { return static_cast<CBaseFrame*>(new CNotesFrm); },
        [] { return static_cast<plat::View*>(new CNotesView); });
    m_pGoButtonTemplate = windowTemplate(
        805, "GO", [] { return static_cast<CBaseFrame*>(new CGoButtonFrm); },
        [] { return static_cast<plat::View*>(new CGoButtonView); });
    m_pCueStatusTemplate = windowTemplate(
        806, "Cue Status", [] { return static_cast<CBaseFrame*>(new CCueStatusFrm); },
        [] { return static_cast<plat::View*>(new CCueStatusView); });
    if (!main->OnCreate()) return false;
    plat::MarkStartupPhase("main window");
    // Errors met while a show runs go to a window that leaves the keyboard alone.
    m_pNoticeWnd = new CNoticeWnd(main);
    // The handler may be called on another thread, while windows may only be touched on the GUI
    // thread. There the text is posted directly; otherwise the lambda, holding its own copy of the
    // text, is queued to the GUI thread.
    plat::SetNoticeHandler([](const std::string& text) {
        // The window is looked up on its own thread: it may be gone by then.
        auto show = [text] {
            if (CKIVApp* app = GetKIVApp(); app != nullptr && app->m_pNoticeWnd)
                app->m_pNoticeWnd->Post(text);
        };
        if (QThread::currentThread() == qApp->thread())
            show();
        else
            QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
    });
    // 13.
    main->CreateEngine();
    main->AddPlugInToolBoxButtons();
    // Comes after CreateEngine, since the settings are read into the engine, and before the
    // command line, whose time-code format, if given, replaces the configured one.
    main->LoadConfiguration();
    // The document windows made from here on get their captions on their
    // title bars, and the active one its menus, once the main window is shown
    // and laid out.
    std::optional<plat::MDIFrameWnd::ArrangingWindows> arranging(std::in_place, *main);
    // 15.
    if (!ProcessStartupCommand(info)) return false;
    plat::MarkStartupPhase("command line");
    // 16. Dropped files are the main window's (it accepts them from now on).
    main->setAcceptDrops(true);
    // 17-19.
    bool recovered = false;
    // A start that names a document, or asks for a new one, skips recovery and leaves the autosave
    // files where they are.
    if (!m_bStartupDocument) {
        recovered = RecoverAutosavedDocuments();
        if (recovered) main->FloatToolBox();
    }
    // The old value is read before the mark is set. A run sets it to 1 here and ExitInstance puts
    // it back to 0, so finding 1 means the last run never got that far. In that case the last
    // workspace is not reopened and the unclean-exit notice is posted.
    int unstable = GetUnstableState();
    SetUnstableState(1);
    bool reopened = false;
    if (!m_bStartupDocument && !recovered && unstable == 0) {
        OpenLastWorkspace();
        reopened = true;
    }
    // 20.
    main->RestoreWindowPlacement();
    main->UpdateCaption();
    // 21.
    if (!reopened) main->ApplyDesktopLayout();
    // Ends the arranging before play or GO begins rather than at the end of the function, which is
    // why it sits in an optional. On the early return above, its destructor does the same.
    arranging.reset();
    // 22.
    if (m_bStartPlay) main->OnCmdMsg(ID_TIMECODE_PLAY, plat::CN_COMMAND, nullptr);
    // 23.
    if (unstable == 1) plat::PostMessage(main->GetMessageWindow(), WM_UNCLEAN_EXIT_NOTICE, 0, 0);
    // 24.
    if (info.m_nGoCount > 0) {
        // The Play desktop comes up before the first list is played, so the operator sees the
        // lists as they run.
        main->SwitchToDesktop(DESKTOP_PLAY);
        for (const std::string& name : info.m_goLists) main->PlayCuesFile(name);
    }
    // 25-26.
    main->AttachCommandInterfaceToEngine();
    InstallRightButtonHook();
    StartIdleTimer();
    // Set near the very end: until now later starts were only queued, and files opened from them
    // could have mixed with recovery or the workspace.
    running_ = true;
    // Later starts that came while this one ran, once the start has returned.
    if (!laterStarts_.empty())
        QMetaObject::invokeMethod(
            main, [this] { HandOverWaiting(); }, Qt::QueuedConnection);
    return true;
}

void CKIVApp::InstallRightButtonHook() {
    // A true result keeps the event from the widgets. The application and main window are looked
    // up on each click because the hook can outlive the window. Other buttons and mouse moves pass
    // through.
    mouseHook_ = plat::InstallMouseHook([](QObject*, QMouseEvent* e) {
        if (e->button() != Qt::RightButton) return false;
        CKIVApp* app = GetKIVApp();
        CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
        if (main == nullptr) return false;
        switch (e->type()) {
            case QEvent::MouseButtonPress:
                return main->OnRightButtonDown();
            case QEvent::MouseButtonRelease:
                return main->OnRightButtonUp();
            // Qt reports the second press of a quick pair as a double click instead of a press, so
            // it is treated as a press and a release. Both results are stored first: writing the
            // calls around || would skip the release whenever the press returned true.
            case QEvent::MouseButtonDblClick: {
                bool down = main->OnRightButtonDown();
                bool up = main->OnRightButtonUp();
                return down || up;
            }
            default:
                return false;
        }
    });
    contextMenuFilter_ = std::make_unique<ContextMenuFilter>();
    qApp->installEventFilter(contextMenuFilter_.get());
}

// Handlers that can reach the windows are taken out first, whether or not this process ever became
// the running program.
int CKIVApp::ExitInstance() {
    plat::SetNoticeHandler(nullptr);
    if (mouseHook_ != 0) plat::RemoveMouseHook(mouseHook_);
    mouseHook_ = 0;
    // Destroying the filter also removes it from the application; Qt does this for a QObject that
    // goes away.
    contextMenuFilter_.reset();
    // An instance that only handed its command line over writes nothing.
    if (!startedCleanly_) return 0;
    SaveRecentLists();
    // Counterpart of the 1 written during InitInstance. A run that ends without reaching this line
    // leaves the mark standing for the next start.
    SetUnstableState(0);
    return 0;
}

// ------------------------------------------------------------ start-up command

bool CKIVApp::ProcessStartupCommand(CAppCommandLineInfo& info) {
    // Only the two print commands return false, which ends the start once the job has been given.
    // m_bStartupDocument is set for every command that settles what is open, including a new,
    // empty workspace, so that neither recovery nor the last workspace adds to it.
    CMainFrame* main = GetMainFrame();
    switch (info.m_nShellCommand) {
        case CAppCommandLineInfo::FileOpen:
            OpenStartupFile(info.m_strFileName);
            m_bStartupDocument = true;
            break;
        case CAppCommandLineInfo::FilePrint:
        case CAppCommandLineInfo::FilePrintTo:
            PrintStartupFile(info);
            m_bStartupDocument = true;
            return false;
        case CAppCommandLineInfo::FileNewEffects:
            if (m_pEffectsTemplate != nullptr) m_pEffectsTemplate->OpenDocumentFile(std::string());
            m_bStartupDocument = true;
            break;
        case CAppCommandLineInfo::FileNewCues:
            if (m_pCuesTemplate != nullptr) {
                // An empty path asks the template for a new document. If its extra windows cannot
                // be made, it is closed again rather than left without them.
                if (plat::Document* doc = m_pCuesTemplate->OpenDocumentFile(std::string());
                    doc != nullptr && !CreateCuesWindows(doc)) {
                    doc->OnCloseDocument();
                    plat::MessageBox(kNoWindows, "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
                }
            }
            m_bStartupDocument = true;
            break;
        case CAppCommandLineInfo::FileNewWorkspace:
            m_bStartupDocument = true;
            break;
        default:
            break;
    }
    if (main != nullptr && main->m_pEngine != nullptr) {
        // A format of 0 means none was given. The format is changed first and then read back from
        // the engine, because the number of frames that fit in a second depends on it.
        if (info.m_nTimeCodeFormat != 0) main->SetTimeCodeFlag(info.m_nTimeCodeFormat);
        int format = main->m_pEngine->GetTimeCodeFormat();
        main->m_pEngine->SetTimeCode(info.m_nHours, info.m_nMinutes, info.m_nSeconds,
                                     FramesWithinSecond(info.m_nFrames, format));
    }
    // Only noted here. InitInstance sends the Play command later, when the windows are in place.
    m_bStartPlay = info.m_bPlay;
    if (m_bStartPlay && main != nullptr) main->SwitchToDesktop(DESKTOP_PLAY);
    return true;
}

void CKIVApp::PrintStartupFile(const CAppCommandLineInfo& info) {
    plat::Document* doc = OpenDocumentFile(info.m_strFileName);
    if (doc == nullptr) return;
    if (info.m_nShellCommand == CAppCommandLineInfo::FilePrintTo) {
        // The current setup is kept except for the printer's name and the output file, which is
        // cleared so that the job goes to the printer and not to a file chosen earlier.
        plat::PrinterSetup setup = plat::GetPrinterSetup();
        setup.printerName = info.m_strPrinterName;
        setup.outputFile.clear();
        plat::SetPrinterSetup(std::move(setup));
    }
    // A cues document also has Array, Notes, GO and status views by now; only the view showing the
    // list itself is printed, or the page would come out several times over in other forms.
    const bool effects = dynamic_cast<CEffectsDoc*>(doc) != nullptr;
    // Copied: printing never adds or removes views, but a view may go with
    // its document when the job is over.
    const std::vector<plat::View*> views = doc->GetViews();
    for (plat::View* view : views) {
        bool prints = effects ? dynamic_cast<CEffectsView*>(view) != nullptr
                              : dynamic_cast<CCuesView*>(view) != nullptr;
        if (prints) view->OnCmdMsg(plat::ID_FILE_PRINT_DIRECT, plat::CN_COMMAND, nullptr);
    }
}

void CKIVApp::OpenStartupFile(const std::string& name) {
    // Cutting to three letters lets any extension that begins with "wor" count as a workspace. A
    // name without an extension is taken for one too; "show.kiv" and "fx.sounds" go to
    // OpenDocumentFile.
    std::string ext = ExtensionOf(name).substr(0, 3);
    if (!ext.empty() && ext != "wor") {
        OpenDocumentFile(name);
    } else if (CMainFrame* main = GetMainFrame()) {
        main->OpenWorkspaceByName(name);
    }
}

// ------------------------------------------------------------ opening

plat::Document* CKIVApp::OpenWithTemplate(const std::string& path) {
    // The template whose extension is the file's; the first (Cues) otherwise.
    std::string ext = "." + ExtensionOf(path);
    plat::DocTemplate* chosen = m_pCuesTemplate;
    for (const auto& t : GetDocTemplates()) {
        auto exts = t->GetExtensions();
        // ext is already lower case and carries its dot, matching the form in which the templates
        // list theirs.
        if (std::find(exts.begin(), exts.end(), ext) != exts.end()) {
            chosen = t.get();
            break;
        }
    }
    return chosen != nullptr ? chosen->OpenDocumentFile(path) : nullptr;
}

// Returns the document, whether newly opened or already open, or null. Laying out the desktop is
// left to the callers through AfterOpening, as the start does it once for everything.
plat::Document* CKIVApp::OpenDocumentFile(const std::string& path) {
    // 1. An open document of the same file comes forward, whatever way the path is written.
    std::string canonical = CanonicalPath(path);
    plat::Document* open = nullptr;
    // Documents without a path, such as new and recovered ones, are passed over: they stand for no
    // file and cannot match.
    for (const auto& t : GetDocTemplates())
        for (const auto& d : t->GetDocuments())
            if (!d->GetPathName().empty() && CanonicalPath(d->GetPathName()) == canonical)
                open = d.get();
    if (open != nullptr) {
        // One frame is enough; the loop stops at the first view that sits in a child window.
        for (plat::View* v : open->GetViews())
            if (auto* f = dynamic_cast<plat::MDIChildWnd*>(v->GetParentFrame())) {
                f->ActivateFrame();
                break;
            }
        return open;
    }
    // 2. By the extension of the file name (a folder name never decides).
    std::string ext = ExtensionOf(path);
    // A folder named like a show is no show.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        plat::MessageBox("Could not open document " + path + ": it is a folder.", "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (ext == "kiv" || ext == "sou" || ext == "sounds") {
        // The count of boxes shown so far is compared after the attempt. If it was 3 and is still
        // 3, the document failed silently and the general message is needed; if it is 4, the
        // operator already knows.
        const int shown = plat::MessageBoxesShown();
        plat::Document* doc = OpenWithTemplate(path);
        if (doc == nullptr) {
            // The document says why it did not open; one message is enough.
            if (plat::MessageBoxesShown() == shown)
                plat::MessageBox("Could not open document " + path + ".", "KIV",
                                 plat::MB_OK | plat::MB_ICONEXCLAMATION);
            return nullptr;
        }
        AddToRecentFileList(path);
        // On failure the document is closed here, since CreateCuesWindows leaves that to its
        // caller.
        if (!CreateCuesWindows(doc)) {
            doc->OnCloseDocument();
            plat::MessageBox(kNoWindows, "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
            return nullptr;
        }
        return doc;
    }
    // Goes straight to the Effects template: OpenWithTemplate would find no template for ".dat"
    // and fall back to Cues. These files are not put on the recent list.
    if (ext == "dat")
        return m_pEffectsTemplate != nullptr ? m_pEffectsTemplate->OpenDocumentFile(path) : nullptr;
    plat::MessageBox("Could not open document " + path +
                         ": KIV opens cue lists (.kiv) and effects lists (.sou, .sounds).",
                     "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return nullptr;
}

// Safe to call with any document: one that is not a cues document needs no further windows and
// counts as success. False means that some window is missing, and the caller must then close the
// document.
bool CKIVApp::CreateCuesWindows(plat::Document* doc) {
    auto* cues = dynamic_cast<CCuesDoc*>(doc);
    if (cues == nullptr) return true;
    CMainFrame* main = GetMainFrame();
    // A list opened while time code is running has to join it, so it takes over the main frame's
    // current state; learning starts switched off.
    if (CEffectList* list = cues->GetList()) {
        list->TimeCode(main != nullptr && main->m_bTimeCodeRunning ? 1 : 0);
        list->m_bLearnTimeCode = 0;
    }
    // Letters are given out before the titles are refreshed and the windows made, because
    // CreateWindowOf copies the document's letter into each frame.
    if (main != nullptr) main->AssignListLetters();
    cues->UpdateAllViews(nullptr, HINT_TITLE);
    // Remembered now because each new window becomes active; CreateDocumentWindows brings this one
    // forward again at the end.
    plat::FrameWnd* first = main != nullptr ? main->MDIGetActive() : nullptr;
    return CreateDocumentWindows(cues, first);
}

// Makes one more window on an existing document. Null comes back when the template or the document
// is missing or the frame cannot be made.
plat::MDIChildWnd* CKIVApp::CreateWindowOf(plat::DocTemplate* tmpl, CCuesDoc* doc) {
    if (tmpl == nullptr || doc == nullptr) return nullptr;
    plat::MDIChildWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    if (frame == nullptr) return nullptr;
    tmpl->InitialUpdateFrame(frame, doc, true);
    if (auto* base = dynamic_cast<CBaseFrame*>(frame)) {
        // The frame keeps its own copy of the letter, so the title is rebuilt right after it is
        // set.
        base->m_strListLetter = doc->m_strListLetter;
        base->OnUpdateFrameTitle(true);
    }
    return frame;
}

bool CKIVApp::CreateDocumentWindows(CCuesDoc* doc, plat::FrameWnd* firstFrame) {
    CMainFrame* main = GetMainFrame();
    // A workspace makes the windows its records name.
    if (m_bLoadingWorkspace) return true;
    plat::WaitCursor wait;
    // Redrawing is off while the windows appear, to avoid flicker. No path returns between here
    // and SetRedraw(true), and a new early return would leave the main window frozen.
    if (main != nullptr) main->SetRedraw(false);
    // A failure among the first three windows does not stop the others from being tried, but it
    // rules out the status windows. What was made stays until the caller closes the document.
    bool created = true;
    if (plat::MDIChildWnd* array = CreateWindowOf(m_pArrayTemplate, doc))
        array->ShowWindow(plat::SW_HIDE);
    else
        created = false;
    if (plat::MDIChildWnd* notes = CreateWindowOf(m_pNotesTemplate, doc)) {
        if (auto* base = dynamic_cast<CBaseFrame*>(notes)) base->RedrawControlBars();
    } else {
        created = false;
    }
    if (plat::MDIChildWnd* go = CreateWindowOf(m_pGoButtonTemplate, doc))
        go->ShowWindow(plat::SW_SHOWMINIMIZED);
    else
        created = false;
    // The wish comes from the profile, 2 by default, and is capped at kMenuItems; 0 or less makes
    // none.
    const int statusWindows = plat::GetProfile().GetProfileInt("Settings", "DefaultCueStatus", 2);
    for (int i = 0; created && i < statusWindows && i < CCueStatusSlots::kMenuItems; ++i) {
        plat::MDIChildWnd* status = CreateWindowOf(m_pCueStatusTemplate, doc);
        if (status == nullptr) {
            created = false;
            break;
        }
        status->ShowWindow(plat::SW_SHOWMINIMIZED);
        // The document keeps track of its status views, so each new one is registered with it.
        if (auto* view = dynamic_cast<CCueStatusView*>(status->GetActiveView()))
            doc->AddCueStatusView(view);
    }
    if (main != nullptr) {
        main->SetRedraw(true);
        main->update();
    }
    if (main != nullptr && firstFrame != nullptr)
        if (auto* child = dynamic_cast<plat::MDIChildWnd*>(firstFrame)) main->MDIActivate(child);
    return created;
}

// Kept apart from opening itself so that a menu command or handed-over file lays out the desktop
// once, after all its windows exist.
void CKIVApp::AfterOpening() {
    if (CMainFrame* main = GetMainFrame()) main->ApplyDesktopLayout();
}

void CKIVApp::OnFileNew() {
    CMainFrame* main = GetMainFrame();
    // The base class does not return the new document, so it is found by comparing the active
    // window before and after. If nothing new became active, for instance because the choice was
    // cancelled, nothing is added.
    plat::MDIChildWnd* before = main != nullptr ? main->MDIGetActive() : nullptr;
    plat::WinApp::OnFileNew();
    plat::MDIChildWnd* after = main != nullptr ? main->MDIGetActive() : nullptr;
    if (after != nullptr && after != before) {
        plat::Document* doc = after->GetActiveDocument();
        if (doc != nullptr && !CreateCuesWindows(doc)) {
            doc->OnCloseDocument();
            plat::MessageBox(kNoWindows, "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        }
    }
    AfterOpening();
}

void CKIVApp::OnFileOpen() {
    // The path serves as both input and output: it starts as the documents folder, with its
    // separator so that it is not read as a file name, and comes back as the chosen file.
    std::string path = Folder(plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", ""));
    if (!plat::PromptFileName(path, true, "Open",
                              "Cues (*.kiv)|*.kiv|Effects (*.sounds;*.sou)|*.sounds;*.sou|"
                              "Sound Effects v4.0 (*.dat)|*.dat|All Files (*.*)|*.*",
                              "kiv"))
        return;
    OpenDocumentFile(path);
    AfterOpening();
}

void CKIVApp::OnFileSaveAll() {
    plat::WaitCursor wait;
    for (const auto& t : GetDocTemplates()) {
        // A copy: saving never closes, but the list must not move under us.
        std::vector<plat::Document*> docs;
        for (const auto& d : t->GetDocuments()) docs.push_back(d.get());
        for (plat::Document* d : docs) {
            d->DoFileSave();
            if (auto* base = dynamic_cast<CBaseDoc*>(d);
                base != nullptr && base->GetList() != nullptr) {
                // The engine's list takes the document's title without its extension: "Act.1.kiv"
                // becomes "Act.1", and a title without a dot is used whole.
                std::string title = d->GetTitle();
                size_t dot = title.rfind('.');
                base->GetList()->SetName(dot == std::string::npos ? title : title.substr(0, dot));
            }
        }
    }
    // Once, after all lists have their names, rather than after each document.
    if (CEffectEngine* engine = GetEffectEngine()) engine->RefreshDescription();
}

// ------------------------------------------------------------ recent lists

void CKIVApp::AddToRecentFileList(const std::string& path) {
    // Stored in canonical form so that one file reached by different spellings takes a single
    // entry.
    if (m_pRecentFileList) m_pRecentFileList->Add(CanonicalPath(path));
}

void CKIVApp::AddToRecentProjectList(const std::string& path) {
    if (m_pRecentWorkspaceList) m_pRecentWorkspaceList->Add(path);
}

// Builds both lists anew from the profile. With a workspace limit of 0 or less that list stays
// null, which the menu handlers, AddToRecentProjectList and SaveRecentLists all allow for.
void CKIVApp::LoadRecentLists(int files, int workspaces) {
    m_pRecentFileList =
        std::make_unique<plat::RecentFileList>(1, "Recent File List", "File%d", files);
    m_pRecentFileList->ReadList();
    m_pRecentWorkspaceList.reset();
    if (workspaces > 0) {
        m_pRecentWorkspaceList = std::make_unique<plat::RecentFileList>(
            1, "Recent Project List", "Project%d", workspaces, 30);
        m_pRecentWorkspaceList->ReadList();
    }
}

void CKIVApp::SaveRecentLists() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
    if (m_pRecentWorkspaceList) m_pRecentWorkspaceList->WriteList();
    plat::GetProfile().WriteProfileInt("Recent File List", "MaxMRUFiles", m_nMaxRecentFiles);
    plat::GetProfile().WriteProfileInt("Recent Project List", "MaxMRUProjects",
                                       m_nMaxRecentWorkspaces);
}

// ------------------------------------------------------------ desktop, marks

void CKIVApp::SetDesktop(int desktop) {
    // The one record of the current desktop, which the documents read too.
    SetCurrentDesktop(desktop);
    // The engine holds its own copy and is told only when it exists; early in the start there is
    // none.
    if (CMainFrame* main = GetMainFrame(); main != nullptr && main->m_pEngine != nullptr)
        main->m_pEngine->SetDesktop(desktop);
}

bool CKIVApp::AreViewsLocked() const {
    // The lowest bit picks the entry, so the index is 0 or 1 whatever the desktop number: 0 gives
    // 0, 1 gives 1.
    return m_bViewsLocked[size_t(GetCurrentDesktop() & 1)];
}

void CKIVApp::ArrangeDesktopLater() {
    // Posted rather than called, so the arranging happens from the event loop, after the work now
    // in progress has finished.
    if (CMainFrame* main = GetMainFrame())
        plat::PostMessage(main->GetMessageWindow(), WM_ARRANGE_DESKTOP, 1, 0);
}

int CKIVApp::GetUnstableState() {
    // A missing entry reads as 0, so a first start counts as following an orderly end.
    return plat::GetProfile().GetProfileInt("Environment", "AppUnstableState", 0);
}

void CKIVApp::SetUnstableState(int state) {
    plat::GetProfile().WriteProfileInt("Environment", "AppUnstableState", state);
}

void CKIVApp::OpenLastWorkspace() {
    plat::Profile& profile = plat::GetProfile();
    // Only the value 1, also the default, reopens the workspace; any other number turns it off.
    if (profile.GetProfileInt("Environment", "LoadMRUWorkspace", 1) != 1) return;
    std::string path = profile.GetProfileString("Environment", "MRUWorkspace", "");
    if (path.empty()) return;
    if (!plat::FileExists(path)) {
        plat::MessageBox("The workspace " + path + " could not be found.", "KIV",
                         plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    if (CMainFrame* main = GetMainFrame()) {
        main->OpenWorkspaceByName(path);
        main->update();
    }
}

// ------------------------------------------------------------ autosave recovery

namespace {

// The autosave header and the stored title of an autosave file; false when
// it cannot be read.
bool ReadAutosaveHeader(const std::string& path, std::string& header, std::string& title) {
    // Reads just the front of the record: the header text, one byte, the title. The byte is read
    // only to reach the title. A file that breaks off early raises an archive exception and gives
    // false, in which case the two strings may be partly filled and must not be used.
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) return false;
    try {
        plat::Archive ar(plat::Archive::load, bytes);
        header = ar.ReadString();
        plat::BYTE mark;
        ar >> mark;
        title = ar.ReadString();
    } catch (const plat::ArchiveException&) {
        return false;
    }
    return true;
}

}  // namespace

bool CKIVApp::RecoverAutosavedDocuments() {
    std::string folder = plat::GetProfile().GetProfileString("Settings", "DirectoryAutosave", "");
    if (folder.empty()) return false;
    std::vector<std::string> files;
    std::error_code ec;
    // The names are gathered before anything is opened because the loop below deletes files from
    // this same folder. A folder that cannot be opened sets ec and yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && Lower(entry.path().extension().string()) == ".asd")
            files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the documents come back in the same order each
    // time.
    std::sort(files.begin(), files.end());
    int recovered = 0;
    for (const std::string& file : files) {
        std::string header, title;
        if (!ReadAutosaveHeader(file, header, title)) continue;
        // The header's wording picks the template, since every autosave file has the same
        // extension. A file with neither word is skipped and stays on disk.
        plat::DocTemplate* t = header.find("Cues") != std::string::npos      ? m_pCuesTemplate
                               : header.find("Effects") != std::string::npos ? m_pEffectsTemplate
                                                                             : nullptr;
        if (t == nullptr) continue;
        // Opened through the template directly: OpenDocumentFile would refuse the ".asd"
        // extension.
        plat::Document* doc = t->OpenDocumentFile(file);
        if (doc == nullptr) continue;
        // Back untitled: a later Save asks for a name rather than writing
        // over whatever file carries the stored title in the documents folder.
        std::string name = plat::FileNameOf(title);
        doc->SetPathName(std::string());
        doc->SetTitle(name.empty() ? std::string("Untitled") : name);
        // Marked as changed because the autosave file is deleted below, after which the work
        // exists only in memory until it is saved.
        doc->SetModifiedFlag(true);
        if (auto* base = dynamic_cast<CBaseDoc*>(doc)) base->m_bRecovered = 1;
        if (!CreateCuesWindows(doc)) {
            // Leaves the loop before the removal, so the autosave file remains for another attempt
            // at a later start.
            doc->OnCloseDocument();
            plat::MessageBox(kNoWindows, "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
            continue;
        }
        doc->UpdateAllViews(nullptr, HINT_TITLE);
        // Deleted only once the document and its windows stand. Left in place, it would be
        // recovered again at the next start.
        std::filesystem::remove(file, ec);
        ++recovered;
    }
    if (recovered > 0)
        if (CMainFrame* main = GetMainFrame()) main->ApplyDesktopLayout();
    // True keeps InitInstance from opening the last workspace on top of the recovered documents.
    return recovered > 0;
}
