#pragma once
// A cue row that starts the row after it a set time after the row before it
// was started. The list cues and plays it together with the row before; its
// one-shot timer on the effect timer service counts the length and, when it
// is up, the wait releases itself as finished on the timer thread and the
// list starts the next row from that release.
#include "engine/core/Effect.h"

class CEffectTimer;

class CWaitEffect : public CEffect {
public:
    // The length comes from the WaitSeconds setting.
    explicit CWaitEffect(plat::HWND notifyWindow = 0);
    // A copy has no timer: it counts only once it is cued itself.
    CWaitEffect(const CWaitEffect& source);
    ~CWaitEffect() override;

    int Properties(plat::Window* parent) override;
    void SetDuration(int ms) override;
    void RefreshDescription() override;
    // From a state without a timer: a new timer of the current length.
    int Cue() override;
    // Runs the timer; on a running wait, restarts the count and fails.
    int Play(int mode) override;
    int Pause() override;
    int Stop() override;
    // Scrubbing: SEEK_BEGIN holds the timer, the positioning modes move the
    // position within 0..length, SEEK_END_SCRUB hands the position to the
    // timer and returns to the state held at SEEK_BEGIN.
    int Seek(int mode, int value) override;
    // Ends the timer, then the base release.
    int Release(int reason) override;
    int HasDuration() const override;
    CEffect* Clone() const override;

    // Whether the wait holds a timer: from Cue to Release.
    bool HasTimer() const;

private:
    static void OnTimer(int code, int milliseconds, void* owner);
    void DeleteTimer();

    // Created, driven and deleted only under GetEffectTimerLock(): the timer
    // thread releases the wait while the user-interface thread may stop it.
    CEffectTimer* m_pTimer = nullptr;
};

// The length of a new wait: the WaitSeconds setting (decimal seconds, read
// with a decimal point whatever the locale) in whole milliseconds.
int GetNewWaitLength();
