#pragma once
// The base of the control rows that count their length on one timer of the
// effect timer service (waits, fades): the timer from Cue to Release, its
// callback on the timer thread, pausing, and scrubbing the position. What a
// row does at its steps, on a scrub move and when it starts is its own.
#include "engine/core/Effect.h"

class CEffectTimer;

class CTimedEffect : public CEffect {
public:
    explicit CTimedEffect(plat::HWND notifyWindow = 0);
    CTimedEffect(plat::HWND notifyWindow, EffectForLoading how);
    // A copy has no timer: it counts only once it is cued itself.
    CTimedEffect(const CTimedEffect& source);
    ~CTimedEffect() override;

    // Stores the length; a timer already made keeps its own.
    void SetDuration(int ms) override;
    // Only while playing: the timer and the position hold where they are.
    int Pause() override;
    int Stop() override;
    // Scrubbing: SEEK_BEGIN holds the timer, the positioning modes move the
    // position within 0..length (then ScrubMoved), SEEK_END_SCRUB hands the
    // position to the timer and returns to the state held at SEEK_BEGIN.
    int Seek(int mode, int value) override;
    // Ends the timer, then the base release.
    int Release(int reason) override;
    int HasDuration() const override;

    // Whether the effect holds a timer: from Cue to Release.
    bool HasTimer() const;

protected:
    // A new timer for this effect in place of any it holds: one-shot when
    // periodMs is 0, else periodic. Not yet running.
    void NewTimer(int durationMs, int periodMs = 0);
    void DeleteTimer();
    // A second start while playing: the count and the position start from 0.
    void RestartTimer();

    // On the timer thread, under GetEffectTimerLock(), while the timer is
    // held. By default the expiry releases the effect as finished.
    virtual void OnTimer(int code, int milliseconds);
    // Under GetEffectTimerLock(), after a positioning seek while seeking
    // has set the new position. By default nothing more.
    virtual void ScrubMoved(int mode, int value);

    // Created, driven and deleted only under GetEffectTimerLock(): the timer
    // thread releases the effect (and steps it) while the user-interface
    // thread may stop it.
    CEffectTimer* m_pTimer = nullptr;

private:
    static void TimerCallback(int code, int milliseconds, void* owner);
};

// A Settings value in decimal seconds (read with a decimal point whatever the
// locale) in whole milliseconds, truncated; defaultSeconds when it is absent.
int GetSecondsSetting(const char* key, const char* defaultSeconds);
