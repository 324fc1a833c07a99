#pragma once
// A list record read apart from any list, on a thread of its own: a show
// given at start-up is read while the program sets itself up, and the
// document's list adopts the record on the user-interface thread
// (CEffectList::AdoptRecord). Only what can be made without the engine, the
// settings, windows or registries is read apart; anything else makes Read
// refuse, and the file is then read by the list as ever.
#include <atomic>
#include <string>
#include <vector>

#include "engine/core/EffectList.h"
#include "engine/core/EffectRows.h"
#include "engine/core/HotKey.h"
#include "engine/core/SubMixer.h"
#include "platform/core/Archive.h"

// Where the fields of a list record before its rows go.
struct ListRecordHead {
    std::string& name;
    int& formatVersion;
    CSubMixer& waveGroups;
    CSubMixer& midiGroups;
    int& keyboardTriggers;
    int& midiTriggers;
    int& msc;
    CHotKey* hotKeys;    // CEffectList::kListTriggers of them
    CHotMidi* hotMidis;  // as many
};

// Reads the fields before the rows, each into its place as it comes; the
// count of rows that follow. A negative count throws (a damaged record).
plat::LONG ReadListRecordHead(plat::Archive& ar, const ListRecordHead& head);

class CListRecord final : public CEffectRows {
public:
    CListRecord() = default;
    // The rows no list adopted are deleted (on the thread that lets the
    // record go: the user-interface thread).
    ~CListRecord();
    CListRecord(const CListRecord&) = delete;
    CListRecord& operator=(const CListRecord&) = delete;

    // Reads the record `ar` is at. False, with nothing shown, when it cannot
    // be read apart: a format other than the current one, a type without a
    // loader for reading apart (plug-ins, CD, device commands), a damaged or
    // cut record, or `cancel` raised. What was read stays until the record goes.
    bool Read(plat::Archive& ar, const std::atomic<bool>& cancel);

    CEffect* GetEffect(int index) const override;
    int GetIndex(const CEffect* effect) const override;
    bool IsReadApart() const override { return true; }
    int GetCount() const { return static_cast<int>(m_effects.size()); }

private:
    friend class CEffectList;

    std::string m_strName;
    CSubMixer m_waveGroups{8};
    CSubMixer m_midiGroups{8};
    int m_bKeyboardTriggers = 0;
    int m_bMidiTriggers = 0;
    int m_bMSC = 1;
    CHotKey m_hotKeys[CEffectList::kListTriggers];
    CHotMidi m_hotMidis[CEffectList::kListTriggers];
    std::vector<CEffect*> m_effects;
    // Per row: whether its constructor kept the notify window it was given
    // (the end row keeps none): the list gives it its own when it adopts it.
    std::vector<bool> m_notifies;
    int m_nLastType = 0;
};
