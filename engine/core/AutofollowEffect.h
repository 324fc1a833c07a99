#pragma once
// A cue row that starts the row after it when the row before it ends by
// itself. The list arms it (plays it) when the row before starts and fires
// it from that row's release; the effect itself only holds the armed state.
// HasDuration and Play are the base ones: playing means armed.
#include "engine/core/Effect.h"

class CAutofollowEffect : public CEffect {
public:
    explicit CAutofollowEffect(plat::HWND notifyWindow = 0);
    CAutofollowEffect(plat::HWND notifyWindow, EffectForLoading how);

    int Properties(plat::Window* parent) override;
    // An armed (or cued, or paused) autofollow stays as it is.
    int Cue() override;
    int Pause() override;
    // Disarms: a stopped release, which chains nothing.
    int Stop() override;
    std::unique_ptr<CEffect> Clone() const override;
};
