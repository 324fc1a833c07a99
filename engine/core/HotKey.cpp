/*
 * Keeps two process-wide registries, of keyboard and of MIDI triggers, and turns virtual-key codes
 * into display names and back. Adding a trigger hands out an id, which FindHotKey or FindHotMidi
 * later turns back into the trigger, or into null once it has been removed. ForEachHotMidiMatch
 * compares a message with values copied at registration and reports ids, not pointers. The
 * registries own nothing, so a trigger must be removed before it is destroyed.
 */
#include "engine/core/HotKey.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// One more than the highest named code, 222, so that code is still a valid index.
constexpr int kKeyNameCount = 223;

std::array<const char*, kKeyNameCount> BuildKeyNames() {
    // The index is the Windows virtual-key code. The empty braces make every entry null, and codes
    // not filled in below stay null, which both lookups test for.
    std::array<const char*, kKeyNameCount> names{};
    names[8] = "BACKSPACE";
    names[9] = "TAB";
    names[12] = "CLEAR";
    names[13] = "ENTER";
    names[16] = "SHIFT";
    names[17] = "CTRL";
    names[18] = "ALT";
    names[19] = "PAUSE";
    names[20] = "CAPS LOCK";
    names[27] = "ESC";
    names[32] = "SPACEBAR";
    names[33] = "PAGE UP";
    names[34] = "PAGE DOWN";
    names[35] = "END";
    names[36] = "HOME";
    names[37] = "LEFT ARROW";
    names[38] = "UP ARROW";
    names[39] = "RIGHT ARROW";
    names[40] = "DOWN ARROW";
    names[41] = "SELECT";
    names[43] = "EXECUTE";
    names[44] = "PRINT SCREEN";
    names[45] = "INS";
    names[46] = "DEL";
    names[47] = "HELP";
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const numpad[] = {"NUM 0", "NUM 1", "NUM 2", "NUM 3", "NUM 4",
                                         "NUM 5", "NUM 6", "NUM 7", "NUM 8", "NUM 9"};
    for (int i = 0; i < 10; ++i) {
        // For i = 7 this pair of lines names code 55 "7" and code 103 "NUM 7".
        names[48 + i] = digits[i];
        names[96 + i] = numpad[i];
    }
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                          "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                          "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) names[65 + i] = letters[i];
    names[106] = "NUM *";
    names[107] = "NUM +";
    names[109] = "NUM -";
    names[110] = "NUM .";
    names[111] = "NUM /";
    static const char* const functionKeys[] = {
        "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
        "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 24; ++i) names[112 + i] = functionKeys[i];
    names[144] = "NUM LOCK";
    names[145] = "SCROLL LOCK";
    names[186] = ";";
    names[187] = "=";
    names[188] = "<";
    names[189] = "-";
    names[190] = ">";
    names[191] = "/";
    names[192] = "`";
    names[219] = "[";
    names[220] = "\\";
    names[221] = "]";
    names[222] = "'";
    return names;
}

const std::array<const char*, kKeyNameCount>& KeyNames() {
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static const auto names = BuildKeyNames();
    return names;
}

// The registries are changed on the user-interface thread and read by the
// MIDI input callbacks: one lock keeps both sides consistent.
struct MidiEntry {
    plat::DWORD id;
    CHotMidi* trigger;
    plat::BYTE status, data1, data2;  // as entered, for the MIDI thread
};

std::mutex g_registryLock;
std::vector<HotKeyEntry> g_hotKeys;
std::vector<MidiEntry> g_hotMidis;
// Both registries draw on this counter, so a hot key and a MIDI trigger get different ids until it
// wraps.
plat::DWORD g_nextId = 1;

}  // namespace

// Copies the owners too, unlike TakeStoredFields. The description text is left out, as
// GetDescription rebuilds it on every call.
CHotKey& CHotKey::operator=(const CHotKey& other) {
    m_bAlt = other.m_bAlt;
    m_bCtrl = other.m_bCtrl;
    m_bShift = other.m_bShift;
    m_nVirtualKey = other.m_nVirtualKey;
    m_bOnKeyDown = other.m_bOnKeyDown;
    m_pOwnerEffect = other.m_pOwnerEffect;
    m_pOwnerList = other.m_pOwnerList;
    m_nAction = other.m_nAction;
    return *this;
}

// Code 0 means no key, whatever the modifiers. Otherwise Ctrl and Shift with code 65 give
// "CTRL-SHIFT-A"; a modifier counts only when its flag is exactly 1.
std::string CHotKey::GetDescription() {
    if (m_nVirtualKey == 0) {
        m_strDescription = "[none]";
        return m_strDescription;
    }
    std::string text;
    if (m_bCtrl == 1) text += "CTRL-";
    if (m_bAlt == 1) text += "ALT-";
    if (m_bShift == 1) text += "SHIFT-";
    text += GetKeyName(m_nVirtualKey);
    m_strDescription = text;
    return text;
}

// The match is exact, including case. "Undefined" from GetKeyName is not in the table, so it gives
// -1 here.
int CHotKey::KeyToScanCode(const std::string& name) {
    const auto& names = KeyNames();
    // Codes without a name have an empty entry, which the empty text matches.
    for (int code = 0; code < kKeyNameCount; ++code)
        if (name == (names[code] ? names[code] : "")) return code;
    return -1;
}

// Load reads these six values back in the same order and width, so both must change together, and
// records already stored would no longer fit.
void CHotKey::Store(plat::Archive& ar) const {
    ar << plat::LONG(m_bAlt) << plat::LONG(m_bCtrl) << plat::LONG(m_bShift)
       << plat::LONG(m_nVirtualKey) << plat::LONG(m_bOnKeyDown) << plat::LONG(m_nAction);
}

void CHotKey::Load(plat::Archive& ar) {
    plat::LONG alt, ctrl, shift, key, down, action;
    ar >> alt >> ctrl >> shift >> key >> down >> action;
    m_bAlt = alt;
    m_bCtrl = ctrl;
    m_bShift = shift;
    m_nVirtualKey = key;
    m_bOnKeyDown = down;
    m_nAction = action;
}

// Leaves the owner pointers alone, so the key stays attached where it is while it takes over
// another key's settings.
void CHotKey::TakeStoredFields(const CHotKey& other) {
    m_bAlt = other.m_bAlt;
    m_bCtrl = other.m_bCtrl;
    m_bShift = other.m_bShift;
    m_nVirtualKey = other.m_nVirtualKey;
    m_bOnKeyDown = other.m_bOnKeyDown;
    m_nAction = other.m_nAction;
}

CHotMidi& CHotMidi::operator=(const CHotMidi& other) {
    m_nStatus = other.m_nStatus;
    m_nData1 = other.m_nData1;
    m_nData2 = other.m_nData2;
    m_pOwnerEffect = other.m_pOwnerEffect;
    m_pOwnerList = other.m_pOwnerList;
    m_nAction = other.m_nAction;
    return *this;
}

void CHotMidi::Store(plat::Archive& ar) const {
    ar << m_nStatus << m_nData1 << m_nData2 << plat::LONG(m_nAction);
}

void CHotMidi::Load(plat::Archive& ar) {
    plat::LONG action;
    ar >> m_nStatus >> m_nData1 >> m_nData2 >> action;
    m_nAction = action;
}

void CHotMidi::TakeStoredFields(const CHotMidi& other) {
    m_nStatus = other.m_nStatus;
    m_nData1 = other.m_nData1;
    m_nData2 = other.m_nData2;
    m_nAction = other.m_nAction;
}

std::string GetKeyName(int virtualKey) {
    // The range is tested first, since a stored code can be any number and would otherwise index
    // outside the table.
    if (virtualKey < 0 || virtualKey >= kKeyNameCount || !KeyNames()[virtualKey])
        return "Undefined";
    return KeyNames()[virtualKey];
}

plat::DWORD AddHotKey(CHotKey* key) {
    std::lock_guard lock(g_registryLock);
    plat::DWORD id = g_nextId++;
    g_hotKeys.push_back({id, key});
    return id;
}

void RemoveHotKey(CHotKey* key) {
    std::lock_guard lock(g_registryLock);
    std::erase_if(g_hotKeys, [key](const HotKeyEntry& e) { return e.key == key; });
}

// The entry holds a copy of the three message values. A later change to the trigger does not reach
// the matching until it is removed and added again.
plat::DWORD AddHotMidi(CHotMidi* trigger) {
    std::lock_guard lock(g_registryLock);
    plat::DWORD id = g_nextId++;
    g_hotMidis.push_back(
        {id, trigger, trigger->m_nStatus, trigger->m_nData1, trigger->m_nData2});
    return id;
}

// Drops every entry for this trigger, should it have been added twice; one that was never added
// changes nothing.
void RemoveHotMidi(CHotMidi* trigger) {
    std::lock_guard lock(g_registryLock);
    std::erase_if(g_hotMidis, [trigger](const MidiEntry& e) { return e.trigger == trigger; });
}

std::vector<CHotKey*> GetHotKeys() {
    std::lock_guard lock(g_registryLock);
    std::vector<CHotKey*> keys;
    for (const auto& e : g_hotKeys) keys.push_back(e.key);
    return keys;
}

std::vector<CHotMidi*> GetHotMidis() {
    std::lock_guard lock(g_registryLock);
    std::vector<CHotMidi*> triggers;
    for (const auto& e : g_hotMidis) triggers.push_back(e.trigger);
    return triggers;
}

// Returns a copy, so the caller can walk it without the lock while entries come and go.
std::vector<HotKeyEntry> GetHotKeyEntries() {
    std::lock_guard lock(g_registryLock);
    return g_hotKeys;
}

CHotKey* FindHotKey(plat::DWORD id) {
    std::lock_guard lock(g_registryLock);
    for (const auto& e : g_hotKeys)
        if (e.id == id) return e.key;
    return nullptr;
}

CHotMidi* FindHotMidi(plat::DWORD id) {
    std::lock_guard lock(g_registryLock);
    for (const auto& e : g_hotMidis)
        if (e.id == id) return e.trigger;
    return nullptr;
}

// Calls back with the lock held, and the mutex is not recursive: the callback must not call any
// registry function here, or it deadlocks.
int ForEachHotMidiMatch(plat::BYTE status, plat::BYTE data1, plat::BYTE data2, int channel,
                        void (*found)(plat::DWORD id, void* context), void* context) {
    std::lock_guard lock(g_registryLock);
    // The low four bits carry the channel, counted from 0: status 0x92 passes only for channel 2.
    if ((status & 0x0F) != channel) return 0;
    int count = 0;
    for (const auto& e : g_hotMidis) {
        // The channel bits are masked off the message only, so 0x92 matches an entry registered as
        // 0x90, and an entry must be registered without channel bits.
        if (e.status != (status & 0xF0)) continue;
        // A registered 0 accepts any value, so a trigger with data 60 and 0 fires for note 60 at
        // every velocity.
        if (e.data1 != 0 && e.data1 != data1) continue;
        if (e.data2 != 0 && e.data2 != data2) continue;
        found(e.id, context);
        ++count;
    }
    return count;
}
