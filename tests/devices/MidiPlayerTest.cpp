// The MIDI output player over a loopback port on the manual clock: track
// events and time code reach the port at the times they are due.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EffectTypes.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiPlayer.h"
#include "engine/devices/MidiPortList.h"
#include "platform/midi/LoopbackPorts.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plat::midi::LoopbackOutput;

// Format 0, 100 ticks per quarter note at the default 120 beats per minute:
// one tick is 5 ms.
Bytes SmfOf(const Bytes& track) {
    Bytes file = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                  1,   0,   100, 'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A note at 0 ms, a controller and a pitch bend at 15 ms, its note-off at 65 ms.
const Bytes kNotes = {0x00, 0x90, 0x3C, 0x64, 0x03, 0xB0, 0x07, 0x50, 0x00, 0xE0,
                      0x00, 0x40, 0x0A, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
// A note at 0 ms and a system-exclusive message at 20 ms.
const Bytes kSysex = {0x00, 0x90, 0x3C, 0x64, 0x04, 0xF0, 0x05, 0x7E,
                      0x7F, 0x09, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00};

class MidiPlayerTest : public kivtest::HarnessTest {
protected:
    void SetUp() override { ASSERT_TRUE(player.Open()); }
    void TearDown() override {
        player.Close();
        SetTimeCodeMode(TIMECODE_STOPPED);
        SetTimeCodeFormat(TIMECODE_30_NONDROP);
    }

    // Loads the file and hands a play track of it to the player, idle.
    CMidiTrack& Load(const Bytes& track) {
        const Bytes smf = SmfOf(track);
        EXPECT_EQ(file.LoadBytes(smf.data(), smf.size()), 1) << file.GetError();
        file.SetNotifyWnd(window.GetSafeHwnd());
        file.SetUserData(0x5A);
        play = file.CreatePlayTrack(*file.GetMergedTrack());
        play->SetNoteTracking(true);
        player.AddTrack(play.get());
        return *play;
    }

    LoopbackOutput port{"Loopback 1"};
    CMidiPlayer player{&port};
    kivtest::RecordingWindow window;
    CMidiFile file;
    std::unique_ptr<CMidiTrack> play;
};

using Sent = LoopbackOutput::Message;

TEST_F(MidiPlayerTest, NotesReachThePortAtTheirTimesAndOnlyVelocitiesAreScaled) {
    struct Case {
        int volume;
        std::uint8_t noteOn, noteOff;
    };
    // Silence keeps a note-on at velocity 1: velocity 0 would be a note-off.
    // Volumes outside -10000..0 count as the nearest end, without overflow.
    const Case cases[] = {{0, 0x64, 0x40},      {-5000, 50, 32},          {-10000, 1, 0},
                          {-9950, 1, 0},        {20000, 0x64, 0x40},      {INT_MAX, 0x64, 0x40},
                          {INT_MIN, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        track.SetVolume(c.volume);
        ASSERT_TRUE(track.Play());
        const std::uint64_t start = (harness.Clock().Now64() / 10 + 1) * 10000;  // the next tick
        harness.Advance(100);
        const std::vector<Sent> expected = {
            {start, {0x90, 0x3C, c.noteOn}},
            {start + 15000, {0xB0, 0x07, 0x50}},
            {start + 15000, {0xE0, 0x00, 0x40}},
            {start + 65000, {0x80, 0x3C, c.noteOff}},
        };
        EXPECT_EQ(port.Sent(), expected);
        harness.Pump();
        EXPECT_EQ(track.GetPlayState(), MIDI_TRACK_IDLE);
        EXPECT_FALSE(player.HasTrack(&track));
        ASSERT_EQ(window.Count(WM_MIDITRACK_DONE), 1);
        EXPECT_EQ(window.Of(WM_MIDITRACK_DONE)[0].lParam, 0x5A);
        window.Clear();
        file.FreeTracks();
    }
}

// With nothing to play the player's timer sleeps; a track handed to it wakes
// it, and its events land on the same 10 ms grid as if it had never slept.
TEST_F(MidiPlayerTest, ThePlayerSleepsWithoutTracksAndAWokenOneMissesNothing) {
    harness.Advance(10);
    EXPECT_TRUE(player.IsSuspended());
    for (const std::uint64_t asleep : {0, 3, 10, 5007}) {
        SCOPED_TRACE(asleep);
        harness.Advance(asleep);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        EXPECT_FALSE(player.IsSuspended());
        ASSERT_TRUE(track.Play());
        const std::uint64_t start = (harness.Clock().Now64() / 10 + 1) * 10000;  // the next tick
        harness.Advance(100);
        EXPECT_EQ(port.Sent(), (std::vector<Sent>{{start, {0x90, 0x3C, 0x64}},
                                                  {start + 15000, {0xB0, 0x07, 0x50}},
                                                  {start + 15000, {0xE0, 0x00, 0x40}},
                                                  {start + 65000, {0x80, 0x3C, 0x40}}}));
        EXPECT_FALSE(player.HasTrack(&track));
        EXPECT_TRUE(player.IsSuspended()) << "the track has ended: nothing left to tick for";
        harness.Pump();
        file.FreeTracks();
    }
}

TEST_F(MidiPlayerTest, HeldNotesAreSilencedOnPauseAndStop) {
    for (int state : {MIDI_TRACK_PAUSED, MIDI_TRACK_STOPPING}) {
        SCOPED_TRACE(state);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        ASSERT_TRUE(track.Play());
        harness.Advance(30);  // the note is on, its note-off 35 ms away
        ASSERT_EQ(port.Sent().size(), 3u);
        port.ClearSent();
        track.SetPlayState(state);
        const std::uint64_t tick = (harness.Clock().Now64() + 10) * 1000;
        harness.Advance(50);
        EXPECT_EQ(port.Sent(), (std::vector<Sent>{{tick, {0x90, 0x3C, 0x00}}}));
        EXPECT_EQ(track.GetHeldChannels(0x3C), 0);
        EXPECT_EQ(track.GetPlayState(),
                  state == MIDI_TRACK_PAUSED ? MIDI_TRACK_PAUSED : MIDI_TRACK_IDLE);
        player.RemoveTrack(&track);
        harness.Pump();
        EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 0);  // a stop is no end
        file.FreeTracks();
    }
}

TEST_F(MidiPlayerTest, SystemExclusiveGoesOutWholeAtTheTimeOfItsEnd) {
    Load(kSysex);
    ASSERT_TRUE(play->Play());
    const std::uint64_t start = (harness.Clock().Now64() / 10 + 1) * 10000;
    harness.Advance(50);
    const std::vector<Sent> expected = {
        {start, {0x90, 0x3C, 0x64}},
        {start + 20000, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {start + 30000, {0x90, 0x3C, 0x00}},  // the end silences the note still held
    };
    EXPECT_EQ(port.Sent(), expected);
    EXPECT_TRUE(player.HasSentLongMessage());
}

TEST_F(MidiPlayerTest, AnEndedTrackIsKeptUntilThePortHandsBackItsLongMessage) {
    port.HoldLongMessages(true);
    CMidiTrack& track = Load(kSysex);
    ASSERT_TRUE(track.Play());
    harness.Advance(100);
    harness.Pump();
    EXPECT_EQ(player.PendingLongMessages(&track), 1);
    EXPECT_TRUE(player.HasTrack(&track));
    EXPECT_EQ(track.GetPlayState(), MIDI_TRACK_ENDED);
    EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 0);

    port.ReleaseLongMessages();
    EXPECT_EQ(player.PendingLongMessages(&track), 0);
    harness.Advance(10);
    harness.Pump();
    EXPECT_FALSE(player.HasTrack(&track));
    EXPECT_EQ(track.GetPlayState(), MIDI_TRACK_IDLE);
    EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 1);
}

TEST_F(MidiPlayerTest, CloseHandsBackHeldLongMessages) {
    port.HoldLongMessages(true);
    CMidiTrack& track = Load(kSysex);
    ASSERT_TRUE(track.Play());
    harness.Advance(50);
    ASSERT_EQ(player.PendingLongMessages(&track), 1);
    EXPECT_TRUE(player.Close());
    EXPECT_EQ(player.PendingLongMessages(&track), 0);
}

// A port that holds placed messages until their time gets the track's events
// that much early, so that ticks of a thread held up by a loaded machine
// still put each at its time. A step is an advance of the clock that fires
// the ticks on time, or a stall that moves it on without firing them: the
// ticks it passes then fire late, at the stalled time, on the next advance.
TEST_F(MidiPlayerTest, EventsHandedOverEarlyKeepTheirTimesThroughLateTicks) {
    struct Step {
        bool stall;
        std::uint64_t ms;
    };
    struct Case {
        const char* name;
        std::int64_t aheadUs;
        std::vector<Step> steps;  // from the track's first tick on
        std::uint64_t controllerUs, noteOffUs;  // when the 15 ms and 65 ms events go out
    };
    const Case cases[] = {
        {"on time", 0, {{false, 100}}, 15000, 65000},
        {"on time, early", 30000, {{false, 100}}, 15000, 65000},
        // Without reach the tick that comes late sends what fell due meanwhile late.
        {"one tick 7 ms late", 0, {{true, 17}, {false, 100}}, 17000, 65000},
        {"one tick 7 ms late, early", 30000, {{true, 17}, {false, 100}}, 15000, 65000},
        {"every tick 8 ms late, early", 30000,
         {{true, 18}, {false, 2}, {true, 8}, {false, 2}, {true, 8}, {false, 2}, {true, 8},
          {false, 2}, {true, 8}, {false, 2}, {true, 8}, {false, 100}},
         15000, 65000},
        {"a stall of 28 ms, early", 30000, {{true, 38}, {false, 100}}, 15000, 65000},
        // A stall past the reach: what fell due during it goes at once.
        {"a stall of 70 ms, early", 30000, {{true, 70}, {false, 100}}, 15000, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.SetScheduleAhead(c.aheadUs);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        ASSERT_TRUE(track.Play());
        const std::uint64_t firstTick = (harness.Clock().Now64() / 10 + 1) * 10;
        harness.Advance(firstTick - harness.Clock().Now64());  // the first tick
        const std::uint64_t start = firstTick * 1000;
        for (const Step& step : c.steps) {
            if (step.stall)
                harness.Clock().Set(harness.Clock().Now64() + step.ms);
            else
                harness.Advance(step.ms);
        }
        const std::vector<Sent> expected = {
            {start, {0x90, 0x3C, 0x64}},
            {start + c.controllerUs, {0xB0, 0x07, 0x50}},
            {start + c.controllerUs, {0xE0, 0x00, 0x40}},
            {start + c.noteOffUs, {0x80, 0x3C, 0x40}},
        };
        EXPECT_EQ(port.Sent(), expected);
        harness.Pump();
        EXPECT_FALSE(player.HasTrack(&track));
        EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 1);
        window.Clear();
        file.FreeTracks();
    }
}

// A thread held up for longer than the port's reach: what fell due during the
// stall goes at once when the ticks resume, and the rest of the track keeps
// its times, for stalls of up to a second. Past that the track resumes where
// it stood (a machine that was suspended), shifted by the excess.
TEST_F(MidiPlayerTest, AfterAStallOfItsThreadATrackKeepsItsTimes) {
    // Notes at 0 and 3000 ms, each off 100 ms later.
    const Bytes kLong = {0x00, 0x90, 0x3C, 0x64, 0x14, 0x80, 0x3C, 0x40, 0x84, 0x44,
                         0x90, 0x3E, 0x64, 0x14, 0x80, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    struct Case {
        std::int64_t aheadUs;
        std::uint64_t stallMs;  // from 20 ms after the first tick
        std::uint64_t firstOffMs, secondOnMs;
    };
    const Case cases[] = {
        {0, 0, 100, 3000},        {30000, 0, 100, 3000},    {0, 150, 170, 3000},
        {30000, 150, 170, 3000},  {30000, 600, 620, 3000},  {0, 980, 1000, 3000},
        {30000, 2500, 2520, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stall " << c.stallMs << ", ahead " << c.aheadUs);
        port.SetScheduleAhead(c.aheadUs);
        port.ClearSent();
        CMidiTrack& track = Load(kLong);
        ASSERT_TRUE(track.Play());
        const std::uint64_t firstTick = (harness.Clock().Now64() / 10 + 1) * 10;
        harness.Advance(firstTick - harness.Clock().Now64() + 20);
        harness.Clock().Set(harness.Clock().Now64() + c.stallMs);
        harness.Advance(c.secondOnMs + 200);
        const std::uint64_t start = firstTick * 1000;
        const std::vector<Sent> expected = {
            {start, {0x90, 0x3C, 0x64}},
            {start + c.firstOffMs * 1000, {0x80, 0x3C, 0x40}},
            {start + c.secondOnMs * 1000, {0x90, 0x3E, 0x64}},
            {start + (c.secondOnMs + 100) * 1000, {0x80, 0x3E, 0x40}},
        };
        EXPECT_EQ(port.Sent(), expected);
        harness.Pump();
        EXPECT_FALSE(player.HasTrack(&track));
        EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 1);
        window.Clear();
        file.FreeTracks();
    }
}

// A track keeps the port's placement lead it started with: a lead the port
// measures anew while the track plays moves none of its later events against
// the earlier ones, and the note-off of a stop still follows the last event
// handed over.
TEST_F(MidiPlayerTest, ALeadThatChangesDuringATrackMovesNoneOfItsEvents) {
    struct Case {
        std::int64_t laterLeadUs;
        bool stop;  // stopped 5 ms after the first tick
    };
    const Case cases[] = {{5000, false}, {12000, false}, {0, false}, {12000, true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.laterLeadUs << (c.stop ? " stopped" : ""));
        port.SetScheduleAhead(30000);
        port.SetPlacementLead(5000);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        ASSERT_TRUE(track.Play());
        const std::uint64_t firstTick = (harness.Clock().Now64() / 10 + 1) * 10;
        harness.Advance(firstTick - harness.Clock().Now64() + 5);
        port.SetPlacementLead(c.laterLeadUs);
        if (c.stop) track.SetPlayState(MIDI_TRACK_STOPPING);
        harness.Advance(100);
        const std::uint64_t start = firstTick * 1000 + 5000;
        std::vector<Sent> expected = {
            {start, {0x90, 0x3C, 0x64}},
            {start + 15000, {0xB0, 0x07, 0x50}},
            {start + 15000, {0xE0, 0x00, 0x40}},
        };
        expected.push_back(c.stop ? Sent{start + 16000, {0x90, 0x3C, 0x00}}
                                  : Sent{start + 65000, {0x80, 0x3C, 0x40}});
        EXPECT_EQ(port.Sent(), expected);
        player.RemoveTrack(&track);
        harness.Pump();
        window.Clear();
        file.FreeTracks();
    }
    port.SetPlacementLead(0);
}

// Stopped or taken out while events are handed over early, a track's held
// notes are silenced after the last event the port holds, never before it;
// and an ended track is done only once its last event's time has passed.
TEST_F(MidiPlayerTest, EarlyEventsGoBeforeTheNoteOffsOfAStopAndTheEnd) {
    struct Case {
        std::int64_t aheadUs;
        bool remove;          // taken out rather than stopped
        std::uint64_t offUs;  // when the note-off goes, from the first tick
    };
    // The first tick hands over the events at 0 and 15 ms early, only the one
    // at 0 ms on time; the stop comes 5 ms later. The note-off goes a
    // millisecond after the last event handed over when that is yet to come.
    const Case cases[] = {{0, false, 10000}, {30000, false, 16000}, {0, true, 5000},
                          {30000, true, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.aheadUs << (c.remove ? " removed" : " stopped"));
        port.SetScheduleAhead(c.aheadUs);
        port.ClearSent();
        CMidiTrack& track = Load(kNotes);
        ASSERT_TRUE(track.Play());
        const std::uint64_t firstTick = (harness.Clock().Now64() / 10 + 1) * 10;
        harness.Advance(firstTick - harness.Clock().Now64() + 5);
        const std::size_t handed = port.Sent().size();
        ASSERT_EQ(handed, c.aheadUs ? 3u : 1u);
        if (c.remove)
            player.RemoveTrack(&track);
        else
            track.SetPlayState(MIDI_TRACK_STOPPING);
        harness.Advance(20);
        const std::vector<Sent> sent = port.Sent();
        ASSERT_EQ(sent.size(), handed + 1);
        EXPECT_EQ(sent.back(), (Sent{firstTick * 1000 + c.offUs, {0x90, 0x3C, 0x00}}));
        EXPECT_GE(sent.back().timeUs, sent[handed - 1].timeUs);
        player.RemoveTrack(&track);
        harness.Pump();
        file.FreeTracks();
    }

    // The end: all of it is handed over 30 ms before its last note-off at 65 ms.
    port.SetScheduleAhead(30000);
    CMidiTrack& track = Load(kNotes);
    ASSERT_TRUE(track.Play());
    const std::uint64_t firstTick = (harness.Clock().Now64() / 10 + 1) * 10;
    harness.Advance(firstTick - harness.Clock().Now64() + 60);
    harness.Pump();
    EXPECT_TRUE(player.HasTrack(&track));
    EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 0);
    harness.Advance(10);
    harness.Pump();
    EXPECT_FALSE(player.HasTrack(&track));
    EXPECT_EQ(window.Count(WM_MIDITRACK_DONE), 1);
}

// ---------------------------------------------------------------------------
// MIDI time code.

struct Frame {
    int h, m, s, f;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& t) {
    return out << t.h << ':' << t.m << ':' << t.s << '.' << t.f;
}

class MidiTimeCodeTest : public MidiPlayerTest {
protected:
    // Runs the clock in chase mode from clockMs, as a source would drive it,
    // for ms milliseconds.
    void Start(int format, plat::DWORD clockMs) {
        SetTimeCodeFormat(format);
        SetTimeCodeTime(clockMs);
        SetTimeCodeMode(TIMECODE_CHASING);
        player.SetTimeCode(true);
        clockBase = clockMs;
        nowBase = harness.Clock().Now64();
    }
    void Run(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 10) {
            SetTimeCodeTime(plat::DWORD(clockBase + (harness.Clock().Now64() - nowBase)));
            harness.Advance(10);
        }
    }
    // The quarter frames sent, decoded cycle by cycle from piece 0.
    static std::vector<Frame> Cycles(const std::vector<Sent>& sent, int* rateCode = nullptr) {
        std::vector<Frame> cycles;
        int piece[8] = {};
        int next = 0;
        for (const Sent& m : sent) {
            if (m.bytes.size() != 2 || m.bytes[0] != 0xF1) continue;
            const int n = m.bytes[1] >> 4;
            EXPECT_EQ(n, next) << "pieces out of order";
            piece[n] = m.bytes[1] & 0x0F;
            next = (n + 1) % 8;
            if (n != 7) continue;
            cycles.push_back({piece[6] | (piece[7] & 1) << 4, piece[4] | piece[5] << 4,
                              piece[2] | piece[3] << 4, piece[0] | piece[1] << 4});
            if (rateCode) *rateCode = piece[7] >> 1;
        }
        return cycles;
    }
    static Bytes FullFrame(int rateCode, Frame t) {
        return {0xF0,
                0x7F,
                0x7F,
                0x01,
                0x01,
                std::uint8_t(rateCode << 5 | t.h),
                std::uint8_t(t.m),
                std::uint8_t(t.s),
                std::uint8_t(t.f),
                0xF7};
    }

    std::uint64_t clockBase = 0;
    std::uint64_t nowBase = 0;
};

TEST_F(MidiTimeCodeTest, EachCycleEncodesOneTimeAtTheFormatsRate) {
    struct Case {
        int format;
        plat::DWORD clockMs;
        int rateCode;
        std::uint64_t quarterNs;  // a quarter frame's length
        Frame first, second, third;
    };
    const Case cases[] = {
        {TIMECODE_24_FILM, 3723000, 0, 10416667, {1, 2, 3, 0}, {1, 2, 3, 2}, {1, 2, 3, 4}},
        {TIMECODE_25_EBU, 61200000 + 23, 1, 10000000, {17, 0, 0, 0}, {17, 0, 0, 2}, {17, 0, 0, 4}},
        {TIMECODE_30_NONDROP, 3723934, 3, 8333333, {1, 2, 3, 28}, {1, 2, 4, 0}, {1, 2, 4, 2}},
        // Drop frame: 00:01:00;00 and ;01 do not exist.
        {TIMECODE_30_DROP, 59934, 2, 8341667, {0, 0, 59, 28}, {0, 1, 0, 2}, {0, 1, 0, 4}},
        {TIMECODE_30_DROP, 60000, 2, 8341667, {0, 1, 0, 2}, {0, 1, 0, 4}, {0, 1, 0, 6}},
        {TIMECODE_30_DROP, 600000, 2, 8341667, {0, 10, 0, 0}, {0, 10, 0, 2}, {0, 10, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockMs);
        port.ClearSent();
        Start(c.format, c.clockMs);
        const std::uint64_t start = (harness.Clock().Now64() + 10) * 1000;
        Run(300);
        const std::vector<Sent> sent = port.Sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], (Sent{start, FullFrame(c.rateCode, c.first)}));
        int rateCode = -1;
        const std::vector<Frame> cycles = Cycles(sent, &rateCode);
        ASSERT_GE(cycles.size(), 3u);
        EXPECT_EQ(rateCode, c.rateCode);
        EXPECT_EQ(cycles[0], c.first);
        EXPECT_EQ(cycles[1], c.second);
        EXPECT_EQ(cycles[2], c.third);
        // Each quarter frame at its own time, not on the 10 ms tick.
        for (std::size_t q = 1; q < sent.size(); ++q)
            EXPECT_EQ(sent[q].timeUs, start + ((q - 1) * c.quarterNs + 500) / 1000) << q;
        player.SetTimeCode(false);
        harness.Advance(10);
    }
}

TEST_F(MidiTimeCodeTest, ALocateSendsAFullFrameAndRestartsTheCycle) {
    Start(TIMECODE_25_EBU, 3600000);
    Run(200);
    port.ClearSent();
    clockBase = 7200000;  // two hours
    nowBase = harness.Clock().Now64();
    const std::uint64_t locate = (nowBase + 10) * 1000;
    Run(100);
    const std::vector<Sent> sent = port.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], (Sent{locate, FullFrame(1, {2, 0, 0, 0})}));
    const std::vector<Frame> cycles = Cycles(sent);
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(cycles[0], (Frame{2, 0, 0, 0}));
}

TEST_F(MidiTimeCodeTest, NothingIsSentWithoutARunningClockOrInTheComputerClockFormat) {
    Start(TIMECODE_CLOCK, 0);
    Run(100);
    EXPECT_TRUE(port.Sent().empty());

    Start(TIMECODE_25_EBU, 0);
    SetTimeCodeMode(TIMECODE_STOPPED);
    Run(100);
    EXPECT_TRUE(port.Sent().empty());

    Start(TIMECODE_25_EBU, 0);
    player.SetTimeCode(false);
    Run(100);
    EXPECT_TRUE(port.Sent().empty());
}

// A player asleep on the time-code output wakes when the clock starts running
// or when it becomes that output, and sleeps again when the clock stops.
TEST_F(MidiTimeCodeTest, TheClockStartingWakesTheTimeCodeOutput) {
    player.SetTimeCode(true);
    harness.Advance(10);
    EXPECT_TRUE(player.IsSuspended()) << "a stopped clock sends nothing";
    Start(TIMECODE_25_EBU, 3600000);
    EXPECT_FALSE(player.IsSuspended());
    const std::uint64_t first = (harness.Clock().Now64() + 10) * 1000;
    Run(100);
    ASSERT_FALSE(port.Sent().empty());
    EXPECT_EQ(port.Sent()[0], (Sent{first, FullFrame(1, {1, 0, 0, 0})}));

    SetTimeCodeMode(TIMECODE_STOPPED);
    harness.Advance(10);
    EXPECT_TRUE(player.IsSuspended());
    player.SetTimeCode(false);
    SetTimeCodeMode(TIMECODE_INTERNAL);
    harness.Advance(10);
    EXPECT_TRUE(player.IsSuspended()) << "not the time-code output";
    player.SetTimeCode(true);
    EXPECT_FALSE(player.IsSuspended());
}

// The engine's own clock moves in 100 ms steps: the code runs on smoothly,
// one full frame at the start and none after.
TEST_F(MidiTimeCodeTest, TheInternalClocksStepsAreNoLocate) {
    ASSERT_TRUE(StartTimeCodeClock());
    SetTimeCodeFormat(TIMECODE_25_EBU);
    SetTimeCodeTime(3600000);
    SetTimeCodeMode(TIMECODE_INTERNAL);
    player.SetTimeCode(true);
    harness.Advance(2000);
    StopTimeCodeClock();
    const std::vector<Sent> sent = port.Sent();
    const auto fullFrames =
        std::count_if(sent.begin(), sent.end(), [](const Sent& m) { return m.bytes[0] == 0xF0; });
    EXPECT_EQ(fullFrames, 1);
    const std::vector<Frame> cycles = Cycles(sent);
    ASSERT_EQ(cycles.size(), 25u);  // two frames each
    for (std::size_t c = 0; c < cycles.size(); ++c)
        EXPECT_EQ(cycles[c], (Frame{1, 0, int(c * 2 / 25), int(c * 2 % 25)})) << c;
}

TEST(MidiOutList, TheTimeCodeOutputIsOpenedAndOnlyItsPlayerSendsTimeCode) {
    kivtest::Harness harness;
    plat::midi::MidiSettings settings;
    settings.loopbackOutputs = 2;
    auto ports = std::make_shared<plat::midi::MidiPorts>(settings);
    CMidiOutList list(nullptr, ports);
    EXPECT_TRUE(list.SetTimeCodeOutput("Loopback 2 [2]"));
    EXPECT_TRUE(list.GetDevice(1)->IsOpen());
    EXPECT_TRUE(list.GetDevice(1)->GetPlayer()->GetTimeCode());
    EXPECT_FALSE(list.GetDevice(0)->IsOpen());
    EXPECT_FALSE(list.GetDevice(0)->GetPlayer()->GetTimeCode());

    EXPECT_FALSE(list.SetTimeCodeOutput(""));
    EXPECT_FALSE(list.GetDevice(1)->GetPlayer()->GetTimeCode());
    EXPECT_TRUE(list.GetDevice(1)->IsOpen()) << "closing is the group layer's";
}

TEST(MidiTimeCode, DropFrameNumbersSkipTheDroppedLabels) {
    struct Case {
        plat::DWORD clockMs;
        std::int64_t frame;
    };
    const Case cases[] = {
        {59967, 1799},        // 00:00:59;29
        {60000, 1800},        // 00:01:00;00 does not exist: ;02
        {599967, 17981},      // 00:09:59;29
        {600000, 17982},      // 00:10:00;00 exists
        {86399967, 2589407},  // 23:59:59;29, the last of the day
    };
    int label[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockMs);
        EXPECT_EQ(miditc::FrameOfClock(TIMECODE_30_DROP, c.clockMs), c.frame);
        miditc::Label(TIMECODE_30_DROP, c.frame, label);
        EXPECT_EQ(miditc::FrameOfClock(
                      TIMECODE_30_DROP,
                      SmpteToMilli(TIMECODE_30_DROP, label[0], label[1], label[2], label[3]) +
                          1),  // the conversion cuts the frame's milliseconds
                  c.frame);
    }
    miditc::Label(TIMECODE_30_DROP, 1800, label);
    EXPECT_EQ((Frame{label[0], label[1], label[2], label[3]}), (Frame{0, 1, 0, 2}));
    const int hour17[4] = {17, 0, 0, 0};
    EXPECT_EQ(miditc::QuarterFrame(TIMECODE_25_EBU, 7, hour17), 0x73);
}

}  // namespace
