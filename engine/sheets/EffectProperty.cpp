#include "engine/sheets/EffectProperty.h"

#include <QApplication>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "platform/core/Profile.h"

CEffectProperty::CEffectProperty(CEffect* effect, CEffect* workingCopy, QWidget* parent)
    : plat::PropertySheet("Effect Properties", parent),
      m_pEffect(effect),
      m_pWorkingCopy(workingCopy) {
    CEffectList* list = effect ? effect->GetOwnerList() : nullptr;
    m_bEffectsList = list && list->GetKind() == CEffectList::LIST_EFFECTS ? 1 : 0;
    // MIDI and key triggers stay quiet while an effect is edited.
    if (CEffectEngine* engine = GetEffectEngine()) {
        m_bTriggersEnabled = engine->m_bTriggersEnabled.load();
        engine->m_bTriggersEnabled = 0;
    }
    AddPages();
    // Used only when smaller than the page count when the sheet opens.
    SetStartPage(plat::GetProfile().GetProfileInt(kSection, TabEntry(), 0));
}

CEffectProperty::~CEffectProperty() {
    if (CEffectEngine* engine = GetEffectEngine()) engine->m_bTriggersEnabled = m_bTriggersEnabled;
}

void CEffectProperty::AddPages() {
    // The effect pages are added here by type as they are built.
}

void CEffectProperty::OnDestroy() {
    if (GetActiveIndex() >= 0)
        plat::GetProfile().WriteProfileInt(kSection, TabEntry(), GetActiveIndex());
}

namespace {

int RunEffectPropertySheet(plat::Window*, CEffect* effect, CEffect* workingCopy) {
    CEffectProperty sheet(effect, workingCopy, QApplication::activeWindow());
    return sheet.DoModal() == plat::IDOK ? 1 : 2;
}

}  // namespace

void InstallEffectPropertySheet() {
    SetEffectSheetOpener(RunEffectPropertySheet);
}
