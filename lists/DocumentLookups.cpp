/*
 * Finds the open list documents by walking from the application through its templates, and keeps
 * those that are a CBaseDoc. Functions that act on documents first collect plain pointers and then
 * work through that copy, so an action that changes a template's own list does not upset the loop.
 * Lookups by kind filter the same collection, while the active document is found through the main
 * window. Without an application the collections are empty and the lookups return null.
 */
#include "lists/DocumentLookups.h"

#include <algorithm>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "lists/BaseDoc.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "platform/core/Profile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/App.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"

void RevalidateEffectsInAllDocuments() {
    plat::WinApp* app = plat::GetApp();
    if (!app) return;
    for (const auto& docTemplate : app->GetDocTemplates()) {
        // A copy: redrawing must not be able to invalidate the walk.
        std::vector<CBaseDoc*> docs;
        for (const auto& doc : docTemplate->GetDocuments())
            if (auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get())) docs.push_back(listDoc);
        for (CBaseDoc* doc : docs) doc->RevalidateEffects();
    }
}

void RefreshEngineDescription() {
    if (CEffectEngine* engine = GetEffectEngine()) engine->RefreshDescription();
}

void AutosaveAllDocuments() {
    plat::WinApp* app = plat::GetApp();
    if (!app) return;
    // Collected across all templates before the first save. The search with std::find keeps a
    // document that turns up twice from being saved twice.
    std::vector<CBaseDoc*> docs;
    for (const auto& docTemplate : app->GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments())
            if (auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get());
                listDoc && std::find(docs.begin(), docs.end(), listDoc) == docs.end())
                docs.push_back(listDoc);
    for (CBaseDoc* doc : docs) doc->Autosave();
}

namespace {

// Every open list document once, in template and document order.
std::vector<CBaseDoc*> ListDocuments() {
    // The pointers are borrowed, so a caller must not keep them beyond the life of the documents.
    std::vector<CBaseDoc*> docs;
    plat::WinApp* app = plat::GetApp();
    if (!app) return docs;
    for (const auto& docTemplate : app->GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments())
            if (auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get());
                listDoc && std::find(docs.begin(), docs.end(), listDoc) == docs.end())
                docs.push_back(listDoc);
    return docs;
}

// Filters by run-time type and keeps the order of ListDocuments, on which the numbering in
// GetCuesDocument depends.
template <class Doc>
std::vector<Doc*> DocumentsOf() {
    std::vector<Doc*> docs;
    for (CBaseDoc* doc : ListDocuments())
        if (auto* typed = dynamic_cast<Doc*>(doc)) docs.push_back(typed);
    return docs;
}

// The application, its main window and an active child window may each be absent; the result is
// then null.
plat::Document* ActiveDocument() {
    plat::WinApp* app = plat::GetApp();
    plat::MDIChildWnd* child = app && app->m_pMainWnd ? app->m_pMainWnd->MDIGetActive() : nullptr;
    return child ? child->GetActiveDocument() : nullptr;
}

}  // namespace

int CountCuesDocuments() {
    return int(DocumentsOf<CCuesDoc>().size());
}

int CountEffectsDocuments() {
    return int(DocumentsOf<CEffectsDoc>().size());
}

int CountDocuments() {
    return int(ListDocuments().size());
}

CCuesDoc* GetFirstCuesDocument() {
    return GetCuesDocument(1);
}

CCuesDoc* GetCuesDocument(int n) {
    std::vector<CCuesDoc*> docs = DocumentsOf<CCuesDoc>();
    // With three cue lists open, n = 2 gives docs[1], while 0 and 4 give null. The list is built
    // anew on each call, so a number can mean another document after one is opened or closed.
    return n >= 1 && n <= int(docs.size()) ? docs[size_t(n - 1)] : nullptr;
}

CCuesDoc* GetActiveCuesDocument() {
    // The cast gives null both for no active document and for one of another kind.
    return dynamic_cast<CCuesDoc*>(ActiveDocument());
}

CEffectsDoc* GetActiveEffectsDocument() {
    return dynamic_cast<CEffectsDoc*>(ActiveDocument());
}

void ClearAllModifiedFlags() {
    for (CBaseDoc* doc : ListDocuments()) doc->SetModifiedFlag(false);
}

void RefreshAllDocumentDescriptions() {
    for (CBaseDoc* doc : ListDocuments()) {
        RefreshEngineDescription();
        doc->RefreshEffects();
    }
    // Runs after the loop, so trigger effects are described again only when every document has
    // refreshed the lists and cues they may name.
    RevalidateEffectsInAllDocuments();
}

bool IsShowIntegrityOn() {
    // A missing entry reads as 1, and any nonzero value counts as on.
    return plat::GetProfile().GetProfileInt("Settings", "ShowIntegrity", 1) != 0;
}

void CheckIntegrityOfAllViews() {
    // Copies: a failure notice may repaint, and nothing here may lose its place.
    for (CBaseDoc* doc : ListDocuments()) {
        const std::vector<plat::View*> views = doc->GetViews();
        for (plat::View* view : views) {
            // The two view classes are tested in turn; a view of neither kind is passed over.
            if (auto* cues = dynamic_cast<CCuesView*>(view)) {
                if (!cues->CheckIntegrity()) cues->ShowIntegrityFailure();
            } else if (auto* effects = dynamic_cast<CEffectsView*>(view)) {
                if (!effects->CheckIntegrity()) effects->ShowIntegrityFailure();
            }
        }
    }
}

void ActivateMarkedFrames() {
    // Frames are gathered before any is activated, so activation cannot disturb the walk. A frame
    // reached through several views is entered once.
    std::vector<CBaseFrame*> marked;
    for (CBaseDoc* doc : ListDocuments())
        for (plat::View* view : doc->GetViews())
            if (auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame());
                frame != nullptr && frame->m_bActive &&
                std::find(marked.begin(), marked.end(), frame) == marked.end())
                marked.push_back(frame);
    for (CBaseFrame* frame : marked) {
        // Unmarked first, so a further call during activation does not pick up this frame again.
        frame->m_bActive = false;
        frame->ActivateFrame(int(plat::SW_SHOW));
    }
}
