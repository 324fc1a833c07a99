#pragma once
// Keyboard triggers (CHotKey) and MIDI triggers (CHotMidi), their stored
// records and the two process-wide registries of active triggers.
#include <string>
#include <vector>

#include "engine/core/EffectTypes.h"
#include "platform/core/Archive.h"

class CEffect;
class CEffectList;

class CHotKey {
public:
    CHotKey() = default;
    CHotKey(const CHotKey& other) { *this = other; }
    CHotKey& operator=(const CHotKey& other);

    // "[none]", or "CTRL-", "ALT-", "SHIFT-" as set, then the key's name.
    std::string GetDescription();
    // First virtual key whose name equals the text exactly; -1 when none.
    static int KeyToScanCode(const std::string& name);

    // Record: alt, ctrl, shift, virtual key, on key down, action (six 32-bit values).
    void Store(plat::Archive& ar) const;
    void Load(plat::Archive& ar);
    // The fields the record holds, from another; the owners stay as they are.
    void TakeStoredFields(const CHotKey& other);

    int m_nAction = ACTION_PLAY_EFFECT;
    int m_bAlt = 0;
    int m_bCtrl = 0;
    int m_bShift = 0;
    int m_bOnKeyDown = 1;
    int m_nVirtualKey = 0;
    CEffect* m_pOwnerEffect = nullptr;
    CEffectList* m_pOwnerList = nullptr;
    std::string m_strDescription;
};

class CHotMidi {
public:
    CHotMidi() = default;
    CHotMidi(const CHotMidi& other) { *this = other; }
    CHotMidi& operator=(const CHotMidi& other);

    // Record: status, data 1, data 2 (bytes), then the action (32-bit): 7 bytes.
    void Store(plat::Archive& ar) const;
    void Load(plat::Archive& ar);
    // The fields the record holds, from another; the owners stay as they are.
    void TakeStoredFields(const CHotMidi& other);

    plat::BYTE m_nStatus = 0;
    plat::BYTE m_nData1 = 0;
    plat::BYTE m_nData2 = 0;
    CEffect* m_pOwnerEffect = nullptr;
    CEffectList* m_pOwnerList = nullptr;
    int m_nAction = ACTION_PLAY_EFFECT;
};

// The table's name for a virtual key; "Undefined" outside it or for an empty entry.
std::string GetKeyName(int virtualKey);

// Registries of the active triggers. They do not own the triggers; adding
// appends, removing takes out every entry that points at the trigger. Each
// entry gets an id of its own, never reused, which the fired-trigger
// messages carry: an entry removed meanwhile is simply not found.
plat::DWORD AddHotKey(CHotKey* key);
void RemoveHotKey(CHotKey* key);
plat::DWORD AddHotMidi(CHotMidi* trigger);
void RemoveHotMidi(CHotMidi* trigger);
std::vector<CHotKey*> GetHotKeys();
std::vector<CHotMidi*> GetHotMidis();

struct HotKeyEntry {
    plat::DWORD id;
    CHotKey* key;
};
std::vector<HotKeyEntry> GetHotKeyEntries();
CHotKey* FindHotKey(plat::DWORD id);
CHotMidi* FindHotMidi(plat::DWORD id);

// For the MIDI input thread: calls found(id, context) for every entry that a
// short message on the given channel matches (status kind, data 1 and data 2,
// 0 = any), in registry order, without allocating. Matches on the values the
// triggers had when they were entered. Returns how many matched.
int ForEachHotMidiMatch(plat::BYTE status, plat::BYTE data1, plat::BYTE data2, int channel,
                        void (*found)(plat::DWORD id, void* context), void* context);
