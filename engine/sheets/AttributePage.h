#pragma once
// The Attributes page every effect shows: its cue number (typed or stepped
// with the up-down) and its description. Typing a description makes it the
// operator's own, which the effect then never rebuilds. Apply writes the cue
// number in its canonical form. User-interface thread only.
#include <QLineEdit>
#include <string>

#include "engine/sheets/EffectProperty.h"

class CAttributePage : public plat::PropertyPage {
public:
    explicit CAttributePage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnApply() override;

    CSheetSpinEdit* CueNumberEdit() const { return m_pCueNumber; }
    QLineEdit* DescriptionEdit() const { return m_pDescription; }

    // The cue number after d steps of the up-down.
    static std::string StepCueNumber(const std::string& cueNumber, int d);
    // The cue number as Apply writes it.
    static std::string CanonicalCueNumber(const std::string& cueNumber);

private:
    void Load();
    CEffectProperty& m_sheet;
    CSheetSpinEdit* m_pCueNumber = nullptr;
    QLineEdit* m_pDescription = nullptr;
    bool m_bLoading = false;
};
