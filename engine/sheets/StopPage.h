#pragma once
// The stop's page of the effect property sheet: the rows above the stop that
// it may stop, several at once. Edits go to the sheet's working copy at once;
// Apply writes the stop itself. User-interface thread only.
#include "engine/sheets/EffectProperty.h"

class CStopEffect;
class QListWidget;

class CStopPage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CStopPage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnApply() override;

    QListWidget* TargetList() const { return m_pTargets; }

private:
    CStopEffect* Effect() const;
    CStopEffect* Copy() const;
    // The selected rows in list-box order into the stop.
    void WriteTargets(CStopEffect* stop) const;
    void OnSelectionChanged();

    CEffectProperty* m_pSheet = nullptr;
    QListWidget* m_pTargets = nullptr;
    bool m_bFilling = false;
};
