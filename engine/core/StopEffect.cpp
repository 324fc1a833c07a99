/*
 * Each stop row keeps plain pointers to other rows: Play goes through them, calls Stop on each and
 * then releases its own row as finished. A record holds the targets' positions in the list, which
 * loading turns back into pointers, so an entry can be null and the loops test for that. Since no
 * target is owned here, a row that goes away has to be taken out through DropTarget or
 * ReplaceTarget, or a later Play would call into a deleted effect.
 */
#include "engine/core/StopEffect.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"

KIV_REGISTER_EFFECT(EFFECT_STOP, CStopEffect)

CStopEffect::CStopEffect(plat::HWND notifyWindow) : CStopEffect(notifyWindow, EffectForLoading{}) {}

CStopEffect::CStopEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_STOP;
    m_strTypeName = "Stop";
}

CStopEffect::CStopEffect(const CStopEffect& source) : CEffect(source) {}

// Duplicates are not filtered: an effect added twice is stopped twice and shows twice in the
// description.
void CStopEffect::AddTarget(CEffect* effect) {
    m_targets.push_back(effect);
}

int CStopEffect::RemoveTarget(CEffect* effect) {
    // Null must not match, or the null entries left by loading would be erased as if they were a
    // target.
    if (!effect) return 0;
    auto end = std::remove(m_targets.begin(), m_targets.end(), effect);
    if (end == m_targets.end()) return 0;
    m_targets.erase(end, m_targets.end());
    return 1;
}

int CStopEffect::HasTarget(CEffect* effect) const {
    if (!effect) return 0;
    return std::find(m_targets.begin(), m_targets.end(), effect) != m_targets.end() ? 1 : 0;
}

void CStopEffect::RemoveAllTargets() {
    m_targets.clear();
}

int CStopEffect::IsEmpty() const {
    for (CEffect* e : m_targets)
        if (e) return 0;
    return 1;
}

CEffect* CStopEffect::GetEntry(int index) const {
    if (index < 0 || index >= GetEntryCount()) return nullptr;
    return m_targets[static_cast<size_t>(index)];
}

int CStopEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CStopEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        ar << plat::LONG(GetEntryCount());
        for (CEffect* target : m_targets)
            ar << plat::LONG(target && owner ? owner->GetIndex(target) : -1);
        return;
    }
    plat::LONG count;
    ar >> count;
    // Filled apart from m_targets, so an exception from the archive halfway leaves the present
    // targets in place. A count of zero or less reads no entries and leaves the set empty.
    std::vector<CEffect*> targets;
    // Room only for what the record can hold (four bytes an entry): a damaged
    // count runs into the end of the record, where the archive throws.
    if (count > 0) targets.reserve(std::min(static_cast<size_t>(count), ar.BytesLeft() / 4));
    for (plat::LONG n = 0; n < count; ++n) {
        plat::LONG index;
        ar >> index;
        // Only rows already loaded can be targets; the entry stays null otherwise.
        targets.push_back(owner ? owner->GetEffect(index) : nullptr);
    }
    m_targets = std::move(targets);
}

int CStopEffect::Play(int /*mode*/) {
    if (m_nState != STATE_CUED) {
        m_bError = 1;
        return 0;
    }
    // A target's stop may change the list; the entries are taken first.
    for (CEffect* target : std::vector<CEffect*>(m_targets))
        if (target) target->Stop();
    if (m_pOwnerList && m_pOwnerList->m_bLearnTimeCode) {
        m_bTimeCode = 1;
        StampFromClock();
        Notify(WM_EFFECT_CHANGED, 0);
    }
    // Reached without targets too, so an empty stop still ends its row; only the result and the
    // error flag differ.
    CEffect::Release(RELEASE_FINISHED);
    int result = IsEmpty() ? 0 : 1;
    m_bError = result ? 0 : 1;
    return result;
}

// Play releases the row before it returns, so there is no running phase to pause.
int CStopEffect::Pause() {
    return 0;
}

int CStopEffect::IntegrityCheck() {
    int result = IsEmpty() ? 0 : 1;
    // The flag is cleared as well as set, so a row that has gained a target loses its error here.
    m_bError = result ? 0 : 1;
    return result;
}

void CStopEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    std::string text = "STOP";
    if (m_targets.size() == 1) {
        // A null entry has neither a cue number nor a description to show.
        if (const CEffect* target = m_targets.front()) {
            std::string cue = target->GetCueNumber();
            if (!cue.empty()) text += " Q" + cue;
            text += " " + target->GetDescription();
        }
    } else if (m_targets.size() > 1) {
        // The first entry always shows, as "Q?" when null or without cue number.
        for (size_t i = 0; i < m_targets.size(); ++i) {
            // Entries null, cue 5, null and an effect without a number give "STOP Q?, Q5, Q?".
            const CEffect* target = m_targets[i];
            if (i > 0 && !target) continue;
            std::string cue = target ? target->GetCueNumber() : std::string();
            text += (i == 0 ? " Q" : ", Q") + (cue.empty() ? std::string("?") : cue);
        }
    }
    m_strDescription = text;
}

std::unique_ptr<CEffect> CStopEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CStopEffect(*this));
}

int CStopEffect::DropTarget(CEffect* removed) {
    if (!RemoveTarget(removed)) return TARGET_NONE;
    // Null entries don't keep the row: with A and null as entries, dropping A gives TARGET_GONE.
    return IsEmpty() ? TARGET_GONE : TARGET_KEPT;
}

void CStopEffect::ReplaceTarget(CEffect* old, CEffect* replacement) {
    // Every entry of the old effect goes and one replacement comes: A, B, A with A replaced by C
    // becomes B, C.
    if (!RemoveTarget(old)) return;
    AddTarget(replacement);
}
