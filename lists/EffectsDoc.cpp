/*
 * Connects an effects list with the views that show it. Notices about an effect are turned into a
 * row index through the list and passed on to the views. Operations that change the list mark the
 * document modified; sorting also refreshes the views, whereas deletion leaves that to the caller.
 */
#include "lists/EffectsDoc.h"

#include <QApplication>

#include "engine/core/EffectList.h"
#include "lists/EffectsView.h"
#include "lists/Hints.h"
#include "lists/MessageWnd.h"
#include "lists/ViewHints.h"
#include "platform/ui/WaitCursor.h"

namespace {

using plat::WaitCursor;

}  // namespace

CEffectsDoc::CEffectsDoc() {
    m_strHeader = "KIV Sound Effects";
    m_pList = new CEffectList(m_pMessageWnd, CEffectList::LIST_EFFECTS);
    // The command is available only while the list holds at least one effect.
    AddUpdate(ID_CHECK_EFFECTS_INTEGRITY,
              [this](plat::CmdUI* ui) { ui->Enable(m_pList && m_pList->GetCount() > 0); });
}

CEffectsDoc::~CEffectsDoc() = default;

void CEffectsDoc::ShowStatusMessage(const std::string& text) {
    // Loops over a copy of the view list, so a change to the original during the calls does not
    // break the loop.
    for (plat::View* view : std::vector<plat::View*>(GetViews()))
        if (auto* effectsView = dynamic_cast<CEffectsView*>(view))
            effectsView->ShowStatusText(text);
}

plat::BOOL CEffectsDoc::RedrawEffect(CEffect* effect) {
    int index = m_pList ? m_pList->GetIndex(effect) : -1;
    if (index < 0) return plat::FALSE;
    for (plat::View* view : std::vector<plat::View*>(GetViews()))
        if (auto* effectsView = dynamic_cast<CEffectsView*>(view)) effectsView->RedrawItem(index);
    return plat::TRUE;
}

plat::BOOL CEffectsDoc::OnEffectFinished(CEffect* effect) {
    int index = m_pList ? m_pList->GetIndex(effect) : -1;
    if (index >= 0) {
        // The hint lives on the stack, so views must use it during the update and not keep its
        // address.
        CHintEffect hint(index, effect);
        UpdateAllViews(nullptr, HINT_EFFECT_DONE, &hint);
    }
    // TRUE even when the effect is not in the list and no view was told.
    return plat::TRUE;
}

CEffectsView* CEffectsDoc::FirstEffectsView() const {
    for (plat::View* view : GetViews())
        if (auto* effectsView = dynamic_cast<CEffectsView*>(view)) return effectsView;
    return nullptr;
}

int CEffectsDoc::GetCurrentIndex() const {
    CEffectsView* view = FirstEffectsView();
    return view ? view->GetCurrentIndex() : -1;
}

plat::BOOL CEffectsDoc::DeleteEffect(int index) {
    // A removal that fails returns before the document is marked modified.
    if (!m_pList || !m_pList->RemoveEffect(index)) return plat::FALSE;
    SetModifiedFlag(true);
    return plat::TRUE;
}

void CEffectsDoc::PlaySample(int index) {
    if (m_pList) m_pList->PlaySample(index);
}

void CEffectsDoc::SortByType() {
    {
        // The inner block ends the wait cursor once sorting is done, before the views are
        // refreshed.
        WaitCursor wait;
        if (m_pList) m_pList->SortByType();
    }
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

void CEffectsDoc::SortByDescription() {
    {
        // Limited to the sort by the inner block, as in SortByType.
        WaitCursor wait;
        if (m_pList) m_pList->SortByDescription();
    }
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

plat::BOOL CEffectsDoc::Autosave() {
    // AutosaveAllDocuments reaches this override through the base class, so each kind of list
    // supplies its own header and prefix.
    return CBaseDoc::Autosave("KIV v5.20 Autosave Effects file", "~s");
}
