#include "engine/core/TimedEffect.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/CueNumber.h"
#include "engine/core/EffectTimer.h"
#include "platform/core/Profile.h"

namespace {

// Seconds as the setting holds them, in whole milliseconds (truncated). The
// setting is written with a decimal point; the user's locale must not change
// how it reads. Text that is not a number, or a negative one, gives 0.
int SecondsTextToMilliseconds(const std::string& text) {
    double ms = ReadLeadingNumber(text.data(), text.data() + text.size()) * 1000.0;
    if (!(ms > 0.0)) return 0;
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

}  // namespace

int GetSecondsSetting(const char* key, const char* defaultSeconds) {
    return SecondsTextToMilliseconds(
        plat::GetProfile().GetProfileString("Settings", key, defaultSeconds));
}

CTimedEffect::CTimedEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {}

CTimedEffect::CTimedEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {}

CTimedEffect::CTimedEffect(const CTimedEffect& source) : CEffect(source) {}

CTimedEffect::~CTimedEffect() {
    DeleteTimer();
}

void CTimedEffect::NewTimer(int durationMs, int periodMs) {
    plat::ScopedLock guard(GetEffectTimerLock());
    // An effect being scrubbed still holds its timer: it is replaced, not leaked.
    DeleteTimer();
    m_pTimer = periodMs > 0
                   ? new CEffectTimer(durationMs, periodMs, &CTimedEffect::TimerCallback, this)
                   : new CEffectTimer(durationMs, &CTimedEffect::TimerCallback, this);
}

void CTimedEffect::DeleteTimer() {
    plat::ScopedLock guard(GetEffectTimerLock());
    delete m_pTimer;
    m_pTimer = nullptr;
}

bool CTimedEffect::HasTimer() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_pTimer != nullptr;
}

void CTimedEffect::RestartTimer() {
    // The timer is set running too: it may have expired on the last tick and
    // would still call back.
    m_pTimer->SetElapsed(0);
    m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
    m_nPosition = 0;
    m_nLastTick = GetEngineTick();
}

void CTimedEffect::TimerCallback(int code, int milliseconds, void* owner) {
    // The tick holds the lock already; taken again so that the check and the
    // work form one step against a stop on the user-interface thread.
    plat::ScopedLock guard(GetEffectTimerLock());
    auto* effect = static_cast<CTimedEffect*>(owner);
    // Released meanwhile: the stop has ended it already.
    if (!effect->m_pTimer) return;
    effect->OnTimer(code, milliseconds);
}

void CTimedEffect::OnTimer(int code, int /*milliseconds*/) {
    if (code == CEffectTimer::CALL_EXPIRED) Release(RELEASE_FINISHED);
}

void CTimedEffect::ScrubMoved(int /*mode*/, int /*value*/) {}

void CTimedEffect::SetDuration(int ms) {
    m_nLength = ms;
}

int CTimedEffect::Pause() {
    plat::ScopedLock guard(GetEffectTimerLock());
    if (m_nState != STATE_PLAYING || !m_pTimer) return 0;
    // The position stops where the timer stops; a scrub then starts from it.
    AdjustTime();
    m_pTimer->SetState(CEffectTimer::TIMER_PAUSE);
    return CEffect::Pause();
}

int CTimedEffect::Stop() {
    return Release(RELEASE_STOPPED);
}

int CTimedEffect::Seek(int mode, int value) {
    plat::ScopedLock guard(GetEffectTimerLock());
    int state = m_nState;
    if (state != STATE_CUED && state != STATE_PLAYING && state != STATE_PAUSED &&
        state != STATE_SEEKING)
        return 0;

    switch (mode) {
        case SEEK_BEGIN: {
            // A second begin keeps the state to return to; taking "seeking"
            // instead would leave the effect held for good.
            if (state != STATE_SEEKING) {
                // The position catches up with the timer before both hold,
                // so that ending the scrub without a move changes nothing.
                AdjustTime();
                m_nStateBeforeSeek = state;
            }
            if (m_pTimer) m_pTimer->SetState(CEffectTimer::TIMER_PAUSE);
            int result = CEffect::Seek(mode, value);
            m_bError = result != 1 ? 1 : 0;
            return result;
        }
        case SEEK_END_SCRUB:
            if (state == STATE_SEEKING) {
                if (m_pTimer) m_pTimer->SetElapsed(m_nPosition);
                // Playing again through the effect's own start, from the
                // seeking state: a fade takes new start levels from its target.
                ReturnFromScrub();
            }
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            if (state == STATE_SEEKING) {
                AdjustTime();
                // A negative length holds the position at 0.
                m_nPosition = ScrubPosition(mode, value, GetLength());
                ScrubMoved(mode, value);
            }
            break;
        default:
            return 0;
    }
    // The scrub moves and its end succeed in every allowed state, even when
    // they change nothing.
    m_bError = 0;
    return 1;
}

int CTimedEffect::Release(int reason) {
    plat::ScopedLock guard(GetEffectTimerLock());
    DeleteTimer();
    return CEffect::Release(reason);
}

int CTimedEffect::HasDuration() const {
    return 1;
}
