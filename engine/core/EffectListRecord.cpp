// The list record (the engine's part of every cue list and effects list
// file), the list-level triggers it carries, and the four sorts.
#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/core/CueNumber.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/ListRecord.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

namespace {

// Slot of a list trigger code; -1 for a code that has none.
int TriggerSlot(int code) {
    switch (code) {
        case ACTION_GO_LIST:
            return 0;
        case ACTION_PAUSE_LIST:
            return 1;
        case ACTION_STOP_LIST:
            return 2;
        case ACTION_NEXT:
            return 3;
        case ACTION_PREVIOUS:
            return 4;
        case ACTION_RESUME_LIST:
            return 5;
        default:
            return -1;
    }
}

}  // namespace

CHotKey& CEffectList::GetHotKey(int code) {
    int slot = TriggerSlot(code);
    return m_listHotKeys[slot < 0 ? 0 : slot];
}

void CEffectList::SetHotKey(int code, const CHotKey& key) {
    int slot = TriggerSlot(code);
    if (slot >= 0) m_listHotKeys[slot] = key;
}

CHotMidi& CEffectList::GetHotMidi(int code) {
    int slot = TriggerSlot(code);
    return m_listHotMidis[slot < 0 ? 0 : slot];
}

void CEffectList::SetHotMidi(int code, const CHotMidi& trigger) {
    int slot = TriggerSlot(code);
    if (slot >= 0) m_listHotMidis[slot] = trigger;
}

void CEffectList::ReloadTriggers() {
    for (CHotKey& key : m_listHotKeys) RemoveHotKey(&key);
    if (m_bKeyboardTriggers) {
        for (CHotKey& key : m_listHotKeys) {
            key.m_pOwnerList = this;
            AddHotKey(&key);
        }
    }
    for (CHotMidi& trigger : m_listHotMidis) RemoveHotMidi(&trigger);
    if (m_bMidiTriggers) {
        for (CHotMidi& trigger : m_listHotMidis) {
            trigger.m_pOwnerList = this;
            AddHotMidi(&trigger);
        }
    }
}

void CEffectList::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar << plat::Format("KIV Engine Version %d", LIST_FORMAT_VERSION);
        ar << m_strName << plat::LONG(LIST_FORMAT_VERSION);
        m_waveGroups.Serialize(ar);
        m_midiGroups.Serialize(ar);
        ar << plat::LONG(m_bKeyboardTriggers) << plat::LONG(m_bMidiTriggers) << plat::LONG(m_bMSC);
        for (const CHotKey& key : m_listHotKeys) key.Store(ar);
        for (const CHotMidi& trigger : m_listHotMidis) trigger.Store(ar);
        ar << plat::LONG(GetCount());
        int saved = m_nFormatVersion;
        m_nFormatVersion = LIST_FORMAT_VERSION;
        for (CEffect* e : m_effects) {
            ar << plat::LONG(e->m_nType);
            e->Serialize(ar, this);
        }
        m_nFormatVersion = saved;
        return;
    }

    m_bLoadIncomplete = false;
    int lastType = 0;
    try {
        const plat::LONG count = ReadListRecordHead(
            ar, {m_strName, m_nFormatVersion, m_waveGroups, m_midiGroups, m_bKeyboardTriggers,
                 m_bMidiTriggers, m_bMSC, m_listHotKeys, m_listHotMidis});
        for (plat::LONG n = 0; n < count; ++n) {
            plat::LONG type;
            ar >> type;
            lastType = type;
            std::unique_ptr<CEffect> effect = CreateEffectForLoading(type);
            if (!effect) {
                m_bLoadIncomplete = true;
                plat::MessageBox("ERROR: File corrupt, not all cues have been loaded", "KIV",
                                 plat::MB_OK);
                break;
            }
            effect->Serialize(ar, this);
            if (effect->m_nId > m_nIdCounter) m_nIdCounter = effect->m_nId;
            m_effects.push_back(effect.release());
            ++m_nRowEdits;
        }
    } catch (const plat::ArchiveException&) {
        // What was read stays, the list is made whole, and the caller hears of it.
        // The half-read entry is gone, so the end row is judged by the last row kept.
        m_bLoadIncomplete = true;
        FinishLoading(m_effects.empty() ? 0 : m_effects.back()->m_nType);
        throw;
    }
    FinishLoading(lastType);
}

plat::LONG ReadListRecordHead(plat::Archive& ar, const ListRecordHead& head) {
    std::string header;
    plat::LONG value;
    ar >> header >> head.name;
    ar >> value;
    head.formatVersion = value;
    head.waveGroups.Serialize(ar);
    head.midiGroups.Serialize(ar);
    ar >> value;
    head.keyboardTriggers = value;
    ar >> value;
    head.midiTriggers = value;
    ar >> value;
    head.msc = value;
    for (int i = 0; i < CEffectList::kListTriggers; ++i) head.hotKeys[i].Load(ar);
    for (int i = 0; i < CEffectList::kListTriggers; ++i) head.hotMidis[i].Load(ar);
    plat::LONG count;
    ar >> count;
    // No list was ever stored with fewer than no entries: the record is
    // damaged, and the show it held must not load as an empty one.
    if (count < 0) throw plat::ArchiveException(plat::ArchiveException::badCount, "effect count");
    return count;
}

void CEffectList::AdoptRecord(CListRecord& record) {
    m_bLoadIncomplete = false;
    m_strName = std::move(record.m_strName);
    m_nFormatVersion = record.m_nFormatVersion;
    m_waveGroups.SwapGroups(record.m_waveGroups);
    m_midiGroups.SwapGroups(record.m_midiGroups);
    m_bKeyboardTriggers = record.m_bKeyboardTriggers;
    m_bMidiTriggers = record.m_bMidiTriggers;
    m_bMSC = record.m_bMSC;
    // What a load reads into them; their owners and entries stay the list's.
    for (int i = 0; i < kListTriggers; ++i) {
        m_listHotKeys[i].TakeStoredFields(record.m_hotKeys[i]);
        m_listHotMidis[i].TakeStoredFields(record.m_hotMidis[i]);
    }
    const plat::HWND notify = GetOwnerHwnd();
    std::vector<CEffect*> rows = std::move(record.m_effects);
    record.m_effects.clear();
    for (size_t k = 0; k < rows.size(); ++k) {
        CEffect* effect = rows[k];
        // As Serialize makes each row, an id is drawn for it (its record's id
        // replaces it): the counter moves the same way.
        static_cast<void>(NextId());
        effect->m_hListWnd = GetSafeHwnd();
        effect->m_pOwnerList = this;
        if (record.m_notifies[k]) effect->m_hNotifyWnd = notify;
        effect->CompleteReadApart();
        if (effect->m_nId > m_nIdCounter) m_nIdCounter = effect->m_nId;
        m_effects.push_back(effect);
        ++m_nRowEdits;
    }
    FinishLoading(record.m_nLastType);
}

void CEffectList::FinishLoading(int lastType) {
    if (m_nKind == LIST_CUES && lastType != EFFECT_END) {
        if (std::unique_ptr<CEffect> end = CreateEffect(EFFECT_END)) {
            end->m_hNotifyWnd = GetOwnerHwnd();
            m_effects.push_back(end.release());
            ++m_nRowEdits;
        }
    }
    for (CEffect* e : std::vector<CEffect*>(m_effects))
        if (e->m_nType == EFFECT_RESTART || e->m_nType == EFFECT_TRIGGER)
            e->ResolveTargetAfterLoad(this);
    ReloadTriggers();
    // The constructor opened the devices of the default groups: open what the
    // groups read now name, then close what no list names any more, so a
    // device that stays in use is never closed and opened again.
    if (CEffectEngine* engine = GetEffectEngine()) {
        m_midiGroups.OpenDevices(engine);
        m_waveGroups.OpenDevices(engine);
        m_midiGroups.CloseDevices(engine, nullptr);
        m_waveGroups.CloseDevices(engine, nullptr);
    }
    m_waveGroups.SetMode(CSubMixer::MODE_WAVE);
    m_midiGroups.SetMode(CSubMixer::MODE_MIDI);
    m_nFormatVersion = LIST_FORMAT_VERSION;
}

// The end rows stay where they are; the rows between two of them are sorted
// among themselves, and rows of equal keys keep their order.
template <class Less>
void CEffectList::SortBetweenEndRows(Less less) {
    const auto isEnd = [](const CEffect* e) { return e->m_nType == EFFECT_END; };
    for (auto first = m_effects.begin();;) {
        const auto last = std::find_if(first, m_effects.end(), isEnd);
        std::stable_sort(first, last, less);
        if (last == m_effects.end()) break;
        first = last + 1;
    }
    ++m_nRowEdits;
}

void CEffectList::SortByTimeCode() {
    double key = 0;
    for (CEffect* e : m_effects) {
        if (e->m_bTimeCode)
            key = SmpteToMilli(TIMECODE_30_NONDROP, e->m_nStampHours, e->m_nStampMinutes,
                               e->m_nStampSeconds, e->m_nStampFrames);
        e->m_dSortKey = key;
    }
    SortBetweenEndRows(
        [](const CEffect* a, const CEffect* b) { return a->m_dSortKey < b->m_dSortKey; });
}

void CEffectList::SortByCueNumber() {
    double key = 0;
    for (CEffect* e : m_effects) {
        const std::string& cue = e->m_strCueNumber;
        if (!cue.empty())
            key = std::isalpha(static_cast<unsigned char>(cue[0]))
                      ? ParseCueNumber(cue.c_str())
                      : ReadLeadingNumber(cue.data(), cue.data() + cue.size());
        e->m_dSortKey = key;
    }
    SortBetweenEndRows(
        [](const CEffect* a, const CEffect* b) { return a->m_dSortKey < b->m_dSortKey; });
}

void CEffectList::SortByDescription() {
    SortBetweenEndRows([](const CEffect* a, const CEffect* b) {
        return plat::CompareNoCase(a->m_strDescription, b->m_strDescription) < 0;
    });
}

void CEffectList::SortByType() {
    SortByDescription();
    // By type over the whole list: the end row moves by its type too.
    std::stable_sort(m_effects.begin(), m_effects.end(),
                     [](const CEffect* a, const CEffect* b) { return a->m_nType < b->m_nType; });
    ++m_nRowEdits;
}
