#pragma once
// The trigger effect's page of the effect property sheet: the command, the
// open cue list and row it acts on, and the clock time for Set Clock. The
// controls a command does not use are hidden. Every change goes to the
// sheet's working copy at once; Apply writes the trigger itself.
// User-interface thread only.
#include "engine/sheets/EffectProperty.h"

class CEffectList;
class CTriggerEffect;
class QComboBox;
class QLabel;
class QPushButton;

class CTriggerEffectPage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CTriggerEffectPage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    // The Reset button; the sheet's Cancel calls it too.
    void OnReset() override;

    // The action of each item of "Command", in order.
    static const int kActions[14];

    QComboBox* CommandBox() const { return m_pCommand; }
    QComboBox* ListBox() const { return m_pList; }
    QComboBox* CueBox() const { return m_pCue; }
    CSheetSpinEdit* TimeEdit(int field) const { return m_pTime[field]; }
    QPushButton* ResetButton() const { return m_pReset; }
    // Whether the list, cue and time controls are shown (not whether the
    // page itself is visible).
    bool ListShown() const;
    bool CueShown() const;
    bool TimeShown() const;

private:
    CTriggerEffect* Effect() const;
    CTriggerEffect* Copy() const;
    CEffectList* SelectedList() const;
    CEffect* SelectedCue() const;
    // The action of the selected command; the copy's own when none is.
    int SelectedAction() const;
    void FillCues();
    void ShowForAction();
    // The page's values into a trigger.
    void WriteTo(CTriggerEffect* trigger) const;
    void OnChanged(bool listChanged);

    CEffectProperty* m_pSheet = nullptr;
    QComboBox* m_pCommand = nullptr;
    QLabel* m_pListLabel = nullptr;
    QComboBox* m_pList = nullptr;
    QLabel* m_pCueLabel = nullptr;
    QComboBox* m_pCue = nullptr;
    QLabel* m_pTimeLabel = nullptr;
    CSheetSpinEdit* m_pTime[4] = {};
    QLabel* m_pSeparator[3] = {};
    QPushButton* m_pReset = nullptr;
    bool m_bFilling = true;
};
