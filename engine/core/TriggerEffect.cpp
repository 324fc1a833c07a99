/*
 * Runs one stored action against another cue list, one of its rows, the engine or the clock, and
 * keeps the reference to that target usable while lists are opened, closed, renamed and edited.
 * The list is found by name through FindTargetList; ResolveTarget then settles the row from cached
 * pointer, id or stored row, in that order. GetTargetEffect only checks the pointer that
 * ResolveTarget left, so callers wanting a fresh answer resolve first. Play does this, hands list
 * and row to DoAction, then releases the trigger. Loading only stores id, name and row;
 * ResolveTargetAfterLoad turns them into pointers.
 */
#include "engine/core/TriggerEffect.h"

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_TRIGGER, CTriggerEffect)

namespace {

// The first list format whose trigger records carry the target's id.
constexpr int kFirstVersionWithTargetId = 511;

// These actions need a target row as well as a list. The test relies on the order of the action
// codes: a code added inside the range becomes a row action, and Play then refuses it without a
// target.
bool IsEffectAction(int action) {
    return (action >= ACTION_PLAY_EFFECT && action <= ACTION_GOTO_EFFECT_TRIGGER) ||
           action == ACTION_GOTO_EFFECT;
}

// Also a range test on the code order. ACTION_PANIC_ALL stays outside because it needs no list.
bool IsListAction(int action) {
    return action >= ACTION_CUE_LIST && action <= ACTION_PANIC_LIST;
}

}  // namespace

CTriggerEffect::CTriggerEffect(plat::HWND notifyWindow)
    : CTriggerEffect(notifyWindow, EffectForLoading{}) {}

CTriggerEffect::CTriggerEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_TRIGGER;
    m_strTypeName = "Trigger";
}

// With the id left at -1, the copy takes it from the copied row pointer at its first
// ResolveTarget, provided that row is still in the list; otherwise it goes by the copied row
// index.
CTriggerEffect::CTriggerEffect(const CTriggerEffect& source)
    : CEffect(source),
      m_strListName(source.m_strListName),
      m_nTargetIndex(source.m_nTargetIndex),
      m_nAction(source.m_nAction),
      m_nHours(source.m_nHours),
      m_nMinutes(source.m_nMinutes),
      m_nSeconds(source.m_nSeconds),
      m_nFrames(source.m_nFrames),
      m_pTargetEffect(source.m_pTargetEffect) {}

std::string CTriggerEffect::GetActionName(int action) {
    switch (action) {
        case ACTION_PLAY_EFFECT:
            return "Play Effect";
        case ACTION_CUE_EFFECT:
            return "Cue Effect";
        case ACTION_PAUSE_EFFECT:
            return "Pause Effect";
        case ACTION_STOP_EFFECT:
            return "Stop Effect";
        case ACTION_CUE_LIST:
            return "Cue List";
        case ACTION_GO_LIST:
            return "Go List";
        case ACTION_PAUSE_LIST:
            return "Pause List";
        case ACTION_STOP_LIST:
            return "Stop List";
        case ACTION_PANIC_LIST:
            return "Panic List";
        case ACTION_GOTO_EFFECT:
            return "Goto Effect";
        case ACTION_PANIC_ALL:
            return "Panic All";
        case ACTION_SET_CLOCK:
            return "Set Clock";
        case ACTION_START_CLOCK:
            return "Start Clock";
        case ACTION_STOP_CLOCK:
            return "Stop Clock";
        default:
            return std::string();
    }
}

// An open list with the stored name wins over the cached one. If the cached "Act One" is renamed
// while another open list is called "Act One", the trigger moves to that other list; the rename is
// followed only when no open list has the old name.
CEffectList* CTriggerEffect::FindTargetList() {
    CEffectList* found = nullptr;
    bool cachedOpen = false;
    if (CEffectEngine* engine = GetEffectEngine()) {
        for (CEffectList* list : engine->GetLists()) {
            if (list->GetKind() != CEffectList::LIST_CUES) continue;
            // Only compared: the cached list may have been closed.
            if (list == m_pTargetList) cachedOpen = true;
            // The first match is kept, so of two lists with the same name the earlier one in the
            // engine's order is the target.
            if (!found && list->GetName() == m_strListName) found = list;
        }
    }
    if (!found && cachedOpen) {
        // The list got a new name: the trigger follows it.
        found = m_pTargetList;
        m_strListName = found->GetName();
    }
    // Stored even when null: once the list is found closed the cache is dropped, and only the name
    // can find it again.
    m_pTargetList = found;
    return found;
}

void CTriggerEffect::ResolveTarget() {
    CEffectList* list = FindTargetList();
    if (!list) {
        m_pTargetEffect = nullptr;
        return;
    }
    // The cached row counts only while it is in the list and still carries
    // the id: a list closed and opened again may hold another row at the
    // same address.
    int row = m_pTargetEffect ? list->GetIndex(m_pTargetEffect) : -1;
    // An id of -1 accepts the cached row as it is; SetTarget and ReplaceTarget rely on this to
    // bring in a new row.
    if (row >= 0 && m_nTargetId != -1 && m_pTargetEffect->m_nId != m_nTargetId) row = -1;
    if (row >= 0) {
        m_nTargetIndex = row;
        m_nTargetId = m_pTargetEffect->m_nId;
    } else if (m_nTargetId != -1) {
        // Known by its id: a target that is gone stays gone, whatever row
        // now stands where it stood.
        m_nTargetIndex = list->FindIndexById(m_nTargetId);
        m_pTargetEffect = list->GetEffect(m_nTargetIndex);
    } else {
        // Lists saved before ids existed name the row only.
        m_pTargetEffect = list->GetEffect(m_nTargetIndex);
    }
    // A trigger may not be its own target. The id goes too, or the next search would find this row
    // by it again.
    if (m_pTargetEffect == this) {
        m_pTargetEffect = nullptr;
        m_nTargetId = -1;
    }
}

// The pointer is looked up in the list before anyone may follow it, so a row that has been deleted
// yields null without being touched.
CEffect* CTriggerEffect::GetTargetEffect() {
    CEffectList* list = FindTargetList();
    if (!list || !m_pTargetEffect || list->GetIndex(m_pTargetEffect) < 0) return nullptr;
    return m_pTargetEffect;
}

int CTriggerEffect::Properties(plat::Window* parent) {
    int result = EditWithWorkingCopy(parent);
    if (result == 1) ResolveTarget();
    return result;
}

void CTriggerEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        CEffectList* list = FindTargetList();
        CEffect* target = GetTargetEffect();
        // A target set or replaced since the last resolve has no id yet; it must have one before
        // the record is written.
        if (target && m_nTargetId == -1) m_nTargetId = target->m_nId;
        // With the target list closed the stored row is all there is to
        // find the target by later: it is kept, not lost.
        int index = !list ? m_nTargetIndex : target ? list->GetIndex(target) : -1;
        ar << plat::LONG(m_nTargetId) << m_strListName << plat::LONG(m_nAction)
           << plat::LONG(m_nHours) << plat::LONG(m_nMinutes) << plat::LONG(m_nSeconds)
           << plat::LONG(m_nFrames) << plat::LONG(index);
        return;
    }
    int version = owner ? owner->m_nFormatVersion : LIST_FORMAT_VERSION;
    plat::LONG id = -1, action, hours, minutes, seconds, frames, index;
    // Format 505, for example, has no id field, so nothing is read and the id stays -1, which
    // sends ResolveTarget to the stored row. A record without an owner is read as the current
    // format.
    if (version < 500 || version >= kFirstVersionWithTargetId) ar >> id;
    std::string listName;
    ar >> listName >> action >> hours >> minutes >> seconds >> frames >> index;
    m_nTargetId = id;
    m_strListName = listName;
    m_nAction = action;
    m_nHours = hours;
    m_nMinutes = minutes;
    m_nSeconds = seconds;
    m_nFrames = frames;
    m_nTargetIndex = index;
    // Pointers from before the load do not belong to the new record and would be preferred to its
    // id or row.
    m_pTargetEffect = nullptr;
    m_pTargetList = nullptr;
}

// The list passed in serves only to reach its owner window; the target list is still found by
// name.
void CTriggerEffect::ResolveTargetAfterLoad(CEffectList* list) {
    if (m_nTargetId == -1 && list)
        if (plat::HWND owner = list->GetOwnerHwnd())
            plat::PostMessage(owner, WM_LIST_CHANGED, 0, 0);
    ResolveTarget();
}

int CTriggerEffect::Cue() {
    int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    ResolveTarget();
    return CEffect::Cue();
}

int CTriggerEffect::DoAction(CEffectList* list, int index) {
    CEffectEngine* engine = GetEffectEngine();
    // Posted actions run later, when the window handles the message. A result of 1 means the
    // message was queued, not that the list has acted; a list without an owner window gives 0.
    auto post = [list](plat::UINT msg, plat::WPARAM wParam) {
        plat::HWND owner = list->GetOwnerHwnd();
        return owner && plat::PostMessage(owner, msg, wParam, reinterpret_cast<plat::LPARAM>(list))
                   ? 1
                   : 0;
    };
    if ((IsEffectAction(m_nAction) || IsListAction(m_nAction)) && !list) return 0;
    switch (m_nAction) {
        case ACTION_PLAY_EFFECT:
            // The cue's result is ignored; the outcome of the action is that of Play.
            list->Cue(index);
            return list->Play(index, PLAY_MANUAL);
        case ACTION_CUE_EFFECT:
            return list->Cue(index);
        case ACTION_PAUSE_EFFECT:
            return list->Pause(index);
        case ACTION_STOP_EFFECT:
            return list->Stop(index);
        case ACTION_GOTO_EFFECT_TRIGGER:
        case ACTION_GOTO_EFFECT:
            return post(WM_LIST_SELECT, static_cast<plat::WPARAM>(index));
        case ACTION_CUE_LIST:
            return post(WM_LIST_CUE, 0);
        case ACTION_GO_LIST:
            return post(WM_LIST_GO, 0);
        case ACTION_PAUSE_LIST:
            return post(WM_LIST_PAUSE, 0);
        case ACTION_STOP_LIST:
            return post(WM_LIST_STOP, 0);
        case ACTION_PANIC_LIST:
            list->Panic();
            return 1;
        case ACTION_PANIC_ALL:
            if (!engine) return 0;
            engine->Panic();
            return 1;
        case ACTION_SET_CLOCK:
            if (!engine) return 0;
            engine->SetTimeCode(m_nHours, m_nMinutes, m_nSeconds, m_nFrames);
            return 1;
        case ACTION_START_CLOCK:
            if (!engine) return 0;
            engine->StartTimeCode(-1, -1, -1, -1);
            return 1;
        case ACTION_STOP_CLOCK:
            if (!engine) return 0;
            engine->StopTimeCode();
            return 1;
        default:
            return 0;
    }
}

// Runs the action first and the base Play only if it succeeded, but releases in both cases.
int CTriggerEffect::Play(int mode) {
    // Triggers that play each other in a ring would never return.
    if (m_bActing) {
        // If trigger A plays B and B plays A, the second entry into A stops here with 0 while the
        // first is still inside DoAction.
        m_bError = 1;
        return 0;
    }
    // Found again here too: the target list may have been closed or opened
    // again since the cue.
    ResolveTarget();
    CEffectList* list = FindTargetList();
    CEffect* target = GetTargetEffect();
    // A non-null target implies a non-null list, since GetTargetEffect checks both. List actions
    // get -1 here and ignore it.
    int index = target ? list->GetIndex(target) : -1;
    m_bActing = true;
    // An effect action without its row does nothing rather than act on
    // another row of the list.
    int result = IsEffectAction(m_nAction) && !target ? 0 : DoAction(list, index);
    m_bActing = false;
    if (result != 0) CEffect::Play(mode);
    // Released whatever happened, so that a following autofollow or wait goes on.
    CEffect::Release(RELEASE_FINISHED);
    // Set last, so it replaces what a nested call left in the flag. Any result other than 1 counts
    // as an error, not only 0.
    m_bError = result != 1 ? 1 : 0;
    return result;
}

// The action is over before Play returns, so there is no running time to hold.
int CTriggerEffect::Pause() {
    return 0;
}

// Row actions need list and row, list actions the list, panic-all the engine; clock actions and
// unknown codes pass.
int CTriggerEffect::IntegrityCheck() {
    ResolveTarget();
    CEffectList* list = FindTargetList();
    bool pass;
    if (IsEffectAction(m_nAction))
        pass = list && m_pTargetEffect && list->GetIndex(m_pTargetEffect) >= 0;
    else if (IsListAction(m_nAction))
        pass = list != nullptr;
    else if (m_nAction == ACTION_PANIC_ALL)
        pass = GetEffectEngine() != nullptr;
    else
        pass = true;
    m_bError = pass ? 0 : 1;
    return pass ? 1 : 0;
}

// A custom description is left alone, and the error flag with it.
void CTriggerEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    m_bError = 0;
    ResolveTarget();
    std::string name = GetActionName(m_nAction);
    if (m_nAction == ACTION_PANIC_ALL || m_nAction == ACTION_START_CLOCK ||
        m_nAction == ACTION_STOP_CLOCK) {
        m_strDescription = name;
        return;
    }
    if (m_nAction == ACTION_SET_CLOCK) {
        m_strDescription = plat::Format("Set Clock to %02d:%02d:%02d.%02d", m_nHours, m_nMinutes,
                                        m_nSeconds, m_nFrames);
        return;
    }
    CEffectList* list = FindTargetList();
    if (!list) {
        m_strDescription = name;
        return;
    }
    CEffect* target = GetTargetEffect();
    // A row action whose target is missing falls through to the list form below, naming the list
    // without a row.
    if (target && IsEffectAction(m_nAction)) {
        std::string cue = target->GetCueNumber();
        std::string text =
            cue.empty() ? target->GetDescription() : "Q" + cue + " " + target->GetDescription();
        m_strDescription =
            plat::Format("%s: {%s} %s \"%s\"", name.c_str(), list->GetListLetter().c_str(),
                         list->GetName().c_str(), text.c_str());
        return;
    }
    m_strDescription = plat::Format("%s: {%s} %s", name.c_str(), list->GetListLetter().c_str(),
                                    list->GetName().c_str());
}

std::unique_ptr<CEffect> CTriggerEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CTriggerEffect(*this));
}

// A set id is kept, so a later ResolveTarget searches for that id instead of taking whichever row
// now stands at the old index.
int CTriggerEffect::DropTarget(CEffect* removed) {
    if (!removed || m_pTargetEffect != removed) return TARGET_NONE;
    m_pTargetEffect = nullptr;
    return TARGET_GONE;
}

void CTriggerEffect::ReplaceTarget(CEffect* old, CEffect* replacement) {
    if (!old || m_pTargetEffect != old) return;
    m_pTargetEffect = replacement;
    // With the old id kept, ResolveTarget would reject the replacement as a mismatch and search
    // for the old row.
    m_nTargetId = -1;
}
