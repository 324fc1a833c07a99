#pragma once
// The Wait page: the wait's delay in seconds, typed or stepped (0 to 1000
// with the up-down). Typing already gives the working copy the new length
// and description; Apply sets the wait's own length. User-interface thread
// only.
#include <optional>

#include "engine/sheets/EffectProperty.h"

class CWaitPage : public plat::PropertyPage {
public:
    explicit CWaitPage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    CSheetSpinEdit* DelayEdit() const { return m_pDelay; }

private:
    // The field's seconds; nothing when it is not a number of the range.
    std::optional<double> ReadSeconds() const;
    std::optional<double> ReadNumber() const;
    void OnDelayChanged();
    void OnStep(int d);

    CEffectProperty& m_sheet;
    CSheetSpinEdit* m_pDelay = nullptr;
    bool m_bReady = false;
};
