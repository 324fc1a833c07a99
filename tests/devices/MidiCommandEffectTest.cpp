// The MIDI command and MIDI Show Control cues in a cue list over loopback
// ports on the manual clock: what goes out, when the cue ends, what is
// refused, and their records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "tests/devices/MidiCueFixture.h"

namespace {

using namespace miditest;
using Record = kivtest::ByteFixture<>;

// Go cues and plays at once, but nothing is sent until the clock moves: the messages of a cue go
// out together on the next player tick, and the release with RELEASE_FINISHED and the return to
// idle follow within the same 30 ms.
TEST_F(MidiCueTest, ACommandSendsItsMessagesOnTheNextTickAndEnds) {
    struct Case {
        const char* text;
        std::vector<Bytes> messages;
    };
    // In the second case 3E arrives without a status byte and takes over 90 from the note before,
    // so five bytes become two messages of three. In the last case the line breaks separate the
    // messages.
    const Case cases[] = {
        {"903C7F", {{0x90, 0x3C, 0x7F}}},
        {"903C7F3E7F", {{0x90, 0x3C, 0x7F}, {0x90, 0x3E, 0x7F}}},  // running status
        {"C005", {{0xC0, 0x05}}},
        {"F07E7F0901F7", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
        {"B07B00\r\nF07F7F0201F7\r\nF8",
         {{0xB0, 0x7B, 0x00}, {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0xF7}, {0xF8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Port(0).ClearSent();
        CMidiCommandEffect* cmd = AddCommand(c.text);
        Go(cmd);
        // Must be taken before the clock advances. The result is strictly later than now: at 0 ms
        // it is 10000 us, at 10 ms already 20000 us.
        const std::uint64_t t = NextTickUs();
        harness.Advance(30);
        std::vector<Sent> expected;
        for (const Bytes& m : c.messages) expected.push_back({t, m});
        EXPECT_EQ(Port(0).Sent(), expected);
        EXPECT_TRUE(Port(1).Sent().empty()) << "group 3 is not assigned";
        EXPECT_EQ(Releases(cmd), std::vector<plat::WPARAM>{RELEASE_FINISHED});
        EXPECT_EQ(cmd->GetState(), STATE_IDLE);
    }
}

// A refused command fails at cue time with a reason and gets no track, so a later Play has nothing
// to start.
TEST_F(MidiCueTest, ACommandThatCannotBeSentIsRefusedWithItsReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The reasons are fragments to look for, not whole messages. The third text has six digits in
    // all, an even number, yet is refused: a byte may not be split over a line break. In the
    // tenth, the good first line does not save the cue from the unfinished second.
    const Case cases[] = {
        {"", "empty"},
        {"903C7", "half a byte"},
        {"90\r\n3C7\r\nF", "half a byte"},
        {"903c7f", "Only characters A-F and 0-9 are valid."},
        {"90 3C 7F", "Only characters A-F and 0-9 are valid."},
        {"F07E7F0901", "no F7"},
        {"F07E903C7FF7", "holds the byte 90"},
        {"3C7F", "no status byte"},
        {"903C", "cut short"},
        {"903C7F\r\n90", "cut short"},
        {"F7", "ends no system-exclusive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMidiCommandEffect* cmd = AddCommand(c.text);
        EXPECT_EQ(cmd->IntegrityCheck(), 0);
        EXPECT_EQ(cmd->Cue(), 0);
        EXPECT_EQ(cmd->m_bError, 1);
        EXPECT_NE(cmd->GetLastError().find(c.reason), std::string::npos) << cmd->GetLastError();
        EXPECT_EQ(cmd->Play(PLAY_MANUAL), 0);
        EXPECT_EQ(cmd->GetTrack(1), nullptr);
    }
    harness.Advance(30);
    EXPECT_TRUE(Port(0).Sent().empty());
}

// The cue covers groups 1 and 3, which the fixture patches to the two ports, and has a track on
// each. It counts as finished once the slower port has handed its message back.
TEST_F(MidiCueTest, WithTwoPortsTheCueEndsOnceWhenBothHaveSent) {
    CMidiCommandEffect* cmd = AddCommand("F07E7F0901F7", {1, 3});
    Port(1).HoldLongMessages(true);  // port 2 is still sending
    Go(cmd);
    CMidiTrack* second = cmd->GetTrack(3);
    harness.Advance(50);
    ASSERT_EQ(Port(0).Sent().size(), 1u);
    EXPECT_TRUE(Releases(cmd).empty());
    EXPECT_EQ(cmd->GetState(), STATE_PLAYING);
    EXPECT_TRUE(Player(1).HasTrack(second));
    // A cue again while it plays keeps the tracks it plays.
    EXPECT_EQ(cmd->Cue(), 1);
    EXPECT_EQ(cmd->GetTrack(3), second);

    Port(1).ReleaseLongMessages();
    harness.Advance(50);
    EXPECT_EQ(Releases(cmd), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(Port(0).Sent().size(), 1u);
    EXPECT_EQ(Port(1).Sent().size(), 1u);
}

TEST_F(MidiCueTest, AReleaseWhileThePortStillSendsFreesNothingItUses) {
    CMidiCommandEffect* cmd = AddCommand("F07E7F0901F7", {1, 3});
    Port(0).HoldLongMessages(true);
    Port(1).HoldLongMessages(true);
    Go(cmd);
    harness.Advance(20);
    // Proves that the port still has the message when Panic runs; had it been handed back already,
    // the test would not cover the late return.
    ASSERT_EQ(Player(0).PendingLongMessages(cmd->GetTrack(1)), 1);
    list->Panic();
    EXPECT_EQ(cmd->GetTrack(1), nullptr);
    EXPECT_EQ(Releases(cmd), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    // The ports hand their messages back after the tracks are gone.
    Port(0).ReleaseLongMessages();
    Port(1).ReleaseLongMessages();
    harness.Advance(50);
    // The late returns must not report the end a second time: the list of releases still holds the
    // one RELEASE_STOPPED and no RELEASE_FINISHED.
    EXPECT_EQ(Releases(cmd), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(Port(0).Sent().size(), 1u);
}

// The calls fall between Go and the first tick, while the message is still waiting. They return 0
// and leave the state alone, and the message goes out as if they had not been made.
TEST_F(MidiCueTest, PauseStopAndSeekDoNothingToACommand) {
    CMidiCommandEffect* cmd = AddCommand("903C7F");
    Go(cmd);
    EXPECT_EQ(cmd->Pause(), 0);
    EXPECT_EQ(cmd->Stop(), 0);
    EXPECT_EQ(cmd->Seek(SEEK_BEGIN, 0), 0);
    EXPECT_EQ(cmd->GetState(), STATE_PLAYING);
    harness.Advance(30);
    EXPECT_EQ(Port(0).Sent().size(), 1u);
}

// A show-control message as the fields build it: GO, cue 1.5 of list 2 (the
// path empty, both delimiters there), device 1, sound.
const Bytes kGo = {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, '1', '.', '5', 0x00, '2', 0x00, 0xF7};

TEST_F(MidiCueTest, AShowControlCueSendsItsStoredMessageOnEveryGroup) {
    auto* msc = Add<CMSCEffect>(EFFECT_MSC, {1, 3});
    ASSERT_TRUE(msc->m_message.SetBytes(kGo.data(), kGo.size()));
    ASSERT_EQ(msc->m_message.Parse(), 1);
    Go(msc);
    const std::uint64_t t = NextTickUs();
    harness.Advance(30);
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, kGo}}));
    EXPECT_EQ(Port(1).Sent(), (std::vector<Sent>{{t, kGo}}));
    EXPECT_EQ(Releases(msc), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(MidiCueTest, AShowControlMessageThatWouldBreakOnTheLineIsRefused) {
    const Bytes cases[] = {
        {},
        {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x90, 0xF7},  // a status byte inside
        {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x31},        // no F7
        {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0xF7, 0x31},  // something after it
        {0x90, 0x3C, 0x7F},
    };
    for (const Bytes& bytes : cases) {
        auto* msc = Add<CMSCEffect>(EFFECT_MSC);
        msc->m_message.SetBytes(bytes.data(), bytes.size());
        EXPECT_EQ(msc->IntegrityCheck(), 0);
        EXPECT_EQ(msc->Cue(), 0);
        EXPECT_EQ(msc->m_bError, 1);
        EXPECT_FALSE(msc->GetLastError().empty());
    }
    harness.Advance(30);
    EXPECT_TRUE(Port(0).Sent().empty());
}

// ---------------------------------------------------------------------------
// Records

constexpr uint16_t kNewClass = 0xFFFF;

// The base fields of a new effect of the list format 520 with that
// description: every group at full level, group 1 assigned.
Bytes BaseRecord(const std::string& description) {
    Record r;
    r.I32(0).I32(0);  // id, custom description
    r.U16(0);         // no segments
    r.I32(1);         // play count
    r.Text("").Text(description).Text("").Text("").Text("").Text("").Text("");
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // reserved, time code flag, stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);  // hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);                   // MIDI trigger
    r.I32(0);                                                             // length
    // Nine channel entries follow, for indexes 0 to 8. The first spells out its class name; the
    // later eight start with 0x8001, the reference back to that class. Entry 0 is zero throughout,
    // entry 1 is assigned, and 2 to 8 differ from it in the first two values.
    r.U16(9).U16(kNewClass).U16(1).Name("CChannel").I32(0).I32(0).I32(0).I32(0);
    r.U16(0x8001).I32(1).I32(1).I32(10000).I32(10000);
    for (int g = 2; g <= 8; ++g) r.U16(0x8001).I32(0).I32(0).I32(10000).I32(10000);
    r.I32(0);  // pair mode
    return r.bytes;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Store(CEffect& effect, CEffectList* list) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect.Serialize(ar, list);
    return bytes;
}

// Loads the record; false when the archive threw.
bool Load(CEffect& effect, CEffectList* list, Bytes bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    try {
        effect.Serialize(ar, list);
    } catch (const plat::ArchiveException&) {
        return false;
    }
    // A record with bytes left over counts as not loaded, so a Serialize that reads too little is
    // caught as well as one that throws.
    return ar.BytesLeft() == 0;
}

TEST_F(MidiCueTest, TheCommandRecordEndsInItsTextKeptAsStored) {
    for (const char* text : {"903C7F\r\nC005", "90 3c"}) {
        SCOPED_TRACE(text);
        const Bytes record = Cat(BaseRecord("MIDI Command"), Record().Text(text).bytes);
        CMidiCommandEffect stored;
        stored.m_strCommand = text;
        EXPECT_EQ(Store(stored, list), record);
        CMidiCommandEffect loaded;
        ASSERT_TRUE(Load(loaded, list, record));
        EXPECT_EQ(loaded.m_strCommand, text);
        std::string details;
        loaded.GetDetails(details);
        EXPECT_EQ(details, text);
        // What cannot be sent is refused when cued, not mended on loading.
        const bool valid = std::string(text) == "903C7F\r\nC005";
        // "90 3c" loads, though it has a space and a lower-case digit, and fails here. The valid
        // text can be cued because the record assigns group 1, which the fixture patches to a
        // port.
        EXPECT_EQ(loaded.Cue(), valid ? 1 : 0);
        EXPECT_EQ(loaded.IntegrityCheck(), valid ? 1 : 0);
        loaded.Release(RELEASE_QUIET);
    }
}

TEST_F(MidiCueTest, TheShowControlRecordHoldsItsByteCountAndBytes) {
    const Bytes tail = Cat(Record().U32(uint32_t(kGo.size())).bytes, kGo);
    const Bytes record = Cat(BaseRecord("MIDI Show Control"), tail);
    CMSCEffect loaded;
    ASSERT_TRUE(Load(loaded, list, record));
    // Loading also parses: the sixth byte is the command, the text up to the first 00 the cue
    // number, and the text up to the next 00 the list.
    EXPECT_EQ(loaded.m_message.m_valid, 1);
    EXPECT_EQ(loaded.m_message.m_command, 0x01);
    EXPECT_EQ(loaded.m_message.m_qNumber, "1.5");
    EXPECT_EQ(loaded.m_message.m_qList, "2");
    EXPECT_EQ(Store(loaded, list), record);

    // A message the fields cannot describe is stored again as it was loaded.
    const Bytes odd = {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 'x', 0xF7};
    const Bytes oddRecord =
        Cat(BaseRecord("MIDI Show Control"), Cat(Record().U32(uint32_t(odd.size())).bytes, odd));
    CMSCEffect kept;
    ASSERT_TRUE(Load(kept, list, oddRecord));
    // The x is a plain data byte, so the framing is intact, but it is not accepted in a cue
    // number. Storing must therefore write the bytes themselves and not rebuild them from the
    // fields.
    EXPECT_EQ(kept.m_message.m_valid, 0);
    EXPECT_EQ(Store(kept, list), oddRecord);
}

TEST_F(MidiCueTest, AShowControlByteCountLargerThanTheMessageFieldIsADamagedRecord) {
    struct Case {
        uint32_t count;
        bool loads;
    };
    // The first two counts sit on both sides of the limit. The third is -1 when read as a signed
    // 32-bit number, so a signed comparison would let it through.
    for (const Case& c : {Case{CMSCMessage::kMaxBytes, true},
                          Case{CMSCMessage::kMaxBytes + 1, false}, Case{0xFFFFFFFF, false}}) {
        SCOPED_TRACE(c.count);
        // As many bytes follow as the count says, so only the count can refuse it.
        Bytes body(std::min<uint32_t>(c.count, 4096), 0x01);
        const Bytes record =
            Cat(BaseRecord("MIDI Show Control"), Cat(Record().U32(c.count).bytes, body));
        CMSCEffect loaded;
        EXPECT_EQ(Load(loaded, list, record), c.loads);
        // On refusal the length stays 0: it must not take the count before the count has been
        // checked.
        EXPECT_EQ(loaded.m_message.m_length, c.loads ? int(c.count) : 0);
    }
}

}  // namespace

namespace {

using namespace miditest;

// A MIDI cue whose port did not open, or whose port's server went away,
// fails with the reason at cue instead of sitting "playing" for ever.
class MidiPortFaultTest : public MidiCueTest {
protected:
    // Each kind of MIDI cue, on the given groups.
    std::vector<CEffect*> EveryKind(std::set<int> groups) {
        // The show-control cue is added to the list first but returned last.
        // APortLostWhilePlayingEndsItsCuesFailed relies on the sequence being element 0.
        auto* msc = Add<CMSCEffect>(EFFECT_MSC, groups);
        msc->m_message.SetBytes(kGo.data(), kGo.size());
        msc->m_message.Parse();
        return {AddSequence(kTune, groups), AddCommand("903C7F", groups), msc};
    }
    static std::string LastError(CEffect* e) {
        if (auto* s = dynamic_cast<CMidiSequenceEffect*>(e)) return s->GetLastError();
        if (auto* m = dynamic_cast<CMidiMessageEffect*>(e)) return m->GetLastError();
        return {};
    }
    CMidiOutList& Outputs() {
        return *dynamic_cast<CMidiOutList*>(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI));
    }
};

TEST_F(MidiPortFaultTest, ACueOnAPortThatDidNotOpenFailsAtCueWithTheReason) {
    Outputs().Close("Loopback 2 [2]");
    Port(1).FailNextOpen();
    EXPECT_FALSE(Outputs().Open("Loopback 2 [2]"));
    // Group 1 is on a working port and group 3 on the failed one. One bad port is enough to fail
    // the cue, and the working port stays silent.
    for (CEffect* e : EveryKind({1, 3})) {
        SCOPED_TRACE(e->m_strTypeName);
        EXPECT_EQ(e->Cue(), 0);
        EXPECT_EQ(e->m_bError, 1);
        EXPECT_NE(LastError(e).find("\"Loopback 2 [2]\" could not be opened"), std::string::npos)
            << LastError(e);
        EXPECT_NE(e->GetState(), STATE_PLAYING);
        EXPECT_EQ(e->Play(PLAY_MANUAL), 0);
    }
    harness.Advance(100);
    EXPECT_TRUE(Port(0).Sent().empty()) << "the cue failed whole";

    // Once the port opens, the same cues play.
    EXPECT_TRUE(Outputs().Open("Loopback 2 [2]"));
    for (CEffect* e : EveryKind({3})) {
        SCOPED_TRACE(e->m_strTypeName);
        EXPECT_EQ(e->Cue(), 1);
        EXPECT_EQ(LastError(e), "");
    }
}

TEST_F(MidiPortFaultTest, APortLostWhilePlayingEndsItsCuesFailed) {
    const std::vector<CEffect*> cues = EveryKind({1});
    auto* sequence = cues[0];
    Go(sequence);
    // kTune lasts 60 ms, so after 10 ms the sequence is under way with events still to send when
    // the port goes.
    harness.Advance(10);
    EXPECT_EQ(sequence->GetState(), STATE_PLAYING);
    Port(0).SetLost(true);
    harness.Advance(20);
    // The release reason is the same as for a normal end; m_bError is what tells the failure
    // apart.
    EXPECT_EQ(Releases(sequence), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(sequence->GetState(), STATE_IDLE);
    EXPECT_EQ(sequence->m_bError, 1);

    for (CEffect* e : cues) {
        SCOPED_TRACE(e->m_strTypeName);
        EXPECT_EQ(e->Cue(), 0);
        EXPECT_NE(LastError(e).find("\"Loopback 1 [1]\" was lost"), std::string::npos)
            << LastError(e);
    }
    Port(0).SetLost(false);
    // The port comes back without a call to Open, and the error left on the sequence does not keep
    // it from being cued again.
    for (CEffect* e : cues) EXPECT_EQ(e->Cue(), 1) << e->m_strTypeName;
}

}  // namespace
