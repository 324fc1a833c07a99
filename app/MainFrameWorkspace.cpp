// The main frame's workspace: saving the windows as they stand, opening a
// workspace after reading and checking the whole file, the save question,
// and the File menu's workspace commands.
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/DesktopPassword.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/MissingDocumentPrompt.h"
#include "app/TimeCodeBar.h"
#include "app/WorkspaceFile.h"
#include "app/WorkspacePropertiesDlg.h"
#include "engine/core/EffectEngine.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/FileNotFoundDlg.h"
#include "platform/core/Archive.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Pairs of label and pattern, each split by a bar: two choices here, workspace files and all
// files. The create, open and save dialogs for workspaces share it.
constexpr const char* kFilter = "KIV Workspace (*.workkiv)|*.workkiv|All Files (*.*)|*.*";

// Cuts at the last slash of either kind, so a path stored on another system still gives its name:
// "C:\Shows\Act1.kiv" yields "Act1.kiv". A path without a slash comes back whole, and one ending
// in a slash gives an empty name.
std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder comes back without its closing slash. A bare file name gives an empty string, which
// FindWorkspaceDocument takes as the current folder.
std::string FolderPart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Looks for the dot in the file name alone, so a dotted folder does not count: "Show.WOR" gives
// "wor", while "v1.2/show" gives an empty string.
std::string LowerExtension(const std::string& path) {
    std::string name = FileNamePart(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes; hence the cast to unsigned char first.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A folder can pass the access test too, so it is ruled out separately. The empty path is turned
// away before any system call.
bool Readable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0 &&
           !std::filesystem::is_directory(path);
}

// An old path of another system: a drive letter or backslashes.
bool IsForeignPath(const std::string& path) {
    // The size test must come first, as it guards the read of path[1]. "D:Act1.kiv" counts as
    // foreign by its drive letter, "Shows\Act1.kiv" by its backslash, "/shows/Act1.kiv" not at
    // all.
    return (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) ||
           path.find('\\') != std::string::npos;
}

// The templates keep ownership, so these raw pointers hold only while the documents stay open;
// take a new list after closing one. The order, template by template, is also the order in which
// CollectWorkspace records the documents.
std::vector<plat::Document*> OpenDocuments() {
    std::vector<plat::Document*> docs;
    if (CKIVApp* app = GetKIVApp())
        for (const auto& t : app->GetDocTemplates())
            for (const auto& d : t->GetDocuments()) docs.push_back(d.get());
    return docs;
}

// The Find File dialog, then an open-file dialog for the search.
class MessageBoxMissingDocumentPrompt : public CMissingDocumentPrompt {
public:
    // Turns the dialog's answer into the prompt's own codes. Whatever is neither Find All nor OK,
    // a closed dialog included, counts as skipping the file.
    int AskMissingFile(const std::string& text) override {
        int answer = ShowFileNotFound(text, QApplication::activeWindow());
        return answer == CFileNotFoundDlg::kFindAll ? kFindAll
               : answer == plat::IDOK               ? kFind
                                                    : kSkip;
    }
    // Starts the dialog at the wanted name inside the given folder. The chosen path is written
    // only on success, so a cancelled dialog leaves the caller's string alone.
    bool SearchFile(const std::string& name, const std::string& folder,
                    std::string& chosen) override {
        std::string path = folder.empty() ? name : folder + "/" + name;
        if (!plat::PromptFileName(path, true, "Open", "KIV Files (*.kiv;*.sou)|*.kiv;*.sou", ""))
            return false;
        chosen = path;
        return true;
    }
};

}  // namespace

std::unique_ptr<CMissingDocumentPrompt> MakeMissingDocumentPrompt() {
    return std::make_unique<MessageBoxMissingDocumentPrompt>();
}

// The frame takes ownership. Passing null is allowed: ApplyWorkspace then makes the standard
// prompt at the next load.
void CMainFrame::SetMissingDocumentPrompt(std::unique_ptr<CMissingDocumentPrompt> prompt) {
    missingPrompt_ = std::move(prompt);
}

// ---------------------------------------------------------------------------
// Saving

WorkspaceFile CMainFrame::CollectWorkspace() {
    // Gathers the whole workspace in memory and writes no file. It is not free of side effects,
    // though: the time code bar format and the dock state are refreshed in the frame's members,
    // and the frames' active marks are set and cleared again.
    CKIVApp* app = GetKIVApp();
    WorkspaceFile file;
    file.version = WORKSPACE_VERSION;
    file.desktop = GetCurrentDesktop();
    // With no engine the time code fields keep the defaults of WorkspaceFile, and the plug-in
    // block further down stays empty.
    if (m_pEngine != nullptr) {
        file.timeCodeFormat = m_pEngine->GetTimeCodeFormat();
        file.timeCodeInput = m_pEngine->m_strTimeCodeInput;
        file.timeCodeOutput = m_pEngine->m_strTimeCodeOutput;
    }
    for (size_t d = 0; d < 2; ++d) {
        file.viewsLocked[d] = app != nullptr && app->m_bViewsLocked[d] ? 1 : 0;
        file.triggers[d] = m_bTriggers[d] ? 1 : 0;
        file.console[d].visible = m_bConsoleVisible[d] ? 1 : 0;
        file.console[d].rect = m_rcConsole[d];
    }
    // Only the first desktop's tool box is stored; ApplyWorkspace sets the second one to hidden.
    file.toolBox = m_bToolBoxVisible[0] ? 1 : 0;
    // The format is kept in the member as well, so a frame without the bar saves the last format
    // known.
    if (m_wndTimeCodeBar != nullptr) m_strTimeCodeBarFormat = m_wndTimeCodeBar->GetFormatText();
    file.timeCodeBarFormat = m_strTimeCodeBarFormat;
    // A minimized frame does not take a new dock state but saves the one last taken or loaded.
    // Qt's saveState tells bars apart by object name, so the names must be set before it runs.
    if (!isMinimized()) {
        NameBarsForState(this);
        QByteArray state = saveState();
        m_dockState.assign(state.begin(), state.end());
    }
    file.dockState = m_dockState;
    // The active document window is the one to activate after loading.
    plat::MDIChildWnd* active = MDIGetActive();
    // The marks must be in place before the loop below asks each frame for its record; they are
    // cleared once all the records are taken.
    for (CBaseFrame* frame : DocumentFrames()) frame->m_bActive = frame == active;
    for (plat::Document* doc : OpenDocuments()) {
        WorkspaceDocument record;
        record.kind = dynamic_cast<CEffectsDoc*>(doc) != nullptr ? WORKSPACE_DOC_EFFECTS
                                                                 : WORKSPACE_DOC_CUES;
        record.path = doc->GetPathName();
        for (plat::View* view : doc->GetViews()) {
            auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame());
            // A view whose parent is not a CBaseFrame has no placement to store, so it gets no
            // window record.
            if (frame == nullptr) continue;
            WorkspaceWindow window;
            plat::Archive ar(plat::Archive::store, window.view);
            if (auto* cues = dynamic_cast<CCuesView*>(view)) {
                window.type = VIEW_TYPE_CUES;
                cues->Serialize(ar);
            } else if (auto* effects = dynamic_cast<CEffectsView*>(view)) {
                window.type = VIEW_TYPE_EFFECTS;
                effects->SerializeState(ar);
            } else if (auto* array = dynamic_cast<CArrayView*>(view)) {
                window.type = VIEW_TYPE_ARRAY;
                array->Serialize(ar);
            } else if (dynamic_cast<CGoButtonView*>(view) != nullptr) {
                // A Go button window has no state of its own to store: the type and the frame
                // record are enough to make it again. The same holds for the cue status window.
                window.type = VIEW_TYPE_GO;
            } else if (auto* notes = dynamic_cast<CNotesView*>(view)) {
                window.type = VIEW_TYPE_NOTES;
                const std::string text = notes->GetText();
                // Notes are stored as a four-byte length followed by the text without a
                // terminator: "Go" takes 4 + 2 = 6 bytes. ApplyWorkspace reads them back in the
                // same order.
                ar << plat::LONG(text.size());
                ar.Write(text.data(), text.size());
            } else if (dynamic_cast<CCueStatusView*>(view) != nullptr) {
                window.type = VIEW_TYPE_CUE_STATUS;
            } else {
                // Views of other kinds are left out of the file, and their windows do not come
                // back on loading.
                continue;
            }
            window.frame = frame->GetRecord();
            record.windows.push_back(std::move(window));
        }
        file.documents.push_back(std::move(record));
    }
    for (CBaseFrame* frame : DocumentFrames()) frame->m_bActive = false;
    if (m_pEngine != nullptr) {
        plat::Archive ar(plat::Archive::store, file.plugIns);
        m_pEngine->SerializePlugins(ar);
    }
    return file;
}

// True means the caller may go on, not always that the file was written: a user who agrees to
// continue without a read-only workspace also gets true once the documents are saved. Set
// m_strWorkspacePath before calling, because WriteMRUWorkspace stores that member and not the path
// given here.
bool CMainFrame::SaveWorkspace(const std::string& path) {
    CKIVApp* app = GetKIVApp();
    SaveAllFramePlacements();
    // Existence is tested first, since a file yet to be created would fail the write test as well
    // and be reported as read-only.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        if (plat::MessageBox("Unable to save workspace. This file is marked as Read Only.\n"
                             "Do you want to continue without saving the workspace?",
                             "KIV", plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
            return false;
        return app == nullptr || app->SaveAllModified();
    }
    {
        // Documents go before the workspace, because CollectWorkspace records their paths: a list
        // that gets its path in this save is then stored with it. If this step is refused, the
        // workspace file is not touched.
        plat::WaitCursor wait;
        if (app != nullptr && !app->SaveAllModified()) return false;
    }
    if (m_wndStatusBar != nullptr) {
        m_wndStatusBar->SetProgressText("Saving workspace...");
        m_wndStatusBar->m_progress.setRange(0, 10);
        m_wndStatusBar->m_progress.setValue(1);
        m_wndStatusBar->ShowProgress(true);
    }
    // All the bytes are ready before the target is opened, so no view or plug-in is being
    // serialized while the file is written.
    std::vector<uint8_t> bytes = WriteWorkspaceFile(CollectWorkspace());
    if (m_wndStatusBar != nullptr) m_wndStatusBar->m_progress.setValue(9);
    // A temporary file renamed over the old one: a failed write leaves it whole.
    std::string error;
    auto ar = plat::Archive::OpenFile(plat::Archive::store, path, &error);
    bool written = false;
    if (ar) {
        ar->Write(bytes.data(), bytes.size());
        // Success is taken from Close and not from Write, as the file counts as saved only once it
        // has been closed without error. If opening failed, written stays false and error holds
        // what OpenFile reported.
        written = ar->Close(&error);
    }
    if (m_wndStatusBar != nullptr) m_wndStatusBar->ShowProgress(false);
    if (!written) {
        plat::MessageBox("Unable to save workspace " + path + ": " + error, "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    WriteMRUWorkspace();
    if (app != nullptr) app->AddToRecentProjectList(path);
    return true;
}

// ---------------------------------------------------------------------------
// Opening

bool CMainFrame::OpenWorkspace(const std::string& path, bool* refused) {
    plat::WaitCursor wait;
    // Set to true in advance, so both early returns below report a refusal without further code.
    // It turns false only when the file has passed both checks.
    if (refused != nullptr) *refused = true;
    std::vector<uint8_t> bytes;
    // A file that cannot be opened, or a folder, leaves bytes empty and goes to the preamble check
    // like any other content.
    if (std::ifstream in(path, std::ios::binary); in && !std::filesystem::is_directory(path))
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!CheckWorkspacePreamble(bytes)) {
        plat::MessageBox(path + " is not a valid KIV Workspace file.", "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    // Read and checked whole before any open document is closed.
    WorkspaceFile file;
    std::string error;
    if (!ReadWorkspaceFile(bytes, file, &error)) {
        plat::MessageBox("The workspace " + path + " is damaged (" + error +
                             "). Nothing was opened.",
                         "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    // Past this point the open documents may be closed, so a false result no longer means that
    // nothing changed. Callers need the flag to tell the two cases apart.
    if (refused != nullptr) *refused = false;
    return ApplyWorkspace(file, path);
}

// Tries the stored path first. Only a foreign path is then looked for by name beside the
// workspace: "D:\Shows\Act1.kiv" with the workspace in "/home/show" becomes "/home/show/Act1.kiv".
// A missing native path gives an empty string at once, and ApplyWorkspace then asks the user.
std::string CMainFrame::FindWorkspaceDocument(const std::string& stored,
                                              const std::string& workspaceFolder) {
    if (Readable(stored)) return stored;
    if (!IsForeignPath(stored)) return {};
    std::string beside = (workspaceFolder.empty() ? std::string(".") : workspaceFolder) + "/" +
                         FileNamePart(stored);
    return Readable(beside) ? beside : std::string();
}

// Replaces the open workspace with an already checked one: settings and bars first, then the
// documents with their windows, then plug-ins, and last activation and layout. A document that
// cannot be made turns the result to false but does not stop the load, so false can mean a
// workspace opened with gaps.
bool CMainFrame::ApplyWorkspace(const WorkspaceFile& file, const std::string& path) {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return false;
    bool passwordSet = IsDesktopPasswordSet();
    plat::WaitCursor wait;
    std::string searchFolder = plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", "");
    m_bToolBoxVisible[GetCurrentDesktop() & 1] = false;
    CloseWorkspaceDocuments();
    if (m_wndStatusBar != nullptr) {
        m_wndStatusBar->SetProgressText("Loading workspace...");
        m_wndStatusBar->m_progress.setRange(0, 10);
        m_wndStatusBar->m_progress.setValue(1);
        m_wndStatusBar->ShowProgress(true);
    }
    // Stays set until the marked frames have been activated and is cleared just before the final
    // layout. A new early return in between would have to clear it too.
    app->m_bLoadingWorkspace = true;
    // Any stored value other than the play desktop falls back to the edit desktop.
    app->SetDesktop(file.desktop == DESKTOP_PLAY ? DESKTOP_PLAY : DESKTOP_EDIT);
    SetTimeCodeFlag(file.timeCodeFormat);
    if (m_pEngine != nullptr) {
        m_pEngine->m_strTimeCodeInput = file.timeCodeInput;
        m_pEngine->m_strTimeCodeOutput = file.timeCodeOutput;
    }
    for (size_t d = 0; d < 2; ++d) {
        app->m_bViewsLocked[d] = file.viewsLocked[d] != 0;
        m_bTriggers[d] = file.triggers[d] != 0;
    }
    // Files older than 5.1 skip this block, so the console members keep the values they had before
    // the load.
    if (file.version >= 5.1) {
        for (size_t d = 0; d < 2; ++d) {
            m_bConsoleVisible[d] = file.console[d].visible != 0;
            m_rcConsole[d] = file.console[d].rect;
        }
        if (m_bConsoleVisible[size_t(file.desktop & 1)]) m_bFocusConsole = true;
    }
    // With a desktop password set, the load ends on the play desktop even when the file names the
    // edit one. This has to follow the SetDesktop call above, which would otherwise undo it.
    if (passwordSet) app->SetDesktop(DESKTOP_PLAY);
    m_bToolBoxVisible = {file.toolBox != 0, false};
    m_strTimeCodeBarFormat = file.timeCodeBarFormat;
    if (m_wndTimeCodeBar != nullptr) m_wndTimeCodeBar->SelectFormatText(file.timeCodeBarFormat);
    m_dockState = file.dockState;
    // Qt's restoreState matches bars by object name, so they need the same names as when the state
    // was saved. An empty state leaves the bars where they are.
    NameBarsForState(this);
    if (!m_dockState.empty())
        restoreState(QByteArray(reinterpret_cast<const char*>(m_dockState.data()),
                                qsizetype(m_dockState.size())));

    bool result = true;
    // Lives outside the loop: once the user picks Find All, the question is dropped for later
    // files, though the open-file dialog still appears for each missing one.
    bool findAll = false;
    const std::string workspaceFolder = FolderPart(path);
    if (!missingPrompt_) missingPrompt_ = MakeMissingDocumentPrompt();
    for (const WorkspaceDocument& record : file.documents) {
        plat::DocTemplate* tmpl =
            record.IsEffectsList() ? app->m_pEffectsTemplate : app->m_pCuesTemplate;
        if (tmpl == nullptr) {
            result = false;
            continue;
        }
        std::string docPath = record.path;
        // An empty path belongs to a list that had no file when the workspace was saved. It skips
        // the search and goes straight to a new document.
        if (!docPath.empty()) {
            std::string found = FindWorkspaceDocument(docPath, workspaceFolder);
            if (found.empty()) {
                ApplyDesktopLayout();
                int answer = findAll ? CMissingDocumentPrompt::kFindAll
                                     : missingPrompt_->AskMissingFile(
                                           "File " + docPath +
                                           " was not found. You may attempt to find it yourself.");
                if (answer == CMissingDocumentPrompt::kFindAll) findAll = true;
                if (answer != CMissingDocumentPrompt::kSkip) {
                    std::string name = FileNamePart(docPath), chosen;
                    if (missingPrompt_->SearchFile(name, searchFolder, chosen)) {
                        found = chosen;
                        // Remembers the folder of a found file for the next search: choosing
                        // "/shows/new/Act1.kiv" for "Act1.kiv" leaves "/shows/new". If the chosen
                        // path does not contain the wanted name, the old folder stays. The loop
                        // keeps one character, so a root "/" survives.
                        size_t at = chosen.rfind(name);
                        if (at != std::string::npos) {
                            searchFolder = chosen.substr(0, at);
                            while (searchFolder.size() > 1 && (searchFolder.back() == '/' ||
                                                               searchFolder.back() == '\\'))
                                searchFolder.pop_back();
                        }
                    }
                }
            }
            // Still empty if the user skipped or cancelled; the record then gets a new document
            // below, so that its windows can be restored all the same.
            docPath = found;
        }
        plat::Document* doc = docPath.empty() ? nullptr : tmpl->OpenDocumentFile(docPath);
        if (doc == nullptr) doc = tmpl->OpenDocumentFile("");
        if (doc == nullptr) {
            // Its windows have no document; the records were read with the file.
            result = false;
            continue;
        }
        app->CreateCuesWindows(doc);
        // The window made with the document takes the cue list or effects record, while the other
        // window types each get a new window in the loop.
        CBaseFrame* first = nullptr;
        plat::View* firstView = doc->GetViews().empty() ? nullptr : doc->GetViews().front();
        if (firstView != nullptr) first = dynamic_cast<CBaseFrame*>(firstView->GetParentFrame());
        auto* cuesDoc = dynamic_cast<CCuesDoc*>(doc);
        for (const WorkspaceWindow& window : record.windows) {
            // The record is const here, so the archive works on a copy of its bytes.
            std::vector<uint8_t> bytes = window.view;
            plat::Archive ar(plat::Archive::load, bytes);
            if (window.type != VIEW_TYPE_CUES && window.type != VIEW_TYPE_EFFECTS) {
                // The further windows of a cue list, each made anew.
                plat::DocTemplate* windowTemplate =
                    window.type == VIEW_TYPE_ARRAY        ? app->m_pArrayTemplate
                    : window.type == VIEW_TYPE_GO         ? app->m_pGoButtonTemplate
                    : window.type == VIEW_TYPE_NOTES      ? app->m_pNotesTemplate
                    : window.type == VIEW_TYPE_CUE_STATUS ? app->m_pCueStatusTemplate
                                                          : nullptr;
                // The further windows hang on a cue list. Records of this kind under an effects
                // list, or of a type without a template, are passed over.
                if (cuesDoc == nullptr || windowTemplate == nullptr) continue;
                plat::MDIChildWnd* frame = app->CreateWindowOf(windowTemplate, cuesDoc);
                if (frame == nullptr) continue;
                try {
                    plat::View* view = frame->GetActiveView();
                    if (auto* array = dynamic_cast<CArrayView*>(view)) {
                        // Must be set before Serialize, so that the view knows the file's version
                        // while it reads.
                        array->m_dWorkspaceVersion = file.version;
                        array->Serialize(ar);
                    } else if (auto* notes = dynamic_cast<CNotesView*>(view)) {
                        plat::LONG length = 0;
                        ar >> length;
                        // The reader checked the length against the record.
                        if (length > 0 && size_t(length) <= window.view.size() - 4) {
                            std::string text(size_t(length), '\0');
                            ar.Read(text.data(), text.size());
                            notes->SetText(text);
                        }
                    } else if (auto* status = dynamic_cast<CCueStatusView*>(view)) {
                        cuesDoc->AddCueStatusView(status);
                    }
                } catch (const plat::ArchiveException&) {
                    // The reader checked the record's length; the view keeps its switches.
                }
                // Stands outside the try block, so a window whose content could not be read still
                // gets its stored placement.
                if (auto* base = dynamic_cast<CBaseFrame*>(frame)) base->SetRecord(window.frame);
                continue;
            }
            if (first == nullptr) continue;
            try {
                // The view and the record must agree in type before any bytes are read, as each
                // kind of view has its own layout. On a mismatch only the frame placement below is
                // applied.
                if (auto* cues = dynamic_cast<CCuesView*>(firstView);
                    cues != nullptr && window.type == VIEW_TYPE_CUES) {
                    cues->Serialize(ar);
                    cues->ResetColumns();
                } else if (auto* effects = dynamic_cast<CEffectsView*>(firstView);
                           effects != nullptr && window.type == VIEW_TYPE_EFFECTS) {
                    effects->SerializeState(ar);
                    effects->ResetColumns();
                }
            } catch (const plat::ArchiveException&) {
                // The reader checked the record's length; a view keeps its columns.
            }
            first->SetRecord(window.frame);
        }
        // A workspace without an array window for the list (an older one)
        // still gives View Array a window to show.
        if (cuesDoc != nullptr && cuesDoc->GetFirstArrayView() == nullptr)
            if (plat::MDIChildWnd* frame = app->CreateWindowOf(app->m_pArrayTemplate, cuesDoc))
                frame->ShowWindow(plat::SW_HIDE);
    }
    // The version is compared as a number, not as text: 5.1 is below 5.11 and skips the plug-ins,
    // while 5.2 lies above it and reads them.
    if (file.version >= 5.11 && m_pEngine != nullptr && !file.plugIns.empty()) {
        std::vector<uint8_t> bytes = file.plugIns;
        plat::Archive ar(plat::Archive::load, bytes);
        m_pEngine->SerializePlugins(ar);
    }
    if (m_wndStatusBar != nullptr) m_wndStatusBar->m_progress.setValue(9);
    ActivateMarkedFrames();
    app->AddToRecentProjectList(path);
    WriteMRUWorkspace();
    app->m_bLoadingWorkspace = false;
    ApplyDesktopLayout();
    // A list opened later in the load is named only now by the triggers of
    // the lists read before it.
    RefreshAllDocumentDescriptions();
    if (IsShowIntegrityOn()) CheckIntegrityOfAllViews();
    if (m_wndStatusBar != nullptr) m_wndStatusBar->ShowProgress(false);
    return result;
}

// ---------------------------------------------------------------------------
// The save question and the workspace commands

bool CMainFrame::AskWorkspaceSaveName(std::string& name, std::string& path) {
    // Offers the current workspace path as the starting name. Both outputs stay untouched when the
    // dialog is cancelled.
    std::string chosen = m_strWorkspacePath;
    if (!plat::PromptFileName(chosen, false, "Save KIV Project Workspace", kFilter, "workkiv"))
        return false;
    path = chosen;
    name = FileNamePart(chosen);
    // Completes a three-letter extension to the full one: "Show.wor" becomes "Show.workkiv". Path
    // and name are extended alike, so the title keeps matching the file.
    if (LowerExtension(chosen) == "wor") {
        path += "kkiv";
        name += "kkiv";
    }
    return true;
}

// Callers stop on IDCANCEL and go on with any other answer. IDOK means an untitled workspace was
// saved under a new name, IDNO that saving it was declined, and IDYES that a named one was dealt
// with or that there was nothing to save.
int CMainFrame::PromptSaveWorkspace() {
    CKIVApp* app = GetKIVApp();
    bool anyDocument = app != nullptr && app->CountDocuments() > 0;
    bool untitled = m_strWorkspacePath.empty();
    auto clearModified = [] {
        for (plat::Document* doc : OpenDocuments()) doc->SetModifiedFlag(false);
    };
    if (!anyDocument && untitled) return plat::IDYES;
    if (untitled) {
        // During termination the workspace question is not shown and counts as No; the documents
        // still pass through SaveAllModified, which can cancel.
        int answer = m_bTerminationRequest
                         ? plat::IDNO
                         : plat::MessageBox("Save workspace " + m_strWorkspaceTitle + "?", "KIV",
                                            plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION);
        if (answer == plat::IDYES) {
            std::string name, path;
            if (!AskWorkspaceSaveName(name, path)) {
                // Giving up on the name still saves the documents when autosave is off, but the
                // answer remains a cancel whatever comes of it.
                if (!m_bAutosaveWorkspace && app != nullptr) app->SaveAllModified();
                return plat::IDCANCEL;
            }
            m_strWorkspacePath = path;
            m_strWorkspaceTitle = name;
            return SaveWorkspace(path) ? plat::IDOK : plat::IDCANCEL;
        }
        if (answer == plat::IDNO) {
            if (app != nullptr && !app->SaveAllModified()) return plat::IDCANCEL;
            clearModified();
            return plat::IDNO;
        }
        return plat::IDCANCEL;
    }
    // With autosave, SaveWorkspace writes the documents and the workspace. Without it only the
    // documents are saved below, and the Save command writes the workspace file itself.
    if (m_bAutosaveWorkspace) return SaveWorkspace(m_strWorkspacePath) ? plat::IDYES : plat::IDCANCEL;
    if (app != nullptr && !app->SaveAllModified()) return plat::IDCANCEL;
    clearModified();
    return plat::IDYES;
}

// Asks no question about the workspace; the commands here run PromptSaveWorkspace beforehand. The
// engine's Panic comes while the documents are still open, and the two SetRedraw calls must stay
// paired, or the frame would be left without redrawing.
void CMainFrame::CloseWorkspaceDocuments() {
    plat::WaitCursor wait;
    SetRedraw(false);
    if (m_pEngine != nullptr) m_pEngine->Panic();
    CKIVApp* app = GetKIVApp();
    if (app != nullptr) {
        app->CloseAllDocuments(false);
        app->m_bViewsLocked = {false, false};
    }
    FloatToolBox();
    SetRedraw(true);
    update();
}

// Leaves the stored MRU entry alone. The Close command calls WriteMRUWorkspace afterwards, which
// then stores the cleared path.
void CMainFrame::ResetWorkspace() {
    plat::WaitCursor wait;
    CloseWorkspaceDocuments();
    m_strWorkspaceTitle = "Untitled";
    m_strWorkspacePath.clear();
    m_bToolBoxVisible = {true, false};
    UpdateCaption();
}

void CMainFrame::WriteMRUWorkspace() {
    plat::GetProfile().WriteProfileString("Environment", "MRUWorkspace", m_strWorkspacePath);
}

// A cancelled save question returns true, so false is left for a workspace that was refused or
// opened with gaps. OpenWorkspaceByName differs: it returns false on cancel.
bool CMainFrame::OpenWorkspaceFile(const std::string& path, const std::string& name,
                                   const std::string& extension) {
    if (PromptSaveWorkspace() == plat::IDCANCEL) return true;
    plat::WaitCursor wait;
    const std::string previousPath = m_strWorkspacePath, previousTitle = m_strWorkspaceTitle;
    // The new path has to be in the member before OpenWorkspace runs, because ApplyWorkspace
    // stores it as the MRU entry. The previous values are kept for the refused case.
    m_strWorkspacePath = path;
    m_strWorkspaceTitle = name;
    std::string ext = extension;
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "wor") {
        m_strWorkspacePath += "kkiv";
        m_strWorkspaceTitle += "kkiv";
    }
    bool refused = false;
    bool opened = OpenWorkspace(m_strWorkspacePath, &refused);
    // The message also appears after a load with gaps. The new path and title stay then, since the
    // old documents are already closed.
    if (!opened) plat::MessageBox("Could not open workspace " + m_strWorkspacePath, "KIV", plat::MB_OK);
    // A refused file changed nothing: the workspace that was open stays, so
    // nothing is later saved over the refused file.
    if (refused) {
        m_strWorkspacePath = previousPath;
        m_strWorkspaceTitle = previousTitle;
    }
    UpdateCaption();
    return opened;
}

bool CMainFrame::OpenWorkspaceByName(const std::string& name) {
    plat::WaitCursor wait;
    std::error_code ec;
    // Resolves a relative name against the current folder; lexically_normal then folds parts such
    // as "a/../b" into "b" by text alone, without looking at the disk.
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    if (ec || name.empty()) return false;
    std::string path = full.lexically_normal().string();
    if (path.find('.') == std::string::npos) path += ".workkiv";
    if (PromptSaveWorkspace() == plat::IDCANCEL) {
        UpdateCaption();
        return false;
    }
    bool opened = OpenWorkspace(path);
    if (opened) {
        m_strWorkspacePath = path;
        m_strWorkspaceTitle = FileNamePart(path);
        // ApplyWorkspace has written this entry already, but with the path the member held before
        // the two lines above, so it is written again.
        WriteMRUWorkspace();
    }
    UpdateCaption();
    return opened;
}

void CMainFrame::AddWorkspaceCommands() {
    // Captured by value in the update handlers, as this local is gone by the time they run.
    auto anyDocument = [] {
        CKIVApp* app = GetKIVApp();
        return app != nullptr && app->CountDocuments() > 0;
    };
    AddCommand(ID_FILE_NEW_WORKSPACE, [this] {
        std::string path = plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", "");
        if (!plat::PromptFileName(path, false, "Create KIV Project Workspace", kFilter, "workkiv"))
            return;
        // The file name is asked for before the save question, so cancelling either one leaves the
        // open workspace as it was.
        if (PromptSaveWorkspace() != plat::IDCANCEL) {
            plat::WaitCursor wait;
            CloseWorkspaceDocuments();
            m_strWorkspacePath = path;
            m_strWorkspaceTitle = FileNamePart(path);
            if (LowerExtension(path) == "wor") {
                m_strWorkspacePath += "kkiv";
                m_strWorkspaceTitle += "kkiv";
            }
            if (CKIVApp* app = GetKIVApp()) {
                app->m_bViewsLocked = {false, false};
                app->AddToRecentProjectList(m_strWorkspacePath);
            }
            m_bTriggers = {true, true};
            // Written at once, with no documents in it yet, so that the new path refers to a real
            // file from the start.
            SaveWorkspace(m_strWorkspacePath);
        }
        UpdateCaption();
    });
    AddCommand(ID_FILE_OPEN_WORKSPACE, [this] {
        std::string path = plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", "");
        if (!plat::PromptFileName(path, true, "Open KIV Project Workspace", kFilter, "workkiv"))
            return;
        std::string name = FileNamePart(path);
        OpenWorkspaceFile(path, name, LowerExtension(path));
    });
    AddCommand(ID_FILE_SAVE_WORKSPACE, [this] {
        // With autosave on, the question has already written the file. With it off, a named
        // workspace has had only its documents saved, so the file is written here. An untitled one
        // that was declined still has an empty path and is left out.
        if (PromptSaveWorkspace() != plat::IDCANCEL && !m_bAutosaveWorkspace &&
            !m_strWorkspacePath.empty())
            SaveWorkspace(m_strWorkspacePath);
        UpdateCaption();
    });
    AddUpdate(ID_FILE_SAVE_WORKSPACE, [anyDocument](plat::CmdUI* ui) { ui->Enable(anyDocument()); });
    AddCommand(ID_FILE_SAVE_WORKSPACE_AS, [this] {
        std::string name, path;
        if (!AskWorkspaceSaveName(name, path)) return;
        // The member is set ahead of the save, because SaveWorkspace records it as the MRU entry.
        m_strWorkspacePath = path;
        m_strWorkspaceTitle = name;
        SaveWorkspace(path);
        UpdateCaption();
    });
    AddUpdate(ID_FILE_SAVE_WORKSPACE_AS, [this, anyDocument](plat::CmdUI* ui) {
        ui->Enable(anyDocument() || !m_strWorkspacePath.empty());
    });
    AddCommand(ID_FILE_CLOSE_WORKSPACE, [this] {
        if (PromptSaveWorkspace() == plat::IDCANCEL) return;
        ResetWorkspace();
        WriteMRUWorkspace();
    });
    AddUpdate(ID_FILE_CLOSE_WORKSPACE, [anyDocument](plat::CmdUI* ui) { ui->Enable(anyDocument()); });
    AddCommand(ID_WORKSPACE_PROPERTIES, [this] {
        CWorkspacePropertiesDlg dialog(m_strWorkspacePath.empty() ? "Untitled" : m_strWorkspacePath,
                                       WorkspaceDocumentLines(), this);
        plat::ExecModal(dialog);
    });
    AddUpdate(ID_WORKSPACE_PROPERTIES, [this, anyDocument](plat::CmdUI* ui) {
        ui->Enable(anyDocument() || !m_strWorkspacePath.empty());
    });
}

// Builds one line for each open list, with its letter in braces if it has one and a star if it is
// modified: "{A} /shows/Act1.kiv*". An unmodified list ends in a space instead, and one without a
// file shows as "Untitled".
std::vector<std::string> CMainFrame::WorkspaceDocumentLines() const {
    std::vector<std::string> lines;
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return lines;
    for (const auto& docTemplate : app->GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments()) {
            auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get());
            if (listDoc == nullptr) continue;
            const std::string& path = doc->GetPathName();
            std::string line = (path.empty() ? std::string("Untitled") : path) +
                               (doc->IsModified() ? "*" : " ");
            if (!listDoc->m_strListLetter.empty()) line = "{" + listDoc->m_strListLetter + "} " + line;
            lines.push_back(line);
        }
    return lines;
}
