#pragma once
// The last row of every cue list. It cannot be cued, played or released, so
// a chain that reaches it ends there; only Stop (the base one) changes it.
// Properties and HasDuration are the base ones.
#include "engine/core/Effect.h"

class CEndShowEffect : public CEffect {
public:
    // Built without a notify window whatever is passed: the list gives it
    // one when it inserts it.
    explicit CEndShowEffect(plat::HWND notifyWindow = 0);
    CEndShowEffect(plat::HWND notifyWindow, EffectForLoading how);

    int Cue() override;
    int Play(int mode) override;
    int Pause() override;
    int Release(int reason) override;
    std::unique_ptr<CEffect> Clone() const override;
};
