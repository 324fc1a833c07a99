#pragma once
// The program's application object: start-up and end, the document
// templates, opening documents by name with the window set of a cue list,
// the recent lists, the current desktop and the cut buffer of effects.
// One exists while the program runs (GetKIVApp()). User-interface thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/CommandLineInfo.h"
#include "lists/EffectPtrArray.h"
#include "lists/ProgramServices.h"
#include "platform/ui/App.h"
#include "platform/ui/RecentFileList.h"

class CCuesDoc;
class CMainFrame;
class CNoticeWnd;
class QEvent;
class QObject;

namespace plat {
class Document;
class DocTemplate;
class FrameWnd;
class MDIChildWnd;
class SingleInstance;
}  // namespace plat

// The application object is also what the lists ask of the program: it
// installs itself as their CProgramServices while it lives.
class CKIVApp : public plat::WinApp, public CProgramServices {
public:
    CKIVApp();
    ~CKIVApp() override;

    // The start-up sequence; false ends the program (ExitInstance still runs).
    bool InitInstance(const std::vector<std::string>& arguments);
    int ExitInstance();

    plat::Document* OpenDocumentFile(const std::string& path) override;
    void OnFileNew() override;
    void OnFileOpen() override;
    void OnFileSaveAll();
    bool CreateCuesWindows(plat::Document* doc);
    bool CreateDocumentWindows(CCuesDoc* doc, plat::FrameWnd* firstFrame);
    void AddToRecentFileList(const std::string& path);
    void AddToRecentProjectList(const std::string& path);
    void LoadRecentLists(int files, int workspaces);
    void SaveRecentLists();
    void SetDesktop(int desktop);
    bool RecoverAutosavedDocuments();
    bool ProcessStartupCommand(CAppCommandLineInfo& info);
    void OpenLastWorkspace();
    static int GetUnstableState();
    static void SetUnstableState(int state);
    // A later start of the program handed its command line over: the
    // window comes forward and a file named there opens here. What arrives
    // while the start-up still runs waits for its end; what arrives while
    // an earlier hand-over still asks the operator waits for the answer.
    void OnSecondInstance(const std::vector<std::string>& arguments);
    // Closes every document without a question and destroys the main window
    // (a start that ended early).
    void DestroyMainWindow();

    CMainFrame* GetMainFrame() const;

    // What the lists ask of the program.
    bool AreViewsLocked() const override;
    bool IsLoadingWorkspace() const override { return m_bLoadingWorkspace; }
    CEffectPtrArray& GetEffectClipboard() override { return m_effectClipboard; }
    void ArrangeDesktopLater() override;
    plat::RecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    std::array<bool, 2> m_bViewsLocked{false, false};
    // The program's exit status when the start ended early (a remote
    // command that found no running program).
    int m_nStartFailure = 0;
    int m_nMaxRecentWorkspaces = 4;
    int m_nMaxRecentFiles = 4;
    bool m_bStartupDocument = false;
    bool m_bStartPlay = false;
    // The clipboard's data types of an effect and of the Tool Box's effects.
    std::string m_cfEffect = "application/x-kiv-effect";
    std::string m_cfToolbarEffects = "application/x-kiv-toolbar-effects";
    std::unique_ptr<plat::RecentFileList> m_pRecentWorkspaceList;
    std::unique_ptr<plat::RecentFileList> m_pRecentFileList;
    CEffectPtrArray m_effectClipboard;
    bool m_bLoadingWorkspace = false;
    plat::DocTemplate* m_pCuesTemplate = nullptr;
    plat::DocTemplate* m_pEffectsTemplate = nullptr;
    // The further windows of a cue list. They make frames and views of a
    // cue list document but never documents of their own, so they are kept
    // apart from the document templates.
    plat::DocTemplate* m_pArrayTemplate = nullptr;
    plat::DocTemplate* m_pGoButtonTemplate = nullptr;
    plat::DocTemplate* m_pNotesTemplate = nullptr;
    plat::DocTemplate* m_pCueStatusTemplate = nullptr;
    // A new frame of `tmpl` showing `doc`, set up and activated, with the
    // list's letter; null when the frame cannot be made.
    plat::MDIChildWnd* CreateWindowOf(plat::DocTemplate* tmpl, CCuesDoc* doc);
    // The window of errors met while a show runs; the main window owns it.
    QPointer<CNoticeWnd> m_pNoticeWnd;

private:
    bool CheckFirstInstance(const std::vector<std::string>& arguments);
    void InstallRightButtonHook();
    // Opens `path` with the template that takes its extension.
    plat::Document* OpenWithTemplate(const std::string& path);
    // The start-up command's file: a document by its extension, else a workspace.
    void OpenStartupFile(const std::string& name);
    // Opens the named list and prints it on the printer of "pt" (the
    // printer setup's otherwise), without a print dialog when that printer
    // exists.
    void PrintStartupFile(const CAppCommandLineInfo& info);
    void AfterOpening();
    void HandOverWaiting();
    void OpenHandedOver(const std::vector<std::string>& arguments);

    std::vector<std::unique_ptr<plat::DocTemplate>> windowTemplates_;
    std::unique_ptr<plat::SingleInstance> instance_;
    std::unique_ptr<QObject> contextMenuFilter_;
    int mouseHook_ = 0;
    bool startedCleanly_ = false;  // past the single-instance check
    bool running_ = false;         // the start-up has finished
    std::vector<std::vector<std::string>> laterStarts_;
    bool handingOver_ = false;  // a hand-over is being opened (its boxes may be open)
};

CKIVApp* GetKIVApp();

// A cue list or effects list file name: ".kiv", ".sou" or ".sounds".
bool IsDocumentFileName(const std::string& path);
