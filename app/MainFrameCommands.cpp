// The main window's commands about the whole program: files dropped on it,
// the web pages, and making a cue list the active window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/WorkspaceFile.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "lists/SharedFunctions.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

constexpr const char* kPageNotFound =
    "Could not find %s. Address may be wrong, or no Internet connection exists.";

// Both separators count, so "shows/act1.x" is cut after index 5 and gives "act1.x". A path with no
// separator comes back whole, and one that ends in a separator gives an empty title.
std::string FileTitle(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The result is a lone workspace, a list of documents, or nothing at all. Names are judged in
// order: in {document, workspace, unknown} the workspace ends the scan before the unknown name is
// seen, while {unknown, workspace} gives nothing.
CMainFrame::DropScan CMainFrame::ScanDroppedFiles(const std::vector<std::string>& names) {
    DropScan scan;
    for (const std::string& name : names) {
        if (IsWorkspaceFileName(name)) {
            // A workspace ends the scan and is all that opens.
            scan.workspace = name;
            scan.documents.clear();
            return scan;
        }
        // One unrecognised name throws away the documents gathered so far, so a mixed drop does
        // not open in part.
        if (!IsDocumentFileName(name)) return DropScan{};
        scan.documents.push_back(name);
    }
    return scan;
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& names) {
    plat::WaitCursor wait;
    DropScan scan = ScanDroppedFiles(names);
    if (!scan.workspace.empty()) {
        OpenWorkspaceFile(scan.workspace, FileTitle(scan.workspace), "workkiv");
        return;
    }
    if (scan.documents.empty()) return;
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return;
    for (const std::string& path : scan.documents) app->OpenDocumentFile(path);
    // The placements are stored, with the new windows among them, before the layout pass goes over
    // the same frames.
    SaveAllFramePlacements();
    ApplyDesktopLayout();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers no drop unless the enter event is accepted. Whether the URLs are local files is
    // checked later, in dropEvent().
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    // A file manager's files are copied, never moved.
    event->setDropAction(Qt::CopyAction);
    // Plain accept() keeps the copy action set above; acceptProposedAction() would put the
    // proposed one back.
    event->accept();
    // After the drop returns: opening may ask questions.
    QMetaObject::invokeMethod(this, [this, names] { OnDropFiles(names); }, Qt::QueuedConnection);
}

void CMainFrame::OpenWebPage(const std::string& address) {
    // m_openUrl, when set, stands in for OpenURL(); either way a false result brings up the
    // message.
    bool opened = m_openUrl ? m_openUrl(address) : OpenURL(address);
    if (!opened)
        plat::MessageBox(plat::Format(kPageNotFound, address.c_str()), "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// Any active document other than an effects list is accepted as it is. Otherwise the first cues
// document that has a child window is brought forward; false means there was nothing to activate.
bool CMainFrame::EnsureCuesListActive() {
    plat::MDIChildWnd* child = MDIGetActive();
    plat::Document* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
    if (doc != nullptr && dynamic_cast<CEffectsDoc*>(doc) == nullptr) return true;
    CCuesDoc* first = GetFirstCuesDocument();
    if (first == nullptr) return false;
    for (plat::View* view : first->GetViews())
        if (auto* frame = dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame())) {
            MDIActivate(frame);
            return true;
        }
    return false;
}

void CMainFrame::AddProgramCommands() {
    AddCommand(ID_HOME_PAGE, [this] { OpenWebPage(kHomePage); });
    AddCommand(ID_UPDATE_WEB_PAGE, [this] { OpenWebPage(kUpdatePage); });
    AddUpdate(ID_UPDATE_WEB_PAGE, [](plat::CmdUI* ui) { ui->Enable(IsEditDesktop()); });
}
