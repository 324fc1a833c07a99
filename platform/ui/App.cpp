/*
 * Holds the one application object and turns the New, Open and Exit commands into calls on the
 * document templates and the main window. The templates are owned here and asked in the order they
 * were added, both to match a path and to build the file prompt's filter. Idle updates come from a
 * repeating timer or a single queued request, and both end in OnIdle. The constructor publishes
 * the object for GetApp, and the destructor withdraws it last.
 */
#include "platform/ui/App.h"

#include <QTimer>

#include "platform/core/Files.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

namespace plat {

namespace {
WinApp* g_app = nullptr;
}

WinApp* GetApp() { return g_app; }

WinApp::WinApp() {
    g_app = this;
    AddCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    AddCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    AddCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd != nullptr) m_pMainWnd->OnClose();
    });
}

WinApp::~WinApp() {
    // The timer goes first so that no tick can call OnIdle while documents and templates are being
    // torn down.
    idleTimer_.reset();
    // Documents close before the templates that own them.
    for (auto& t : templates_) t->CloseAllDocuments(true);
    templates_.clear();
    if (g_app == this) g_app = nullptr;
}

void WinApp::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    templates_.push_back(std::move(docTemplate));
}

// The templates are asked in turn, and one that reports the path as already open ends the search
// at once. Otherwise the highest confidence wins. The comparison is strict, so on a tie the
// template added earlier is kept, and one answering noAttempt is not chosen.
Document* WinApp::OpenDocumentFile(const std::string& path) {
    DocTemplate* best = nullptr;
    DocTemplate::Confidence bestMatch = DocTemplate::noAttempt;
    for (auto& t : templates_) {
        Document* open = nullptr;
        DocTemplate::Confidence c = t->MatchDocType(path, open);
        if (c == DocTemplate::yesAlreadyOpen) {
            // Already open: its first window comes forward.
            for (View* v : open->GetViews())
                if (auto* f = dynamic_cast<MDIChildWnd*>(v->GetParentFrame())) {
                    f->ActivateFrame();
                    break;
                }
            return open;
        }
        if (c > bestMatch) {
            bestMatch = c;
            best = t.get();
        }
    }
    if (best == nullptr) return nullptr;
    return best->OpenDocumentFile(path);
}

void WinApp::OnFileNew() {
    // The kinds a new document can be; with more than one the user picks.
    std::vector<DocTemplate*> kinds;
    std::vector<std::string> names;
    for (auto& t : templates_) {
        std::string name = t->GetDocString(DocTemplate::fileNewName);
        if (name.empty()) continue;
        // kinds and names grow together, so the index picked from names is also valid in kinds.
        // Templates without a new-document name are left out of both.
        kinds.push_back(t.get());
        names.push_back(name);
    }
    if (kinds.empty()) return;
    int choice = kinds.size() == 1 ? 0 : PromptChoice("New", "New", names);
    if (choice < 0 || choice >= int(kinds.size())) return;
    kinds[size_t(choice)]->OpenDocumentFile(std::string());
}

void WinApp::OnFileOpen() {
    std::string path;
    if (DoPromptFileName(path, "Open", true, nullptr)) OpenDocumentFile(path);
}

bool WinApp::DoPromptFileName(std::string& path, const std::string& title, bool open,
                              DocTemplate* docTemplate) {
    // "Name (*.ext)|*.ext|..." for the template asked, or for every template.
    std::string filter;
    std::string defaultExt;
    // A template named "Text" with extensions ".txt" and ".log" adds "Text|*.txt;*.log|". The
    // default extension, here "txt", comes from the first template that gets this far.
    for (auto& t : templates_) {
        if (docTemplate != nullptr && t.get() != docTemplate) continue;
        std::string name = t->GetDocString(DocTemplate::filterName);
        auto exts = t->GetExtensions();
        if (name.empty() || exts.empty()) continue;
        std::string patterns;
        for (const std::string& e : exts) patterns += (patterns.empty() ? "*" : ";*") + e;
        filter += name + "|" + patterns + "|";
        if (defaultExt.empty()) defaultExt = exts.front().substr(1);  // without its dot
    }
    filter += "All Files (*.*)|*|";
    return PromptFileName(path, open, title, filter, defaultExt);
}

bool WinApp::SaveAllModified() {
    // The first refusal stops the loop, so later templates are not asked to save.
    for (auto& t : templates_)
        if (!t->SaveAllModified()) return false;
    return true;
}

void WinApp::CloseAllDocuments(bool endSession) {
    for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

size_t WinApp::CountDocuments() const {
    size_t n = 0;
    for (auto& t : templates_) n += t->GetDocumentCount();
    return n;
}

bool WinApp::OnIdle(long) {
    // Cleared before the update, so a handler may request another round. An override must call
    // this version, or RequestIdle stays blocked after its first use.
    idleRequested_ = false;
    if (m_pMainWnd != nullptr && !m_pMainWnd->IsDestroyed()) m_pMainWnd->OnIdleUpdateCmdUI();
    return false;
}

void WinApp::RequestIdle() {
    if (idleRequested_) return;
    idleRequested_ = true;
    // The callback looks the application up again instead of capturing this, since the object may
    // be gone when the event loop runs it. Requests made before then share this one call.
    QTimer::singleShot(0, [] {
        if (WinApp* app = GetApp()) app->OnIdle(0);
    });
}

void WinApp::StartIdleTimer(int intervalMs) {
    // A second call replaces the earlier timer, so only the new interval applies.
    idleTimer_ = std::make_unique<QTimer>();
    QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] { OnIdle(0); });
    idleTimer_->start(intervalMs);
}

}  // namespace plat
