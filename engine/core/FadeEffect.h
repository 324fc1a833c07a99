#pragma once
// A control row that moves the levels of one other row of its list, its
// target, while the target plays: from the target's levels when the fade
// starts to the fade's own levels, along a linear, log or anti-log curve.
// A periodic timer on the effect timer service drives the steps; each step
// writes the target's live levels and has the target apply them. The
// target's stored levels never change.
//
// The fade's first mixer holds the channels it acts on and their end
// levels; its second mixer is the working copy taken when it starts (a newer
// fade of the same target takes shared channels away from it there).
#include <atomic>

#include "engine/core/TimedEffect.h"

class CFadeEffect : public CTimedEffect {
public:
    enum FadeType { FADE_LINEAR = 0, FADE_LOG = 1, FADE_ANTILOG = 2 };
    static constexpr int kStepPeriodMs = 25;

    // Type and length from the FadeType and FadeSeconds settings; every end
    // level 0, no target.
    explicit CFadeEffect(plat::HWND notifyWindow = 0);
    // For loading: the record gives the length and the fade type.
    CFadeEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Keeps the target: the copy uses it only while it is in the copy's own
    // list (see GetTarget). No timer; a start-level mixer of its own.
    CFadeEffect(const CFadeEffect& source);
    ~CFadeEffect() override;

    int Properties(plat::Window* parent) override;
    // Behind the effect's record: the target's row (-1 for none), the fade type.
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // Needs a target; a fade already cued, playing or paused stays as it is.
    int Cue() override;
    // From cued: takes the target's live levels as the start. On a running
    // fade: restarts from the target's stored levels and reports 0.
    int Play(int mode) override;
    int IntegrityCheck() override;
    // "FADE (5.000) Q12 <target's description>".
    void RefreshDescription() override;
    std::unique_ptr<CEffect> Clone() const override;

    int DropTarget(CEffect* removed) override;
    void ReplaceTarget(CEffect* old, CEffect* replacement) override;

    // The target when it is a row of this fade's own list, else null: a fade
    // copied into another list has no target there.
    CEffect* GetTarget() const;
    // The target as set, whichever list it is in.
    CEffect* GetTargetAsSet() const;
    void SetTarget(CEffect* target);
    int GetFadeType() const { return m_nFadeType; }
    void SetFadeType(int type) { m_nFadeType = type; }

    // The relative scrub movement not yet followed by a step, shared by
    // every fade.
    static int GetScrubAccumulator();
    static void ResetScrubAccumulator();

    // Level of one side at percent p (0..100) of a fade from start to end:
    // always between start and end, whatever the curve's formula gives.
    static double CurveValue(int fadeType, double start, double end, double percent);

    // The target's levels when the fade started.
    CChannelMixer m_startLevels{CChannelMixer::kNormalChannels};

protected:
    // The periodic calls step the fade; the expiry releases it.
    void OnTimer(int code, int milliseconds) override;
    // For a fade that was playing when the scrub began, the target's levels
    // follow every 100 ms of relative movement.
    void ScrubMoved(int mode, int value) override;

private:
    // One step at t milliseconds into the fade.
    void Step(int t);
    // The working copy gives up, in every other running fade of the same
    // target, the channels this one takes.
    void TakeSharedChannels(CEffect* target);

    int m_nFadeType = FADE_LINEAR;
    // Written under GetEffectTimerLock(), read by the steps on the timer thread.
    CEffect* m_pTarget = nullptr;

    static std::atomic<int> s_scrubAccumulator;
};

// The length of a new fade: the FadeSeconds setting (decimal seconds, read
// with a decimal point whatever the locale) in whole milliseconds.
int GetNewFadeLength();
