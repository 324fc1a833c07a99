#pragma once
// The CD cue's page of the effect property sheet: the drive, the aux device
// for the levels, the whole disc or a part of one track (start and duration
// as minutes, seconds and frames), and a preview that plays the working
// copy. Edits go to the working copy (its description follows them); Apply
// writes the cue. User-interface thread only.
#include <memory>

#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/LentCopy.h"

class CDiscEffect;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CDiscPage : public plat::PropertyPage {
    Q_OBJECT
public:
    enum Field {
        kTrack,
        kStartMinutes,
        kStartSeconds,
        kStartFrames,
        kDurationMinutes,
        kDurationSeconds,
        kDurationFrames,
        kFields
    };

    explicit CDiscPage(CEffectProperty& sheet);
    ~CDiscPage() override;

    void OnInitDialog() override;
    bool OnApply() override;
    void OnCancel() override;

    void OnPlay();
    void OnStop();

    QComboBox* DriveCombo() const { return m_pDrive; }
    QSpinBox* AuxDeviceSpin() const { return m_pAux; }
    QRadioButton* WholeDiscButton() const { return m_pWhole; }
    QRadioButton* SpecifiedButton() const { return m_pSpecified; }
    CSheetSpinEdit* FieldEdit(Field field) const { return m_fields[field]; }
    QPushButton* ResetStartButton() const { return m_pResetStart; }
    QPushButton* ResetDurationButton() const { return m_pResetDuration; }
    QPushButton* PlayButton() const { return m_pPlay; }
    QPushButton* StopButton() const { return m_pStop; }

private:
    class Window;

    CDiscEffect* Effect() const;
    CDiscEffect* Copy() const;
    void FillDrives(const std::string& drive);
    void EnableSpecified();
    int Value(Field field) const;
    // The page's settings into a cue (the aux device only with `aux`).
    void WriteTo(CDiscEffect& disc, bool aux) const;
    void OnChangeValue(int level);
    void UpdateCopy();
    // Every value within its range, else the first that is not is said.
    bool CheckRanges();
    void ShowPlay(bool play);
    void EndPreview();

    CEffectProperty* m_pSheet = nullptr;
    QComboBox* m_pDrive = nullptr;
    QSpinBox* m_pAux = nullptr;
    QRadioButton* m_pWhole = nullptr;
    QRadioButton* m_pSpecified = nullptr;
    CSheetSpinEdit* m_fields[kFields] = {};
    QPushButton* m_pResetStart = nullptr;
    QPushButton* m_pResetDuration = nullptr;
    QPushButton* m_pPlay = nullptr;
    QPushButton* m_pStop = nullptr;
    std::unique_ptr<Window> m_pWindow;
    CLentCopy<CDiscEffect> m_preview;  // the copy while it has our windows
    int m_nChangeLevel = 0;  // what Apply raises the cue's change level to
    bool m_bInitialised = false;
};
