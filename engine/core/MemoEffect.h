#pragma once
// A row of text in a cue list: playing it ends it at once, so a chain runs
// straight through it. HasDuration is the base one (none).
#include "engine/core/Effect.h"

class CMemoEffect : public CEffect {
public:
    explicit CMemoEffect(plat::HWND notifyWindow = 0);
    CMemoEffect(plat::HWND notifyWindow, EffectForLoading how);

    int Properties(plat::Window* parent) override;
    // A finished release and nothing else: no playing message.
    int Play(int mode) override;
    int Pause() override;
    std::unique_ptr<CEffect> Clone() const override;
};
