// The show-control receiver end to end: messages injected into a loopback
// input of the engine act on its cue lists and its time-code clock.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MscReceiver.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/midi/LoopbackPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"
#include "tests/engine/ProbeEffect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using kivtest::ProbeEffect;
using plat::midi::LoopbackInput;
using plat::midi::MidiPorts;
using plat::midi::MidiSettings;

// A list command posted to a document: lParam is the list.
struct ListPost {
    plat::UINT msg;
    plat::WPARAM row;
    bool operator==(const ListPost&) const = default;
};
using Posts = std::vector<ListPost>;

void PrintTo(const ListPost& p, std::ostream* os) {
    *os << (p.msg == WM_LIST_GO       ? "GO"
            : p.msg == WM_LIST_SELECT ? "SELECT"
                                      : "other")
        << " " << p.row;
}

const ListPost kGo{WM_LIST_GO, 0};
ListPost Select(int row) {
    return {WM_LIST_SELECT, plat::WPARAM(row)};
}

// F0 7F <device> 02 <format> <command> <data> F7, written out by hand.
Bytes Msc(std::uint8_t device, std::uint8_t format, std::uint8_t command, const Bytes& data = {}) {
    Bytes bytes{0xF0, 0x7F, device, 0x02, format, command};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0xF7);
    return bytes;
}
// A command to all types on the all-call id, the engine's id at the start.
Bytes Msc(std::uint8_t command, const Bytes& data = {}) {
    return Msc(0x7F, 0x7F, command, data);
}
Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
// Q number 00 Q list, as a controller sends a cue.
Bytes Cue(const std::string& number, const std::string& list = {}) {
    Bytes bytes = Ascii(number);
    if (list.empty()) return bytes;
    bytes.push_back(0x00);
    Bytes name = Ascii(list);
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

class MscReceiverTest : public ::testing::Test {
protected:
    MscReceiverTest() {
        ProbeEffect::calls.clear();
        engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, ports));
        engine.SetShowControlReceiver(std::make_unique<CMSCReceiver>(&engine));
        engine.SetMSCInput("Loopback 1 [1]");
    }
    ~MscReceiverTest() override { ProbeEffect::calls.clear(); }

    static std::shared_ptr<MidiPorts> Loopbacks() {
        MidiSettings settings;
        settings.loopbackInputs = 2;
        return std::make_shared<MidiPorts>(settings);
    }
    LoopbackInput& Port(int id) { return static_cast<LoopbackInput&>(*ports->GetInput(id)); }

    // A list of rows {name, cue number} before its end of show.
    CEffectList* NewList(const std::vector<std::pair<std::string, std::string>>& rows,
                         const std::string& letter = {}, int kind = CEffectList::LIST_CUES) {
        auto* list = new CEffectList(&doc, kind);
        for (const auto& [name, cue] : rows) {
            std::unique_ptr<CEffect> ownedE = list->CreateEffect(EFFECT_WAVE);
            auto* e = dynamic_cast<ProbeEffect*>(ownedE.get());
            e->name = name;
            e->m_strCueNumber = cue;
            list->InsertEffect(list->GetCount() - 1, std::move(ownedE));
        }
        list->SetListLetter(letter);
        return list;
    }
    static ProbeEffect* Row(CEffectList* list, int i) {
        return dynamic_cast<ProbeEffect*>(list->GetEffect(i));
    }
    static void Playing(ProbeEffect* e) {
        e->Cue();
        e->Play(PLAY_MANUAL);
    }
    static void Paused(ProbeEffect* e) {
        Playing(e);
        e->Pause();
    }
    void Forget() {
        harness.Pump();
        ProbeEffect::calls.clear();
        doc.Clear();
    }

    // Injects the message on the show-control input and handles what it posts.
    void Send(const Bytes& message, int port = 0) {
        Port(port).Inject(message);
        harness.Pump();
    }
    Posts PostsFor(const CEffectList* list) const {
        Posts posts;
        for (const kivtest::Message& m : doc.messages)
            if ((m.msg == WM_LIST_SELECT || m.msg == WM_LIST_GO) && m.lParam == kivtest::L(list))
                posts.push_back({m.msg, m.wParam});
        return posts;
    }
    Calls TakeCalls() {
        Calls calls = ProbeEffect::calls;
        ProbeEffect::calls.clear();
        return calls;
    }
    void SetIds(const std::vector<int>& ids) {
        engine.m_nMscDeviceIdCount = int(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) engine.m_mscDeviceIds[i] = ids[i];
    }

    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    kivtest::RecordingWindow frame{"MainFrame"};
    kivtest::ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                         return std::make_unique<ProbeEffect>(h);
                                     }};
    std::shared_ptr<MidiPorts> ports = Loopbacks();
    CEffectEngine engine{&frame};
    kivtest::RecordingWindow doc;
};

// ---------------------------------------------------------------------------
// GO

TEST_F(MscReceiverTest, GoWithACueNumberGoesThatCueInEveryListTakingShowControl) {
    CEffectList* first = NewList({{"A", "3.00"}, {"B", "12.00"}, {"C", "3.00"}});
    CEffectList* second = NewList({{"D", "12.00"}});
    CEffectList* off = NewList({{"E", "12.00"}});
    off->m_bMSC = 0;
    CEffectList* effects = NewList({{"F", "12.00"}}, {}, CEffectList::LIST_EFFECTS);

    Send(Msc(0x01, Cue("12")));
    EXPECT_EQ(PostsFor(first), (Posts{Select(1), kGo}));
    EXPECT_EQ(PostsFor(second), (Posts{Select(0), kGo}));
    EXPECT_EQ(PostsFor(off), Posts{}) << "its use-MSC flag is clear";
    EXPECT_EQ(PostsFor(effects), Posts{}) << "effects lists are never touched";
    EXPECT_EQ(TakeCalls(), Calls{}) << "a GO runs as the document's own";

    // Two rows of one cue go one after the other; the number is read as a
    // number, as sent with both delimiters or as TIMED_GO.
    for (const Bytes& message : {Msc(0x01, Cue("3")), Msc(0x01, {'3', '.', '0', 0x00, 0x00}),
                                 Msc(0x04, {0x61, 0x02, 0x03, 0x04, 0x05, '3', 0x00, 0x00})}) {
        doc.Clear();
        Send(message);
        EXPECT_EQ(PostsFor(first), (Posts{Select(0), kGo, Select(2), kGo}));
        EXPECT_EQ(PostsFor(second), Posts{}) << "no cue 3 there";
    }
}

TEST_F(MscReceiverTest, GoWithAQListGoesInThatListOnly) {
    CEffectList* a = NewList({{"A1", "1.00"}, {"A2", "2.00"}}, "A");
    CEffectList* b = NewList({{"B1", "1.00"}, {"B2", "2.00"}}, "B");
    CEffectList* closed = NewList({{"C1", "2.00"}}, "C");
    closed->m_bMSC = 0;
    b->m_nCurrentIndex = 1;
    struct Case {
        Bytes data;
        Posts a, b;
    } cases[] = {
        {Cue("2", "B"), {}, {Select(1), kGo}},
        {Cue("2", "2"), {}, {Select(1), kGo}},  // by its digit
        {Cue("2", "b"), {}, {Select(1), kGo}},
        {{0x00, 'A'}, {Select(0), kGo}, {}},  // its current cue
        {{0x00, 'B'}, {}, {Select(1), kGo}},
        {Cue("7", "B"), {}, {}},  // no such cue
        {Cue("2", "C"), {}, {}},  // does not take show control
        {Cue("2", "D"), {}, {}},  // no such list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data.begin(), c.data.end()));
        doc.Clear();
        Send(Msc(0x01, c.data));
        EXPECT_EQ(PostsFor(a), c.a);
        EXPECT_EQ(PostsFor(b), c.b);
        EXPECT_EQ(PostsFor(closed), Posts{});
    }
}

// Without data a GO goes each list's current cue: every row of its number.
TEST_F(MscReceiverTest, GoWithoutACueGoesTheCurrentCue) {
    CEffectList* numbered = NewList({{"A", "1.00"}, {"B", "2.00"}, {"C", "2.00"}});
    numbered->m_nCurrentIndex = 2;
    CEffectList* unnumbered = NewList({{"D", ""}, {"E", ""}, {"F", ""}});
    unnumbered->m_nCurrentIndex = 1;
    CEffectList* past = NewList({{"G", "1.00"}});
    past->m_nCurrentIndex = 9;
    for (const Bytes& message : {Msc(0x01), Msc(0x01, {0x00, 0x00})}) {
        doc.Clear();
        Send(message);
        EXPECT_EQ(PostsFor(numbered), (Posts{Select(1), kGo, Select(2), kGo}));
        EXPECT_EQ(PostsFor(unnumbered), (Posts{Select(1), kGo})) << "an unnumbered row alone";
        EXPECT_EQ(PostsFor(past), Posts{}) << "no current cue";
    }
}

// ---------------------------------------------------------------------------
// Addressing

TEST_F(MscReceiverTest, OnlyTheEnginesDeviceIdsAndSoundFormatsAreAnswered) {
    CEffectList* list = NewList({{"A", "1.00"}});
    struct Case {
        std::vector<int> ids;
        std::uint8_t device, format;
        bool answered;
    } cases[] = {
        {{0x7F}, 0x7F, 0x10, true},
        {{0x7F}, 0x05, 0x10, false},
        {{0x05}, 0x05, 0x10, true},
        {{0x05}, 0x7F, 0x10, false},             // all-call only while in the list
        {{0x05, 0x70, 0x7F}, 0x70, 0x10, true},  // a group id
        {{0x05, 0x70}, 0x71, 0x10, false},
        {{0x105}, 0x05, 0x10, true},  // compared as a byte
        {{}, 0x7F, 0x10, false},
        {{0x7F}, 0x7F, 0x17, true},
        {{0x7F}, 0x7F, 0x7F, true},
        {{0x7F}, 0x7F, 0x01, false},  // lighting
        {{0x7F}, 0x7F, 0x11, false},  // music
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << int(c.device) << " format "
                                          << int(c.format) << " ids " << c.ids.size());
        SetIds(c.ids);
        doc.Clear();
        Send(Msc(c.device, c.format, 0x01, Cue("1")));
        EXPECT_EQ(PostsFor(list), c.answered ? (Posts{Select(0), kGo}) : Posts{});
    }
    // A damaged id count reads no further than the ids there are.
    for (int count : {-3, kMscDeviceIds + 50}) {
        engine.m_nMscDeviceIdCount = count;
        engine.m_mscDeviceIds[kMscDeviceIds - 1] = 0x33;
        doc.Clear();
        Send(Msc(0x33, 0x10, 0x01, Cue("1")));
        EXPECT_EQ(PostsFor(list).size(), count < 0 ? 0u : 2u);
    }
}

TEST_F(MscReceiverTest, OnlyTheShowControlInputIsRead) {
    CEffectList* list = NewList({{"A", "1.00"}});
    Send(Msc(0x01, Cue("1")), 1);
    EXPECT_EQ(PostsFor(list), Posts{});
    engine.SetMSCInput("Loopback 2 [2]");
    Send(Msc(0x01, Cue("1")), 1);
    EXPECT_EQ(PostsFor(list), (Posts{Select(0), kGo}));
}

// ---------------------------------------------------------------------------
// Commands

// Rows P (1.00, playing), Q (2.00, paused), R (2.00, idle) in list A; S
// (1.00, playing) and T (2.00, paused) in list B; U (1.00, playing) in a
// list that does not take show control.
TEST_F(MscReceiverTest, EveryCommandActsOnTheEffectsItAddresses) {
    struct Case {
        std::uint8_t command;
        Bytes data;
        Calls calls;
    } cases[] = {
        {0x02, {}, {"P.Pause", "S.Pause"}},  // STOP
        {0x02, Cue("1"), {"P.Pause", "S.Pause"}},
        {0x02, Cue("1", "B"), {"S.Pause"}},
        {0x02, Cue("2"), {}},
        {0x03, {}, {"Q.Play 0", "T.Play 0"}},  // RESUME
        {0x03, Cue("2", "A"), {"Q.Play 0"}},
        {0x03, {0x00, 'B'}, {"T.Play 0"}},
        {0x05, Cue("2"), {"Q.Cue", "R.Cue", "T.Cue"}},  // LOAD
        {0x05, Cue("2", "B"), {"T.Cue"}},
        {0x05, {}, {}},                      // only a named cue
        {0x08, {}, {"P.Pause", "S.Pause"}},  // ALL_OFF
        {0x08, Ascii("B"), {"P.Pause", "S.Pause"}},
        {0x09, {}, {"Q.Play 0", "T.Play 0"}},  // RESTORE
        {0x0B, Cue("1"), {}},                  // GO_OFF: not answered
        {0x07, {0x01}, {}},                    // FIRE
        {0x10, Cue("1"), {}},                  // GO/JAM_CLOCK
        {0x2C, {0x01, 0x02}, {}},              // not in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << int(c.command));
        CEffectList* a = NewList({{"P", "1.00"}, {"Q", "2.00"}, {"R", "2.00"}}, "A");
        CEffectList* b = NewList({{"S", "1.00"}, {"T", "2.00"}}, "B");
        CEffectList* off = NewList({{"U", "1.00"}, {"V", "2.00"}}, "C");
        off->m_bMSC = 0;
        Playing(Row(a, 0));
        Paused(Row(a, 1));
        Playing(Row(b, 0));
        Paused(Row(b, 1));
        Playing(Row(off, 0));
        Paused(Row(off, 1));
        Forget();

        Send(Msc(c.command, c.data));
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_TRUE(doc.Of(WM_LIST_GO).empty());
        delete a;
        delete b;
        delete off;
        ProbeEffect::calls.clear();
    }
}

// STANDBY_+ and STANDBY_- make the next or previous cue ready, every row of
// it, the selection resting on its first row; nothing starts.
TEST_F(MscReceiverTest, StandbySelectsTheNextOrPreviousCue) {
    // Rows: 0 "3.00", 1 "4.00", 2 "4.00", 3 "4.50", 4 "4.50", 5 "", 6 end of show.
    struct Case {
        std::uint8_t command;
        int current;
        Posts posts;
    } cases[] = {
        {0x11, 1, {Select(3), Select(4), Select(3)}},
        {0x11, 2, {Select(3), Select(4), Select(3)}},
        {0x11, 0, {Select(1), Select(2), Select(1)}},
        {0x11, 4, {Select(5), Select(5)}},
        {0x11, 5, {Select(6)}},  // the end of show only as the resting place
        {0x11, 6, {}},           // nothing after it
        {0x11, 9, {}},           // no current cue
        {0x12, 3, {Select(1), Select(2), Select(1)}},
        {0x12, 2, {Select(0), Select(0)}},
        {0x12, 5, {Select(3), Select(4), Select(3)}},
        {0x12, 6, {Select(5), Select(5)}},
        {0x12, 0, {}},  // at the first cue
    };
    CEffectList* list = NewList(
        {{"A", "3.00"}, {"B", "4.00"}, {"C", "4.00"}, {"D", "4.50"}, {"E", "4.50"}, {"F", ""}},
        "A");
    CEffectList* other = NewList({{"G", "1.00"}, {"H", "2.00"}}, "B");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "command " << int(c.command) << " from row " << c.current);
        list->m_nCurrentIndex = c.current;
        for (const Bytes& data : {Bytes{}, Ascii("A")}) {
            doc.Clear();
            Send(Msc(c.command, data));
            EXPECT_EQ(PostsFor(list), c.posts);
            EXPECT_EQ(PostsFor(other).size(),
                      data.empty() && c.command == 0x11 ? 2u : 0u);  // its own next cue
        }
    }
    EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(MscReceiverTest, ResetPanicsZeroesTheClockAndSelectsTheFirstCues) {
    CEffectList* a = NewList({{"P", "1.00"}, {"Q", "2.00"}});
    CEffectList* off = NewList({{"R", "1.00"}});
    off->m_bMSC = 0;
    a->m_nCurrentIndex = 1;
    Playing(Row(a, 1));
    engine.StartTimeCode(0, 0, 0, 0);
    harness.Advance(5000);
    Forget();
    ASSERT_GT(GetTimeCodeTime(), 0u);

    Send(Msc(0x0A));
    EXPECT_EQ(TakeCalls(), Calls{"Q.Release 0"}) << "the engine's panic";
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    EXPECT_EQ(GetTimeCodeTime(), 0u);
    EXPECT_EQ(PostsFor(a), Posts{Select(0)});
    EXPECT_EQ(PostsFor(off), Posts{});
}

TEST_F(MscReceiverTest, ClockCommandsRunAndSetTheTimeCode) {
    const int format = engine.GetTimeCodeFormat();
    Send(Msc(0x18, {0x01, 0x02, 0x03, 0x04, 0x00}));
    EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 1, 2, 3, 4));
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED) << "set, not started";

    Send(Msc(0x15, Ascii("1")));  // START_CLOCK, its list not used
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_INTERNAL);
    EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 1, 2, 3, 4)) << "from where it stood";
    harness.Advance(1000);
    EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 1, 2, 4, 4));

    Send(Msc(0x16));  // STOP_CLOCK
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    Send(Msc(0x17));  // ZERO_CLOCK
    EXPECT_EQ(GetTimeCodeTime(), 0u);

    // The rate bits of the hours byte (30 fps), the colour-frame bit of the
    // minutes byte, the sign and status bits of the frames byte are not time.
    Send(Msc(0x18, {0x61, 0x42, 0x03, 0x64, 0x7F, 'A'}));
    EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 1, 2, 3, 4));
    Send(Msc(0x18, {0x77, 0x3B, 0x3B, 0x1D, 0x00}));
    EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 23, 59, 59, 29));

    // What is no time of day leaves the clock where it stands.
    SetTimeCodeTime(SmpteToMilli(format, 1, 2, 3, 4));
    const Bytes outOfRange[] = {
        {0x78, 0x00, 0x00, 0x00, 0x00},  // 24 hours
        {0x01, 0x3C, 0x00, 0x00, 0x00},  // 60 minutes
        {0x01, 0x00, 0x3C, 0x00, 0x00},  // 60 seconds
        {0x01, 0x00, 0x00, 0x1E, 0x00},  // 30 frames
        {0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
    };
    for (const Bytes& time : outOfRange) {
        SCOPED_TRACE(::testing::Message() << int(time[0]) << " " << int(time[1]) << " "
                                          << int(time[2]) << " " << int(time[3]));
        Send(Msc(0x18, time));
        EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 1, 2, 3, 4));
    }
}

// ---------------------------------------------------------------------------
// Damaged input

TEST_F(MscReceiverTest, MalformedMessagesAreIgnored) {
    CEffectList* list = NewList({{"A", "1.00"}});
    Playing(Row(list, 0));
    const int format = engine.GetTimeCodeFormat();
    SetTimeCodeTime(SmpteToMilli(format, 0, 0, 9, 0));
    Forget();
    const Bytes longCue(300, '1');
    const Bytes cases[] = {
        {0xF0, 0x7E, 0x7F, 0x02, 0x7F, 0x01, '1', 0xF7},         // not real time
        {0xF0, 0x7F, 0x7F, 0x01, 0x7F, 0x01, '1', 0xF7},         // not show control
        {0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0xF7},                    // no command
        {0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x18, 0x01, 0x02, 0xF7},  // SET_CLOCK cut short
        Msc(0x01, Ascii("1a")),                                  // not a number
        Msc(0x01, Cue("1", std::string(200, 'A'))),              // a list too long
        Msc(0x01, longCue),                                      // longer than the record
        Msc(0x02, Bytes(1100, '1')),                             // longer than a buffer
        {0xF0, 0xF7},
    };
    for (const Bytes& message : cases) {
        SCOPED_TRACE(::testing::Message() << message.size() << " bytes");
        Send(message);
        EXPECT_EQ(PostsFor(list), Posts{});
        EXPECT_EQ(TakeCalls(), Calls{});
        EXPECT_EQ(GetTimeCodeTime(), SmpteToMilli(format, 0, 0, 9, 0));
    }
    // Broken off by a status byte: what arrived is not a message. A GO of
    // cue 12 cut after its first digit GOes no cue 1.
    Port(0).Inject({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x02, '1'});
    Send({0x90, 60, 100});
    EXPECT_EQ(TakeCalls(), Calls{});
    Port(0).Inject({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, '1'});
    Send({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x02, '2', 0xF7});
    EXPECT_EQ(PostsFor(list), Posts{});
    EXPECT_EQ(TakeCalls(), Calls{});
    // And the input goes on answering.
    Send(Msc(0x02, Cue("1")));
    EXPECT_EQ(TakeCalls(), Calls{"A.Pause"});
}

// A posted buffer is read only while an input of the engine holds it.
TEST_F(MscReceiverTest, BuffersNoInputHoldsAreNotRead) {
    CEffectList* list = NewList({{"A", "1.00"}});
    // Posted, then its input list is replaced before it is handled.
    Port(0).Inject(Msc(0x01, Cue("1")));
    engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, Loopbacks()));
    harness.Pump();
    EXPECT_EQ(PostsFor(list), Posts{});

    // A buffer that was never an input's.
    Bytes message = Msc(0x01, Cue("1"));
    plat::midi::MidiHeader stranger;
    stranger.data = message.data();
    stranger.bufferLength = plat::DWORD(message.size());
    stranger.bytesRecorded = plat::DWORD(message.size());
    plat::PostMessage(engine.GetSafeHwnd(), WM_MIDI_SYSEX, 0, kivtest::L(&stranger));
    plat::PostMessage(engine.GetSafeHwnd(), WM_MIDI_SYSEX, 0, 0);
    harness.Pump();
    EXPECT_EQ(PostsFor(list), Posts{});

    // Without inputs or without a receiver nothing is read either.
    engine.SetInputDeviceList(nullptr);
    plat::PostMessage(engine.GetSafeHwnd(), WM_MIDI_SYSEX, 0, kivtest::L(&stranger));
    harness.Pump();
    EXPECT_EQ(PostsFor(list), Posts{});
}

// A buffer the driver handed back broken is not read, even when its bytes
// look like a whole message (its middle may be what was lost); it still goes
// back to its input.
TEST_F(MscReceiverTest, BuffersReportedBrokenAreNotRead) {
    struct HoldsAny : CInputDeviceList {
        void SetTriggerInput(const std::string&) override {}
        void SetShowControlInput(const std::string&) override {}
        void GiveBack(plat::midi::MidiHeader*) override { ++givenBack; }
        bool HoldsBuffer(const plat::midi::MidiHeader*) const override { return true; }
        int givenBack = 0;
    };
    auto own = std::make_unique<HoldsAny>();
    HoldsAny* inputs = own.get();
    engine.SetInputDeviceList(std::move(own));
    CEffectList* list = NewList({{"A", "1.00"}});
    Bytes message = Msc(0x01, Cue("1"));
    plat::midi::MidiHeader buffer;
    buffer.data = message.data();
    buffer.bufferLength = plat::DWORD(message.size());
    buffer.bytesRecorded = plat::DWORD(message.size());
    plat::PostMessage(engine.GetSafeHwnd(), WM_MIDI_SYSEX, 1, kivtest::L(&buffer));
    harness.Pump();
    EXPECT_EQ(PostsFor(list), Posts{});
    EXPECT_EQ(inputs->givenBack, 1) << "a broken buffer still goes back";
    plat::PostMessage(engine.GetSafeHwnd(), WM_MIDI_SYSEX, 0, kivtest::L(&buffer));
    harness.Pump();
    EXPECT_EQ(PostsFor(list), (Posts{{WM_LIST_SELECT, 0}, {WM_LIST_GO, 0}}));
    EXPECT_EQ(inputs->givenBack, 2);
}

TEST(MscReceiver, TheProgramsEngineAnswersShowControl) {
    kivtest::Harness harness;
    std::unique_ptr<CEffectEngine> engine = CreateEffectEngine(nullptr);
    EXPECT_NE(dynamic_cast<CMSCReceiver*>(engine->GetShowControlReceiver()), nullptr);
}

}  // namespace
