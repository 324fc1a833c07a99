#include "engine/core/FadeEffect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "platform/core/Profile.h"

KIV_REGISTER_EFFECT(EFFECT_FADE, CFadeEffect)

std::atomic<int> CFadeEffect::s_scrubAccumulator{0};

namespace {

constexpr int kScrubStep = 100;

// Stored levels, without the master attenuation: the target's readers take
// it off when they apply its live levels, so the fade must not do it too.
int RawLeft(const CChannelMixer& mixer, int channel) {
    const CChannel* c = mixer.GetChannel(channel);
    return c ? c->GetLeft() : 0;
}

int RawRight(const CChannelMixer& mixer, int channel) {
    const CChannel* c = mixer.GetChannel(channel);
    return c ? c->GetRight() : 0;
}

// The stored level of one mono channel, addressed as GetVolume addresses it.
int RawMono(const CChannelMixer& mixer, int channel) {
    if (mixer.GetPairMode() == 0) return RawLeft(mixer, channel > 8 ? 0 : channel);
    int element = (channel + 1) / 2;
    return channel % 2 == 1 ? RawRight(mixer, element) : RawLeft(mixer, element);
}

}  // namespace

int GetNewFadeLength() {
    return GetSecondsSetting("FadeSeconds", "5.00");
}

CFadeEffect::CFadeEffect(plat::HWND notifyWindow)
    : CFadeEffect(notifyWindow, EffectForLoading{}) {
    m_nFadeType = plat::GetProfile().GetProfileInt("Settings", "FadeType", FADE_LINEAR);
    m_nLength = GetNewFadeLength();
}

CFadeEffect::CFadeEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CTimedEffect(notifyWindow, how) {
    m_nType = EFFECT_FADE;
    m_strTypeName = "Fade";
    // A new fade fades out: silence on every channel it acts on.
    for (int c = 0; c <= CChannelMixer::kNormalChannels; ++c) {
        m_assignments.SetVolumeLeft(c, 0);
        m_assignments.SetVolumeRight(c, 0);
    }
}

CFadeEffect::CFadeEffect(const CFadeEffect& source)
    : CTimedEffect(source), m_nFadeType(source.m_nFadeType), m_pTarget(source.m_pTarget) {}

CFadeEffect::~CFadeEffect() {
    // Here, not only in the base: a step must not reach a fade half taken down.
    DeleteTimer();
}

CEffect* CFadeEffect::GetTarget() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    if (!m_pTarget || !m_pOwnerList || m_pOwnerList->GetIndex(m_pTarget) < 0) return nullptr;
    return m_pTarget;
}

CEffect* CFadeEffect::GetTargetAsSet() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_pTarget;
}

void CFadeEffect::SetTarget(CEffect* target) {
    plat::ScopedLock guard(GetEffectTimerLock());
    m_pTarget = target;
}

int CFadeEffect::GetScrubAccumulator() {
    return s_scrubAccumulator.load();
}

void CFadeEffect::ResetScrubAccumulator() {
    s_scrubAccumulator.store(0);
}

int CFadeEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CFadeEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        CEffect* target = GetTargetAsSet();
        int index = target && owner ? owner->GetIndex(target) : -1;
        ar << plat::LONG(index) << plat::LONG(m_nFadeType);
        return;
    }
    plat::LONG index, type;
    ar >> index >> type;
    // Only rows already loaded can be the target; a later or missing row leaves none.
    SetTarget(owner ? owner->GetEffect(index) : nullptr);
    m_nFadeType = type;
}

int CFadeEffect::Cue() {
    plat::ScopedLock guard(GetEffectTimerLock());
    int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    int result = 0;
    if (GetTarget()) {
        // A negative duration would never end.
        NewTimer(std::max(0, GetLength()), kStepPeriodMs);
        result = CEffect::Cue();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

void CFadeEffect::TakeSharedChannels(CEffect* target) {
    CEffectList* list = m_pOwnerList;
    if (!list) return;
    int last = m_liveLevels.GetPairMode() ? 2 * CChannelMixer::kNormalChannels
                                          : CChannelMixer::kNormalChannels;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* other = dynamic_cast<CFadeEffect*>(list->GetEffect(i));
        if (!other || other == this || other->GetTarget() != target) continue;
        int state = other->GetState();
        if (state != STATE_PLAYING && state != STATE_PAUSED) continue;
        for (int c = 1; c <= last; ++c)
            if (m_liveLevels.GetAssignFlag(c) && other->m_liveLevels.GetAssignFlag(c))
                other->m_liveLevels.SetAssignFlag(c, 0);
    }
}

int CFadeEffect::Play(int mode) {
    plat::ScopedLock guard(GetEffectTimerLock());
    CEffect* target = GetTarget();
    int result;
    if (!target || !m_pTimer) {
        result = 0;
    } else if (m_nState == STATE_PLAYING) {
        // A second start begins again from the target's stored levels.
        {
            plat::ScopedLock targetGuard(target->m_lock);
            m_startLevels.CopyVolumesFrom(target->m_assignments);
        }
        m_liveLevels.CopyVolumesFrom(m_assignments);
        RestartTimer();
        result = 0;
    } else {
        if (m_nState != STATE_PAUSED) {
            // Cued or scrubbed: start from where the target is now.
            {
                plat::ScopedLock targetGuard(target->m_lock);
                m_startLevels.CopyVolumesFrom(target->m_liveLevels);
            }
            m_liveLevels.CopyVolumesFrom(m_assignments);
            TakeSharedChannels(target);
        }
        m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
        result = CEffect::Play(mode);
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

void CFadeEffect::OnTimer(int code, int milliseconds) {
    if (code == CEffectTimer::CALL_PERIODIC)
        Step(milliseconds);
    else
        CTimedEffect::OnTimer(code, milliseconds);
}

double CFadeEffect::CurveValue(int fadeType, double start, double end, double percent) {
    if (start == end) return start;
    double p = std::clamp(percent, 0.0, 100.0);
    if (std::isnan(percent)) p = 0.0;
    double value;
    switch (fadeType) {
        case FADE_LOG:
            value = start > end ? end + 0.5 * std::log10(101.0 - p) * (start - end)
                                : start + 0.5 * std::log10(p) * (end - start);
            break;
        case FADE_ANTILOG:
            value = start > end ? start - 0.5 * std::log10(p) * (start - end)
                                : end - 0.5 * std::log10(101.0 - p) * (end - start);
            break;
        default:
            value = start + (end - start) * p / 100.0;
            break;
    }
    // Near the start the log forms run past the start level (and log10(0)
    // is not finite): the level must never jump beyond where it was.
    if (std::isnan(value)) return start;
    return std::clamp(value, std::min(start, end), std::max(start, end));
}

void CFadeEffect::Step(int t) {
    plat::ScopedLock guard(GetEffectTimerLock());
    // The target was in this fade's list when it was cued; a removal or a
    // replacement re-points it under the lock. The list itself belongs to
    // the user-interface thread and is not read here.
    CEffect* target = m_pTarget;
    if (!target || target->GetState() != STATE_PLAYING) return;

    int length = GetLength();
    double percent = length > 0 ? static_cast<double>(t) * 100.0 / length : 100.0;
    auto level = [&](int start, int end) {
        double value = CurveValue(m_nFadeType, start, end, percent);
        // The whole-number part of the exact value: a result that should be
        // whole must not lose a unit to binary rounding.
        double nearest = std::round(value);
        if (std::fabs(value - nearest) < 1e-6) value = nearest;
        return static_cast<int>(value);
    };

    // Ordered against an edit of the target's levels and against its release.
    plat::ScopedLock targetGuard(target->m_lock);
    CChannelMixer& live = target->m_liveLevels;
    if (m_liveLevels.GetPairMode() == 0) {
        for (int c = 0; c <= CChannelMixer::kNormalChannels; ++c) {
            if (!m_liveLevels.GetAssignFlag(c) || !m_startLevels.GetAssignFlag(c)) continue;
            live.SetVolumeLeft(c, level(RawLeft(m_startLevels, c), RawLeft(m_liveLevels, c)));
            live.SetVolumeRight(c, level(RawRight(m_startLevels, c), RawRight(m_liveLevels, c)));
        }
    } else {
        if (length > 0) AdjustTime();
        for (int c = 1; c <= 2 * CChannelMixer::kNormalChannels; ++c) {
            if (!m_liveLevels.GetAssignFlag(c) || !m_startLevels.GetAssignFlag(c)) continue;
            live.SetVolume(c, level(RawMono(m_startLevels, c), RawMono(m_liveLevels, c)));
        }
    }
    target->AdjustVolume(live);
}

void CFadeEffect::ScrubMoved(int mode, int value) {
    if (mode == SEEK_RELATIVE) s_scrubAccumulator.fetch_add(value);
    // The target follows every 100 ms of scrubbing, not every move.
    bool follow = m_nStateBeforeSeek == STATE_PLAYING;
    while (s_scrubAccumulator.load() < -kScrubStep) {
        s_scrubAccumulator.fetch_add(kScrubStep);
        if (follow) Step(m_nPosition);
    }
    while (s_scrubAccumulator.load() > kScrubStep) {
        s_scrubAccumulator.fetch_sub(kScrubStep);
        if (follow) Step(m_nPosition);
    }
}

int CFadeEffect::IntegrityCheck() {
    int result = GetTarget() ? 1 : 0;
    m_bError = result ? 0 : 1;
    return result;
}

void CFadeEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    // Always a decimal point, whatever the user's locale.
    char seconds[64];
    auto end = std::to_chars(seconds, seconds + sizeof seconds, GetLength() / 1000.0,
                             std::chars_format::fixed, 3)
                   .ptr;
    std::string cue, description;
    if (CEffect* target = GetTarget()) {
        std::string number = target->GetCueNumber();
        if (!number.empty()) cue = "Q" + number;
        description = target->GetDescription();
    }
    m_strDescription = "FADE (" + std::string(seconds, end) + ") " + cue + " " + description;
}

std::unique_ptr<CEffect> CFadeEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CFadeEffect(*this));
}

int CFadeEffect::DropTarget(CEffect* removed) {
    plat::ScopedLock guard(GetEffectTimerLock());
    if (!removed || m_pTarget != removed) return TARGET_NONE;
    // The pointer goes now: the steps must not reach the target once it is
    // deleted, which may come before this fade's own release.
    bool ownRow = m_pOwnerList && m_pOwnerList->GetIndex(removed) >= 0;
    m_pTarget = nullptr;
    // A fade whose target is in another list never had it as its target.
    return ownRow ? TARGET_GONE : TARGET_KEPT;
}

void CFadeEffect::ReplaceTarget(CEffect* old, CEffect* replacement) {
    plat::ScopedLock guard(GetEffectTimerLock());
    if (old && m_pTarget == old) m_pTarget = replacement;
}
