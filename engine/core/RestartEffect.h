#pragma once
// A control row that sends the show back to a chosen row of its list: when
// played it tells the document which row it will restart at
// (WM_EFFECT_RESTART), counts its wait on a one-shot timer of the effect
// timer service, and when the wait is up it can stop every row of its list
// and set the time-code clock; its release as finished then makes the
// document GO the chosen row.
//
// Threads. Everything runs on the user-interface thread except the timer's
// expiry, which only marks the wait as over and posts WM_RESTART_WAIT_OVER
// to the list window: the list belongs to the user-interface thread, so the
// stop of the whole list and the release happen there.
#include <atomic>

#include "engine/core/TimedEffect.h"

class CRestartEffect : public CTimedEffect {
public:
    // The wait comes from the WaitSeconds setting (5 s when absent).
    explicit CRestartEffect(plat::HWND notifyWindow = 0);
    // For loading: the record gives the length.
    CRestartEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Everything but the timer, the target included.
    CRestartEffect(const CRestartEffect& source);
    ~CRestartEffect() override;

    int Properties(plat::Window* parent) override;
    // Behind the effect's record: set time code, hours, minutes, seconds,
    // frames, stop all, the target's row (-1 for none).
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // From a state without a running wait: a new timer of the current length.
    int Cue() override;
    // Runs (or resumes) the wait and posts WM_EFFECT_RESTART with the
    // target's row; 0 when not cued.
    int Play(int mode) override;
    // Ends the wait and leaves the row stopped until the list releases it.
    int Stop() override;
    // Finished with stop all: the whole list is released first. The clock is
    // set on every release but a quiet one.
    int Release(int reason) override;
    int IntegrityCheck() override;
    void GetDetails(std::string& text) const override;
    // "RESTART (5.000) Q1 <target's description>". Without a target it takes
    // the row at the stored index, else the first row.
    void RefreshDescription() override;
    std::unique_ptr<CEffect> Clone() const override;

    int DropTarget(CEffect* removed) override;
    void ReplaceTarget(CEffect* old, CEffect* replacement) override;
    void ResolveTargetAfterLoad(CEffectList* list) override;

    // The list window's answer to WM_RESTART_WAIT_OVER: releases the row as
    // finished unless it was stopped, released or cued again meanwhile.
    void WaitOver();

    // The target when it is a row of this restart's own list, else null.
    CEffect* GetTarget() const;
    void SetTarget(CEffect* target) { m_pTarget = target; }
    // The target's row in the list, -1 when there is none.
    int GetTargetRow() const;

    int m_bSetTimeCode = 0;
    int m_bStopAll = 0;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    int m_nFrames = 0;
    // The target's row as stored; finds the target once the list is loaded.
    int m_nTargetIndex = 0;

protected:
    void OnTimer(int code, int milliseconds) override;

private:
    CEffect* m_pTarget = nullptr;  // not owned
    // Set on the timer thread when the wait ran out, taken by WaitOver.
    std::atomic<bool> m_bWaitOver{false};
};

// The wait of a new restart in whole milliseconds.
int GetNewRestartWait();
