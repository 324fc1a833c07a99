// The list record (the engine's part of every cue list and effects list
// file): byte layout, loading and its repairs, the list triggers it carries,
// and the four sorts of a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "engine/core/LoopEffect.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/core/TriggerEffect.h"
#include "platform/core/Archive.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Window.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/Locale.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using kivtest::Bytes;
using kivtest::ScopedEffectClass;

// ---------------------------------------------------------------------------
// Hand-written records

struct Record : kivtest::ByteFixture<Record> {
    // Length byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
    // else 0xFF, 0xFFFF and a 32-bit length.
    Record& Text(const std::string& s) {
        // The limits matter: 254 characters take the single byte FE, 255 take FF and then the
        // 16-bit value 255, and 65534 (0xFFFE) already take FF, FFFF and a 32-bit length. The
        // 16-bit values 0xFFFE and 0xFFFF are thus not used as plain lengths.
        if (s.size() < 255)
            U8(uint8_t(s.size()));
        else if (s.size() < 0xFFFE)
            U8(0xFF).U16(uint16_t(s.size()));
        else
            U8(0xFF).U16(0xFFFF).I32(int32_t(s.size()));
        return Raw(s);
    }
    // The high bit tells a reference to a class already written from a new one. Class 1 is written
    // as 0x8001 and class 22 as 0x8016.
    Record& ClassRef(uint16_t index) { return U16(uint16_t(0x8000 | index)); }
};

// The position in this array is the slot of the trigger in the list and also its place in the
// file. The codes themselves are not consecutive: they are 7, 8, 9, 13, 14 and 15, so a slot
// cannot be computed from a code by subtraction.
const int kListCodes[6] = {ACTION_GO_LIST, ACTION_PAUSE_LIST, ACTION_STOP_LIST,
                           ACTION_NEXT,    ACTION_PREVIOUS,   ACTION_RESUME_LIST};

// The members stand in file order, alt before ctrl, and many tests fill them by position. Changing
// their order here would silently change the meaning of those initialisers.
struct KeyRec {
    int32_t alt, ctrl, shift, key, down, action;
};
// The members are written one at a time, so the padding the compiler puts before the action does
// not reach the record, which stays at 7 bytes.
struct MidiRec {
    uint8_t status, data1, data2;
    int32_t action;
};
struct GroupRec {
    int32_t preempt, device;
};
using Groups = std::array<GroupRec, 9>;

// A new set: group 1 on device 1, nothing else.
constexpr Groups kDefaultGroups{
    {{0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

// The defaults describe the header of a cue list with untouched groups and triggers. The count is
// not worked out from the entries: a test sets it itself, which also lets it claim more entries
// than follow, or a negative number. The text and the number are separate fields, and a test that
// changes only the number shows that the number decides how the entries are read.
struct Header {
    std::string text = "KIV Engine Version 520";
    std::string name = "Act One";
    int32_t version = 520;
    Groups wave = kDefaultGroups;
    Groups midi = kDefaultGroups;
    int32_t keyboard = 0, midiTriggers = 0, msc = 1;
    std::array<KeyRec, 6> keys;
    std::array<MidiRec, 6> midis;
    int32_t count = 0;

    Header() {
        for (int k = 0; k < 6; ++k) {
            // An unused trigger still carries two nonzero values: it fires on key down, and it
            // holds the action code of its slot.
            keys[size_t(k)] = {0, 0, 0, 0, 1, kListCodes[k]};
            midis[size_t(k)] = {0, 0, 0, kListCodes[k]};
        }
    }
};

// Fields 1 to 11 of the list record. "CSub" is the first class of the
// archive (index 1); the wave groups are objects 2 to 10 and the MIDI groups
// 11 to 19, so the next class written takes index 20.
void PutHeader(Record& r, const Header& h) {
    r.Text(h.text).Text(h.name).I32(h.version);
    r.U16(9);
    for (size_t g = 0; g < 9; ++g) {
        // A class is named only once in an archive. The first wave group writes the name "CSub",
        // and the other 17 groups, the MIDI ones included, refer back to index 1. Objects use up
        // indexes as well, which is why the classes of the effects start at 20.
        if (g == 0)
            r.NewClass("CSub");
        else
            r.ClassRef(1);
        r.I32(h.wave[g].preempt).I32(h.wave[g].device);
    }
    r.U16(9);
    for (size_t g = 0; g < 9; ++g) r.ClassRef(1).I32(h.midi[g].preempt).I32(h.midi[g].device);
    r.I32(h.keyboard).I32(h.midiTriggers).I32(h.msc);
    for (const KeyRec& k : h.keys)
        r.I32(k.alt).I32(k.ctrl).I32(k.shift).I32(k.key).I32(k.down).I32(k.action);
    for (const MidiRec& m : h.midis) r.U8(m.status).U8(m.data1).U8(m.data2).I32(m.action);
    r.I32(h.count);
}

// Which of the fields 1 to 4 and 21 an effect record holds.
struct Layout {
    // A field switched off here is left out of the record altogether, not written as zero, so
    // everything behind it moves forward. A layout that does not fit the version in the header
    // would make the loader take one field for another.
    bool id, custom, segments, playCount, pairMode;
};
constexpr Layout kFullLayout{true, true, true, true, true};

// The defaults are those of a newly made effect, so a test names only what it changes. The members
// must keep agreeing with what the engine gives a new row, because the store tests compare whole
// records built from them.
struct Fields {
    int32_t id = 0;
    int32_t custom = 0;
    bool segment = false;  // one segment 0:00:01.500 to 0:00:03.000, played twice
    int32_t playCount = 1;
    std::string path, description, cue, notes, act, scene, page;
    int32_t reserved = 0;
    int32_t timeCode = 0;
    // Hours, minutes, seconds, frames. The times of a segment are written in another order, with
    // the seconds before the minutes.
    std::array<int32_t, 4> stamp{0, 0, 0, 0};
    int32_t hotKeyFlag = 0;
    KeyRec key{0, 0, 0, 0, 1, ACTION_PLAY_EFFECT};
    int32_t midiFlag = 0;
    MidiRec midi{0, 0, 0, ACTION_PLAY_EFFECT};
    int32_t length = 0;
    int32_t pairMode = 0;
    // These bytes are already encoded and go behind everything the base effect stores. They hold
    // no length, so only the class that reads them knows where they end.
    Bytes tail;  // the subclass's own fields
};

// The archive index of "CChannel" as worked out for each fixture, and
// whether this record is its first use (written by name). "CLoopEffect" is
// written by name wherever a record holds a segment: no fixture has two.
struct Classes {
    // The index has to be counted by hand for each fixture. Without a segment in front of the
    // first mixer it is 20; with one, the segment's class takes 20 and the segment 21, so the
    // channel class becomes 22.
    uint16_t channel;
    bool newChannel;  // "CChannel" first appears in this record
};

// A type code and its effect record. The mixer is the default one of a new
// effect: channel 1 assigned and ganged at 9500/9500.
void PutEffect(Record& r, int type, const Fields& f, const Layout& layout, const Classes& c) {
    // The type code belongs to the list, not to the effect: the loader needs it to make an object
    // of the right class before that object can read the rest.
    r.I32(type);
    if (layout.id) r.I32(f.id);
    if (layout.custom) r.I32(f.custom);
    if (layout.segments) {
        if (f.segment) {
            r.U16(1).NewClass("CLoopEffect");
            r.I32(0).I32(1).I32(0).I32(500);  // hours, seconds, minutes, milliseconds
            r.I32(0).I32(3).I32(0).I32(0);
            r.I32(2);
        } else {
            r.U16(0);
        }
    }
    if (layout.playCount) r.I32(f.playCount);
    r.Text(f.path).Text(f.description).Text(f.cue).Text(f.notes);
    r.Text(f.act).Text(f.scene).Text(f.page);
    r.I32(f.reserved).I32(f.timeCode);
    for (int32_t v : f.stamp) r.I32(v);
    r.I32(f.hotKeyFlag);
    r.I32(f.key.alt).I32(f.key.ctrl).I32(f.key.shift).I32(f.key.key).I32(f.key.down);
    r.I32(f.key.action);
    r.I32(f.midiFlag).U8(f.midi.status).U8(f.midi.data1).U8(f.midi.data2).I32(f.midi.action);
    r.I32(f.length);
    r.U16(9);
    // Nine channels are written, 0 to 8, and only channel 1 has values. The class name can appear
    // only at channel 0 of the first effect in the archive; each later channel is a reference
    // followed by four numbers.
    for (int ch = 0; ch <= 8; ++ch) {
        if (ch == 0 && c.newChannel)
            r.NewClass("CChannel");
        else
            r.ClassRef(c.channel);
        if (ch == 1)
            r.I32(1).I32(1).I32(9500).I32(9500);
        else
            r.I32(0).I32(0).I32(0).I32(0);
    }
    // This field comes after the mixer channels and before the subclass's bytes. Where an older
    // version lacks it, the tail follows directly on the last channel.
    if (layout.pairMode) r.I32(f.pairMode);
    r.bytes.insert(r.bytes.end(), f.tail.begin(), f.tail.end());
}

Fields EndOfShow(int32_t id) {
    Fields f;
    f.id = id;
    f.description = "End of Show";
    f.notes = "--- End of Show ---";
    return f;
}

Fields Plain(int32_t id, const std::string& description) {
    Fields f;
    f.id = id;
    f.description = description;
    return f;
}

// ---------------------------------------------------------------------------
// Test doubles

// A media or restart row with the base behaviour that notes when the loader
// asks it to find its target, and how many rows the list had then.
class ProbeRow : public CEffect {
public:
    // The type is set here because one probe class stands in for two kinds of row, and the list
    // sorts, searches and stores rows by this code.
    ProbeRow(plat::HWND notify, int type) : CEffect(notify) { m_nType = type; }
    // Only the base part is copied, so a clone starts with an empty record of calls and does not
    // report those made to its source.
    ProbeRow(const ProbeRow& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<ProbeRow>(*this); }
    void ResolveTargetAfterLoad(CEffectList* list) override {
        // The row count is noted at the moment of the call, since that is what tells a call made
        // while rows were still being read from one made after the last.
        rowsAtResolve.push_back(list->GetCount());
    }
    std::vector<int> rowsAtResolve;
};

// Stands for one kind of output with three devices, named from 1 while their positions count from
// 0: position 2 of the prefix "Wave" is "Wave 3". Opening and closing succeed every time and only
// leave a line in the log.
class DeviceLog : public COutputDeviceList {
public:
    DeviceLog(const std::string& prefix, std::vector<std::string>& log)
        : prefix_(prefix), log_(log) {}
    int GetCount() const override { return 3; }
    std::string GetDisplayName(int position) const override {
        return prefix_ + " " + std::to_string(position + 1);
    }
    bool Open(const std::string& name) override {
        log_.push_back("open " + name);
        return true;
    }
    bool Close(const std::string& name) override {
        log_.push_back("close " + name);
        return true;
    }

private:
    std::string prefix_;
    // A reference, not a copy: the wave and the MIDI list write into the same vector, so a test
    // can check the order of calls across both.
    std::vector<std::string>& log_;
};

// Three sound outputs and three MIDI outputs that log what is opened and
// closed, so no test reaches a real device.
class DeviceEngine : public CEffectEngine {
public:
    COutputDeviceList* GetOutputDeviceList(int mode) override {
        if (mode == CSubMixer::MODE_WAVE) return &wave;
        if (mode == CSubMixer::MODE_MIDI) return &midi;
        return nullptr;
    }
    // Declared ahead of the two device lists because they keep a reference to it: members are made
    // in this order and destroyed in reverse, so the log outlives both.
    std::vector<std::string> log;
    DeviceLog wave{"Wave", log};
    DeviceLog midi{"Midi", log};
};

struct Shown {
    std::string text;
    plat::UINT type;
};

const char kCorruptText[] = "ERROR: File corrupt, not all cues have been loaded";

// Gives each test an engine with logged devices, a window that owns the lists, and probe rows in
// place of the media and restart classes. Message boxes are caught and kept in a vector, so a test
// can check both their text and that none appeared. The helpers build a list, store it to bytes,
// load it from bytes and count its entries in the trigger registries.
class ListRecordTest : public ::testing::Test {
protected:
    ListRecordTest() {
        // The handler answers at once with OK; a real box would hold up the run. It captures this
        // object, so it must be taken out again before the fixture is gone.
        previousHandler_ = plat::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, plat::UINT type) {
                shown.push_back({text, type});
                return plat::IDOK;
            });
    }
    ~ListRecordTest() override {
        // The destructor body runs before any member is destroyed, so the lists and their rows go
        // while the engine, the effect classes and the message handler they may still use are in
        // place.
        owner.DestroyWindow();  // the lists go with it
        plat::SetMessageBoxHandler(previousHandler_);
    }

    // The document empties a list before it loads into it.
    CEffectList* EmptyList(int kind) {
        auto* list = new CEffectList(&owner, kind);
        // A new cue list already has an end row. Left in, it would stand in front of the loaded
        // rows and upset every comparison of types and positions.
        list->RemoveAll();
        return list;
    }
    CEffect* AddRow(CEffectList* list, int type) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        // The plain pointer is taken first because ownership moves to the list below. It stays
        // usable for as long as the list keeps the row.
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr) << "type " << type;
        // A row goes in front of a closing end row, otherwise at the back. With a memo and an end
        // row, last is 1: the new row takes index 1 and the end row moves to 2.
        int last = list->GetCount() - 1;
        list->InsertEffect(list->GetType(last) == EFFECT_END ? last : list->GetCount(),
                           std::move(ownedE));
        return e;
    }
    static Bytes Store(CEffectList& list) {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        list.Serialize(ar);
        return bytes;
    }
    // Bytes left unread.
    static size_t Load(CEffectList& list, Bytes bytes) {
        // The bytes were passed by value, so one fixture can be loaded many times. A result of 0
        // shows that the loader and the hand-written layout agree on the length of every field.
        plat::Archive ar(plat::Archive::load, bytes);
        list.Serialize(ar);
        return ar.BytesLeft();
    }
    static std::vector<int> Types(const CEffectList& list) {
        std::vector<int> types;
        for (int i = 0; i < list.GetCount(); ++i) types.push_back(list.GetType(i));
        return types;
    }
    static std::vector<CEffect*> Rows(const CEffectList& list) {
        std::vector<CEffect*> rows;
        for (int i = 0; i < list.GetCount(); ++i) rows.push_back(list.GetEffect(i));
        return rows;
    }
    // How many of the list's own six triggers are entered in the registries.
    static int ListKeysEntered(const CEffectList& list) {
        // Counts entries by address, not triggers: six means that each is in once, and a list
        // entered twice would give twelve. The owner is not looked at, so other lists do not
        // disturb the number.
        auto keys = GetHotKeys();
        int n = 0;
        for (const CHotKey& k : list.m_listHotKeys)
            n += int(std::count(keys.begin(), keys.end(), &k));
        return n;
    }
    static int ListMidisEntered(const CEffectList& list) {
        auto triggers = GetHotMidis();
        int n = 0;
        for (const CHotMidi& t : list.m_listHotMidis)
            n += int(std::count(triggers.begin(), triggers.end(), &t));
        return n;
    }

    kivtest::Harness harness;
    kivtest::TimeCodeAtRest timeCode;
    DeviceEngine engine;
    // Rows of the media and restart types are made as probes while this member lives, so loading
    // needs no sound file and every search for a target is recorded. Tests that need the real
    // restart or trigger class put their own over it for their duration.
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                return std::make_unique<ProbeRow>(h, EFFECT_WAVE);
                            }};
    ScopedEffectClass restart{EFFECT_RESTART, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                  return std::make_unique<ProbeRow>(h, EFFECT_RESTART);
                              }};
    kivtest::RecordingWindow owner;
    std::vector<Shown> shown;

private:
    plat::MessageBoxHandler previousHandler_;
};

// ---------------------------------------------------------------------------
// The main fixture: cue list "Act One" with a memo (a segment, a description
// of 255 characters), a wait (notes of 65534 characters) and the end row.

const std::string kLongDescription(255, 'D');
// 65534 is the first length that needs the 32-bit form, as 255 in the description is the first
// that needs the 16-bit form. Together with the short texts, the main record therefore contains
// all three ways of writing a length.
const std::string kLongNotes(65534, 'n');

Header MainHeader() {
    Header h;
    h.wave[2] = {1, 2};
    h.midi[4] = {1, 3};
    h.keyboard = 1;
    h.midiTriggers = 1;
    h.msc = 0;
    for (int k = 0; k < 6; ++k) {
        // Each slot differs from its neighbours, so swapped slots or fields cannot go unnoticed.
        // Slot 2, for example, has only ctrl set, key 114, fires on key down and carries the stop
        // code; slot 3 has only shift, key 115, and fires on release.
        h.keys[size_t(k)] = {k == 1, k == 2, k == 3, 112 + k, k % 2 == 0 ? 1 : 0, kListCodes[k]};
        h.midis[size_t(k)] = {0x90, uint8_t(60 + k), uint8_t(k == 5 ? 127 : 0), kListCodes[k]};
    }
    h.count = 3;
    return h;
}

Fields MainMemo() {
    Fields f;
    // A new cue list gives id 1 to its own end row, so the first row added gets 2 and the wait
    // after it 3, while the end row with its lower id is stored last.
    f.id = 2;
    f.custom = 1;
    f.segment = true;
    f.description = kLongDescription;
    f.cue = "1";
    f.act = "I";
    f.scene = "2";
    f.page = "14";
    // Not zero on purpose: the value has to come through a load and a store unchanged even though
    // nothing here interprets it.
    f.reserved = 0x1234;
    f.timeCode = 1;
    f.stamp = {0, 1, 2, 3};
    return f;
}

Fields MainWait() {
    Fields f;
    f.id = 3;
    f.description = "Wait 2.5";
    f.cue = "2";
    f.notes = kLongNotes;
    f.midiFlag = 1;
    f.midi = {0xB0, 0x07, 0x00, ACTION_CUE_EFFECT};
    // The length is in milliseconds, so 2500 goes with the "2.5" in the description.
    f.length = 2500;
    return f;
}

// "CLoopEffect" is written with the memo's segment (class 20, segment 21),
// "CChannel" with the memo's mixer (class 22, channels 23 to 31); the later
// mixers refer to class 22.
Bytes MainRecord() {
    Record r;
    PutHeader(r, MainHeader());
    PutEffect(r, EFFECT_MEMO, MainMemo(), kFullLayout, {22, true});
    PutEffect(r, EFFECT_WAIT, MainWait(), kFullLayout, {22, false});
    PutEffect(r, EFFECT_END, EndOfShow(1), kFullLayout, {22, false});
    return r.bytes;
}

TEST_F(ListRecordTest, StoresTheRecordByteForByte) {
    // This list is not emptied: the end row it is born with is the third entry of the expected
    // record, and the two rows below are inserted in front of it.
    auto* list = new CEffectList(&owner, 0);
    list->SetName("Act One");
    list->m_waveGroups.SetPreempt(2, 1);
    list->m_waveGroups.SetDevice(2, 2);
    list->m_midiGroups.SetPreempt(4, 1);
    list->m_midiGroups.SetDevice(4, 3);
    list->m_bKeyboardTriggers = 1;
    list->m_bMidiTriggers = 1;
    list->m_bMSC = 0;
    for (int k = 0; k < 6; ++k) {
        // GetHotKey returns a reference, so these assignments change the list's own slot. The
        // action is not set, because each slot already carries its code.
        CHotKey& key = list->GetHotKey(kListCodes[k]);
        key.m_bAlt = k == 1;
        key.m_bCtrl = k == 2;
        key.m_bShift = k == 3;
        key.m_nVirtualKey = 112 + k;
        key.m_bOnKeyDown = k % 2 == 0 ? 1 : 0;
        CHotMidi& midi = list->GetHotMidi(kListCodes[k]);
        midi.m_nStatus = 0x90;
        midi.m_nData1 = plat::BYTE(60 + k);
        midi.m_nData2 = k == 5 ? 127 : 0;
    }

    CEffect* memo = AddRow(list, EFFECT_MEMO);
    memo->m_bCustomDescription = 1;
    // The constructor takes hours, minutes, seconds and milliseconds, while the record puts the
    // seconds before the minutes. The start of 1.5 seconds is given here as 0, 0, 1, 500 and is
    // stored as 0, 1, 0, 500.
    memo->m_segments.AddTail(new CLoopEffect(CTimeCode(0, 0, 1, 500), CTimeCode(0, 0, 3, 0), 2));
    memo->m_strDescription = kLongDescription;
    memo->m_strCueNumber = "1";
    memo->m_strAct = "I";
    memo->m_strScene = "2";
    memo->m_strPage = "14";
    memo->m_nReserved = 0x1234;
    memo->m_bTimeCode = 1;
    memo->m_nStampMinutes = 1;
    memo->m_nStampSeconds = 2;
    memo->m_nStampFrames = 3;
    CEffect* wait = AddRow(list, EFFECT_WAIT);
    wait->m_strDescription = "Wait 2.5";
    wait->m_strCueNumber = "2";
    wait->m_strNotes = kLongNotes;
    wait->m_bHotMidi = 1;
    wait->m_hotMidi.m_nStatus = 0xB0;
    wait->m_hotMidi.m_nData1 = 0x07;
    wait->m_hotMidi.m_nAction = ACTION_CUE_EFFECT;
    wait->m_nLength = 2500;
    // The expected bytes contain these ids as fixed numbers. Checking them here gives a clear
    // message, where a wrong id would otherwise show only as an offset deep in the record.
    ASSERT_EQ(memo->m_nId, 2);
    ASSERT_EQ(wait->m_nId, 3);

    const Bytes expected = MainRecord();
    const Bytes bytes = Store(*list);
    // This must stop the test when it fails: the comparison below walks the expected bytes only as
    // far as the stored ones go, and would run past their end if the stored record were longer.
    ASSERT_EQ(bytes.size(), expected.size());
    // The first differing offset says more than two dumps of 66 KB.
    auto diff = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(diff.first, bytes.end()) << "first difference at byte " << diff.first - bytes.begin();
    EXPECT_EQ(list->m_nFormatVersion, 520);
}

TEST_F(ListRecordTest, StoringAListLoadedFromAnOlderFileWritesVersion520) {
    Header h;
    // Only the number is lowered, and the entry is written without the pair mode to match it. The
    // header text keeps its default.
    h.version = 511;
    h.count = 1;
    Record r;
    PutHeader(r, h);
    PutEffect(r, EFFECT_END, EndOfShow(1), {true, true, true, true, false}, {20, true});
    auto* list = EmptyList(0);
    ASSERT_EQ(Load(*list, r.bytes), 0u);

    // The expected record has version 520 and a pair mode of 0, four bytes that the loaded one did
    // not have. A list is thus written in the current form whatever it was read from.
    Header now;
    now.count = 1;
    Record expected;
    PutHeader(expected, now);
    PutEffect(expected, EFFECT_END, EndOfShow(1), kFullLayout, {20, true});
    EXPECT_EQ(Store(*list), expected.bytes);
}

TEST_F(ListRecordTest, LoadsTheHandWrittenRecord) {
    auto* list = EmptyList(0);
    list->SetName("Old name");
    ASSERT_EQ(Load(*list, MainRecord()), 0u);

    EXPECT_EQ(list->GetName(), "Act One");
    EXPECT_EQ(list->m_nFormatVersion, 520);
    EXPECT_EQ(list->m_waveGroups.GetDevice(1), 1);
    EXPECT_EQ(list->m_waveGroups.GetDevice(2), 2);
    EXPECT_EQ(list->m_waveGroups.GetPreempt(2), 1);
    EXPECT_EQ(list->m_waveGroups.GetMode(), CSubMixer::MODE_WAVE);
    EXPECT_EQ(list->m_midiGroups.GetDevice(4), 3);
    EXPECT_EQ(list->m_midiGroups.GetPreempt(4), 1);
    EXPECT_EQ(list->m_midiGroups.GetPreempt(2), 0);
    EXPECT_EQ(list->m_midiGroups.GetMode(), CSubMixer::MODE_MIDI);
    EXPECT_EQ(list->m_bKeyboardTriggers, 1);
    EXPECT_EQ(list->m_bMidiTriggers, 1);
    EXPECT_EQ(list->m_bMSC, 0);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // The slots are read straight from the array, not through GetHotKey, so the test depends
        // on their order and not on the lookup by code.
        const CHotKey& key = list->m_listHotKeys[k];
        EXPECT_EQ(key.m_bAlt, k == 1 ? 1 : 0);
        EXPECT_EQ(key.m_bCtrl, k == 2 ? 1 : 0);
        EXPECT_EQ(key.m_bShift, k == 3 ? 1 : 0);
        EXPECT_EQ(key.m_nVirtualKey, 112 + k);
        EXPECT_EQ(key.m_bOnKeyDown, k % 2 == 0 ? 1 : 0);
        EXPECT_EQ(key.m_nAction, kListCodes[k]);
        EXPECT_EQ(key.m_pOwnerList, list);
        const CHotMidi& midi = list->m_listHotMidis[k];
        EXPECT_EQ(midi.m_nStatus, 0x90);
        EXPECT_EQ(midi.m_nData1, 60 + k);
        EXPECT_EQ(midi.m_nData2, k == 5 ? 127 : 0);
        EXPECT_EQ(midi.m_nAction, kListCodes[k]);
        EXPECT_EQ(midi.m_pOwnerList, list);
    }
    EXPECT_EQ(ListKeysEntered(*list), 6);
    EXPECT_EQ(ListMidisEntered(*list), 6);

    ASSERT_EQ(Types(*list), (std::vector<int>{EFFECT_MEMO, EFFECT_WAIT, EFFECT_END}));
    CEffect* memo = list->GetEffect(0);
    EXPECT_EQ(memo->m_nId, 2);
    EXPECT_EQ(memo->m_bCustomDescription, 1);
    ASSERT_EQ(memo->m_segments.GetCount(), 1);
    EXPECT_EQ(memo->m_segments.GetAt(0)->GetStartMs(), 1500u);
    EXPECT_EQ(memo->m_segments.GetAt(0)->GetEndMs(), 3000u);
    EXPECT_EQ(memo->m_segments.GetAt(0)->m_repeatCount, 2);
    EXPECT_EQ(memo->m_strDescription, kLongDescription);
    EXPECT_EQ(memo->m_strPage, "14");
    EXPECT_EQ(memo->m_nReserved, 0x1234);
    EXPECT_EQ(memo->m_nStampSeconds, 2);
    CEffect* wait = list->GetEffect(1);
    EXPECT_EQ(wait->m_nId, 3);
    EXPECT_EQ(wait->m_strNotes, kLongNotes);
    EXPECT_EQ(wait->GetLength(), 2500);
    // The record holds no owner, so the loader must set it on every trigger. Without it, an
    // incoming MIDI message could be matched to the trigger but not to its row.
    EXPECT_EQ(wait->m_hotMidi.m_pOwnerEffect, wait);
    auto midis = GetHotMidis();
    // Exactly one entry: a trigger entered once by the effect's own load and again by the list
    // would count as two.
    EXPECT_EQ(std::count(midis.begin(), midis.end(), &wait->m_hotMidi), 1);
    EXPECT_EQ(list->GetEffect(2)->m_nId, 1);
    for (CEffect* e : Rows(*list)) {
        EXPECT_EQ(e->GetOwnerList(), list);
        EXPECT_EQ(e->m_hListWnd, list->GetSafeHwnd());
        EXPECT_EQ(e->GetState(), STATE_IDLE);
    }
    EXPECT_FALSE(list->IsLoadIncomplete());
    EXPECT_TRUE(shown.empty());

    // Written back, it is the same record.
    const Bytes again = Store(*list);
    // The comparison is made inside EXPECT_TRUE so that a failure prints one sentence and not two
    // records of some 66 KB.
    EXPECT_TRUE(again == MainRecord()) << "the stored record differs from the one loaded";
}

TEST_F(ListRecordTest, ANewCueListIsOneEndOfShowEntryAndReadsBackAsOne) {
    Header h;
    h.name = "";
    h.count = 1;
    Record r;
    PutHeader(r, h);
    PutEffect(r, EFFECT_END, EndOfShow(1), kFullLayout, {20, true});

    auto* fresh = new CEffectList(&owner, 0);
    EXPECT_EQ(Store(*fresh), r.bytes);

    auto* loaded = EmptyList(0);
    ASSERT_EQ(Load(*loaded, r.bytes), 0u);
    EXPECT_EQ(Types(*loaded), std::vector<int>{EFFECT_END});
    EXPECT_FALSE(loaded->IsLoadIncomplete());
}

// ---------------------------------------------------------------------------
// Older versions

TEST_F(ListRecordTest, OlderVersionsHoldFewerLeadingEffectFields) {
    struct Case {
        int version;
        Layout layout;
    } cases[] = {
        {500, {false, false, false, false, false}}, {503, {false, false, true, true, false}},
        {504, {false, true, true, true, false}},    {510, {false, true, true, true, false}},
        {511, {true, true, true, true, false}},     {520, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Header h;
        h.text = "KIV Engine Version " + std::to_string(c.version);
        h.version = c.version;
        h.count = 2;
        // Every field that a version may lack gets a value other than the default. A version
        // without the play count must then give 1 and not the 3 set here, which shows that the
        // field was neither read nor invented.
        Fields wave = Plain(40, "Door");
        wave.custom = 1;
        wave.segment = true;
        wave.playCount = 3;
        wave.length = 4500;
        wave.pairMode = 1;
        // With segments "CLoopEffect" takes 20 and its segment 21, so
        // "CChannel" takes 22; without them "CChannel" takes 20.
        const uint16_t channel = c.layout.segments ? 22 : 20;
        Record r;
        PutHeader(r, h);
        PutEffect(r, EFFECT_WAVE, wave, c.layout, {channel, true});
        PutEffect(r, EFFECT_END, EndOfShow(12), c.layout, {channel, false});

        auto* list = EmptyList(0);
        // Worked out before the load, which moves the counter. A loaded row is first made like a
        // new one and takes the next id; where the record holds none, it keeps that one.
        const int factoryId = list->m_nIdCounter + 1;
        ASSERT_EQ(Load(*list, r.bytes), 0u);
        ASSERT_EQ(Types(*list), (std::vector<int>{EFFECT_WAVE, EFFECT_END}));
        CEffect* e = list->GetEffect(0);
        EXPECT_EQ(e->m_nId, c.layout.id ? 40 : factoryId);
        EXPECT_EQ(e->m_bCustomDescription, c.layout.custom ? 1 : 0);
        EXPECT_EQ(e->m_segments.GetCount(), c.layout.segments ? 1 : 0);
        EXPECT_EQ(e->m_nPlayCount, c.layout.playCount ? 3 : 1);
        EXPECT_EQ(e->m_assignments.GetPairMode(), c.layout.pairMode ? 1 : 0);
        EXPECT_EQ(e->m_strDescription, "Door");
        EXPECT_EQ(e->GetLength(), 4500);
        EXPECT_EQ(e->m_assignments.GetVolumeRight(1), 9500);
        EXPECT_EQ(list->GetEffect(1)->m_strNotes, "--- End of Show ---");
        EXPECT_EQ(list->m_nFormatVersion, 520);
        delete list;
    }
}

// ---------------------------------------------------------------------------
// Repairs on loading

TEST_F(ListRecordTest, OnlyACueListGetsAMissingEndOfShowRow) {
    // The rule under test looks at the last row only. An end row at the front does not count, so
    // that cue list receives a second one at the back, while an effects list is left as read even
    // when it is empty.
    struct Case {
        const char* what;
        int kind;
        int32_t count;
        std::vector<int> entries;
        std::vector<int> rows;
    } cases[] = {
        {"cue list ending in a memo", 0, 1, {EFFECT_MEMO}, {EFFECT_MEMO, EFFECT_END}},
        {"effects list", 1, 1, {EFFECT_MEMO}, {EFFECT_MEMO}},
        {"cue list with its end row", 0, 2, {EFFECT_MEMO, EFFECT_END}, {EFFECT_MEMO, EFFECT_END}},
        {"end row early", 0, 2, {EFFECT_END, EFFECT_MEMO}, {EFFECT_END, EFFECT_MEMO, EFFECT_END}},
        {"empty cue list", 0, 0, {}, {EFFECT_END}},
        {"empty effects list", 1, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.count = c.count;
        Record r;
        PutHeader(r, h);
        int id = 5;
        for (int type : c.entries) {
            // The ids start at 5, so comparing with 5 picks out the first entry, the one that must
            // write the channel class by name. No entry has a segment, so its index is 20.
            PutEffect(r, type, type == EFFECT_END ? EndOfShow(id) : Plain(id, "row"), kFullLayout,
                      {20, id == 5});
            ++id;
        }
        auto* list = EmptyList(c.kind);
        EXPECT_EQ(Load(*list, r.bytes), 0u);
        EXPECT_EQ(Types(*list), c.rows);
        EXPECT_FALSE(list->IsLoadIncomplete());
        EXPECT_TRUE(shown.empty());
        // Whatever was added is a proper row of the list.
        for (CEffect* e : Rows(*list)) EXPECT_EQ(e->GetOwnerList(), list);
        delete list;
    }
}

TEST_F(ListRecordTest, AnUnknownTypeStopsTheLoadWithOneMessage) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "cue list" : "effects list");
        shown.clear();
        Header h;
        h.version = 511;
        h.keyboard = 1;
        h.count = 4;
        Record r;
        PutHeader(r, h);
        const Layout v511{true, true, true, true, false};
        PutEffect(r, EFFECT_MEMO, Plain(5, "first"), v511, {20, true});
        PutEffect(r, EFFECT_WAIT, Plain(6, "second"), v511, {20, false});
        // A type code with no effect record behind it. The loader cannot know how long an entry of
        // an unknown type is, so it has no way to find the next one and must give up everything
        // after this point.
        r.I32(17);
        PutEffect(r, EFFECT_END, EndOfShow(99), v511, {20, false});  // never read

        auto* list = EmptyList(kind);
        // An unknown type is reported to the user by a message and the load returns normally,
        // unlike a record that is cut short, which throws and shows no box.
        EXPECT_NO_THROW(Load(*list, r.bytes));
        std::vector<int> rows{EFFECT_MEMO, EFFECT_WAIT};
        if (kind == 0) rows.push_back(EFFECT_END);
        ASSERT_EQ(Types(*list), rows);
        EXPECT_EQ(list->GetEffect(0)->m_strDescription, "first");
        EXPECT_EQ(list->GetEffect(1)->m_strDescription, "second");
        if (kind == 0) {
            // The end row is a new one, not the one of the file.
            EXPECT_NE(list->GetEffect(2)->m_nId, 99);
            EXPECT_EQ(list->GetEffect(2)->GetOwnerList(), list);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kCorruptText);
        EXPECT_EQ(shown[0].type, plat::MB_OK);
        EXPECT_TRUE(list->IsLoadIncomplete());
        EXPECT_EQ(list->m_nFormatVersion, 520);
        // The header was read whole, so the list's own triggers are entered even though the rows
        // behind it are incomplete.
        EXPECT_EQ(ListKeysEntered(*list), 6);

        // A later complete load clears the mark.
        list->RemoveAll();
        ASSERT_EQ(Load(*list, MainRecord()), 0u);
        EXPECT_FALSE(list->IsLoadIncomplete());
        delete list;
    }
}

TEST_F(ListRecordTest, ANegativeCountIsADamagedRecordNotAnEmptyShow) {
    for (int32_t count : {-1, INT32_MIN}) {
        for (int kind : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << (kind == 0 ? "cue list" : "effects list") << ", count " << count);
            Header h;
            h.count = count;
            Record r;
            PutHeader(r, h);
            // A complete row follows the count, so a loader that ignored the bad number and read
            // on would find something to take. The expected rows show that nothing is taken.
            PutEffect(r, EFFECT_MEMO, Plain(5, "row"), kFullLayout, {20, true});
            auto* list = EmptyList(kind);
            EXPECT_THROW(Load(*list, r.bytes), plat::ArchiveException);
            EXPECT_TRUE(list->IsLoadIncomplete()) << "a save would lose the show";
            EXPECT_EQ(Types(*list), kind == 0 ? std::vector<int>{EFFECT_END} : std::vector<int>{});
            delete list;
        }
    }
}

TEST_F(ListRecordTest, TheIdCounterPassesEveryLoadedId) {
    Header h;
    h.count = 3;
    Record r;
    PutHeader(r, h);
    // The highest id comes first and the last one read is 12. A counter that simply followed the
    // latest row would stand at 12 and later hand out 40 a second time.
    PutEffect(r, EFFECT_MEMO, Plain(40, "a"), kFullLayout, {20, true});
    PutEffect(r, EFFECT_WAIT, Plain(7, "b"), kFullLayout, {20, false});
    PutEffect(r, EFFECT_END, EndOfShow(12), kFullLayout, {20, false});
    auto* list = EmptyList(0);
    ASSERT_EQ(Load(*list, r.bytes), 0u);

    // Only a lower bound is checked. The exact value may be higher, because making the rows during
    // the load may also use up ids.
    EXPECT_GE(list->m_nIdCounter, 40);
    CEffect* added = AddRow(list, EFFECT_MEMO);
    EXPECT_GT(added->m_nId, 40);
    std::set<int> ids;
    for (CEffect* e : Rows(*list)) ids.insert(e->m_nId);
    EXPECT_EQ(ids.size(), size_t(list->GetCount()));
}

TEST_F(ListRecordTest, IdsUpToTheLargestIntLoadAndNewRowsStillGetUnusedIds) {
    // With the largest int loaded, counting up by one would overflow, which is undefined for a
    // signed number. With one less, the first new row could still take the largest int and the
    // second could not. Three rows are added so that both cases pass the top.
    for (int32_t top : {INT32_MAX, INT32_MAX - 1}) {
        SCOPED_TRACE(top);
        Header h;
        h.count = 3;
        Record r;
        PutHeader(r, h);
        PutEffect(r, EFFECT_MEMO, Plain(top, "a"), kFullLayout, {20, true});
        PutEffect(r, EFFECT_WAIT, Plain(2, "b"), kFullLayout, {20, false});
        PutEffect(r, EFFECT_END, EndOfShow(1), kFullLayout, {20, false});
        auto* list = EmptyList(0);
        ASSERT_EQ(Load(*list, r.bytes), 0u);
        // Kept as read: trigger rows find their targets by these ids.
        EXPECT_EQ(list->GetEffect(0)->m_nId, top);

        for (int n = 0; n < 3; ++n) AddRow(list, EFFECT_MEMO);
        std::set<int> ids;
        for (CEffect* e : Rows(*list)) {
            EXPECT_GT(e->m_nId, 0);
            ids.insert(e->m_nId);
        }
        // A set drops repeats, so it has as many members as the list has rows only if no id occurs
        // twice.
        EXPECT_EQ(ids.size(), size_t(list->GetCount()));
        delete list;
    }
}

TEST_F(ListRecordTest, RestartRowsFindTheirTargetsOnceEveryRowIsIn) {
    Header h;
    h.count = 3;
    Record r;
    PutHeader(r, h);
    // The first restart row stands before the sound it could point to. When it is read that row
    // does not exist yet, so targets can be looked up only after the whole list is in.
    PutEffect(r, EFFECT_RESTART, Plain(2, "restart"), kFullLayout, {20, true});
    PutEffect(r, EFFECT_WAVE, Plain(3, "sound"), kFullLayout, {20, false});
    PutEffect(r, EFFECT_RESTART, Plain(4, "restart"), kFullLayout, {20, false});
    auto* list = EmptyList(0);
    ASSERT_EQ(Load(*list, r.bytes), 0u);

    ASSERT_EQ(Types(*list),
              (std::vector<int>{EFFECT_RESTART, EFFECT_WAVE, EFFECT_RESTART, EFFECT_END}));
    // The appended end row is there before the restarts look.
    EXPECT_EQ(dynamic_cast<ProbeRow&>(*list->GetEffect(0)).rowsAtResolve, std::vector<int>{4});
    // The vector has a single 4 in it: three rows read plus the added end row, and one call only.
    // A search made during reading would have noted a smaller number.
    EXPECT_EQ(dynamic_cast<ProbeRow&>(*list->GetEffect(2)).rowsAtResolve, std::vector<int>{4});
    EXPECT_TRUE(dynamic_cast<ProbeRow&>(*list->GetEffect(1)).rowsAtResolve.empty());
}

TEST_F(ListRecordTest, AnOlderShowWithRestartAndTriggerRowsLoadsWhole) {
    // The real classes are needed because a probe reads only the base fields. The tail of a
    // trigger or restart would stay unread, and the next type code would be taken from the middle
    // of it.
    ScopedEffectClass realRestart{EFFECT_RESTART, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                      return std::make_unique<CRestartEffect>(h);
                                  }};
    ScopedEffectClass realTrigger{EFFECT_TRIGGER, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                      return std::make_unique<CTriggerEffect>(h);
                                  }};
    Header h;
    h.text = "KIV Engine Version 505";
    h.version = 505;
    h.count = 4;
    const Layout v505{true, true, true, true, false};
    Record r;
    PutHeader(r, h);
    PutEffect(r, EFFECT_WAVE, Plain(2, "sound"), v505, {20, true});
    // A trigger of this version has no target id: list name, action, time, row.
    Fields trigger = Plain(3, "trigger");
    trigger.tail =
        Record().Text("Act One").I32(ACTION_CUE_EFFECT).I32(0).I32(0).I32(0).I32(0).I32(0).bytes;
    PutEffect(r, EFFECT_TRIGGER, trigger, v505, {20, false});
    // Set time code, 1:02:03.04, stop all, row 0.
    Fields restart = Plain(4, "restart");
    restart.length = 3000;
    restart.tail = Record().I32(1).I32(1).I32(2).I32(3).I32(4).I32(1).I32(0).bytes;
    PutEffect(r, EFFECT_RESTART, restart, v505, {20, false});
    PutEffect(r, EFFECT_END, EndOfShow(1), v505, {20, false});

    auto* list = EmptyList(0);
    ASSERT_EQ(Load(*list, r.bytes), 0u);
    EXPECT_FALSE(list->IsLoadIncomplete());
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(Types(*list),
              (std::vector<int>{EFFECT_WAVE, EFFECT_TRIGGER, EFFECT_RESTART, EFFECT_END}));
    auto* loadedTrigger = dynamic_cast<CTriggerEffect*>(list->GetEffect(1));
    ASSERT_NE(loadedTrigger, nullptr);
    EXPECT_EQ(loadedTrigger->GetTargetEffect(), list->GetEffect(0));
    // No id was stored, so the target came from the row number 0 at the end of the tail, and the
    // id stays at -1 until the list is written.
    EXPECT_EQ(loadedTrigger->m_nTargetId, -1);
    auto* loadedRestart = dynamic_cast<CRestartEffect*>(list->GetEffect(2));
    ASSERT_NE(loadedRestart, nullptr);
    EXPECT_EQ(loadedRestart->GetTarget(), list->GetEffect(0));
    EXPECT_EQ(loadedRestart->m_bStopAll, 1);
    EXPECT_EQ(loadedRestart->m_bSetTimeCode, 1);
    EXPECT_EQ(loadedRestart->m_nFrames, 4);
    EXPECT_EQ(loadedRestart->GetLength(), 3000);
    // The document is told it changed: saved again, the trigger stores its
    // target's id.
    harness.Pump();
    // The notice is posted and arrives only when the queue is pumped, as above. There is one for
    // the whole load, not one for each row that found its target by number.
    EXPECT_EQ(owner.Count(WM_LIST_CHANGED), 1);
    // Called for what it does to the trigger; the bytes are dropped. Writing fills in the target
    // id from the row pointed to, here the sound with id 2.
    Store(*list);
    EXPECT_EQ(loadedTrigger->m_nTargetId, 2);
}

// A row the operator inserts starts from the settings; a loaded row has what
// its record holds, whatever the settings say when it is read, and rows
// inserted after the load take the settings as they are then.
TEST_F(ListRecordTest, NewRowsTakeTheSettingsAndLoadedRowsTheirStoredFields) {
    ScopedEffectClass realRestart{EFFECT_RESTART,
                                  [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                      // This maker serves rows that are inserted, and the one
                                      // given last serves rows that are loaded. The difference
                                      // between the two is what this test is about, so both have
                                      // to be named.
                                      return std::make_unique<CRestartEffect>(h);
                                  },
                                  false, &MakeEffectForLoading<CRestartEffect>};
    struct Case {
        int type;
        int newLength;     // with the first settings
        int storedLength;  // set on the row before it is stored
        int laterLength;   // a row inserted with the second settings
    };
    // The settings are in seconds and the lengths in milliseconds: 7.5 becomes 7500 and 4.25
    // becomes 4250. No setting is written for restarts, and their numbers show that they share the
    // one for waits.
    const Case cases[] = {
        {EFFECT_WAIT, 7500, 1200, 9000},
        {EFFECT_FADE, 4250, 900, 8000},
        {EFFECT_RESTART, 7500, 2500, 9000},
    };
    auto fadeType = [](CEffect* e) { return dynamic_cast<CFadeEffect&>(*e).GetFadeType(); };
    plat::Profile& profile = harness.Profile();
    profile.WriteProfileString("Settings", "WaitSeconds", "7.5");
    profile.WriteProfileString("Settings", "FadeSeconds", "4.25");
    profile.WriteProfileInt("Settings", "FadeType", CFadeEffect::FADE_LOG);
    auto* saved = new CEffectList(&owner, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CEffect* row = AddRow(saved, c.type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetLength(), c.newLength);
        if (c.type == EFFECT_FADE) {
            EXPECT_EQ(fadeType(row), CFadeEffect::FADE_LOG);
            // A third fade type, found in neither the first nor the second settings. The loaded
            // row can have it only from its record.
            dynamic_cast<CFadeEffect&>(*row).SetFadeType(CFadeEffect::FADE_ANTILOG);
        }
        row->m_nLength = c.storedLength;
    }
    const Bytes bytes = Store(*saved);

    // Changed between storing and loading, so a loaded row that looked at the settings would come
    // out with 9000 or 8000 and not with its stored length.
    profile.WriteProfileString("Settings", "WaitSeconds", "9");
    profile.WriteProfileString("Settings", "FadeSeconds", "8");
    profile.WriteProfileInt("Settings", "FadeType", CFadeEffect::FADE_LINEAR);
    auto* loaded = EmptyList(0);
    ASSERT_EQ(Load(*loaded, bytes), 0u);
    ASSERT_EQ(Types(*loaded),
              (std::vector<int>{EFFECT_WAIT, EFFECT_FADE, EFFECT_RESTART, EFFECT_END}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.type);
        CEffect* row = loaded->GetEffect(int(i));
        EXPECT_EQ(row->GetLength(), c.storedLength);
        if (c.type == EFFECT_FADE) {
            EXPECT_EQ(fadeType(row), CFadeEffect::FADE_ANTILOG);
        }
        // The new row goes in front of the end row, behind the three loaded ones, so the index
        // used for the loaded rows stays right while the loop adds more.
        CEffect* later = AddRow(loaded, c.type);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->GetLength(), c.laterLength);
        if (c.type == EFFECT_FADE) {
            EXPECT_EQ(fadeType(later), CFadeEffect::FADE_LINEAR);
        }
    }
}

TEST_F(ListRecordTest, LoadingOpensTheLoadedDevicesThenClosesUnusedOnes) {
    // Another list keeps Wave 1 and Midi 1 (group 1 of a new list) in use.
    new CEffectList(&owner, 1);
    auto* list = EmptyList(0);
    Header h;
    h.wave[2] = {0, 2};
    h.midi[4] = {0, 3};
    Record r;
    PutHeader(r, h);
    // Cleared after both lists exist, so that only calls made by the load are compared. The header
    // names Wave 1 and Wave 2, and Midi 1 and Midi 3; group 1 supplies the first of each pair. Of
    // the three devices of each kind, Midi 2 and Wave 3 are left over and are closed.
    engine.log.clear();
    ASSERT_EQ(Load(*list, r.bytes), 0u);

    // What the loaded groups name is opened (a device open already stays as
    // it is), then what no list names any more is closed: a device the list
    // names before and after is never closed and opened again.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"open Midi 1", "open Midi 3", "open Wave 1",
                                                    "open Wave 2", "close Midi 2",
                                                    "close Wave 3"}));
}

// ---------------------------------------------------------------------------
// A damaged record

// A cue list record: a memo with a segment and both triggers, a fade and a
// stop (with a hot key) with their tails, then the end row. entryEnds gets
// the size of the record up to the end of each entry.
Bytes DamageFixture(std::vector<size_t>& entryEnds, int32_t count = 4) {
    Header h;
    h.keyboard = 1;
    h.midiTriggers = 1;
    // A caller may give a count larger than the four entries written, to get a record that
    // promises more than it holds.
    h.count = count;
    Record r;
    PutHeader(r, h);
    Fields memo = Plain(2, "memo");
    memo.segment = true;
    memo.hotKeyFlag = 1;
    memo.key = {0, 1, 0, 116, 1, ACTION_PLAY_EFFECT};
    memo.midiFlag = 1;
    memo.midi = {0x90, 0x3C, 0x00, ACTION_CUE_EFFECT};
    PutEffect(r, EFFECT_MEMO, memo, kFullLayout, {22, true});
    // The ends let the truncation test work out how many entries fit in a given number of bytes,
    // without repeating the layout.
    entryEnds.push_back(r.bytes.size());
    Fields fade = Plain(3, "fade");
    fade.length = 2000;
    fade.tail = Record().I32(0).I32(1).bytes;  // target row 0, fade type
    PutEffect(r, EFFECT_FADE, fade, kFullLayout, {22, false});
    entryEnds.push_back(r.bytes.size());
    // Its hot key is entered before the tail is read.
    Fields stop = Plain(4, "stop");
    // This row is the difficult one when the record is cut within its tail: the row is thrown
    // away, and its key must be taken out of the registry again, or the registry would point to a
    // deleted object.
    stop.hotKeyFlag = 1;
    stop.key = {0, 0, 1, 117, 1, ACTION_PLAY_EFFECT};
    stop.tail = Record().I32(2).I32(0).I32(1).bytes;  // two targets: rows 0 and 1
    PutEffect(r, EFFECT_STOP, stop, kFullLayout, {22, false});
    entryEnds.push_back(r.bytes.size());
    PutEffect(r, EFFECT_END, EndOfShow(1), kFullLayout, {22, false});
    entryEnds.push_back(r.bytes.size());
    return r.bytes;
}

const std::vector<int> kDamageRows{EFFECT_MEMO, EFFECT_FADE, EFFECT_STOP, EFFECT_END};

TEST_F(ListRecordTest, TheDamageFixtureLoadsWhole) {
    std::vector<size_t> ends;
    auto* list = EmptyList(0);
    // Shows that the fixture itself is sound. Without this, an exception in the tests below might
    // come from a mistake in the bytes and not from the cut.
    ASSERT_EQ(Load(*list, DamageFixture(ends)), 0u);
    ASSERT_EQ(Types(*list), kDamageRows);
    auto keys = GetHotKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), &list->GetEffect(0)->m_hotKey), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), &list->GetEffect(2)->m_hotKey), 1);
    EXPECT_EQ(list->GetEffect(1)->GetLength(), 2000);
}

TEST_F(ListRecordTest, ARecordCutShortThrowsAndLeavesAWholeList) {
    std::vector<size_t> ends;
    const Bytes full = DamageFixture(ends);
    const auto keysBefore = GetHotKeys();
    const auto midisBefore = GetHotMidis();
    for (int kind : {0, 1}) {
        // Every length from nothing to one byte short of the full record is tried, so the cut
        // falls once at each possible place, within texts, class names and tails as well as
        // between fields.
        for (size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(testing::Message()
                         << (kind == 0 ? "cue list" : "effects list") << ", " << size << " bytes");
            auto* list = EmptyList(kind);
            Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(size));
            EXPECT_THROW(Load(*list, cut), plat::ArchiveException);

            // The entries read whole stay; a cue list ends with an end row.
            const auto whole =
                std::count_if(ends.begin(), ends.end(), [size](size_t end) { return end <= size; });
            // If the cut falls exactly behind the first entry, one end is at or below the size and
            // the memo is expected. Since the full length is not tried, the file's own end row is
            // never read whole, and the one added next is always new.
            std::vector<int> rows(kDamageRows.begin(), kDamageRows.begin() + whole);
            if (kind == 0) rows.push_back(EFFECT_END);
            EXPECT_EQ(Types(*list), rows);
            for (CEffect* e : Rows(*list)) EXPECT_EQ(e->GetOwnerList(), list);
            EXPECT_TRUE(list->IsLoadIncomplete());
            EXPECT_EQ(list->m_nFormatVersion, 520);
            // How far the header was read decides whether the flag was set, so the expected number
            // follows the list's own flag and not the value in the fixture.
            EXPECT_EQ(ListKeysEntered(*list), list->m_bKeyboardTriggers ? 6 : 0);
            EXPECT_EQ(ListMidisEntered(*list), list->m_bMidiTriggers ? 6 : 0);
            // A short record is reported by the exception alone; a message as well would tell the
            // user twice.
            EXPECT_TRUE(shown.empty());
            delete list;
            // Nothing of the list or of a half-read row stays entered.
            EXPECT_EQ(GetHotKeys(), keysBefore);
            EXPECT_EQ(GetHotMidis(), midisBefore);
            // Stops at the first failing length. The thousands of lengths after it would most
            // likely fail the same way and bury the first message.
            if (HasFailure()) return;
        }
    }
}

TEST_F(ListRecordTest, ACountBeyondTheEntriesKeepsTheEndRowReadAsTheOnlyOne) {
    std::vector<size_t> ends;
    auto* list = EmptyList(0);
    // The fifth type code is looked for behind the last byte, which throws. By then the file's end
    // row, id 1, is already the last row, so no second one is added.
    EXPECT_THROW(Load(*list, DamageFixture(ends, 6)), plat::ArchiveException);
    EXPECT_EQ(Types(*list), kDamageRows);
    EXPECT_EQ(list->GetEffect(3)->m_nId, 1);
    EXPECT_TRUE(list->IsLoadIncomplete());
}

// ---------------------------------------------------------------------------
// List triggers

TEST_F(ListRecordTest, TriggerCodesSelectTheirSlotsAndOthersTheGoSlot) {
    auto* list = new CEffectList(&owner, 0);
    struct Case {
        // The second line of cases holds codes that belong to no slot. They all give slot 0, so a
        // caller who passes such a code gets a reference to the go trigger and would change it by
        // writing through it.
        int code, slot;
    } cases[] = {{7, 0},  {8, 1},  {9, 2}, {13, 3}, {14, 4}, {15, 5},
                 {42, 0}, {10, 0}, {1, 0}, {6, 0},  {0, 0},  {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(&list->GetHotKey(c.code), &list->m_listHotKeys[c.slot]);
        EXPECT_EQ(&list->GetHotMidi(c.code), &list->m_listHotMidis[c.slot]);
    }
}

TEST_F(ListRecordTest, SetHotKeyCopiesIntoListSlotsOnly) {
    auto* list = new CEffectList(&owner, 0);
    CHotKey key;
    key.m_bShift = 1;
    key.m_nVirtualKey = 65;
    key.m_bOnKeyDown = 0;
    key.m_nAction = ACTION_STOP_LIST;
    CHotMidi midi;
    midi.m_nStatus = 0xC0;
    midi.m_nData1 = 5;
    midi.m_nAction = ACTION_STOP_LIST;

    // None of these is a list code. Here the setters differ from the getters: they ignore such a
    // code, where falling back to slot 0 would overwrite the go trigger.
    for (int code : {42, 1, 10, 16}) {
        list->SetHotKey(code, key);
        list->SetHotMidi(code, midi);
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(list->m_listHotKeys[k].m_nVirtualKey, 0) << k;
        EXPECT_EQ(list->m_listHotKeys[k].m_nAction, kListCodes[k]) << k;
        EXPECT_EQ(list->m_listHotMidis[k].m_nStatus, 0) << k;
    }

    // Stop is slot 2. The key carries the same action code as the slot, so the copy leaves the
    // slot's action as it was.
    list->SetHotKey(ACTION_STOP_LIST, key);
    list->SetHotMidi(ACTION_STOP_LIST, midi);
    const CHotKey& slot = list->m_listHotKeys[2];
    EXPECT_EQ(slot.m_bShift, 1);
    EXPECT_EQ(slot.m_nVirtualKey, 65);
    EXPECT_EQ(slot.m_bOnKeyDown, 0);
    EXPECT_EQ(slot.m_nAction, ACTION_STOP_LIST);
    EXPECT_EQ(list->m_listHotMidis[2].m_nStatus, 0xC0);
    EXPECT_EQ(list->m_listHotMidis[2].m_nData1, 5);
    EXPECT_EQ(list->m_listHotKeys[0].m_nVirtualKey, 0);
}

TEST_F(ListRecordTest, ReloadTriggersEntersTheSixWhileTheFlagIsSet) {
    auto* list = new CEffectList(&owner, 0);
    auto* other = new CEffectList(&owner, 0);
    // A second list stays entered for the whole test, so that a reload which emptied the registry,
    // and did not just take out its own six, would be noticed.
    other->m_bKeyboardTriggers = 1;
    other->ReloadTriggers();
    ASSERT_EQ(ListKeysEntered(*other), 6);

    struct Step {
        // The steps go through switching on, reloading with nothing changed, swapping one kind for
        // the other, and switching both off. The repeated {1, 0} must still give six entries, so a
        // reload has to take the old ones out before it enters them again.
        int keyboard, midi;
    } steps[] = {{0, 0}, {1, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "keyboard " << s.keyboard << ", midi " << s.midi);
        list->m_bKeyboardTriggers = s.keyboard;
        list->m_bMidiTriggers = s.midi;
        list->ReloadTriggers();
        EXPECT_EQ(ListKeysEntered(*list), s.keyboard ? 6 : 0);
        EXPECT_EQ(ListMidisEntered(*list), s.midi ? 6 : 0);
        for (int k = 0; k < 6; ++k) {
            if (s.keyboard) {
                EXPECT_EQ(list->m_listHotKeys[k].m_pOwnerList, list);
            }
            if (s.midi) {
                EXPECT_EQ(list->m_listHotMidis[k].m_pOwnerList, list);
            }
        }
        // Another list's triggers are left alone.
        EXPECT_EQ(ListKeysEntered(*other), 6);
    }
}

// ---------------------------------------------------------------------------
// Sorting

TEST_F(ListRecordTest, SortByCueNumberKeysEmptyRowsByTheRowBefore) {
    // Cue numbers are read with a decimal point whatever the user's locale.
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma-decimal locale" : "C locale");
        kivtest::LocaleGuard guard;
        std::string why;
        // Not every machine has a locale with a decimal comma. The round in the plain locale comes
        // first, so it has already been checked when the test is skipped here.
        if (comma && !kivtest::UseCommaDecimalLocale(LC_ALL, &why)) GTEST_SKIP() << why;
        auto* list = new CEffectList(&owner, 0);
        std::vector<CEffect*> rows;
        for (const char* cue : {"10", "B", "2.5", "", "1"}) {
            rows.push_back(AddRow(list, EFFECT_MEMO));
            rows.back()->m_strCueNumber = cue;
        }
        CEffect* end = list->GetEffect(5);
        list->SortByCueNumber();

        // The empty row takes the 2.5 of the row before it and so stays behind it, and "B" sorts
        // as 2. The keys are checked as well as the order because, if a decimal comma made "2.5"
        // read as 2, the rows could still come out in the same order.
        const double keys[] = {10, 2, 2.5, 2.5, 1};
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_DOUBLE_EQ(rows[i]->m_dSortKey, keys[i]) << i;
        EXPECT_EQ(Rows(*list),
                  (std::vector<CEffect*>{rows[4], rows[1], rows[2], rows[3], rows[0], end}));
        delete list;
    }
}

TEST_F(ListRecordTest, EndRowsStayInPlaceAndTheRowsBetweenThemSortApart) {
    // An end row early in the list (an older file may have one) parts it in two.
    auto* list = new CEffectList(&owner, 0);
    std::vector<CEffect*> rows;
    for (const char* cue : {"3", "1", "", "3", "2", "0.5", "2"}) {
        rows.push_back(AddRow(list, EFFECT_MEMO));
        rows.back()->m_strCueNumber = cue;
    }
    std::unique_ptr<CEffect> ownedEarly = list->CreateEffect(EFFECT_END);
    CEffect* early = ownedEarly.get();
    // Inserted at 3, the end row separates the cues 3, 1 and an empty one from 3, 2, 0.5 and 2.
    // The first part sorts to 1, empty, 3 and the second to 0.5, 2, 2, 3. No row crosses the
    // boundary, and the two rows with cue 2 keep their order.
    ASSERT_EQ(list->InsertEffect(3, std::move(ownedEarly)), 3);
    CEffect* end = list->GetEffect(8);
    list->SortByCueNumber();
    EXPECT_EQ(Rows(*list), (std::vector<CEffect*>{rows[1], rows[2], rows[0], early, rows[5],
                                                  rows[4], rows[6], rows[3], end}));
    delete list;
}

TEST_F(ListRecordTest, SortByTimeCodeKeepsUnstampedRowsBehindTheirStampedRow) {
    engine.SetTimeCodeFlag(TIMECODE_25_EBU);  // the keys are at 30 frames whatever the clock's
    auto* list = new CEffectList(&owner, 0);
    struct Row {
        bool stamped;
        int h, m, s, f;
    } rows[] = {{false, 0, 0, 0, 0},  {true, 0, 0, 20, 0}, {false, 0, 0, 0, 0},
                {true, 0, 0, 10, 15}, {false, 0, 0, 0, 0}, {true, 0, 0, 0, 3}};
    std::vector<CEffect*> made;
    for (const Row& r : rows) {
        CEffect* e = AddRow(list, EFFECT_MEMO);
        e->m_bTimeCode = r.stamped;
        e->m_nStampHours = r.h;
        e->m_nStampMinutes = r.m;
        e->m_nStampSeconds = r.s;
        e->m_nStampFrames = r.f;
        made.push_back(e);
    }
    CEffect* end = list->GetEffect(6);
    end->m_bTimeCode = 1;  // the end row stays last whatever it holds
    list->SortByTimeCode();

    // The keys are milliseconds. Ten seconds and 15 frames give 10500, because 15 of 30 frames are
    // half a second; at 25 frames it would be 10600. An unstamped row repeats the key before it,
    // and the first row, with nothing before it, gets 0.
    const double keys[] = {0, 20000, 20000, 10500, 10500, 100};
    for (size_t i = 0; i < made.size(); ++i) EXPECT_DOUBLE_EQ(made[i]->m_dSortKey, keys[i]) << i;
    EXPECT_EQ(Rows(*list),
              (std::vector<CEffect*>{made[0], made[5], made[3], made[4], made[1], made[2], end}));
}

TEST_F(ListRecordTest, SortByDescriptionIgnoresCaseAndKeepsEqualRowsInOrder) {
    auto* list = new CEffectList(&owner, 0);
    std::vector<CEffect*> made;
    // "Alpha" and "ALPHA" count as equal, as do "beta" and "Beta", so each pair must keep the
    // order in which it was added. "alpha2" comes after both shorter words.
    for (const char* text : {"zulu", "beta", "Alpha", "ALPHA", "alpha2", "Beta"}) {
        made.push_back(AddRow(list, EFFECT_MEMO));
        made.back()->m_strDescription = text;
    }
    CEffect* end = list->GetEffect(6);
    list->SortByDescription();
    EXPECT_EQ(Rows(*list),
              (std::vector<CEffect*>{made[2], made[3], made[4], made[1], made[5], made[0], end}));
}

TEST_F(ListRecordTest, SortByTypeSortsByDescriptionFirstAndMovesTheEndRowToo) {
    // An effects list has no end row, so the helper appends each row at the back and only the five
    // rows made here take part.
    auto* effects = new CEffectList(&owner, 1);
    struct Row {
        int type;
        const char* text;
    } rows[] = {{EFFECT_WAIT, "b"},
                {EFFECT_MEMO, "a"},
                {EFFECT_WAIT, "A"},
                {EFFECT_MEMO, "c"},
                {EFFECT_AUTOFOLLOW, "z"}};
    std::vector<CEffect*> made;
    for (const Row& r : rows) {
        made.push_back(AddRow(effects, r.type));
        made.back()->m_strDescription = r.text;
    }
    // The type decides and the description orders rows of the same type: the autofollow comes
    // first in spite of its "z", then the memos a and c, then the waits A and b.
    effects->SortByType();
    EXPECT_EQ(Rows(*effects), (std::vector<CEffect*>{made[4], made[1], made[3], made[2], made[0]}));

    // In a cue list the end row sorts by its type like any other.
    auto* cues = new CEffectList(&owner, 0);
    CEffect* memo = AddRow(cues, EFFECT_MEMO);
    memo->m_strDescription = "m";
    CEffect* autofollow = AddRow(cues, EFFECT_AUTOFOLLOW);
    autofollow->m_strDescription = "a";
    CEffect* end = cues->GetEffect(2);
    // Unlike the other three sorts, this one leaves a cue list with its end row in the middle,
    // between the autofollow and the memo. Code that expects the end row to be last cannot rely on
    // that after this sort.
    cues->SortByType();
    EXPECT_EQ(Rows(*cues), (std::vector<CEffect*>{autofollow, end, memo}));
}

}  // namespace
