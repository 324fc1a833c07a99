#pragma once
// The effect property sheet: one modal sheet on which every effect is edited.
// The pages that fit the effect's type edit a working copy as the operator
// types and write the effect itself on Apply or OK. The sheet closes only
// through OK and Cancel. It remembers its active tab in the profile, apart
// for effects lists and cue lists. User-interface thread only.
#include <string>

#include "platform/ui/PropertySheet.h"

class CEffect;

class CEffectProperty : public plat::PropertySheet {
    Q_OBJECT
public:
    // `workingCopy` may be null (effects edited in place).
    CEffectProperty(CEffect* effect, CEffect* workingCopy, QWidget* parent = nullptr);
    ~CEffectProperty() override;

    CEffect* GetEffect() const { return m_pEffect; }
    CEffect* GetWorkingCopy() const { return m_pWorkingCopy; }
    // The effect a page is previewing, or null.
    CEffect* GetPreviewEffect() const { return m_pPreviewEffect; }
    void SetPreviewEffect(CEffect* effect) { m_pPreviewEffect = effect; }
    // 1 when the effect belongs to an effects list, 0 for a cue list.
    int IsEffectsList() const { return m_bEffectsList; }

    // The profile value that keeps the active tab.
    static constexpr const char* kSection = "Environment";
    static constexpr const char* kTabOfEffectsList = "PropertiesTabSelectedSounds";
    static constexpr const char* kTabOfCueList = "PropertiesTabSelected";

protected:
    bool OnSystemClose() override { return false; }
    void OnDestroy() override;

private:
    const char* TabEntry() const { return m_bEffectsList ? kTabOfEffectsList : kTabOfCueList; }
    // The pages of the effect's type, in their fixed order.
    void AddPages();

    int m_bTriggersEnabled = 1;
    int m_bEffectsList = 0;
    CEffect* m_pEffect = nullptr;
    CEffect* m_pWorkingCopy = nullptr;
    CEffect* m_pPreviewEffect = nullptr;
};

// Installs the door's opener (engine/core/EffectSheet.h): the sheet runs
// modally over the active window and gives 1 for OK, 2 for Cancel.
void InstallEffectPropertySheet();
