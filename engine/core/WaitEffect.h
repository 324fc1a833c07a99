#pragma once
// A cue row that starts the row after it a set time after the row before it
// was started. The list cues and plays it together with the row before; its
// one-shot timer on the effect timer service counts the length and, when it
// is up, the wait releases itself as finished on the timer thread and the
// list starts the next row from that release.
#include "engine/core/TimedEffect.h"

class CWaitEffect : public CTimedEffect {
public:
    // The length comes from the WaitSeconds setting.
    explicit CWaitEffect(plat::HWND notifyWindow = 0);
    // For loading: the record gives the length.
    CWaitEffect(plat::HWND notifyWindow, EffectForLoading how);
    // A copy has no timer: it counts only once it is cued itself.
    CWaitEffect(const CWaitEffect& source);
    ~CWaitEffect() override;

    int Properties(plat::Window* parent) override;
    void RefreshDescription() override;
    // From a state without a timer: a new timer of the current length.
    int Cue() override;
    // Runs the timer; on a running wait, restarts the count and fails.
    int Play(int mode) override;
    std::unique_ptr<CEffect> Clone() const override;

    // A running wait of no length is released as finished at once by the
    // list that started it, which starts the row after it in the same GO.
    // The release notice that follows must then start nothing: each early
    // release is taken once by TakeEarlyRelease. User-interface thread only.
    int ReleaseEarly();
    bool TakeEarlyRelease();

private:
    int m_nEarlyReleases = 0;
};

// The length of a new wait: the WaitSeconds setting (decimal seconds, read
// with a decimal point whatever the locale) in whole milliseconds.
int GetNewWaitLength();
