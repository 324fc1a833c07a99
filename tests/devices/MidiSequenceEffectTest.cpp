// The MIDI sequence cue in a cue list over loopback ports on the manual
// clock: what each group's port receives and when, pauses, seeks, the ends
// that chain an autofollow and the stops that do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/StopEffect.h"
#include "engine/devices/MidiPlayer.h"
#include "tests/devices/MidiCueFixture.h"
#include "tests/devices/ReaderGate.h"

namespace {

using namespace miditest;
using namespace readertest;

bool SentAny(const std::vector<Sent>& sent, const Bytes& bytes) {
    return std::any_of(sent.begin(), sent.end(), [&](const Sent& s) { return s.bytes == bytes; });
}

TEST_F(MidiCueTest, ASequencePlaysOnEveryAssignedGroupsPortAtItsLevelAndEndsOnce) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 3});
    seq->m_assignments.SetVolumeLeft(3, 5000);
    seq->m_assignments.SetVolumeRight(3, 4000);
    Go(seq);
    EXPECT_EQ(seq->GetLength(), 60);
    const std::uint64_t t = NextTickUs();
    harness.Advance(100);
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, {0x90, 0x3C, 0x64}},
                                                 {t + 20000, {0x90, 0x3E, 0x64}},
                                                 {t + 60000, {0x80, 0x3C, 0x40}},
                                                 {t + 60000, {0x80, 0x3E, 0x40}}}));
    // max(5000, 4000) - 10000 halves every velocity.
    EXPECT_EQ(Port(1).Sent(), (std::vector<Sent>{{t, {0x90, 0x3C, 0x32}},
                                                 {t + 20000, {0x90, 0x3E, 0x32}},
                                                 {t + 60000, {0x80, 0x3C, 0x20}},
                                                 {t + 60000, {0x80, 0x3E, 0x20}}}));
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(seq->GetState(), STATE_IDLE);
    EXPECT_EQ(seq->GetTrack(1), nullptr);
    EXPECT_EQ(seq->GetTrack(3), nullptr);
}

TEST_F(MidiCueTest, CueAndReleaseTakeEachTrackInAndOutOfItsOwnPortsPlayer) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 2, 3});  // group 2 has no port
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        Go(seq);
        if (paused) {
            harness.Advance(20);
            ASSERT_EQ(seq->Pause(), 1);
        }
        CMidiTrack* one = seq->GetTrack(1);
        CMidiTrack* three = seq->GetTrack(3);
        ASSERT_TRUE(one && three);
        EXPECT_EQ(seq->GetTrack(2), nullptr);
        EXPECT_TRUE(Player(0).HasTrack(one));
        EXPECT_TRUE(Player(1).HasTrack(three));
        EXPECT_FALSE(Player(0).HasTrack(three));
        EXPECT_EQ(seq->m_assignments.GetChannelOn(1), one);
        list->Panic();
        EXPECT_FALSE(Player(0).HasTrack(one));
        EXPECT_FALSE(Player(1).HasTrack(three));
        EXPECT_EQ(seq->m_assignments.GetChannelOn(1), nullptr);
        EXPECT_EQ(seq->GetState(), STATE_IDLE);
    }
}

// Only a natural end chains the autofollow after the sequence; a stop of any
// kind releases it as stopped, and the cue after the autofollow never plays.
struct EndCase {
    const char* name;
    enum How { NATURAL, OPERATOR_STOP, STOP_CUE, PREEMPTION, PANIC } how;
};

class MidiSequenceEndTest : public MidiCueTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MidiSequenceEndTest, OnlyANaturalEndChainsTheAutofollow) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 3});
    ASSERT_NE(Add<CEffect>(EFFECT_AUTOFOLLOW), nullptr);
    CMidiCommandEffect* follower = AddCommand("C005");
    // Stops the sequence in both its groups when played.
    CMidiCommandEffect* preempter = AddCommand("B07B00", {1, 3});
    auto* stop = Add<CStopEffect>(EFFECT_STOP);
    ASSERT_TRUE(seq && follower && preempter && stop);
    stop->AddTarget(seq);
    list->m_waveGroups.SetPreempt(1, 1);
    list->m_waveGroups.SetPreempt(3, 1);

    Go(seq);
    harness.Advance(30);
    ASSERT_EQ(seq->GetState(), STATE_PLAYING);
    const int i = list->GetIndex(seq);
    switch (GetParam().how) {
        case EndCase::NATURAL:
            break;
        case EndCase::OPERATOR_STOP:
            EXPECT_EQ(list->Stop(i), 1);
            break;
        case EndCase::STOP_CUE:
            Go(stop);
            break;
        case EndCase::PREEMPTION:
            Go(preempter);
            break;
        case EndCase::PANIC:
            list->Panic();
            break;
    }
    harness.Advance(200);
    const bool natural = GetParam().how == EndCase::NATURAL;
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{natural ? plat::WPARAM(RELEASE_FINISHED)
                                                               : plat::WPARAM(RELEASE_STOPPED)});
    EXPECT_EQ(SentAny(Port(0).Sent(), {0xC0, 0x05}), natural);
    EXPECT_EQ(seq->GetState(), STATE_IDLE);
    if (!natural) {
        // The notes it held were silenced and its note-offs never came.
        EXPECT_TRUE(SentAny(Port(0).Sent(), {0x90, 0x3C, 0x00}));
        EXPECT_TRUE(SentAny(Port(1).Sent(), {0x90, 0x3E, 0x00}));
        EXPECT_FALSE(SentAny(Port(1).Sent(), {0x80, 0x3C, 0x40}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, MidiSequenceEndTest,
                         ::testing::Values(EndCase{"NaturalEnd", EndCase::NATURAL},
                                           EndCase{"OperatorStop", EndCase::OPERATOR_STOP},
                                           EndCase{"StopCue", EndCase::STOP_CUE},
                                           EndCase{"PreemptionInEveryGroup", EndCase::PREEMPTION},
                                           EndCase{"Panic", EndCase::PANIC}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MidiCueTest, PreemptionInOneGroupSilencesThatGroupAndTheOtherPlaysToItsEnd) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 3});
    CMidiCommandEffect* preempter = AddCommand("B07B00", {3});
    list->m_waveGroups.SetPreempt(3, 1);
    Go(seq);
    harness.Advance(30);
    Go(preempter);
    EXPECT_EQ(seq->GetState(), STATE_PLAYING);
    harness.Advance(200);
    EXPECT_TRUE(SentAny(Port(0).Sent(), {0x80, 0x3E, 0x40}));
    EXPECT_FALSE(SentAny(Port(1).Sent(), {0x80, 0x3E, 0x40}));
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(MidiCueTest, StopReturnsAtOnceForAPausedSequenceAndOnAPortThatDoesNotRun) {
    // Port 1 failed to open: its player has no timer and would never take a
    // track out, so a cue on it is refused at cue and never sits playing.
    list->m_midiGroups.CloseDevices(&engine, list);
    Port(0).FailNextOpen();
    list->m_midiGroups.OpenDevices(&engine);
    ASSERT_FALSE(Player(0).IsOpen());
    ASSERT_TRUE(Player(1).IsOpen());

    CMidiSequenceEffect* dead = AddSequence(kTune, {1});
    EXPECT_EQ(list->Cue(list->GetIndex(dead)), 0);
    EXPECT_NE(dead->GetLastError().find("could not be opened"), std::string::npos)
        << dead->GetLastError();
    EXPECT_EQ(dead->GetTrack(1), nullptr);
    EXPECT_NE(dead->GetState(), STATE_PLAYING);
    EXPECT_EQ(dead->Stop(), 1);

    CMidiSequenceEffect* paused = AddSequence(kTune, {3});
    Go(paused);
    harness.Advance(30);
    ASSERT_EQ(paused->Pause(), 1);
    harness.Advance(20);
    EXPECT_EQ(paused->Stop(), 1);
    EXPECT_EQ(Releases(paused), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(paused->GetState(), STATE_IDLE);
}

TEST_F(MidiCueTest, APauseSilencesTheHeldNotesAndTheResumeKeepsTheFilesTiming) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1});
    Go(seq);
    const std::uint64_t t = NextTickUs();
    harness.Advance(30);  // both notes are on
    ASSERT_EQ(seq->Pause(), 1);
    harness.Advance(100);
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, {0x90, 0x3C, 0x64}},
                                                 {t + 20000, {0x90, 0x3E, 0x64}},
                                                 {t + 30000, {0x90, 0x3C, 0x00}},
                                                 {t + 30000, {0x90, 0x3E, 0x00}}}));
    EXPECT_EQ(seq->GetPosition(), 30);
    Port(0).ClearSent();
    ASSERT_EQ(list->Play(list->GetIndex(seq), PLAY_MANUAL), 1);
    const std::uint64_t resumed = NextTickUs();
    harness.Advance(100);
    // 30 ms of the file were left: the note-offs at 60 ms come 30 ms on.
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{resumed + 30000, {0x80, 0x3C, 0x40}},
                                                 {resumed + 30000, {0x80, 0x3E, 0x40}}}));
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(MidiCueTest, ASeekMovesEveryTrackAndPlayWhilePlayingStartsFromTheTop) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 3});
    const int i = list->GetIndex(seq);
    // Sought while cued, as the time-code schedule does: it starts at 20 ms.
    ASSERT_EQ(list->Cue(i), 1);
    Read();
    seq->Seek(SEEK_BEGIN, 0);
    seq->Seek(SEEK_PERCENT, 50);
    EXPECT_EQ(seq->GetPosition(), 30);
    seq->Seek(SEEK_ABSOLUTE, 20);
    seq->Seek(SEEK_END_SCRUB, 0);
    EXPECT_EQ(seq->GetState(), STATE_CUED);
    ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
    std::uint64_t t = NextTickUs();
    harness.Advance(20);
    for (int port : {0, 1}) {
        SCOPED_TRACE(port);
        ASSERT_FALSE(Port(port).Sent().empty());
        EXPECT_EQ(Port(port).Sent()[0].timeUs, t);
        EXPECT_EQ(Port(port).Sent()[0].bytes[1], 0x3E) << "the note at 0 ms was passed over";
        Port(port).ClearSent();
    }

    // Again from the top: the held note is silenced, the first note comes again.
    ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
    EXPECT_EQ(seq->GetPosition(), 0);
    t = NextTickUs();
    harness.Advance(100);
    const std::vector<Sent> sent = Port(0).Sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0x90, 0x3E, 0x00}));
    EXPECT_EQ(sent[1], (Sent{t, {0x90, 0x3C, 0x64}}));
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(MidiCueTest, ATimeCodeGotoCuesLocatesAndPlaysOrHoldsASequence) {
    for (int keepRunning : {1, 0}) {
        SCOPED_TRACE(keepRunning);
        Port(0).ClearSent();
        CMidiSequenceEffect* seq = AddSequence(kTune);
        seq->Goto(20, keepRunning);
        EXPECT_EQ(seq->GetState(), keepRunning ? STATE_PLAYING : STATE_PAUSED);
        EXPECT_EQ(seq->GetPosition(), 20);
        Read();
        EXPECT_EQ(seq->GetPosition(), 20);
        const std::uint64_t t = NextTickUs();
        harness.Advance(20);
        if (keepRunning)
            EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, {0x90, 0x3E, 0x64}}}));
        else
            EXPECT_TRUE(Port(0).Sent().empty());
        list->Panic();
    }
}

TEST_F(MidiCueTest, AMissingOrMalformedFileFailsTheCueAndTheIntegrityCheck) {
    struct Case {
        const char* name;
        std::string path;
    };
    Bytes cut = Smf(kTune);
    cut.resize(cut.size() - 6);  // the track runs past the end of the file
    const std::vector<Case> cases = {
        {"missing", harness.TempPath("nowhere.mid")},
        {"not a MIDI file", File("text.mid", {'h', 'e', 'l', 'l', 'o'})},
        {"cut short", File("cut.mid", cut)},
        // A status byte inside a system-exclusive message would break it on the line.
        {"status byte inside a system-exclusive message",
         File("sysex.mid",
              Smf({0x00, 0xF0, 0x04, 0x7E, 0x90, 0x3C, 0xF7, 0x00, 0xFF, 0x2F, 0x00}))},
    };
    CMidiSequenceEffect* seq = AddSequence(kTune);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seq->m_strFilePath = c.path;
        EXPECT_EQ(seq->IntegrityCheck(), 0);
        EXPECT_EQ(seq->m_bError, 1);
        // Read on a reader thread: the cue fails once it is done.
        EXPECT_EQ(seq->Cue(), 1);
        Read();
        EXPECT_EQ(seq->m_bError, 1);
        EXPECT_FALSE(seq->GetLastError().empty());
        EXPECT_EQ(seq->GetState(), STATE_IDLE);
        EXPECT_EQ(seq->GetTrack(1), nullptr);
    }
    // A relative name lies in the sounds folder, for the check and the cue alike.
    File("tune.mid", Smf(kTune));
    harness.Profile().WriteProfileString("Settings", "DirectorySounds", harness.TempDir());
    seq->m_strFilePath = "tune.mid";
    seq->m_nLength = 0;
    EXPECT_EQ(seq->IntegrityCheck(), 1);
    EXPECT_EQ(seq->GetLength(), 60);
    EXPECT_EQ(seq->m_bError, 0);
    EXPECT_EQ(seq->Cue(), 1);
    Read();
    EXPECT_NE(seq->GetTrack(1), nullptr);
}

TEST_F(MidiCueTest, ASequenceWithoutAnyPortCuesButCannotPlay) {
    CMidiSequenceEffect* seq = AddSequence(kTune, {2});
    EXPECT_EQ(seq->Cue(), 1);
    EXPECT_EQ(seq->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(seq->m_bError, 1);
}

// The file is read on a reader thread when the cue is cued. What is asked of
// the cue before the read is done (held here by a gate) is done once it is:
// a GO starts it at once, a scrub places it, a pause holds it, a stop ends
// it for good.
struct EarlyCase {
    const char* name;
    enum What { GO, SCRUB_THEN_GO, PAUSE, STOP } what;
    int stateWhileReading;
    int stateOnceRead;
    Bytes firstSent;  // empty: nothing is sent
};

class MidiSequenceReadTest : public MidiCueTest, public ::testing::WithParamInterface<EarlyCase> {};

TEST_P(MidiSequenceReadTest, WhatIsAskedBeforeTheFileIsReadIsDoneOnceItIs) {
    const EarlyCase& c = GetParam();
    CMidiSequenceEffect* seq = AddSequence(kTune, {1, 3});
    ASSERT_NE(seq, nullptr);
    Gate gate(seq->m_strFilePath);
    std::mutex mutex;
    std::vector<std::string> readers;
    ScopedReadHook hook([&](const std::string& path) {
        {
            std::lock_guard lock(mutex);
            readers.push_back(ThisThreadName());
        }
        gate.Pass(path);
    });
    const int i = list->GetIndex(seq);
    ASSERT_EQ(list->Cue(i), 1);
    gate.WaitHeld();
    EXPECT_TRUE(seq->IsReading());
    EXPECT_EQ(seq->GetLength(), 0) << "not known before the file is read";
    switch (c.what) {
        case EarlyCase::GO:
            ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
            break;
        case EarlyCase::SCRUB_THEN_GO:
            ASSERT_EQ(seq->Seek(SEEK_BEGIN, 0), 1);
            ASSERT_EQ(seq->Seek(SEEK_ABSOLUTE, 20), 1);
            ASSERT_EQ(seq->Seek(SEEK_END_SCRUB, 0), 1);
            EXPECT_EQ(seq->GetPosition(), 20);
            ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
            break;
        case EarlyCase::PAUSE:
            ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
            harness.Advance(30);
            ASSERT_EQ(seq->Pause(), 1);
            EXPECT_EQ(seq->GetPosition(), 0) << "nothing sounded yet";
            break;
        case EarlyCase::STOP:
            ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
            ASSERT_EQ(list->Stop(i), 1);
            break;
    }
    EXPECT_EQ(seq->GetState(), c.stateWhileReading);
    harness.Advance(50);
    EXPECT_TRUE(Port(0).Sent().empty());

    gate.Open();
    Read();
    EXPECT_FALSE(seq->IsReading());
    EXPECT_EQ(seq->GetState(), c.stateOnceRead);
    const std::uint64_t t = NextTickUs();
    harness.Advance(20);
    for (int port : {0, 1}) {
        SCOPED_TRACE(port);
        if (c.firstSent.empty()) {
            EXPECT_TRUE(Port(port).Sent().empty());
        } else {
            ASSERT_FALSE(Port(port).Sent().empty());
            EXPECT_EQ(Port(port).Sent()[0], (Sent{t, c.firstSent}));
        }
    }
    if (c.what == EarlyCase::STOP) {
        EXPECT_EQ(seq->GetTrack(1), nullptr);
        EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    } else {
        EXPECT_EQ(seq->GetLength(), 60);
        EXPECT_NE(seq->GetTrack(1), nullptr);
    }
    if (c.what == EarlyCase::PAUSE) {
        ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
        const std::uint64_t resumed = NextTickUs();
        harness.Advance(20);
        ASSERT_FALSE(Port(0).Sent().empty());
        EXPECT_EQ(Port(0).Sent()[0], (Sent{resumed, {0x90, 0x3C, 0x64}}));
    }
    harness.Advance(200);
    if (c.what != EarlyCase::STOP) {
        EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    }
    EXPECT_EQ(seq->GetState(), STATE_IDLE);
    std::lock_guard lock(mutex);
    ASSERT_EQ(readers.size(), 1u) << "read once";
    EXPECT_EQ(readers[0].rfind("kiv-reader-", 0), 0u) << readers[0];
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheRead, MidiSequenceReadTest,
    ::testing::Values(
        EarlyCase{"Go", EarlyCase::GO, STATE_PLAYING, STATE_PLAYING, {0x90, 0x3C, 0x64}},
        EarlyCase{"ScrubThenGo",
                  EarlyCase::SCRUB_THEN_GO,
                  STATE_PLAYING,
                  STATE_PLAYING,
                  {0x90, 0x3E, 0x64}},
        EarlyCase{"Pause", EarlyCase::PAUSE, STATE_PAUSED, STATE_PAUSED, {}},
        EarlyCase{"Stop", EarlyCase::STOP, STATE_IDLE, STATE_IDLE, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A GO on a cue whose file turns out unreadable: the cue fails with the
// reason once the reader is done, is released as stopped, chains nothing
// and says so in a notice, never in a box.
TEST_F(MidiCueTest, AFileThatCannotBeReadFailsTheCueGoneBeforeTheRead) {
    CMidiSequenceEffect* seq = AddSequence(kTune);
    ASSERT_NE(Add<CEffect>(EFFECT_AUTOFOLLOW), nullptr);
    CMidiCommandEffect* follower = AddCommand("C005");
    ASSERT_TRUE(seq && follower);
    seq->m_strFilePath = File("bad.mid", {'M', 'T', 'h', 'd', 0, 0});
    ShownMessages shown;
    const int i = list->GetIndex(seq);
    ASSERT_EQ(list->Cue(i), 1);
    ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
    Read();
    EXPECT_EQ(seq->GetState(), STATE_IDLE);
    EXPECT_EQ(seq->m_bError, 1);
    EXPECT_FALSE(seq->GetLastError().empty());
    EXPECT_EQ(Releases(seq), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    harness.Advance(100);
    EXPECT_TRUE(Port(0).Sent().empty()) << "the autofollow did not chain";
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_NE(shown.texts[0].find("bad.mid"), std::string::npos) << shown.texts[0];
    EXPECT_NE(shown.texts[0].find(seq->GetLastError()), std::string::npos) << shown.texts[0];
}

// A cue deleted while its file is being read: the reader finishes on its
// own copy and its notice reaches nothing (the sanitizer builds watch).
TEST_F(MidiCueTest, ACueDeletedWhileItsFileIsReadLeavesTheReaderNothingToReach) {
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        CMidiSequenceEffect* seq = AddSequence(kTune);
        ASSERT_NE(seq, nullptr);
        Gate gate(seq->m_strFilePath);
        CWaveReader::SetReadHook([&](const std::string& path) { gate.Pass(path); });
        const int i = list->GetIndex(seq);
        ASSERT_EQ(list->Cue(i), 1);
        if (playing) {
            ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
        }
        gate.WaitHeld();
        ASSERT_EQ(list->RemoveEffect(i), 1);
        gate.Open();
        Read();
        harness.Advance(100);
        EXPECT_TRUE(Port(0).Sent().empty());
    }
}

}  // namespace
