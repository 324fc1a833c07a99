#pragma once
// The Options sheet's "Preferences" page: integrity check on opening,
// automatic backup and its period, the last workspace, the workspace saved on
// closing, the right mouse button as GO for one cue list, the notes caption
// flashing, the array window's seek speed, automatic cue numbering with its
// kind and increment, the cue-number display rules, the insert prompt, and
// the defaults for cue status windows, waits and fades. All of it lives in
// the settings (sections Settings and Environment). User-interface thread
// only.
#include <QDoubleSpinBox>

#include "app/OptionsPage.h"

class CSpinEdit;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QScrollBar;

// An edit of a real number with a spin. The arrows step whole numbers within
// the range; typing may go beyond it, and the range check finds it. With
// `keepFraction` an arrow keeps the fractional part (1.5 becomes 2.5).
class CRealSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    CRealSpinEdit(double low, double high, bool keepFraction, QWidget* parent = nullptr);
    double GetLow() const { return m_low; }
    double GetHigh() const { return m_high; }
    bool Check();
    void stepBy(int steps) override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    double m_low;
    double m_high;
    bool m_bKeepFraction;
};

class CPagePreferences : public COptionsPage {
    Q_OBJECT
public:
    explicit CPagePreferences(QWidget* parent = nullptr);

    void LoadSettings() override;
    bool SaveSettings() override;
    bool CheckControls() override;
    void OnInitDialog() override;
    void EnableControls();

    // The values, as last loaded or read from the controls.
    bool m_bShowIntegrity = true;
    bool m_bAutosaveOn = true;
    unsigned m_nAutosaveMinutes = 3;
    bool m_bLoadMRUWorkspace = true;
    bool m_bAutosaveWorkspace = true;
    bool m_bRightMouseButton = false;
    int m_nMouseList = 1;
    int m_nRightMouseState = 0;
    bool m_bFlashNotes = true;
    int m_nSeekSpeed = 2000;
    bool m_bAutoNumber = true;
    int m_nAutoNumberType = 1;
    double m_dIncrement = 1.0;
    bool m_bHideDecimal = false;
    bool m_bNumberWaitAuto = false;
    bool m_bNumberFollowed = false;
    bool m_bPromptWaitRestart = true;
    int m_nDefaultCueStatus = 2;
    double m_dWaitSeconds = 5.0;
    double m_dFadeSeconds = 5.0;

    // Controls, for tests and pictures.
    QCheckBox* m_pIntegrity;
    QCheckBox* m_pBackup;
    CSpinEdit* m_pMinutes;
    QCheckBox* m_pLoadWorkspace;
    QCheckBox* m_pSaveWorkspace;
    QCheckBox* m_pRightMouse;
    QComboBox* m_pMouseList;
    QRadioButton* m_pMouseUp;
    QRadioButton* m_pMouseDown;
    QCheckBox* m_pFlashNotes;
    QScrollBar* m_pSeekSpeed;
    QCheckBox* m_pAutoNumber;
    QRadioButton* m_pLetter;
    QRadioButton* m_pNumber;
    CRealSpinEdit* m_pIncrement;
    QCheckBox* m_pHideDecimal;
    QCheckBox* m_pNumberWaitAuto;
    QCheckBox* m_pNumberFollowed;
    QCheckBox* m_pPromptWaitRestart;
    CSpinEdit* m_pCueStatus;
    CRealSpinEdit* m_pWaitSeconds;
    CRealSpinEdit* m_pFadeSeconds;

private:
    void ShowValues();
    // The controls into the values; false at the first failed check.
    bool ReadControls();
    bool m_bFilling = false;
};
