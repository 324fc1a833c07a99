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

#include "engine/core/Effect.h"

class CEffectTimer;

class CFadeEffect : public CEffect {
public:
    enum FadeType { FADE_LINEAR = 0, FADE_LOG = 1, FADE_ANTILOG = 2 };
    static constexpr int kStepPeriodMs = 25;

    // Type and length from the FadeType and FadeSeconds settings; every end
    // level 0, no target.
    explicit CFadeEffect(plat::HWND notifyWindow = 0);
    // Keeps the target: the copy uses it only while it is in the copy's own
    // list (see GetTarget). No timer; a start-level mixer of its own.
    CFadeEffect(const CFadeEffect& source);
    ~CFadeEffect() override;

    void SetDuration(int ms) override;
    int Properties(plat::Window* parent) override;
    // Behind the effect's record: the target's row (-1 for none), the fade type.
    void Serialize(plat::Archive& ar, CEffectList* owner) override;
    // Needs a target; a fade already cued, playing or paused stays as it is.
    int Cue() override;
    // From cued: takes the target's live levels as the start. On a running
    // fade: restarts from the target's stored levels and reports 0.
    int Play(int mode) override;
    int Pause() override;
    int Stop() override;
    // Scrubbing: SEEK_BEGIN holds the timer; the positioning modes move the
    // position and, for a fade that was playing, bring the target's levels
    // along every 100 ms of relative movement; SEEK_END_SCRUB resumes.
    int Seek(int mode, int value) override;
    // Ends the timer, then the base release.
    int Release(int reason) override;
    int IntegrityCheck() override;
    // "FADE (5.000) Q12 <target's description>".
    void RefreshDescription() override;
    int HasDuration() const override;
    CEffect* Clone() const override;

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
    // Whether the fade holds a timer: from Cue to Release.
    bool HasTimer() const;

    // The relative scrub movement not yet followed by a step, shared by
    // every fade.
    static int GetScrubAccumulator();
    static void ResetScrubAccumulator();

    // Level of one side at percent p (0..100) of a fade from start to end:
    // always between start and end, whatever the curve's formula gives.
    static double CurveValue(int fadeType, double start, double end, double percent);

    // The target's levels when the fade started.
    CChannelMixer m_startLevels{CChannelMixer::kNormalChannels};

private:
    static void OnTimer(int code, int milliseconds, void* owner);
    // One step at t milliseconds into the fade.
    void Step(int t);
    void DeleteTimer();
    // The working copy gives up, in every other running fade of the same
    // target, the channels this one takes.
    void TakeSharedChannels(CEffect* target);

    int m_nFadeType = FADE_LINEAR;
    // Written under GetEffectTimerLock(), read by the steps on the timer thread.
    CEffect* m_pTarget = nullptr;
    // Created, driven and deleted only under GetEffectTimerLock(): the timer
    // thread releases the fade at its end while the user-interface thread
    // may stop it.
    CEffectTimer* m_pTimer = nullptr;

    static std::atomic<int> s_scrubAccumulator;
};

// The length of a new fade: the FadeSeconds setting (decimal seconds, read
// with a decimal point whatever the locale) in whole milliseconds.
int GetNewFadeLength();
