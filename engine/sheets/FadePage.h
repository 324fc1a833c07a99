#pragma once
// The fade's page of the effect property sheet: the target row, the length
// and the curve, and a preview of the target. Edits go to the sheet's working
// copy at once; Apply writes the fade itself. The preview plays a copy of the
// target made for this page, so a running show's own row is never started,
// stopped or released from here. User-interface thread only.
#include <memory>

#include "engine/sheets/EffectProperty.h"

class CEffect;
class CFadeEffect;
class QComboBox;
class QPushButton;
class QRadioButton;

class CFadePage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CFadePage(CEffectProperty& sheet);
    ~CFadePage() override;

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    // The preview buttons.
    void OnPreview();
    void OnStopPreview();
    // The preview's row ended by itself (a release with a non-zero reason).
    void OnPreviewReleased(CEffect* effect, int reason);

    // Controls, for the sheet's owner and tests.
    QComboBox* TargetBox() const { return m_pTarget; }
    CSheetSpinEdit* LengthEdit() const { return m_pLength; }
    QRadioButton* FadeTypeButton(int type) const;
    QPushButton* PreviewButton() const { return m_pPreview; }
    QPushButton* StopButton() const { return m_pStop; }

private:
    CFadeEffect* Effect() const;
    CFadeEffect* Copy() const;
    CEffect* SelectedTarget() const;
    int SelectedFadeType() const;
    // Length in milliseconds from the edit; false when it is not a number.
    bool ReadLength(double& seconds) const;
    void SwitchMixerPage(int pairMode);
    void OnSelectionChanged();
    void OnLengthChanged();
    void ShowPreviewButtons(bool playing);
    void StopPreview();

    class ReleaseWindow;

    CEffectProperty* m_pSheet = nullptr;
    QComboBox* m_pTarget = nullptr;
    CSheetSpinEdit* m_pLength = nullptr;
    QRadioButton* m_pType[3] = {};
    QPushButton* m_pPreview = nullptr;
    QPushButton* m_pStop = nullptr;
    bool m_bInitialised = false;
    // The fade's own pair modes when the page opened: Cancel puts them back.
    int m_nPairModes[2] = {0, 0};
    std::unique_ptr<CEffect> m_pPreviewCopy;
    std::unique_ptr<ReleaseWindow> m_pReleaseWindow;
};
