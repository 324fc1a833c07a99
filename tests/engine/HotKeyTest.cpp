/*
 * Checks keyboard and MIDI triggers in three stages: the trigger objects on their own (defaults,
 * assignment, key names in both directions), their binary records, and the registries that hold
 * pointers to entered triggers. The record tests write a trigger to a byte vector through an
 * archive, or read one from hand-made bytes, so the field order and width are pinned down. The
 * registries are shared with whatever else runs in the program, so each registry test first copies
 * the current entries, compares only what came on top, and takes out its own local triggers before
 * they go out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/HotKey.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"

namespace {

using kivtest::Bytes;

// Made-up addresses with no object behind them. The tests store, copy and compare these two
// pointers, so they need only be non-null and different from each other; following one would
// crash.
CEffect* const kEffect = reinterpret_cast<CEffect*>(uintptr_t(0x1000));
CEffectList* const kList = reinterpret_cast<CEffectList*>(uintptr_t(0x2000));

// The key-name table as documented: every code not listed has no name.
std::map<int, std::string> DocumentedKeyNames() {
    std::map<int, std::string> names = {
        {8, "BACKSPACE"},  {9, "TAB"},           {12, "CLEAR"},      {13, "ENTER"},
        {16, "SHIFT"},     {17, "CTRL"},         {18, "ALT"},        {19, "PAUSE"},
        {20, "CAPS LOCK"}, {27, "ESC"},          {32, "SPACEBAR"},   {33, "PAGE UP"},
        {34, "PAGE DOWN"}, {35, "END"},          {36, "HOME"},       {37, "LEFT ARROW"},
        {38, "UP ARROW"},  {39, "RIGHT ARROW"},  {40, "DOWN ARROW"}, {41, "SELECT"},
        {43, "EXECUTE"},   {44, "PRINT SCREEN"}, {45, "INS"},        {46, "DEL"},
        {47, "HELP"},      {106, "NUM *"},       {107, "NUM +"},     {109, "NUM -"},
        {110, "NUM ."},    {111, "NUM /"},       {144, "NUM LOCK"},  {145, "SCROLL LOCK"},
        {186, ";"},        {187, "="},           {188, "<"},         {189, "-"},
        {190, ">"},        {191, "/"},           {192, "`"},         {219, "["},
        {220, "\\"},       {221, "]"},           {222, "'"}};
    // Digits appear twice, on the main keys from code 48 and on the number pad from 96. For i = 5
    // this gives 53 the name "5" and 101 the name "NUM 5".
    for (int i = 0; i <= 9; ++i) {
        names[48 + i] = std::string(1, char('0' + i));
        names[96 + i] = "NUM " + std::to_string(i);
    }
    for (int i = 0; i < 26; ++i) names[65 + i] = std::string(1, char('A' + i));
    // The loop starts at 1, so the base is one below the first function key: F1 is 112 and F24 is
    // 135.
    for (int i = 1; i <= 24; ++i) names[111 + i] = "F" + std::to_string(i);
    return names;
}

// ---------------------------------------------------------------------------
// Triggers

TEST(HotKey, DefaultsPlayTheEffectOnKeyDownWithNoKey) {
    CHotKey key;
    EXPECT_EQ(key.m_nAction, ACTION_PLAY_EFFECT);
    EXPECT_EQ(key.m_bAlt, 0);
    EXPECT_EQ(key.m_bCtrl, 0);
    EXPECT_EQ(key.m_bShift, 0);
    EXPECT_EQ(key.m_bOnKeyDown, 1);
    EXPECT_EQ(key.m_nVirtualKey, 0);
    EXPECT_EQ(key.m_pOwnerEffect, nullptr);
    EXPECT_EQ(key.m_pOwnerList, nullptr);
    EXPECT_EQ(key.m_strDescription, "");

    CHotMidi midi;
    EXPECT_EQ(midi.m_nStatus, 0);
    EXPECT_EQ(midi.m_nData1, 0);
    EXPECT_EQ(midi.m_nData2, 0);
    EXPECT_EQ(midi.m_pOwnerEffect, nullptr);
    EXPECT_EQ(midi.m_pOwnerList, nullptr);
    EXPECT_EQ(midi.m_nAction, ACTION_PLAY_EFFECT);
}

TEST(HotKey, AssignmentCopiesEverythingButTheDescription) {
    CHotKey from;
    from.m_nAction = ACTION_STOP_LIST;
    from.m_bAlt = 1;
    from.m_bCtrl = 1;
    from.m_bShift = 1;
    from.m_bOnKeyDown = 0;
    from.m_nVirtualKey = 116;
    from.m_pOwnerEffect = kEffect;
    from.m_pOwnerList = kList;
    from.m_strDescription = "from";

    CHotKey to;
    // The target gets a text of its own first. With an empty one, a description that was wrongly
    // cleared could not be told from one that was left alone.
    to.m_strDescription = "to";
    to = from;
    EXPECT_EQ(to.m_nAction, ACTION_STOP_LIST);
    EXPECT_EQ(to.m_bAlt, 1);
    EXPECT_EQ(to.m_bCtrl, 1);
    EXPECT_EQ(to.m_bShift, 1);
    EXPECT_EQ(to.m_bOnKeyDown, 0);
    EXPECT_EQ(to.m_nVirtualKey, 116);
    EXPECT_EQ(to.m_pOwnerEffect, kEffect);
    EXPECT_EQ(to.m_pOwnerList, kList);
    EXPECT_EQ(to.m_strDescription, "to");

    CHotMidi midiFrom;
    midiFrom.m_nStatus = 0x90;
    midiFrom.m_nData1 = 0x3C;
    midiFrom.m_nData2 = 0x7F;
    midiFrom.m_pOwnerEffect = kEffect;
    midiFrom.m_pOwnerList = kList;
    midiFrom.m_nAction = ACTION_NEXT;
    CHotMidi midiTo;
    midiTo = midiFrom;
    EXPECT_EQ(midiTo.m_nStatus, 0x90);
    EXPECT_EQ(midiTo.m_nData1, 0x3C);
    EXPECT_EQ(midiTo.m_nData2, 0x7F);
    EXPECT_EQ(midiTo.m_pOwnerEffect, kEffect);
    EXPECT_EQ(midiTo.m_pOwnerList, kList);
    EXPECT_EQ(midiTo.m_nAction, ACTION_NEXT);
}

TEST(HotKey, DescriptionNamesModifiersInOrderThenTheKey) {
    // The columns follow the order of the prefixes in the text, CTRL, ALT, SHIFT, which differs
    // from the alt, ctrl, shift order of the stored record. Key 0 gives "[none]" and drops the
    // modifiers, while a code without a name keeps them, as in "CTRL-Undefined". Codes below and
    // above the table, -1 and 1000, must also come out as "Undefined".
    struct Case {
        int ctrl, alt, shift, key;
        const char* text;
    } cases[] = {
        {1, 0, 1, 65, "CTRL-SHIFT-A"},   {0, 0, 0, 0, "[none]"},
        {1, 1, 1, 0, "[none]"},          {0, 0, 0, 42, "Undefined"},
        {1, 0, 0, 42, "CTRL-Undefined"}, {1, 1, 1, 112, "CTRL-ALT-SHIFT-F1"},
        {0, 1, 0, 220, "ALT-\\"},        {0, 0, 1, 32, "SHIFT-SPACEBAR"},
        {0, 0, 0, 105, "NUM 9"},         {0, 0, 0, 222, "'"},
        {0, 0, 0, 223, "Undefined"},     {0, 0, 0, -1, "Undefined"},
        {0, 0, 0, 1000, "Undefined"},    {2, 2, 2, 66, "B"},  // only 1 counts as down
    };
    for (const Case& c : cases) {
        CHotKey key;
        key.m_bCtrl = c.ctrl;
        key.m_bAlt = c.alt;
        key.m_bShift = c.shift;
        key.m_nVirtualKey = c.key;
        EXPECT_EQ(key.GetDescription(), c.text) << c.key;
        // GetDescription has a side effect: besides returning the text, it leaves the same text in
        // the trigger's description field.
        EXPECT_EQ(key.m_strDescription, c.text) << c.key;
    }
}

TEST(HotKey, KeyNameTableIsTheDocumentedOne) {
    const auto names = DocumentedKeyNames();
    // The lowest named code is 8 and the highest 222, so the range from -2 to 260 passes both ends
    // of the table and also covers negative codes.
    for (int code = -2; code <= 260; ++code) {
        auto it = names.find(code);
        EXPECT_EQ(GetKeyName(code), it == names.end() ? "Undefined" : it->second) << code;
    }
    // Names are unique, so each leads back to its own code.
    for (const auto& [code, name] : names) EXPECT_EQ(CHotKey::KeyToScanCode(name), code) << name;
}

TEST(HotKey, KeyToScanCodeMatchesExactNamesOnly) {
    // The lookup compares whole names as they stand: a change of case, a trailing or doubled
    // space, or a modifier prefix gives -1. "Undefined" is only the text shown for unnamed codes,
    // so it leads back to no code either.
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"NUM 5", 101},   {"'", 222},     {"A", 65},     {"F24", 135}, {"\\", 220},
                 {"SPACEBAR", 32}, {"num 5", -1},  {"a", -1},     {"f5", -1},   {"Undefined", -1},
                 {"NUM 5 ", -1},   {"NUM  5", -1}, {"CTRL-A", -1}};
    for (const Case& c : cases) EXPECT_EQ(CHotKey::KeyToScanCode(c.name), c.code) << c.name;
    // Codes without a name have an empty entry: the empty text is the first of them.
    EXPECT_EQ(CHotKey::KeyToScanCode(""), 0);
}

// ---------------------------------------------------------------------------
// Records

TEST(HotKeyRecord, KeyIsSixIntegersAltCtrlShiftKeyDownAction) {
    CHotKey key;
    key.m_bAlt = 1;
    key.m_bCtrl = 0;
    key.m_bShift = 1;
    key.m_nVirtualKey = 0x74;
    key.m_bOnKeyDown = 0;
    key.m_nAction = ACTION_PANIC_ALL;
    key.m_pOwnerEffect = kEffect;
    key.m_strDescription = "not stored";

    // Each field takes four bytes with the lowest first, so the key 0x74 is stored as 74 00 00 00
    // and the whole record is 24 bytes. The owner and the description set above add nothing to it.
    const Bytes expected = {1,    0, 0, 0,   // alt
                            0,    0, 0, 0,   // ctrl
                            1,    0, 0, 0,   // shift
                            0x74, 0, 0, 0,   // virtual key
                            0,    0, 0, 0,   // on key down
                            12,   0, 0, 0};  // action
    Bytes bytes;
    {
        plat::Archive ar(plat::Archive::store, bytes);
        key.Store(ar);
    }
    EXPECT_EQ(bytes, expected);
}

TEST(HotKeyRecord, LoadingKeyTakesTheStoredFieldsOnly) {
    // Six fields of four bytes and one byte more. Load must stop exactly after the 24th byte,
    // because in a list file the next field follows at once, with no length or marker between
    // them.
    Bytes bytes = {0,    0, 0, 0,  // alt
                   1,    0, 0, 0,  // ctrl
                   0,    0, 0, 0,  // shift
                   0xDE, 0, 0, 0,  // virtual key 222
                   1,    0, 0, 0,  // on key down
                   0x0F, 0, 0, 0,  // action 15
                   0xAA};          // what follows
    CHotKey key;
    key.m_bAlt = 1;
    key.m_bShift = 1;
    key.m_pOwnerList = kList;
    // Owner and description are given values before the load because the record holds neither;
    // both must survive it.
    key.m_strDescription = "old";
    plat::Archive ar(plat::Archive::load, bytes);
    key.Load(ar);
    EXPECT_EQ(ar.BytesLeft(), 1u);
    EXPECT_EQ(key.m_bAlt, 0);
    EXPECT_EQ(key.m_bCtrl, 1);
    EXPECT_EQ(key.m_bShift, 0);
    EXPECT_EQ(key.m_nVirtualKey, 222);
    EXPECT_EQ(key.m_bOnKeyDown, 1);
    EXPECT_EQ(key.m_nAction, ACTION_RESUME_LIST);
    EXPECT_EQ(key.m_pOwnerList, kList);
    EXPECT_EQ(key.m_strDescription, "old");
}

TEST(HotKeyRecord, MidiTriggerIsThreeBytesThenTheAction) {
    CHotMidi trigger;
    trigger.m_nStatus = 0x90;
    trigger.m_nData1 = 0x3C;
    trigger.m_nData2 = 0x00;
    // Four different bytes make the byte order visible: the action is stored as 04 03 02 01. With
    // the three single bytes before it, a MIDI record is 7 bytes.
    trigger.m_nAction = 0x01020304;
    trigger.m_pOwnerEffect = kEffect;
    Bytes bytes;
    {
        plat::Archive ar(plat::Archive::store, bytes);
        trigger.Store(ar);
    }
    EXPECT_EQ(bytes, (Bytes{0x90, 0x3C, 0x00, 0x04, 0x03, 0x02, 0x01}));

    Bytes stored = {0xB0, 0x07, 0x7F, 0x0E, 0, 0, 0};
    CHotMidi loaded;
    loaded.m_pOwnerList = kList;
    plat::Archive ar(plat::Archive::load, stored);
    loaded.Load(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(loaded.m_nStatus, 0xB0);
    EXPECT_EQ(loaded.m_nData1, 0x07);
    EXPECT_EQ(loaded.m_nData2, 0x7F);
    EXPECT_EQ(loaded.m_nAction, ACTION_PREVIOUS);
    EXPECT_EQ(loaded.m_pOwnerList, kList);
}

TEST(HotKeyRecord, ShortRecordsThrowAndChangeNothing) {
    // All bytes are 1, so a field assigned before the exception would show up as a nonzero number.
    // The cuts run from 0 to 22 bytes of a 24-byte record; several fields could be read whole from
    // the longer ones, yet the trigger must keep its defaults. Load therefore has to read
    // everything before it assigns anything.
    const Bytes key(23, 1);
    for (size_t cut = 0; cut < key.size(); ++cut) {
        Bytes part(key.begin(), key.begin() + long(cut));
        CHotKey k;
        plat::Archive ar(plat::Archive::load, part);
        EXPECT_THROW(k.Load(ar), plat::ArchiveException) << cut;
        EXPECT_EQ(k.m_nVirtualKey, 0) << cut;
        EXPECT_EQ(k.m_bAlt, 0) << cut;
    }
    const Bytes midi(6, 1);
    for (size_t cut = 0; cut < midi.size(); ++cut) {
        Bytes part(midi.begin(), midi.begin() + long(cut));
        CHotMidi m;
        plat::Archive ar(plat::Archive::load, part);
        EXPECT_THROW(m.Load(ar), plat::ArchiveException) << cut;
        EXPECT_EQ(m.m_nAction, ACTION_PLAY_EFFECT) << cut;
    }
}

// ---------------------------------------------------------------------------
// Registries

// Entries other code left behind are kept out of the comparisons.
template <class T>
std::vector<T*> Without(std::vector<T*> entries, const std::vector<T*>& before) {
    std::vector<T*> rest;
    // Order and repeats are kept, since the tests compare exact sequences in which the same
    // trigger may occur more than once.
    for (T* e : entries)
        if (std::find(before.begin(), before.end(), e) == before.end()) rest.push_back(e);
    return rest;
}

TEST(TriggerRegistry, AddingAppendsRemovingTakesOutEveryEntryOfTheTrigger) {
    const auto keysBefore = GetHotKeys();
    CHotKey a, b, c;
    AddHotKey(&a);
    AddHotKey(&b);
    // The same trigger is entered a second time on purpose: adding does not look for duplicates,
    // whereas one removal takes out both entries and leaves b and c in their order.
    AddHotKey(&a);
    AddHotKey(&c);
    EXPECT_EQ(Without(GetHotKeys(), keysBefore), (std::vector<CHotKey*>{&a, &b, &a, &c}));
    RemoveHotKey(&a);
    EXPECT_EQ(Without(GetHotKeys(), keysBefore), (std::vector<CHotKey*>{&b, &c}));
    RemoveHotKey(&a);  // no longer there
    RemoveHotKey(&c);
    RemoveHotKey(&b);
    EXPECT_EQ(GetHotKeys(), keysBefore);

    const auto midisBefore = GetHotMidis();
    CHotMidi x, y;
    AddHotMidi(&x);
    AddHotMidi(&y);
    AddHotMidi(&x);
    AddHotMidi(&x);
    EXPECT_EQ(Without(GetHotMidis(), midisBefore), (std::vector<CHotMidi*>{&x, &y, &x, &x}));
    RemoveHotMidi(&x);
    EXPECT_EQ(Without(GetHotMidis(), midisBefore), (std::vector<CHotMidi*>{&y}));
    RemoveHotMidi(&y);
    EXPECT_EQ(GetHotMidis(), midisBefore);
    // The two registries are apart.
    EXPECT_EQ(GetHotKeys(), keysBefore);
}

TEST(TriggerRegistry, MidiThreadReadsWhileTheRegistryChanges) {
    const auto before = GetHotMidis();
    CHotMidi triggers[4];
    std::atomic<bool> done{false};
    std::atomic<int> strangers{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The reader compares addresses and follows none of them. An address that is neither
            // in the earlier entries nor one of the four triggers would mean that it saw the
            // registry half changed, and is counted as a stranger.
            for (CHotMidi* t : Without(GetHotMidis(), before)) {
                bool known = false;
                for (CHotMidi& trigger : triggers) known = known || t == &trigger;
                if (!known) ++strangers;
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        for (auto& t : triggers) AddHotMidi(&t);
        for (auto& t : triggers) RemoveHotMidi(&t);
    }
    // The reader loops until this flag is set, so it must be set before the join, which would
    // otherwise wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(GetHotMidis(), before);
}

}  // namespace
