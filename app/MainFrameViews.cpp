// The main window's part in the document windows: the View menu's list of
// the active cue list's cue status windows, and the list windows made again
// when their font changed (a list takes its font and row height when it is
// made).
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "lists/BaseFrame.h"
#include "lists/CueStatusView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace {

// Shows or hides `bar` of the new frame as `old` of the old frame stands.
void MatchBar(plat::FrameWnd* frame, QWidget* bar, const QWidget* old) {
    if (bar != nullptr && old != nullptr && bar->isHidden() != old->isHidden())
        frame->ShowControlBar(bar, !old->isHidden());
}

}  // namespace

void CMainFrame::AddViewCommands() {
    AddUpdateRange(ID_CUE_STATUS_WINDOW_FIRST, ID_CUE_STATUS_WINDOW_LAST, [](plat::CmdUI* ui) {
        CCuesDoc* doc = GetActiveCuesDocument();
        if (plat::PlaceholderMenu(ui) == nullptr) {
            // An item of the list itself.
            const int index = int(ui->m_nID - ID_CUE_STATUS_WINDOW_FIRST);
            ui->Enable(doc != nullptr && index < doc->m_slots.GetSize());
            return;
        }
        // No cue list active: the placeholder alone, disabled.
        const CCueStatusSlots none;
        (doc != nullptr ? doc->m_slots : none).BuildMenu(ui, ID_CUE_STATUS_WINDOW_FIRST);
    });
    AddCommandRange(ID_CUE_STATUS_WINDOW_FIRST, ID_CUE_STATUS_WINDOW_LAST, [this](plat::UINT id) {
        ActivateCueStatusWindow(int(id - ID_CUE_STATUS_WINDOW_FIRST));
    });
}

void CMainFrame::ActivateCueStatusWindow(int index) {
    if (!EnsureCuesListActive()) return;
    CCuesDoc* doc = GetActiveCuesDocument();
    CCueStatusView* view = doc != nullptr ? doc->m_slots.GetView(index) : nullptr;
    auto* frame = view != nullptr ? dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame()) : nullptr;
    if (frame != nullptr) MDIActivate(frame);
}

// ---------------------------------------------------------------------------
// List windows made again

namespace {

// A new window of the template for the document takes the old frame's
// place: its saved layout per desktop, its visibility, its list letter and
// its place on the current desktop. Null when the window cannot be made.
CBaseFrame* MakeFrameInPlaceOf(CMainFrame* main, plat::DocTemplate* tmpl, plat::Document* doc,
                               CBaseFrame* old) {
    if (tmpl == nullptr || doc == nullptr || old == nullptr) return nullptr;
    // The old frame's place as it stands now, for every desktop.
    const FrameRecord record = old->GetRecord();
    main->SetRedraw(false);
    plat::MDIChildWnd* made = tmpl->CreateNewFrame(doc, old);
    auto* frame = dynamic_cast<CBaseFrame*>(made);
    if (frame == nullptr) {
        if (made != nullptr) made->DestroyWindow();
        main->SetRedraw(true);
        return nullptr;
    }
    tmpl->InitialUpdateFrame(frame, doc, true);
    main->SetRedraw(true);
    frame->SetRecord(record);
    frame->m_bActive = old->m_bActive;
    frame->m_strListLetter = old->m_strListLetter;
    frame->SavePlacement(false);
    return frame;
}

// The old window goes without the closing question its frame would ask;
// the document stays whatever happens to its views meanwhile.
void DestroyOldFrame(plat::Document* doc, CBaseFrame* old) {
    old->ShowWindow(plat::SW_HIDE);
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    if (plat::View* view = old->GetActiveView()) doc->RemoveView(view);
    old->DestroyWindow();
    doc->m_bAutoDelete = autoDelete;
}

void Repaint(CBaseFrame* frame) {
    frame->OnUpdateFrameTitle(true);
    frame->RedrawControlBars();
    frame->update();
    if (plat::View* view = frame->GetActiveView()) view->update();
}

}  // namespace

CCuesFrm* CMainFrame::RecreateCuesWindow(CCuesDoc* doc) {
    CKIVApp* app = GetKIVApp();
    CCuesView* oldView = doc != nullptr ? doc->GetFirstCuesView() : nullptr;
    auto* oldFrame = oldView != nullptr ? dynamic_cast<CCuesFrm*>(oldView->GetParentFrame()) : nullptr;
    if (app == nullptr || oldFrame == nullptr) return nullptr;
    plat::MDIChildWnd* active = MDIGetActive();
    // Only the first selected cue is selected again.
    const int selected = oldView->GetSelectedIndex();
    auto* frame = dynamic_cast<CCuesFrm*>(
        MakeFrameInPlaceOf(this, app->m_pCuesTemplate, doc, oldFrame));
    auto* view = frame != nullptr ? dynamic_cast<CCuesView*>(frame->GetActiveView()) : nullptr;
    if (view == nullptr) {
        if (frame != nullptr) DestroyOldFrame(doc, frame);
        if (active != nullptr) MDIActivate(active);
        return nullptr;
    }
    // The old view's columns, their widths and its status format.
    std::vector<uint8_t> state;
    {
        plat::Archive out(plat::Archive::store, state);
        oldView->Serialize(out);
    }
    {
        plat::Archive in(plat::Archive::load, state);
        view->Serialize(in);
    }
    view->ResetColumns();
    MatchBar(frame, frame->m_wndCuesBar, oldFrame->m_wndCuesBar);
    MatchBar(frame, frame->m_wndGoBar, oldFrame->m_wndGoBar);
    MatchBar(frame, frame->m_wndStatusBar, oldFrame->m_wndStatusBar);
    Repaint(frame);
    DestroyOldFrame(doc, oldFrame);
    RecalcLayout();
    if (selected != -1) view->SelectItem(selected);
    doc->UpdateAllViews(view, HINT_REFRESH_ALL);
    // The window the operator worked in stays the active one.
    if (active == oldFrame) active = frame->IsWindowVisible() ? frame : nullptr;
    if (active != nullptr) MDIActivate(active);
    return frame;
}

CEffectsFrm* CMainFrame::RecreateEffectsWindow(CEffectsDoc* doc) {
    CKIVApp* app = GetKIVApp();
    CEffectsView* oldView = nullptr;
    if (doc != nullptr)
        for (plat::View* v : doc->GetViews())
            if ((oldView = dynamic_cast<CEffectsView*>(v)) != nullptr) break;
    auto* oldFrame =
        oldView != nullptr ? dynamic_cast<CEffectsFrm*>(oldView->GetParentFrame()) : nullptr;
    if (app == nullptr || oldFrame == nullptr) return nullptr;
    plat::MDIChildWnd* active = MDIGetActive();
    // Every selected effect is selected again.
    std::vector<int> selected;
    for (int i = oldView->GetFirstSelected(); i != -1; i = oldView->GetNextSelected(i))
        selected.push_back(i);
    auto* frame = dynamic_cast<CEffectsFrm*>(
        MakeFrameInPlaceOf(this, app->m_pEffectsTemplate, doc, oldFrame));
    auto* view = frame != nullptr ? dynamic_cast<CEffectsView*>(frame->GetActiveView()) : nullptr;
    if (view == nullptr) {
        if (frame != nullptr) DestroyOldFrame(doc, frame);
        if (active != nullptr) MDIActivate(active);
        return nullptr;
    }
    view->SetViewState(oldView->GetViewState());
    view->ResetColumns();
    MatchBar(frame, frame->m_wndToolBar, oldFrame->m_wndToolBar);
    MatchBar(frame, frame->m_wndStatusBar, oldFrame->m_wndStatusBar);
    Repaint(frame);
    DestroyOldFrame(doc, oldFrame);
    RecalcLayout();
    if (!selected.empty()) view->SelectItems(selected.data(), int(selected.size()));
    doc->UpdateAllViews(view, HINT_REFRESH_ALL);
    if (active == oldFrame) active = frame->IsWindowVisible() ? frame : nullptr;
    if (active != nullptr) MDIActivate(active);
    return frame;
}
