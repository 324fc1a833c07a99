#include "engine/core/WaitEffect.h"

#include <charconv>
#include <string>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectTimer.h"

KIV_REGISTER_EFFECT(EFFECT_WAIT, CWaitEffect)

int GetNewWaitLength() {
    return GetSecondsSetting("WaitSeconds", "3.00");
}

CWaitEffect::CWaitEffect(plat::HWND notifyWindow)
    : CWaitEffect(notifyWindow, EffectForLoading{}) {
    m_nLength = GetNewWaitLength();
}

CWaitEffect::CWaitEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CTimedEffect(notifyWindow, how) {
    m_nType = EFFECT_WAIT;
    m_strTypeName = "Wait";
}

CWaitEffect::CWaitEffect(const CWaitEffect& source) : CTimedEffect(source) {}

CWaitEffect::~CWaitEffect() {
    // Here, not only in the base: a callback must not reach a wait half taken down.
    DeleteTimer();
}

int CWaitEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CWaitEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    // Always a decimal point, whatever the user's locale.
    char seconds[64];
    auto result = std::to_chars(seconds, seconds + sizeof seconds, m_nLength * 0.001,
                                std::chars_format::fixed, 3);
    m_strDescription = "     WAIT " + std::string(seconds, result.ptr);
}

int CWaitEffect::Cue() {
    plat::ScopedLock guard(GetEffectTimerLock());
    int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    NewTimer(m_nLength);
    return CEffect::Cue();
}

int CWaitEffect::Play(int mode) {
    plat::ScopedLock guard(GetEffectTimerLock());
    int result;
    if (!m_pTimer) {
        result = 0;  // not cued
    } else if (m_nState == STATE_PLAYING) {
        // A second start counts from 0 again.
        RestartTimer();
        result = 0;
    } else {
        // Cued, paused or scrubbed: the timer resumes with its elapsed time.
        m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
        result = CEffect::Play(mode);
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

std::unique_ptr<CEffect> CWaitEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CWaitEffect(*this));
}

int CWaitEffect::ReleaseEarly() {
    ++m_nEarlyReleases;
    return Release(RELEASE_FINISHED);
}

bool CWaitEffect::TakeEarlyRelease() {
    if (m_nEarlyReleases == 0) return false;
    --m_nEarlyReleases;
    return true;
}
