/*
 * Builds Standard MIDI Files byte by byte and checks what CMidiFile makes of them: one merged list
 * of events with delta times, its length in milliseconds, and an error with nothing left behind
 * when the bytes are damaged. Chunk, Header, Track and File assemble the input, Load hands it to
 * the CMidiFile of the test, and Merged turns the result into Rec values that can be compared. A
 * failed load leaves no merged track, so the load is checked before the events are read. Later
 * tests cover tracks made for playing: tempo, seeking, held notes and play state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiFileRead.h"
#include "platform/core/Files.h"
#include "support/Harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hand-written files in the Standard MIDI File layout: chunks of a 4-byte id
// and a big-endian 32-bit length; the header holds format, track count and
// division as big-endian 16-bit values; track events are a variable-length
// delta time followed by the event bytes.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    const uint32_t n = uint32_t(body.size());
    for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(n >> shift));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The division is passed as two raw bytes because the high byte decides its meaning: 00 60 is 96
// ticks a quarter note, while E7 28 has the sign bit set and means 25 frames a second with 40
// ticks each.
Bytes Header(uint16_t format, uint16_t tracks, uint8_t divHigh, uint8_t divLow) {
    return Chunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
                          uint8_t(tracks), divHigh, divLow});
}

Bytes File(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// Adds the end-of-track event. Tests that need a track without one, or one that breaks off early,
// call Chunk with MTrk themselves.
Bytes Track(Bytes events) {
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return Chunk("MTrk", events);
}

// A MidiEvent reduced to what the tests compare. In a tempo change the status is 0 and the three
// data bytes are the microseconds a quarter note: 500000 is 07 A1 20. A byte of a system-exclusive
// message has status F0 and the byte itself in d1.
struct Rec {
    uint32_t delta;
    uint8_t status, d1, d2, d3;
    bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.delta << ", " << std::hex << int(r.status) << ", " << int(r.d1) << ", "
              << int(r.d2) << ", " << int(r.d3) << std::dec << "}";
}

std::vector<Rec> Records(const CMidiTrack& t) {
    std::vector<Rec> out;
    for (const MidiEvent& e : t.Events())
        out.push_back({e.delta, e.status, e.data1, e.data2, e.data3});
    return out;
}

class MidiFileTest : public kivtest::HarnessTest {
protected:
    // Loads from an exactly sized heap copy, so a read past the end trips the
    // address sanitizer.
    int Load(const Bytes& bytes) {
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
        return file.LoadBytes(copy.get(), bytes.size());
    }
    std::vector<Rec> Merged() { return Records(*file.GetMergedTrack()); }

    CMidiFile file;
};

TEST_F(MidiFileTest, FormatZeroWithRunningStatusAndMetaText) {
    const Bytes bytes = File(
        {Header(0, 1, 0x00, 0x60), Track({0x00, 0x90, 0x3C, 0x64,            // note-on
                                          0x30, 0x3E, 0x50,                  // running status
                                          0x10, 0xFF, 0x01, 0x02, 'h', 'i',  // text: delta moves on
                                          0x20, 0x40, 0x00,                  // running status again
                                          0x81, 0x00, 0xC5, 0x07,  // program change, delta 128
                                          0x00, 0xF8})});          // a system real-time byte
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    EXPECT_EQ(file.GetFormat(), 0);
    EXPECT_EQ(file.GetTicksPerQuarter(), 96);
    // The text event leaves no record, but its 0x10 ticks are added to the 0x20 of the next note,
    // and the status 90 survives it. The delta 81 00 is 1 x 128 + 0.
    const std::vector<Rec> want = {{0, 0x90, 0x3C, 0x64, 0},
                                   {0x30, 0x90, 0x3E, 0x50, 0},
                                   {0x30, 0x90, 0x40, 0x00, 0},
                                   {128, 0xC5, 0x07, 0, 0},
                                   {0, 0xF8, 0, 0, 0}};
    EXPECT_EQ(Merged(), want);
    EXPECT_EQ(file.GetMergedTrack()->GetTotalTicks(), 0x30u + 0x30 + 128);
}

TEST_F(MidiFileTest, FormatOneMergesTracksInTimeOrderKeepingTrackOrderOnTies) {
    const Bytes bytes = File({Header(1, 3, 0x00, 0x60),
                              Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,    // 500000 at 0
                                     0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),  // 1000000 at 96
                              Track({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}),
                              Track({0x30, 0x91, 0x43, 0x40, 0x30, 0x81, 0x43, 0x00})});
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    EXPECT_EQ(file.GetNumTracks(), 3);
    // At tick 96 three events coincide, one from each track, and come out in track order: the
    // first takes the 0x30 ticks since tick 48, the other two get 0.
    const std::vector<Rec> want = {{0, 0, 0x07, 0xA1, 0x20},    {0, 0x90, 0x3C, 0x40, 0},
                                   {0x30, 0x91, 0x43, 0x40, 0}, {0x30, 0, 0x0F, 0x42, 0x40},
                                   {0, 0x80, 0x3C, 0x00, 0},    {0, 0x81, 0x43, 0x00, 0}};
    EXPECT_EQ(Merged(), want);
    // The tempo track rules every track: 96 ticks at 120 then nothing after.
    EXPECT_EQ(file.GetMergedTrack()->GetLengthMs(), 500u);
}

TEST_F(MidiFileTest, ChunksOfOtherKindsAreSkippedByTheirLength) {
    // The foreign chunk's body looks like a track header: it must not be read as one.
    const Bytes bytes = File({Header(0, 1, 0x00, 0x60),
                              Chunk("XFIH", {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xF8, 0, 0}),
                              Track({0x00, 0x90, 0x3C, 0x40})});
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    EXPECT_EQ(Merged(), (std::vector<Rec>{{0, 0x90, 0x3C, 0x40, 0}}));
}

TEST_F(MidiFileTest, SystemExclusiveMessagesBecomeOneRecordPerByte) {
    const Bytes bytes =
        File({Header(0, 1, 0x00, 0x60),
              Track({0x10, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // whole message
                     0x05, 0xF0, 0x02, 0x43, 0x10,                    // first packet...
                     0x07, 0xF7, 0x02, 0x20, 0xF7,                    // ...and its last one
                     0x01, 0x90, 0x3C, 0x40,                          // gets the packet's 7 ticks
                     0x02, 0xF7, 0x01, 0xFA,                          // escaped start byte
                     0x01, 0xF7, 0x04, 0x05, 0xF2, 0x10, 0x20,        // a stray byte, song position
                     0x03, 0xF7, 0x03, 0xF0, 0x11, 0xF7})});          // escaped whole message
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    // The stored length 5 leaves out F0, so the first message gives six records. The records of
    // the continuation packet get delta 0, and its 7 ticks go to the note after it: 7 + 1 = 8.
    // After an escape, FA and F2 10 20 become ordinary records, the stray 05 is dropped, and F0 11
    // F7 is taken as system-exclusive again.
    const std::vector<Rec> want = {
        {0x10, 0xF0, 0xF0, 0, 0}, {0, 0xF0, 0x7E, 0, 0},    {0, 0xF0, 0x7F, 0, 0},
        {0, 0xF0, 0x09, 0, 0},    {0, 0xF0, 0x01, 0, 0},    {0, 0xF0, 0xF7, 0, 0},
        {5, 0xF0, 0xF0, 0, 0},    {0, 0xF0, 0x43, 0, 0},    {0, 0xF0, 0x10, 0, 0},
        {0, 0xF0, 0x20, 0, 0},    {0, 0xF0, 0xF7, 0, 0},    {8, 0x90, 0x3C, 0x40, 0},
        {2, 0xFA, 0, 0, 0},       {1, 0xF2, 0x10, 0x20, 0}, {3, 0xF0, 0xF0, 0, 0},
        {0, 0xF0, 0x11, 0, 0},    {0, 0xF0, 0xF7, 0, 0}};
    EXPECT_EQ(Merged(), want);
}

TEST_F(MidiFileTest, MessagesOfTwoTracksAtOneTimeDoNotInterleave) {
    const Bytes bytes = File({Header(1, 2, 0x00, 0x60), Track({0x00, 0xF0, 0x02, 0x01, 0xF7}),
                              Track({0x00, 0xF0, 0x02, 0x02, 0xF7, 0x00, 0x90, 0x3C, 0x40})});
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    // The message of the first track has to reach its F7 before the F0 of the second is placed,
    // though their records share tick 0; alternating between the tracks would put one message
    // inside the other.
    const std::vector<Rec> want = {{0, 0xF0, 0xF0, 0, 0},   {0, 0xF0, 0x01, 0, 0},
                                   {0, 0xF0, 0xF7, 0, 0},   {0, 0xF0, 0xF0, 0, 0},
                                   {0, 0xF0, 0x02, 0, 0},   {0, 0xF0, 0xF7, 0, 0},
                                   {0, 0x90, 0x3C, 0x40, 0}};
    EXPECT_EQ(Merged(), want);
}

TEST_F(MidiFileTest, UnfinishedMessageIsClosedAtTheEndOfItsTrack) {
    const Bytes bytes = File({Header(0, 1, 0x00, 0x60), Track({0x00, 0xF0, 0x01, 0x43})});
    ASSERT_EQ(Load(bytes), 1) << file.GetError();
    EXPECT_EQ(Merged(), (std::vector<Rec>{
                            {0, 0xF0, 0xF0, 0, 0}, {0, 0xF0, 0x43, 0, 0}, {0, 0xF0, 0xF7, 0, 0}}));
}

// Division 96. Tempo 500000 (120 bpm) from the start, 333333 us per quarter
// from tick 192 (1000 ms). Notes at ticks 0, 192, 384 and 480:
// tick 384 = 1000 + 192 x 333333 / 96 us = 1666.666 ms,
// tick 480 = 1000 + 288 x 333333 / 96 us = 1999.999 ms.
Bytes TempoMapFile() {
    return File({Header(1, 2, 0x00, 0x60),
                 Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,          // 500000
                        0x81, 0x40, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15}),  // 333333 at 192
                 Track({0x00, 0x90, 0x3C, 0x40,                            // tick 0
                        0x81, 0x40, 0x90, 0x3E, 0x40,                      // 192
                        0x81, 0x40, 0x90, 0x40, 0x40,                      // 384
                        0x60, 0x80, 0x40, 0x00})});                        // 480
}

TEST_F(MidiFileTest, LengthFollowsEveryTempoChange) {
    ASSERT_EQ(Load(TempoMapFile()), 1) << file.GetError();
    // 1999.999 ms is cut to whole milliseconds, not rounded. With the first tempo kept throughout,
    // 480 ticks would give 2500 ms.
    EXPECT_EQ(file.GetMergedTrack()->GetLengthMs(), 1999u);
}

TEST_F(MidiFileTest, PlayTracksStartAtTheFilesFirstTempo) {
    ASSERT_EQ(Load(TempoMapFile()), 1) << file.GetError();
    auto play = file.CreatePlayTrack(*file.GetMergedTrack());
    EXPECT_EQ(play->GetTempoMicros(), 500000u);
    EXPECT_EQ(play->GetBpm(), 120);
    EXPECT_EQ(play->GetDivision(), 96);
    EXPECT_DOUBLE_EQ(play->GetTicksPerMs(), 0.192);
    EXPECT_EQ(play->GetEventCount(), file.GetMergedTrack()->GetEventCount());
    // The addresses are compared: a play track shares the event list of its source and does not
    // copy it.
    EXPECT_EQ(&play->Events(), &file.GetMergedTrack()->Events());
    EXPECT_EQ(play->GetLengthMs(), 1999u);
    EXPECT_EQ(play->GetPlayState(), MIDI_TRACK_IDLE);
}

TEST_F(MidiFileTest, SeekLandsOnTheFirstEventAtOrAfterTheTimeWithItsTempo) {
    ASSERT_EQ(Load(TempoMapFile()), 1) << file.GetError();
    auto play = file.CreatePlayTrack(*file.GetMergedTrack());
    // Merged: tempo, note 0, tempo@192, note@192, note@384, note-off@480.
    struct Case {
        uint32_t ms;
        size_t index;
        uint32_t tempo;
        double ticks;  // elapsed since the previous event
    };
    // At 1000 ms the position stops before the tempo change, so the old tempo holds and the
    // accumulator has the change's full delta of 192. At 1500 ms the new tempo has run for 500 ms,
    // about 144 ticks, short of the 192 to the next note. Past the end, at 5000 ms, the index
    // equals the event count and the accumulator is 0.
    const Case cases[] = {
        {0, 0, 500000, 0},
        {1, 2, 500000, 0.192},
        {1000, 2, 500000, 192},  // the tempo change at 1000 ms is still to come
        {1500, 4, 333333, 500000.0 * 96 / 333333},
        {1666, 4, 333333, 666000.0 * 96 / 333333},
        {5000, 6, 333333, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        play->SetTickAccumulator(99);
        play->SeekMs(c.ms);
        EXPECT_EQ(play->GetEventIndex(), c.index);
        EXPECT_EQ(play->GetTempoMicros(), c.tempo);
        EXPECT_NEAR(play->GetTickAccumulator(), c.ticks, 1e-9);
    }
    // 1667 ms lies 0.333 ms after the note at 1666.666 ms: 1 ms less what passed.
    play->SeekMs(1667);
    // The track stood at its end after the last case, so this seek goes backwards. 667 ms at the
    // new tempo are about 192.096 ticks; the note took 192 and 0.096 remain.
    EXPECT_EQ(play->GetEventIndex(), 5u);
    EXPECT_NEAR(play->GetTickAccumulator(), (1667000.0 - 1000000) * 96 / 333333 - 192, 1e-9);
}

TEST_F(MidiFileTest, FractionalTempoDoesNotDrift) {
    // 9600 single-tick steps at 333333 us per quarter, division 96: 33333.3 ms.
    Bytes events = {0x00, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15};
    for (int i = 0; i < 9600; ++i) events.insert(events.end(), {0x01, 0xF8});
    ASSERT_EQ(Load(File({Header(0, 1, 0x00, 0x60), Track(events)})), 1) << file.GetError();
    CMidiTrack& merged = *file.GetMergedTrack();
    // 100 quarter notes of 333333 us make 33333.3 ms. A tick is 3472.21875 us, so dropping the
    // fraction at each step would lose about 2 ms by the end.
    EXPECT_EQ(merged.GetLengthMs(), 33333u);
    merged.SeekMs(33333);
    // The tempo change is event 0, so the event at tick 9600 has index 9600; the one before it, at
    // about 33329.8 ms, has passed.
    EXPECT_EQ(merged.GetEventIndex(), 9600u);  // tick 9600 at 33333.3 ms is the last
}

TEST_F(MidiFileTest, TimecodeDivisionTimesTicksByFrames) {
    struct Case {
        uint8_t rate;  // high byte: minus the frame rate
        uint8_t ticksPerFrame;
        int ticksPerQuarter;
        Bytes delta;  // one note this many ticks in
        uint32_t ms;
    };
    // The expected ticks a quarter note are those of half a second: 25 x 40 / 2 = 500. For E3 that
    // is 59.94, cut to 59, while times still use the exact rate: 120 ticks are 30 frames. Deltas
    // from 128 ticks on take two bytes: 87 68 is 7 x 128 + 104 = 1000.
    const Case cases[] = {
        {0xE7, 40, 500, {0x87, 0x68}, 1000},  // 25 fps x 40: 1000 ticks a second
        {0xE8, 4, 48, {0x60}, 1000},          // 24 fps x 4: 96 ticks a second
        {0xE2, 10, 150, {0x82, 0x2C}, 1000},  // 30 fps x 10: 300 ticks a second
        {0xE3, 4, 59, {0x78}, 1001},          // 29.97 fps: 30 frames take 1001 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rate));
        // A tempo change does not retime a timecode file.
        Bytes events = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
        events.insert(events.end(), c.delta.begin(), c.delta.end());
        events.insert(events.end(), {0x90, 0x3C, 0x40});
        ASSERT_EQ(Load(File({Header(0, 1, c.rate, c.ticksPerFrame), Track(events)})), 1)
            << file.GetError();
        EXPECT_EQ(file.GetTicksPerQuarter(), c.ticksPerQuarter);
        EXPECT_EQ(file.GetMergedTrack()->GetEventCount(), 1u);
        EXPECT_EQ(file.GetMergedTrack()->GetLengthMs(), c.ms);
    }
}

TEST_F(MidiFileTest, MalformedFilesAreRefusedWithoutReadingPastTheirEnd) {
    const Bytes goodTrack = Track({0x00, 0x90, 0x3C, 0x40});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The track size FFFFFFFF tests 32-bit arithmetic: added to the data's offset of 22 it wraps
    // to 21 and would look as if it fitted. E9 and 80 are frame rates of 23 and 128, which the
    // format does not have. In the 5-byte delta the fourth byte still announces another, and a
    // track with just its end event counts as empty.
    const Case cases[] = {
        {"empty", {}},
        {"no header", goodTrack},
        {"header id only", {'M', 'T', 'h', 'd'}},
        {"header shorter than 6", File({Chunk("MThd", {0, 0, 0, 1, 0}), goodTrack})},
        {"header past the file", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1}},
        {"format 2", File({Header(2, 1, 0x00, 0x60), goodTrack})},
        {"division 0", File({Header(0, 1, 0x00, 0x00), goodTrack})},
        {"timecode rate 23", File({Header(0, 1, 0xE9, 0x04), goodTrack})},
        {"timecode rate 128", File({Header(0, 1, 0x80, 0x04), goodTrack})},
        {"0 ticks per frame", File({Header(0, 1, 0xE7, 0x00), goodTrack})},
        {"track past the file", File({Header(0, 1, 0x00, 0x60),
                                      {'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0x90, 0x3C, 0x40}})},
        {"track size near 4 GB", File({Header(0, 1, 0x00, 0x60),
                                       {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8}})},
        {"other chunk past the file",
         File({Header(0, 1, 0x00, 0x60), {'J', 'U', 'N', 'K', 0x7F, 0, 0, 0, 1}, goodTrack})},
        {"meta past the track",
         File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x05, 'a', 'b'})})},
        {"meta type at the end", File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0xFF})})},
        {"tempo of 2 bytes",
         File({Header(0, 1, 0x00, 0x60), Track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})})},
        {"tempo of 0 bytes at the end",
         File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0xFF, 0x51, 0x00})})},
        {"sysex past the track",
         File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0xF0, 0x7F, 0x01, 0xF7})})},
        {"escape past the track",
         File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0xF7, 0x81, 0x00, 0xF0})})},
        {"data byte without status", File({Header(0, 1, 0x00, 0x60), Track({0x00, 0x3C, 0x40})})},
        {"5-byte delta",
         File({Header(0, 1, 0x00, 0x60), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40})})},
        {"no events", File({Header(0, 1, 0x00, 0x60), Track({})})},
        {"no tracks", Header(0, 0, 0x00, 0x60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), 0);
        EXPECT_FALSE(file.GetError().empty());
        EXPECT_EQ(file.GetMergedTrack(), nullptr);
        EXPECT_EQ(file.GetTrackCount(), 0u);
    }
}

TEST_F(MidiFileTest, TruncatedLastEventEndsTheTrack) {
    // No end-of-track event; the last note lacks its second data byte and a
    // delta runs into the end: both are tolerated, the missing byte reads 0.
    ASSERT_EQ(Load(File({Header(0, 1, 0x00, 0x60),
                         Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x10, 0x90, 0x3E})})),
              1)
        << file.GetError();
    // An ordinary event that breaks off is forgiven, unlike the meta and system-exclusive events
    // above whose stated length passes the track's end.
    EXPECT_EQ(Merged(), (std::vector<Rec>{{0, 0x90, 0x3C, 0x40, 0}, {0x10, 0x90, 0x3E, 0, 0}}));
    ASSERT_EQ(Load(File({Header(0, 1, 0x00, 0x60), Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x81})})),
              1);
    EXPECT_EQ(Merged(), (std::vector<Rec>{{0, 0x90, 0x3C, 0x40, 0}}));
}

TEST_F(MidiFileTest, LoadReadsThePathAndFailsOnAMissingFile) {
    const Bytes bytes = File({Header(0, 1, 0x00, 0x60), Track({0x00, 0x90, 0x3C, 0x40})});
    const std::string path = harness.TempPath("song.mid");
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes.data(), bytes.size()));
    ASSERT_EQ(file.Load(path), 1) << file.GetError();
    EXPECT_EQ(file.GetPath(), path);
    EXPECT_EQ(file.GetMergedTrack()->GetEventCount(), 1u);
    // The object still holds the song when this load fails; the null merged track shows that a
    // failed load drops it.
    EXPECT_EQ(file.Load(harness.TempPath("missing.mid")), 0);
    EXPECT_EQ(file.GetMergedTrack(), nullptr);
}

TEST_F(MidiFileTest, NotifyWindowAndUserDataReachEveryTrack) {
    ASSERT_EQ(Load(TempoMapFile()), 1);
    file.SetNotifyWnd(42);
    file.SetUserData(7);
    for (size_t i = 0; i < file.GetTrackCount(); ++i) {
        EXPECT_EQ(file.GetTrack(i).GetNotifyWnd(), 42u);
        EXPECT_EQ(file.GetTrack(i).GetUserData(), 7);
    }
    auto play = file.CreatePlayTrack(*file.GetMergedTrack());
    EXPECT_EQ(play->GetNotifyWnd(), 42u);
    EXPECT_EQ(play->GetUserData(), 7);
}

TEST_F(MidiFileTest, HeldNotesAreTrackedAndReleased) {
    ASSERT_EQ(Load(TempoMapFile()), 1);
    auto play = file.CreatePlayTrack(*file.GetMergedTrack());
    ASSERT_TRUE(play->GetNoteTracking());
    // The message is packed with the status lowest: 40 3C 90 is status 90, note 3C, velocity 40.
    // The low half of the status is the channel, counted from 0.
    play->NoteTrack(0x403C90);  // note 60 on channel 1
    play->NoteTrack(0x403C93);  // and channel 4
    play->NoteTrack(0x403E90);
    play->NoteTrack(0x003E90);  // note-on at velocity 0 releases
    play->NoteTrack(0x403F90);
    play->NoteTrack(0x003F80);  // note-off releases
    // One bit a channel: bit 0 for channel 1 and bit 3 for channel 4 make 0009.
    EXPECT_EQ(play->GetHeldChannels(0x3C), 0x0009);
    std::vector<plat::DWORD> sent;
    play->NoteOffAll([&](plat::DWORD m) { sent.push_back(m); });
    // The notes end as note-ons with velocity 0, one for each held channel. 3E and 3F were
    // released before and get none. Sending also clears the table, so the second call sends
    // nothing.
    EXPECT_EQ(sent, (std::vector<plat::DWORD>{0x3C90, 0x3C93}));
    sent.clear();
    play->NoteOffAll([&](plat::DWORD m) { sent.push_back(m); });
    EXPECT_TRUE(sent.empty());
}

TEST_F(MidiFileTest, PanicMidiNotesOffKeepsTheHeldTableEmpty) {
    // Set before the load, so the tracks are made with it; the note-on below is then ignored and
    // there is nothing to release.
    harness.Profile().WriteProfileInt("Settings", "PanicMidiNotes", 0);
    ASSERT_EQ(Load(TempoMapFile()), 1);
    auto play = file.CreatePlayTrack(*file.GetMergedTrack());
    EXPECT_FALSE(play->GetNoteTracking());
    play->NoteTrack(0x403C90);
    std::vector<plat::DWORD> sent;
    play->NoteOffAll([&](plat::DWORD m) { sent.push_back(m); });
    EXPECT_TRUE(sent.empty());
}

// A file read on a reader thread takes the setting as it was when its read
// was made: the reader thread itself reads no settings.
TEST_F(MidiFileTest, AReadTakesThePanicSettingWhenItIsMade) {
    const Bytes bytes = TempoMapFile();
    const std::string path = harness.TempPath("tempo.mid");
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes.data(), bytes.size()));
    for (const int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        harness.Profile().WriteProfileInt("Settings", "PanicMidiNotes", setting);
        CMidiFileRead read(path, 0, 0);
        // Turned round between making the read and serving it: if Serve looked the setting up
        // itself, it would see the opposite value and the check below would fail in both rounds.
        harness.Profile().WriteProfileInt("Settings", "PanicMidiNotes", 1 - setting);
        read.Serve();
        ASSERT_EQ(read.GetStatus(), CMidiFileRead::READ) << read.GetError();
        const std::unique_ptr<CMidiFile> loaded = read.TakeFile();
        EXPECT_EQ(loaded->GetMergedTrack()->GetNoteTracking(), setting != 0);
    }
}

// Play succeeds from idle and from paused and refuses a track that is playing or ended. A refused
// call does not restart the track: the last one leaves it ended.
TEST_F(MidiFileTest, PlayOnlyFromIdleOrPaused) {
    CMidiTrack track(0);
    EXPECT_TRUE(track.Play());
    EXPECT_FALSE(track.Play());
    track.Pause();
    EXPECT_TRUE(track.Play());
    track.End();
    EXPECT_FALSE(track.Play());
    EXPECT_EQ(track.GetPlayState(), MIDI_TRACK_ENDED);
}

}  // namespace
