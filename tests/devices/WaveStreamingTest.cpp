// Wave cues read their files on the reader threads only: what a read that
// stalls holds up (its own cue, nothing else), what a read error does to a
// playing cue, and how many cues one output takes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WaveCueFixture.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/WaitEffect.h"
#include "engine/devices/WaveStream.h"
#include "platform/core/MessageBox.h"
#include "tests/devices/ReaderGate.h"

namespace wavetest {
namespace {

using namespace readertest;

constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

TEST_F(WaveCueTest, EveryReadOfAFileHappensOnAReaderThread) {
    std::mutex mutex;
    std::set<std::string> readers;
    ScopedReadHook hook([&](const std::string&) {
        std::lock_guard lock(mutex);
        readers.insert(ThisThreadName());
    });
    CDSWaveEffect* wave = AddWave(File("where.wav", Ramp(Frames(5000))));
    Go(wave);
    Run(1500);
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    ASSERT_EQ(wave->Seek(SEEK_ABSOLUTE, 4000), 1);
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    Run(500);
    wave->Stop();
    Readers();

    ASSERT_FALSE(readers.empty());
    for (const std::string& name : readers) EXPECT_EQ(name.rfind("kiv-reader-", 0), 0u) << name;
}

// One cue's file stalls for as long as the test holds it. Meanwhile a cue
// already playing streams on without a gap, a fade on it steps, a wait runs
// out and a GO on another cue sounds at once; the stalled cue sounds when
// its file comes.
TEST_F(WaveCueTest, AStalledReadHoldsUpOnlyItsOwnCue) {
    list->m_waveGroups.SetDevice(2, 2);
    list->m_waveGroups.OpenDevices(&engine);
    const std::string stalledPath = File("stalled.wav", Level(Frames(2000), 3000));
    Gate gate(stalledPath);
    CWaveReader::SetReadHook([&](const std::string& path) { gate.Pass(path); });

    CDSWaveEffect* playing = AddWave(File("playing.wav", Level(Frames(6000), 10000)));
    auto* fade = AddRow<CFadeEffect>(EFFECT_FADE);
    fade->SetTarget(playing);
    fade->SetDuration(400);
    fade->SetGroupVolume(1, 9000, 9000);
    auto* wait = AddRow<CWaitEffect>(EFFECT_WAIT);
    wait->SetDuration(300);
    CDSWaveEffect* stalled = AddWave(stalledPath, {1});
    CDSWaveEffect* other = AddWave(File("other.wav", Level(Frames(2000), 5000)), {2});

    Go(playing);
    Run(500);
    ASSERT_EQ(other->Cue(), 1);
    Prepared();
    ASSERT_TRUE(other->IsReady());

    // GO on the stalled cue: it waits for its reader, nothing else does.
    ASSERT_EQ(stalled->Cue(), 1);
    ASSERT_EQ(stalled->Play(PLAY_MANUAL), 1);
    gate.WaitHeld();
    ASSERT_EQ(fade->Cue(), 1);
    ASSERT_EQ(fade->Play(PLAY_MANUAL), 1);
    ASSERT_EQ(wait->Cue(), 1);
    ASSERT_EQ(wait->Play(PLAY_MANUAL), 1);
    ASSERT_EQ(other->Play(PLAY_MANUAL), 1);
    ClearHeard(A());
    ClearHeard(B());
    Run(3000);

    EXPECT_FALSE(stalled->IsReady());
    EXPECT_EQ(wait->GetState(), STATE_IDLE);
    EXPECT_EQ(playing->m_liveLevels.GetVolumeLeft(1), 9000);
    // The playing cue never broke off (the stalled one adds nothing yet):
    // full level, the fade, then a third of full level, never silence.
    const std::vector<int32_t> a = Channel(A(), 0);
    ASSERT_GE(a.size(), Frames(2990));
    for (size_t i = 0; i < Frames(2990); ++i) ASSERT_NE(a[i], 0) << i;
    EXPECT_EQ(a[Frames(2900)], 3162);
    // The other cue sounded from the first period after its GO.
    const std::vector<int32_t> b = Channel(B(), 0);
    ASSERT_GE(b.size(), Frames(1900));
    EXPECT_EQ(b[0], 5000);
    EXPECT_EQ(b[Frames(1900)], 5000);

    gate.Open();
    ClearHeard(A());
    Run(300);
    EXPECT_TRUE(stalled->IsReady());
    EXPECT_EQ(Channel(A(), 0).back(), 3162 + 3000);
    playing->Stop();
    stalled->Stop();
    other->Stop();
}

// A GO reaches a cue whose reader finishes the first ringful while the GO
// looks at it: one look finds the file still being read, a later one would
// find it read. The cue sounds from the top as soon as the ringful is in;
// it never counts as unreadable. Both for the first GO after the cue and for
// a GO on the cue while it plays (a trigger fired again), which reads the
// file anew.
TEST_F(WaveCueTest, AGoWhileTheReaderFinishesTheFirstRingfulSoundsFromTheTop) {
    struct Case {
        const char* name;
        bool playing;
    };
    for (const Case& c : {Case{"cued.wav", false}, Case{"playing.wav", true}}) {
        SCOPED_TRACE(c.name);
        ShownMessages shown;
        const std::string path = File(c.name, Level(Frames(100), 4000));
        CDSWaveEffect* wave = AddWave(path);
        if (c.playing) {
            Go(wave);
            Run(20);
            ASSERT_EQ(wave->GetState(), STATE_PLAYING);
        }
        Gate gate(path);
        CWaveReader::SetReadHook([&](const std::string& p) { gate.Pass(p); });
        if (!c.playing) {
            ASSERT_EQ(wave->Cue(), 1);
            gate.WaitHeld();
        }
        // At the GO's first look the reader is let go and finishes.
        const std::thread::id self = std::this_thread::get_id();
        bool armed = true, finishedInside = false;
        CWaveStream::SetStatusHook([&](const CWaveStream& stream) {
            if (std::this_thread::get_id() != self || !armed) return;
            armed = false;
            gate.Open();
            while (stream.GetStatus() == CWaveStream::OPENING) std::this_thread::yield();
            finishedInside = true;
        });
        const int played = wave->Play(PLAY_MANUAL);
        CWaveStream::SetStatusHook(nullptr);
        ASSERT_TRUE(finishedInside);
        EXPECT_EQ(played, 1);
        ClearHeard(A());
        ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 2000));
        harness.Pump();

        const std::vector<int32_t> left = Channel(A(), 0);
        const auto first = std::find(left.begin(), left.end(), 4000);
        ASSERT_NE(first, left.end());
        EXPECT_EQ(std::count(left.begin(), left.end(), 4000), long(Frames(100)));
        EXPECT_EQ(std::count(first, first + long(Frames(100)), 4000), long(Frames(100)));
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave).back(), plat::WPARAM(RELEASE_FINISHED));
        EXPECT_EQ(wave->m_bError.load(), 0);
        EXPECT_TRUE(shown.texts.empty()) << shown.texts.front();
    }
}

// The file shrinks under a playing cue: what was read plays, then the cue
// stops in error, the operator is told, and the autofollow does not chain.
TEST_F(WaveCueTest, AReadErrorStopsTheCueInErrorAndChainsNothing) {
    ShownMessages shown;
    const std::string path = File("shrinks.wav", Ramp(Frames(8000)));
    CDSWaveEffect* wave = AddWave(path);
    auto* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(File("next.wav", Ramp(Frames(500))));
    Go(wave);
    harness.Pump();
    ASSERT_EQ(follow->GetState(), STATE_PLAYING);
    Run(500);
    // Past the first ringful, short of the rest.
    ASSERT_EQ(truncate(path.c_str(), 44 + 4 * off_t(Frames(4000))), 0);
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 9000));
    harness.Pump();

    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(wave->m_bError.load(), 1);
    EXPECT_EQ(next->GetState(), STATE_IDLE);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_NE(shown.texts[0].find("could not be read"), std::string::npos) << shown.texts[0];
    // Everything read before the error was heard, in order.
    const std::vector<long long> frames = RampFrames(A());
    long long last = -1;
    size_t heard = 0;
    for (long long f : frames) {
        if (f < 0) continue;
        EXPECT_EQ(f, last + 1);
        last = f;
        ++heard;
    }
    EXPECT_GE(heard, Frames(3000));
}

// A cue of one output takes two voices there (the silent master and its
// duplicate): 1,024 cued cues and more all get theirs, up to the output's
// last voice; the cue after that is refused with a message and released as
// stopped.
TEST_F(WaveCueTest, OneOutputTakesCuesUpToItsLastVoiceAndRefusesTheNext) {
    ShownMessages shown;
    harness.Profile().WriteProfileInt("DSWave", "Buffers", 1);
    ResetWaveSettings();
    const std::string path = File("short.wav", Level(Frames(100), 100));
    std::vector<CDSWaveEffect*> cues;
    for (uint32_t i = 0; i < plat::audio::Device::kMaxVoices / 2; ++i)
        cues.push_back(AddWave(path));
    ASSERT_GE(cues.size(), 1024u);
    for (CDSWaveEffect* c : cues) ASSERT_EQ(c->Cue(), 1);
    Prepared();
    for (size_t i = 0; i < cues.size(); ++i) ASSERT_TRUE(cues[i]->IsReady()) << i;

    CDSWaveEffect* refused = AddWave(path);
    ASSERT_EQ(refused->Cue(), 1);
    Prepared();
    EXPECT_FALSE(refused->IsReady());
    EXPECT_EQ(refused->m_bError.load(), 1);
    EXPECT_EQ(refused->Play(PLAY_MANUAL), 0);
    harness.Pump();
    EXPECT_EQ(refused->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, refused),
              std::vector<plat::WPARAM>{RELEASE_STOPPED});
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], "No sound voice is free on Card A [1]: the cue was refused.");
    for (CDSWaveEffect* c : cues) c->Release(RELEASE_QUIET);
}

}  // namespace
}  // namespace wavetest
