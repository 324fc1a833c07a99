/*
 * Runs two modal property sheets on a document's effect list and marks the document modified when
 * the list may have changed. Each edit function fetches the list, builds its sheet as a local and
 * passes it to RunAndMark, which combines the modal result with the sheet's apply flag. The sheets
 * own their pages and give the base sheet plain pointers, so the pages must be removed from it
 * before they are destroyed.
 */
#include "lists/PatchSheets.h"

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/sheets/GroupPage.h"
#include "engine/sheets/ListTriggerPage.h"
#include "lists/BaseDoc.h"

CSheetPatch::CSheetPatch(CSubMixer* waveSet, CSubMixer* midiSet, const std::string& caption,
                         QWidget* parent, int firstPage, CEffectEngine* engine)
    : plat::PropertySheet(caption, parent, firstPage), m_pWaveSet(waveSet), m_pMidiSet(midiSet) {
    // EditListPatch passes no engine, so its pages get the one from GetEffectEngine.
    if (engine == nullptr) engine = GetEffectEngine();
    m_pWavePage = std::make_unique<CSubPage>(engine, m_pWaveSet);
    m_pWavePage->SetCaption("Wave Patch");
    AddPage(m_pWavePage.get());
    m_pMidiPage = std::make_unique<CSubPage>(engine, m_pMidiSet);
    m_pMidiPage->SetCaption("MIDI Patch");
    AddPage(m_pMidiPage.get());
}

// Members are destroyed after this body but before the base class, which would otherwise still
// refer to deleted pages.
CSheetPatch::~CSheetPatch() {
    // The pages leave the sheet before they go.
    RemovePage(m_pMidiPage.get());
    RemovePage(m_pWavePage.get());
}

bool CSheetPatch::OnApplyNow() {
    bool applied = plat::PropertySheet::OnApplyNow();
    // Once true, the flag stays true: a successful Apply followed by one that returns false still
    // counts as a change.
    m_bApplied = m_bApplied || applied;
    return applied;
}

CSheetControl::CSheetControl(CEffectList* list, const std::string& caption, QWidget* parent,
                             int firstPage)
    : plat::PropertySheet(caption, parent, firstPage), m_pList(list) {
    m_pTriggerPage = std::make_unique<CListTriggerPage>(m_pList);
    AddPage(m_pTriggerPage.get());
}

CSheetControl::~CSheetControl() {
    RemovePage(m_pTriggerPage.get());
}

bool CSheetControl::OnApplyNow() {
    bool applied = plat::PropertySheet::OnApplyNow();
    m_bApplied = m_bApplied || applied;
    return applied;
}

namespace {

template <typename Sheet>
bool RunAndMark(CBaseDoc& doc, Sheet& sheet) {
    bool ok = sheet.DoModal() == plat::IDOK;
    // OK marks the document whether or not a value changed; a Cancel after
    // Apply leaves the applied values in the list, so it marks it too.
    if (!ok && !sheet.WasApplied()) return false;
    doc.SetModifiedFlag(true);
    return true;
}

}  // namespace

bool EditListPatch(CBaseDoc& doc, QWidget* parent) {
    CEffectList* list = doc.GetList();
    // Without a list no sheet opens and the document stays unmarked.
    if (list == nullptr) return false;
    CSheetPatch sheet(&list->m_waveGroups, &list->m_midiGroups, "Patch", parent);
    return RunAndMark(doc, sheet);
}

bool EditListControl(CBaseDoc& doc, QWidget* parent) {
    CEffectList* list = doc.GetList();
    if (list == nullptr) return false;
    CSheetControl sheet(list, "Show Control & Triggers", parent);
    return RunAndMark(doc, sheet);
}
