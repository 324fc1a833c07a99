#pragma once
// The restart's page of the effect property sheet: the row the show goes
// back to, the wait, whether every row stops, and the clock time to set.
// Every change goes to the sheet's working copy at once; Apply writes the
// restart itself. User-interface thread only.
#include "engine/sheets/EffectProperty.h"

class CRestartEffect;
class QCheckBox;
class QComboBox;
class QPushButton;

class CRestartPage : public plat::PropertyPage {
    Q_OBJECT
public:
    enum TimeField { HOURS = 0, MINUTES = 1, SECONDS = 2, FRAMES = 3 };

    explicit CRestartPage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    // The Reset button; the sheet's Cancel calls it too.
    void OnReset() override;
    void OnCancel() override;

    QComboBox* TargetBox() const { return m_pTarget; }
    CSheetSpinEdit* WaitEdit() const { return m_pWait; }
    QCheckBox* StopAllBox() const { return m_pStopAll; }
    QCheckBox* SetTimeCodeBox() const { return m_pSetTimeCode; }
    CSheetSpinEdit* TimeEdit(int field) const { return m_pTime[field]; }
    QPushButton* ResetButton() const { return m_pReset; }

private:
    CRestartEffect* Effect() const;
    CRestartEffect* Copy() const;
    // The page's values into the restart; false when a field is no number.
    bool Read(double& seconds, int time[4]) const;
    // Checks each field against its range; the first bad one keeps the page.
    bool Validate() const;
    void EnableTime();
    void OnChanged(bool waitChanged);

    CEffectProperty* m_pSheet = nullptr;
    QComboBox* m_pTarget = nullptr;
    CSheetSpinEdit* m_pWait = nullptr;
    QCheckBox* m_pStopAll = nullptr;
    QCheckBox* m_pSetTimeCode = nullptr;
    CSheetSpinEdit* m_pTime[4] = {};
    QPushButton* m_pReset = nullptr;
    bool m_bFilling = true;
};
