/*
 * Keeps the link between a document and its views in step on both sides, and runs the new, open,
 * save and close flows over the virtual Serialize and DeleteContents. Saving goes down in steps:
 * SaveModified asks, DoFileSave picks the path, DoSave prompts if needed, and OnSaveDocument
 * writes and clears the modified flag. When the view list runs empty, OnChangedViewList may start
 * OnCloseDocument, which can end with the template destroying the object. A call that removes the
 * last view may therefore leave no document behind it.
 */
#include "platform/ui/Document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/App.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

namespace plat {

namespace {

std::string Format(const char* pattern, const std::string& arg) {
    std::string out = pattern;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace

bool IsFileReadOnly(const std::string& path) {
    struct stat st {};
    // A file that does not exist counts as writable, so DoFileSave writes to its old path again
    // without asking for a name.
    if (::stat(path.c_str(), &st) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0;
}

Document::Document() {
    AddCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    AddCommand(ID_FILE_SAVE_AS, [this] { DoSave(std::string(), true); });
    AddCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified()) OnCloseDocument();
    });
}

Document::~Document() {
    // Views still attached (the program ending) must not reach back.
    for (View* v : views_) v->document_ = nullptr;
}

void Document::SetTitle(const std::string& title) {
    title_ = title;
    for (View* v : views_)
        if (FrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(true);
}

void Document::SetPathName(const std::string& path, bool) {
    pathName_ = path;
    SetTitle(FileNameOf(path));
}

void Document::AddView(View* view) {
    if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    // A view belongs to one document at a time. Leaving the other one may close that document, if
    // this was its last view.
    if (view->document_ != nullptr && view->document_ != this) view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
    OnChangedViewList();
}

void Document::RemoveView(View* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->document_ = nullptr;
    // Must stay the last statement: with the last view gone, this call may delete the document.
    OnChangedViewList();
}

void Document::UpdateAllViews(View* sender, LPARAM hint, Object* hintObject) {
    // A copy: a view may close itself while it updates.
    auto views = views_;
    // Membership is checked again in the live list before each call, so a view that left during an
    // earlier update is skipped. Views added meanwhile are not in the copy and get no call.
    for (View* v : views)
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end())
            v->OnUpdate(sender, hint, hintObject);
}

bool Document::OnNewDocument() {
    DeleteContents();
    pathName_.clear();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const std::string& path) {
    std::string error;
    // Opened before DeleteContents, so a file that cannot be opened leaves the present contents
    // alone.
    auto archive = Archive::OpenFile(Archive::load, path, &error);
    if (!archive) {
        MessageBox(Format("Unable to open %s.", path) + (error.empty() ? "" : "\n" + error),
                   "KIV", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    DeleteContents();
    SetModifiedFlag(true);  // dirty while loading
    try {
        Serialize(*archive);
    } catch (const ArchiveException& e) {
        // Drops whatever was read before the exception, so no half-loaded contents remain.
        DeleteContents();
        MessageBox(Format("Unable to read %s: the file is damaged or is not a document of this kind.",
                          path) + "\n" + e.what(),
                   "KIV", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const std::string& path) {
    std::string error;
    auto archive = Archive::OpenFile(Archive::store, path, &error);
    bool ok = archive != nullptr;
    if (ok) {
        try {
            Serialize(*archive);
            // Failures arrive two ways, as a false result from Close with its text or as an
            // exception from Serialize; both end in the one message below. The modified flag is
            // cleared only after Close has succeeded.
            ok = archive->Close(&error);
        } catch (const ArchiveException& e) {
            ok = false;
            error = e.what();
        }
    }
    if (!ok) {
        MessageBox(Format("Unable to save %s.", path) + (error.empty() ? "" : "\n" + error) +
                       "\nThe file on disk was not changed.",
                   "KIV", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    // Destroying a frame can bring control back here through its views; the flag turns that second
    // call away.
    if (closing_) return;
    closing_ = true;
    // The views leave while their frames go; that must not close us twice.
    bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false;
    // A copy, because RemoveView changes the list during the loop.
    auto views = views_;
    for (View* v : views) {
        if (FrameWnd* f = v->GetParentFrame(); f != nullptr && !f->IsDestroyed()) {
            PreCloseFrame(f);
            f->DestroyWindow();
        }
        RemoveView(v);
    }
    DeleteContents();
    m_bAutoDelete = autoDelete;
    closing_ = false;
    // The flags are restored first because the object may be gone after this call. With
    // auto-delete off, the document stays alive, emptied and without views.
    if (m_bAutoDelete && template_ != nullptr) template_->RemoveDocument(this);  // deletes this
}

std::string Document::ProposedSaveName() const {
    std::string name = title_;
    // Characters a file name cannot carry.
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\\') c = '_';
    return name;
}

bool Document::SaveModified() {
    if (!IsModified()) return true;
    std::string name = pathName_.empty() ? title_ : pathName_;
    switch (MessageBox(Format("Save changes to %s?", name), "KIV", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDCANCEL:
            return false;
        case IDNO:
            return true;
        // Yes counts as agreed only if the save succeeds; a cancelled file prompt or a failed
        // write returns false and so stops the close.
        default:
            return DoFileSave();
    }
}

bool Document::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        target = pathName_.empty() ? ProposedSaveName() : pathName_;
        if (pathName_.empty() && template_ != nullptr) {
            auto exts = template_->GetExtensions();
            // An untitled "Cues1" is proposed as "Cues1.kiv" when the template's first extension
            // is ".kiv"; a name that already has a dot is left as it is.
            if (!exts.empty() && target.find('.') == std::string::npos) target += exts.front();
        }
        WinApp* app = GetApp();
        bool chosen = app != nullptr ? app->DoPromptFileName(target, "Save As", false, template_)
                                     : false;
        if (!chosen) return false;
    }
    if (!OnSaveDocument(target)) return false;
    if (replace) SetPathName(target);
    return true;
}

bool Document::DoFileSave() {
    // For a read-only file the prompt starts from its current path, and the document then moves to
    // the name chosen.
    if (pathName_.empty() || IsFileReadOnly(pathName_)) return DoSave(std::string(), true);
    return DoSave(pathName_, true);
}

bool Document::CanCloseFrame(FrameWnd* frame) {
    // Another frame of this document stays open: nothing to ask.
    for (View* v : views_) {
        FrameWnd* f = v->GetParentFrame();
        // With two frames open, closing the first asks nothing, and closing the second reaches the
        // question below.
        if (f != nullptr && f != frame && !f->IsDestroyed()) return true;
    }
    return SaveModified();
}

void Document::OnChangedViewList() {
    if (views_.empty() && m_bAutoDelete && !closing_) OnCloseDocument();
}

bool Document::OnCmdMsg(UINT id, int code, CmdUI* ui) {
    if (HandleOwnCommand(id, code, ui)) return true;
    return template_ != nullptr && template_->OnCmdMsg(id, code, ui);
}

}  // namespace plat
