#pragma once
// The application object: the document templates, the main window, the
// commands every window may send (New, Open, Exit) and the idle updates of
// tool bars, status panes and captions. One exists while the program runs.
// User-interface thread only.
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/DocTemplate.h"

namespace plat {

class Document;
class MDIFrameWnd;

class WinApp : public CmdTarget {
public:
    WinApp();
    ~WinApp() override;
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& GetDocTemplates() const { return templates_; }

    MDIFrameWnd* m_pMainWnd = nullptr;

    // Opens a file with the template whose extension matches (the first one
    // otherwise); an already open file has its window activated instead.
    virtual Document* OpenDocumentFile(const std::string& path);
    virtual void OnFileNew();
    virtual void OnFileOpen();
    // The file prompt with every template's filter; false on cancel.
    virtual bool DoPromptFileName(std::string& path, const std::string& title, bool open,
                                  DocTemplate* docTemplate);
    bool SaveAllModified();
    void CloseAllDocuments(bool endSession);
    size_t CountDocuments() const;

    // Runs the update handlers of the main window's bars and of the active
    // child frame; the program calls it when its loop goes idle.
    virtual bool OnIdle(long count);
    // Runs OnIdle soon (after a command, a selection).
    void RequestIdle();
    // Starts the idle timer of the running program.
    void StartIdleTimer(int intervalMs = 100);

private:
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    std::unique_ptr<QTimer> idleTimer_;
    bool idleRequested_ = false;
};

// The application object, or null before it exists.
WinApp* GetApp();

}  // namespace plat
