/*
 * Builds a document with its frame and view through three factories given at construction, and
 * keeps the documents in an owning list. Opening runs in a fixed order: document, frame and view,
 * title and contents, then the first update and activation. A failure before that last step takes
 * the document away again and gives null. Removal only compares addresses against the list, so a
 * closing path can ask for it again after the document has gone.
 */
#include "platform/ui/DocTemplate.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Files.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

namespace plat {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Empty parts are kept, because the position of a part is its meaning: "a\n\nb" gives "a", "" and
// "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

DocTemplate::DocTemplate(UINT resourceId, const std::string& docStrings,
                         DocumentFactory makeDocument, FrameFactory makeFrame, ViewFactory makeView)
    : resourceId_(resourceId),
      strings_(Split(docStrings, '\n')),
      makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)),
      makeView_(std::move(makeView)) {}

DocTemplate::~DocTemplate() {
    // Documents go before the template they point to.
    while (!documents_.empty()) documents_.pop_back();
}

// False means missing or empty alike; `out` is cleared first, so it never keeps an old value.
bool DocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    if (size_t(index) >= strings_.size()) return false;
    out = strings_[size_t(index)];
    return !out.empty();
}

std::string DocTemplate::GetDocString(DocStringIndex index) const {
    std::string s;
    GetDocString(s, index);
    return s;
}

std::vector<std::string> DocTemplate::GetExtensions() const {
    std::vector<std::string> exts;
    // For example ".kiv;TXT;" gives ".kiv" and ".txt": a missing dot is added and the empty last
    // part is dropped.
    for (const std::string& e : Split(GetDocString(filterExt), ';'))
        if (!e.empty()) exts.push_back(Lower(e[0] == '.' ? e : "." + e));
    return exts;
}

Document* DocTemplate::CreateNewDocument() {
    if (!makeDocument_) return nullptr;
    std::unique_ptr<Document> doc = makeDocument_();
    if (!doc) return nullptr;
    doc->SetDocTemplate(this);
    documents_.push_back(std::move(doc));
    return documents_.back().get();
}

void DocTemplate::RemoveDocument(Document* doc) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [doc](const auto& d) { return d.get() == doc; });
    if (it == documents_.end()) return;
    // Moved out before the erase, so the document's destructor runs at the end of this function,
    // when the list no longer holds it.
    std::unique_ptr<Document> gone = std::move(*it);
    documents_.erase(it);
}

MDIChildWnd* DocTemplate::CreateNewFrame(Document* doc, FrameWnd* other) {
    (void)other;
    if (!makeFrame_ || !makeView_) return nullptr;
    MDIChildWnd* frame = makeFrame_();
    if (frame == nullptr) return nullptr;
    View* view = makeView_();
    if (view == nullptr) {
        delete frame;
        return nullptr;
    }
    view->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    frame->SetView(view);
    if (doc != nullptr) doc->AddView(view);
    return frame;
}

void DocTemplate::InitialUpdateFrame(FrameWnd* frame, Document* doc, bool makeVisible) {
    (void)doc;
    if (frame == nullptr) return;
    if (View* view = frame->GetActiveView()) view->OnInitialUpdate();
    frame->OnUpdateFrameTitle(true);
    if (auto* child = dynamic_cast<MDIChildWnd*>(frame); child != nullptr && makeVisible)
        child->ActivateFrame();
}

void DocTemplate::SetDefaultTitle(Document* doc) {
    std::string base = GetDocString(docName);
    if (base.empty()) base = "Untitled";
    // The first untitled document gets 1. The number is used up even if OnNewDocument then fails,
    // so a later title may skip one.
    doc->SetTitle(base + std::to_string(++untitledCount_));
}

DocTemplate::Confidence DocTemplate::MatchDocType(const std::string& path, Document*& match) const {
    match = nullptr;
    for (const auto& d : documents_) {
        // The comparison is exact, including case; untitled documents have no path and never
        // match.
        if (!d->GetPathName().empty() && d->GetPathName() == path) {
            match = d.get();
            return yesAlreadyOpen;
        }
    }
    std::string lower = Lower(path);
    // Compares the end of the path: "Show.KIV" is lowered to 8 characters and its last 4 are
    // checked against ".kiv". The size test comes first because the unsigned subtraction would
    // wrap for a shorter path.
    for (const std::string& ext : GetExtensions())
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return yesAttemptNative;
    return maybeAttemptForeign;
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    Document* doc = CreateNewDocument();
    if (doc == nullptr) return nullptr;
    // The document must not close itself while it has no view yet.
    bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    MDIChildWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
        RemoveDocument(doc);
        return nullptr;
    }
    bool ok;
    if (path.empty()) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        // Set only after a successful load, since this also replaces the title with the file's
        // name.
        if (ok) doc->SetPathName(path);
    }
    if (!ok) {
        // Closing the frame takes the document with it.
        frame->DestroyWindow();
        RemoveDocument(doc);
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

bool DocTemplate::SaveAllModified() {
    // SaveModified may put up a question, and the list can change meanwhile. The count taken here
    // leaves out documents added later, and the second bound keeps the index inside a list that
    // shrank.
    auto docs = documents_.size();
    for (size_t i = 0; i < docs && i < documents_.size(); ++i)
        if (!documents_[i]->SaveModified()) return false;
    return true;
}

void DocTemplate::CloseAllDocuments(bool) {
    while (!documents_.empty()) {
        Document* doc = documents_.back().get();
        // Forced on so that OnCloseDocument ends by removing the document. This loop does not ask
        // about unsaved changes; SaveAllModified does that.
        doc->m_bAutoDelete = true;
        doc->OnCloseDocument();
        // A document that did not go by itself is taken away here.
        RemoveDocument(doc);
    }
}

}  // namespace plat
