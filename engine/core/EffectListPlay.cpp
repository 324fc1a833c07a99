// The play logic of an effect list: per-row operations, list-wide
// operations, the time-code schedule, and the chaining of autofollow and
// wait rows driven by the releases that effects post to the list window.
#include <unordered_set>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/WaitEffect.h"

template <class F>
void CEffectList::ForEachRow(F f) {
    const std::vector<CEffect*> rows = m_effects;
    // Looked up only once the rows changed, and rebuilt once per change, so a
    // walk over a long list stays linear.
    std::unordered_set<const CEffect*> present;
    bool changed = false;
    unsigned seen = m_nRowEdits;
    for (CEffect* e : rows) {
        if (m_nRowEdits != seen) {
            present.clear();
            present.insert(m_effects.begin(), m_effects.end());
            seen = m_nRowEdits;
            changed = true;
        }
        if (changed && present.count(e) == 0) continue;
        f(e);
    }
}

int CEffectList::Cue(int index) {
    KIV_ASSERT_UI_THREAD();
    CEffect* e = GetEffect(index);
    return e ? e->Cue() : 0;
}

namespace {

// Play without the release of a zero-length wait: zeroWait is the wait after
// the row when it was started and has no length.
int PlayRow(CEffectList& list, int index, int mode, CWaitEffect*& zeroWait) {
    CEffect* e = list.GetEffect(index);
    if (!e) return 0;
    CEffect* previous = list.GetEffect(index - 1);
    // A manual start disarms the autofollow or cancels the wait that led here.
    if (previous && mode != PLAY_BY_AUTOFOLLOW && mode != PLAY_BY_WAIT &&
        (previous->m_nType == EFFECT_AUTOFOLLOW || previous->m_nType == EFFECT_WAIT)) {
        previous->Stop();
        previous->Release(RELEASE_STOPPED);
    }
    if (CEffect* next = list.GetEffect(index + 1)) {
        if (next->m_nType == EFFECT_AUTOFOLLOW) {
            next->Play(PLAY_MANUAL);
        } else if (next->m_nType == EFFECT_WAIT) {
            next->Cue();
            next->Play(PLAY_MANUAL);
            if (next->GetLength() <= 0 && next->GetState() == STATE_PLAYING)
                zeroWait = dynamic_cast<CWaitEffect*>(next);
        }
    }
    // An autofollow reached while nothing plays before it makes the document GO on.
    if (e->m_nType == EFFECT_AUTOFOLLOW && previous && previous->GetState() != STATE_PLAYING) {
        e->Release(RELEASE_FINISHED);
        if (plat::HWND owner = list.GetOwnerHwnd())
            plat::PostMessage(owner, WM_LIST_GO, 0, reinterpret_cast<plat::LPARAM>(&list));
        return 1;
    }
    return e->Play(mode);
}

}  // namespace

int CEffectList::Play(int index, int mode) {
    KIV_ASSERT_UI_THREAD();
    CWaitEffect* zeroWait = nullptr;
    const int result = PlayRow(*this, index, mode, zeroWait);
    // A wait of no length starts the row after it in this same GO, not one
    // or two timer ticks later: a chain of such rows starts together. A loop,
    // not a recursion, however long the chain.
    while (zeroWait) {
        CWaitEffect* wait = zeroWait;
        zeroWait = nullptr;
        const int at = GetIndex(wait);
        if (at < 0 || wait->GetState() != STATE_PLAYING) break;
        wait->ReleaseEarly();
        Cue(at + 1);
        PlayRow(*this, at + 1, PLAY_BY_WAIT, zeroWait);
    }
    return result;
}

int CEffectList::PlaySample(int index) {
    CEffect* e = GetEffect(index);
    if (!e || !e->Cue()) return 0;
    return e->Play(PLAY_MANUAL);
}

int CEffectList::Pause(int index) {
    CEffect* e = GetEffect(index);
    return e ? e->Pause() : 0;
}

int CEffectList::Stop(int index) {
    CEffect* e = GetEffect(index);
    return e ? e->Stop() : 0;
}

int CEffectList::Seek(int index, int mode, int value) {
    CEffect* e = GetEffect(index);
    return e ? e->Seek(mode, value) : 0;
}

// A release may remove or add rows: the walks skip what has gone.
void CEffectList::Panic() {
    ForEachRow([](CEffect* e) {
        if (e->GetState() != STATE_IDLE) e->Release(RELEASE_STOPPED);
    });
}

int CEffectList::ReleaseAll() {
    int count = 0;
    ForEachRow([&count](CEffect* e) {
        if (e->GetState() != STATE_IDLE && e->Release(RELEASE_QUIET) == 1) ++count;
    });
    return count;
}

int CEffectList::PauseAll() {
    int count = 0;
    ForEachRow([&count](CEffect* e) {
        if (e->GetState() == STATE_PLAYING) {
            e->Pause();
            ++count;
        }
    });
    return count;
}

int CEffectList::ResumeAll() {
    int count = 0;
    ForEachRow([&count](CEffect* e) {
        if (e->GetState() == STATE_PAUSED) {
            e->Play(PLAY_MANUAL);
            ++count;
        }
    });
    return count;
}

int CEffectList::Goto(plat::DWORD clockMs) {
    ForEachRow([this, clockMs](CEffect* e) {
        if (!e->m_bTimeCode || !e->m_pOwnerList) return;
        long long t = StampMilliseconds(*e);
        e->AdjustTime();
        long long ms = clockMs;
        if (ms > t && ms < t + e->GetLength())
            e->Goto(static_cast<int>(ms - t), m_bTimeCodeSchedule);
        else if (e->GetState() == STATE_PLAYING)
            e->Stop();
    });
    return 1;
}

void CEffectList::TimeCode(int on) {
    if (on != 1) {
        // The table is shared by every list: switching one off clears all, so
        // every list's schedule flag goes down with it.
        ClearTimeCodeTriggers();
        m_bTimeCodeSchedule = 0;
        if (CEffectEngine* engine = GetEffectEngine())
            for (CEffectList* list : engine->GetLists()) list->m_bTimeCodeSchedule = 0;
        return;
    }
    if (m_bTimeCodeSchedule) return;
    m_bTimeCodeSchedule = 1;
    for (CEffect* e : m_effects)
        if (e->m_bTimeCode && e->m_pOwnerList)
            AddTimeCodeTrigger(GetSafeHwnd(), WM_TIMECODE_EVENT, StampMilliseconds(*e), e);
    if (GetTimeCodeMode() != TIMECODE_CHASING) Goto(GetTimeCodeTime());
}

CEffect* CEffectList::LiveEffect(plat::LPARAM lParam) const {
    auto* effect = reinterpret_cast<CEffect*>(lParam);
    return effect && GetIndex(effect) >= 0 ? effect : nullptr;
}

void CEffectList::OnEffectReleased(int reason, CEffect* x) {
    if (m_pPendingAutofollow) {
        CEffect* pending = m_pPendingAutofollow;
        m_pPendingAutofollow = nullptr;
        if (GetIndex(pending) >= 0) pending->Release(RELEASE_FINISHED);
    }
    if (reason == RELEASE_STOPPED) return;
    int i = GetIndex(x);
    if (i < 0) return;
    // A wait of no length that Play released started the row after it already.
    if (x->m_nType == EFFECT_WAIT)
        if (auto* wait = dynamic_cast<CWaitEffect*>(x); wait && wait->TakeEarlyRelease()) return;
    CEffect* next = GetEffect(i + 1);
    if (next && next->m_nType == EFFECT_AUTOFOLLOW && next->GetState() == STATE_PLAYING) {
        next->Release(RELEASE_FINISHED);
        m_pPendingAutofollow = next;
        Cue(i + 2);
        Play(i + 2, PLAY_BY_AUTOFOLLOW);
    }
    if (x->m_nType == EFFECT_WAIT) {
        Cue(i + 1);
        Play(i + 1, PLAY_BY_WAIT);
    }
}

plat::LRESULT CEffectList::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (msg) {
        case WM_EFFECT_RELEASED:
            // The pointer is only compared here, never followed unless still listed.
            OnEffectReleased(static_cast<int>(wParam), reinterpret_cast<CEffect*>(lParam));
            return 0;
        case WM_TIMECODE_EVENT:
            if (CEffect* e = LiveEffect(lParam)) {
                int i = GetIndex(e);
                Cue(i);
                Play(i, PLAY_BY_TIMECODE);
            }
            return 0;
        case WM_WAVE_DONE:
        case WM_WAVE_DONE_ALT:
            if (CEffect* e = LiveEffect(lParam)) e->Release(RELEASE_FINISHED);
            return 0;
        case WM_RESTART_WAIT_OVER:
            if (auto* restart = dynamic_cast<CRestartEffect*>(LiveEffect(lParam)))
                restart->WaitOver();
            return 0;
        case WM_MIDITRACK_DONE:
            if (CEffect* e = LiveEffect(lParam)) {
                int type = e->m_nType;
                if (type == EFFECT_MIDI_SEQUENCE || type == EFFECT_MIDI_COMMAND ||
                    type == EFFECT_MSC) {
                    // wParam 1: its port was lost, the cue ends failed.
                    e->Release(RELEASE_FINISHED);
                    if (wParam) e->m_bError = 1;
                }
            }
            return 0;
        default:
            return plat::Window::OnMessage(msg, wParam, lParam);
    }
}
