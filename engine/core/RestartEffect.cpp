#include "engine/core/RestartEffect.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_RESTART, CRestartEffect)

int GetNewRestartWait() {
    return GetSecondsSetting("WaitSeconds", "5.00");
}

CRestartEffect::CRestartEffect(plat::HWND notifyWindow)
    : CRestartEffect(notifyWindow, EffectForLoading{}) {
    m_nLength = GetNewRestartWait();
}

CRestartEffect::CRestartEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CTimedEffect(notifyWindow, how) {
    m_nType = EFFECT_RESTART;
    m_strTypeName = "Restart";
}

CRestartEffect::CRestartEffect(const CRestartEffect& source)
    : CTimedEffect(source),
      m_bSetTimeCode(source.m_bSetTimeCode),
      m_bStopAll(source.m_bStopAll),
      m_nHours(source.m_nHours),
      m_nMinutes(source.m_nMinutes),
      m_nSeconds(source.m_nSeconds),
      m_nFrames(source.m_nFrames),
      m_nTargetIndex(source.m_nTargetIndex),
      m_pTarget(source.m_pTarget) {}

CRestartEffect::~CRestartEffect() {
    // Here, not only in the base: an expiry must not reach a restart half taken down.
    DeleteTimer();
}

CEffect* CRestartEffect::GetTarget() const {
    // A copy outside its source's list keeps a pointer it must not follow.
    if (!m_pTarget || !m_pOwnerList || m_pOwnerList->GetIndex(m_pTarget) < 0) return nullptr;
    return m_pTarget;
}

int CRestartEffect::GetTargetRow() const {
    CEffect* target = GetTarget();
    return target ? m_pOwnerList->GetIndex(target) : -1;
}

int CRestartEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CRestartEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        int index = m_pTarget && owner ? owner->GetIndex(m_pTarget) : -1;
        ar << plat::LONG(m_bSetTimeCode) << plat::LONG(m_nHours) << plat::LONG(m_nMinutes)
           << plat::LONG(m_nSeconds) << plat::LONG(m_nFrames) << plat::LONG(m_bStopAll)
           << plat::LONG(index);
        return;
    }
    plat::LONG setTimeCode, hours, minutes, seconds, frames, stopAll, index;
    ar >> setTimeCode >> hours >> minutes >> seconds >> frames >> stopAll >> index;
    // Every field is kept: a saved show must come back with its clock time
    // and its stop of the list.
    m_bSetTimeCode = setTimeCode;
    m_nHours = hours;
    m_nMinutes = minutes;
    m_nSeconds = seconds;
    m_nFrames = frames;
    m_bStopAll = stopAll;
    m_nTargetIndex = index;
    // The row may come later in the record: found once every row is in.
    m_pTarget = nullptr;
}

void CRestartEffect::ResolveTargetAfterLoad(CEffectList* list) {
    m_pTarget = list ? list->GetEffect(m_nTargetIndex) : nullptr;
}

int CRestartEffect::Cue() {
    plat::ScopedLock guard(GetEffectTimerLock());
    int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    m_bWaitOver = false;
    // A negative wait would never end.
    NewTimer(std::max(0, GetLength()));
    return CEffect::Cue();
}

int CRestartEffect::Play(int mode) {
    plat::ScopedLock guard(GetEffectTimerLock());
    int result = 0;
    if (m_pTimer) {
        m_pTimer->SetState(CEffectTimer::TIMER_RUNNING);
        result = CEffect::Play(mode);
        if (m_hNotifyWnd)
            plat::PostMessage(m_hNotifyWnd, WM_EFFECT_RESTART,
                              static_cast<plat::WPARAM>(GetTargetRow()), 0);
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CRestartEffect::Stop() {
    {
        plat::ScopedLock guard(GetEffectTimerLock());
        m_bWaitOver = false;
        DeleteTimer();
    }
    return CEffect::Stop();
}

void CRestartEffect::OnTimer(int code, int /*milliseconds*/) {
    if (code != CEffectTimer::CALL_EXPIRED) return;
    // The list is the user-interface thread's: it stops its rows and
    // releases this one there.
    m_bWaitOver = true;
    if (m_hListWnd && plat::PostMessage(m_hListWnd, WM_RESTART_WAIT_OVER, 0,
                                        reinterpret_cast<plat::LPARAM>(this)))
        return;
    // No list to stop.
    m_bWaitOver = false;
    Release(RELEASE_FINISHED);
}

void CRestartEffect::WaitOver() {
    if (!m_bWaitOver.exchange(false) || !HasTimer()) return;
    Release(RELEASE_FINISHED);
}

int CRestartEffect::Release(int reason) {
    {
        plat::ScopedLock guard(GetEffectTimerLock());
        m_bWaitOver = false;
        DeleteTimer();
    }
    // The panic releases this row too (stopped); its own finished release
    // comes after, so the document GOes once everything has stopped.
    if (reason == RELEASE_FINISHED && m_bStopAll && m_pOwnerList) m_pOwnerList->Panic();
    // A quiet release is the list letting go of the row (removal, closing the
    // document): the show's clock is no business of it.
    if (m_bSetTimeCode && reason != RELEASE_QUIET)
        if (CEffectEngine* engine = GetEffectEngine())
            engine->SetTimeCode(m_nHours, m_nMinutes, m_nSeconds, m_nFrames);
    return CEffect::Release(reason);
}

int CRestartEffect::IntegrityCheck() {
    int result = GetTarget() ? 1 : 0;
    m_bError = result ? 0 : 1;
    return result;
}

void CRestartEffect::GetDetails(std::string& text) const {
    CEffect* target = GetTarget();
    text = plat::Format("Restart cue %s.  Wait %d.  TimeCode %d:%d:%d.%d  %s",
                        target ? target->GetListText().c_str() : "", GetLength(), m_nHours,
                        m_nMinutes, m_nSeconds, m_nFrames, m_bStopAll ? "Stop Playing Cues" : " ");
}

void CRestartEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    if (!GetTarget() && m_pOwnerList) {
        CEffect* target = m_pOwnerList->GetEffect(m_nTargetIndex);
        if (!target) {
            target = m_pOwnerList->GetEffect(0);
            m_nTargetIndex = 0;
        }
        m_pTarget = target;
    }
    // Always a decimal point, whatever the user's locale.
    char seconds[64];
    auto end = std::to_chars(seconds, seconds + sizeof seconds, GetLength() / 1000.0,
                             std::chars_format::fixed, 3)
                   .ptr;
    std::string cue, description;
    CEffect* target = GetTarget();
    if (target && target != this) {
        std::string number = target->GetCueNumber();
        if (!number.empty()) cue = "Q" + number;
        description = target->GetDescription();
    }
    m_strDescription = "RESTART (" + std::string(seconds, end) + ") " + cue + " " + description;
}

std::unique_ptr<CEffect> CRestartEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CRestartEffect(*this));
}

int CRestartEffect::DropTarget(CEffect* removed) {
    if (!removed || m_pTarget != removed) return TARGET_NONE;
    // The restart stays; it finds a row again by its stored index.
    m_pTarget = nullptr;
    return TARGET_KEPT;
}

void CRestartEffect::ReplaceTarget(CEffect* old, CEffect* replacement) {
    if (old && m_pTarget == old) m_pTarget = replacement;
}
