#include "engine/core/WaitEffect.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectTimer.h"
#include "platform/core/Profile.h"

KIV_REGISTER_EFFECT(EFFECT_WAIT, CWaitEffect)

namespace {

// Seconds as the setting holds them, in whole milliseconds (truncated). The
// setting is written with a decimal point; the user's locale must not change
// how it reads. Text that is not a number, or a negative one, gives 0.
int SecondsTextToMilliseconds(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double seconds = 0.0;
    if (std::from_chars(p, end, seconds).ec != std::errc()) return 0;
    double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

}  // namespace

int GetNewWaitLength() {
    return SecondsTextToMilliseconds(
        plat::GetProfile().GetProfileString("Settings", "WaitSeconds", "3.00"));
}

CWaitEffect::CWaitEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {
    m_nType = EFFECT_WAIT;
    m_strTypeName = "Wait";
    m_nLength = GetNewWaitLength();
}

CWaitEffect::CWaitEffect(const CWaitEffect& source) : CEffect(source) {}

CWaitEffect::~CWaitEffect() {
    DeleteTimer();
}

void CWaitEffect::DeleteTimer() {
    plat::ScopedLock guard(GetEffectTimerLock());
    delete m_pTimer;
    m_pTimer = nullptr;
}

bool CWaitEffect::HasTimer() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_pTimer != nullptr;
}

void CWaitEffect::OnTimer(int code, int /*milliseconds*/, void* owner) {
    if (code != CEffectTimer::CALL_EXPIRED) return;
    // The tick holds the lock already; taken again so the check and the
    // release form one step against a stop on the user-interface thread.
    plat::ScopedLock guard(GetEffectTimerLock());
    auto* wait = static_cast<CWaitEffect*>(owner);
    // Released meanwhile: the stop has ended it already.
    if (!wait->m_pTimer) return;
    wait->Release(RELEASE_FINISHED);
}

int CWaitEffect::Properties(plat::Window* /*parent*/) {
    // A cued wait is cued again afterwards so that its timer has the new length.
    bool wasCued = m_nState == STATE_CUED;
    if (wasCued) Release(RELEASE_STOPPED);
    // The effect property sheet opens here, on the wait with a copy of it as
    // the working copy. Until it exists the edit counts as cancelled.
    int result = 2;
    if (result == 1 && m_strDescription.empty()) RefreshDescription();
    if (wasCued) Cue();
    return result;
}

void CWaitEffect::SetDuration(int ms) {
    m_nLength = ms;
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
    // A wait being scrubbed still holds its timer: it is replaced, not leaked.
    DeleteTimer();
    m_pTimer = new CEffectTimer(m_nLength, &CWaitEffect::OnTimer, this);
    return CEffect::Cue();
}

int CWaitEffect::Play(int mode) {
    plat::ScopedLock guard(GetEffectTimerLock());
    int result;
    if (!m_pTimer) {
        result = 0;  // not cued
    } else if (m_nState == STATE_PLAYING) {
        // A second start counts from 0 again. The timer is set running too:
        // it may have expired on the last tick and would still call back.
        m_pTimer->SetElapsed(0);
        m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
        m_nPosition = 0;
        m_nLastTick = GetEngineTick();
        result = 0;
    } else {
        // Cued, paused or scrubbed: the timer resumes with its elapsed time.
        m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
        result = CEffect::Play(mode);
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CWaitEffect::Pause() {
    plat::ScopedLock guard(GetEffectTimerLock());
    if (m_nState != STATE_PLAYING || !m_pTimer) return 0;
    // The position stops where the timer stops; a scrub then starts from it.
    AdjustTime();
    m_pTimer->SetState(CEffectTimer::TIMER_PAUSE);
    return CEffect::Pause();
}

int CWaitEffect::Stop() {
    return Release(RELEASE_STOPPED);
}

int CWaitEffect::Seek(int mode, int value) {
    plat::ScopedLock guard(GetEffectTimerLock());
    int state = m_nState;
    if (state != STATE_CUED && state != STATE_PLAYING && state != STATE_PAUSED &&
        state != STATE_SEEKING)
        return 0;

    switch (mode) {
        case SEEK_BEGIN: {
            // A second begin keeps the state to return to; taking "seeking"
            // instead would leave the wait held for good.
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
                switch (m_nStateBeforeSeek.exchange(STATE_IDLE)) {
                    case STATE_PLAYING:
                        Play(PLAY_MANUAL);
                        break;
                    case STATE_PAUSED:
                        m_nState = STATE_PAUSED;
                        break;
                    case STATE_CUED:
                        m_nState = STATE_CUED;
                        break;
                    default:
                        break;
                }
            }
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            if (state == STATE_SEEKING) {
                AdjustTime();
                long long length = m_nLength;
                long long position = mode == SEEK_RELATIVE  ? m_nPosition + 0LL + value
                                     : mode == SEEK_PERCENT ? length * value / 100
                                                            : value;
                if (position > length) position = length;
                if (position < 0) position = 0;
                m_nPosition = static_cast<int>(position);
            }
            break;
        default:
            return 0;
    }
    m_bError = 0;
    return 1;
}

int CWaitEffect::Release(int reason) {
    plat::ScopedLock guard(GetEffectTimerLock());
    DeleteTimer();
    return CEffect::Release(reason);
}

int CWaitEffect::HasDuration() const {
    return 1;
}

CEffect* CWaitEffect::Clone() const {
    return new CWaitEffect(*this);
}
