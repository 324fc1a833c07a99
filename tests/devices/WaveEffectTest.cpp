// The wave cue end to end: files written here, played through a cue list on
// test devices stepped with the manual clock, and what the devices played
// compared sample by sample with the files.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "WaveCueFixture.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/LoopEffect.h"

namespace wavetest {
namespace {

using kivtest::L;

// Frames of `ms` milliseconds at the test rate.
constexpr size_t Frames(int ms) {
    // The product is taken before the division, so a part of a frame is dropped only once, at the
    // end: 3 ms gives 33 frames, 20 ms gives 220. The sum is done in size_t, so ms must not be
    // negative.
    return size_t(ms) * kRate / 1000;
}

// The ramp frames `first` to `last` - 1 of a file, in order.
std::vector<long long> Span(long long first, long long last) {
    // The range is half open, so Span(0, n) is a whole file of n frames, and a range whose first
    // is not below its last is empty.
    std::vector<long long> out;
    for (long long f = first; f < last; ++f) out.push_back(f);
    return out;
}

// The played ramp frames with the silence around them cut off.
std::vector<long long> Sounding(std::vector<long long> frames) {
    while (!frames.empty() && frames.back() == -1) frames.pop_back();
    // A frame of -1 stands for silence. Only the ends are trimmed: a -1 between two sounding
    // frames stays in the result, so a gap makes the comparison with Span fail. If nothing
    // sounded, the vector is empty by now and an empty one is returned.
    auto first = std::find_if(frames.begin(), frames.end(), [](long long f) { return f != -1; });
    return std::vector<long long>(first, frames.end());
}

// Makes a segment from bounds in milliseconds. The callers hand the new object to m_segments and
// do not delete it themselves.
CLoopEffect* Segment(int startMs, int endMs, int repeat) {
    // Splits milliseconds into time code fields, with the thousandths carried in m_frames: 61500
    // becomes 0 hours, 1 minute, 1 second and 500. The hours are not wrapped.
    auto time = [](int ms) {
        CTimeCode t;
        t.m_hours = ms / 3600000;
        t.m_minutes = ms / 60000 % 60;
        t.m_seconds = ms / 1000 % 60;
        t.m_frames = ms % 1000;
        return t;
    };
    return new CLoopEffect(time(startMs), time(endMs), repeat);
}

// ---------------------------------------------------------------------------
// The class

TEST_F(WaveCueTest, TheFactoryMakesAWaveCueForItsType) {
    // The effect is held by the unique_ptr here. The cast proves the real class, since the type
    // number and the names alone could come from another one.
    std::unique_ptr<CEffect> e = list->CreateEffect(EFFECT_WAVE);
    auto* wave = dynamic_cast<CDSWaveEffect*>(e.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetType(), EFFECT_WAVE);
    EXPECT_EQ(wave->GetTypeName(), "Wave");
    EXPECT_EQ(wave->GetDescription(), "WAVE File");
    EXPECT_EQ(wave->HasDuration(), 1);
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
    // Buffers exist only from cueing on, so a new cue has none, not even the master at index 0.
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
}

// ---------------------------------------------------------------------------
// Playing a file

TEST_F(WaveCueTest, AFileShorterThanTheRingPlaysBitForBitAndEndsAsFinished) {
    // 720 ms is well under the three seconds the ring holds, so the first fill already reaches the
    // end of the file.
    const Wave w = Ramp(Frames(720));
    CDSWaveEffect* wave = AddWave(File("short.wav", w));
    Go(wave);
    ASSERT_EQ(wave->GetState(), STATE_PLAYING);
    // The whole file is in the ring; the rest of the ring is silence.
    EXPECT_TRUE(wave->IsSilenceMode());
    // The countdown is in bytes: 4 for a frame of 16-bit stereo, over all frames of the file. The
    // ring size below uses the same 4 bytes, for three seconds.
    EXPECT_EQ(wave->GetSilenceCountdown(), w.Frames() * 4);
    EXPECT_EQ(wave->GetRingSize(), plat::DWORD(3 * kRate * 4));
    // Taken once the cue plays, so the release time below can be measured from the start of the
    // sound.
    const uint64_t started = harness.Clock().Now64();

    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 2000));
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    // Sounding would hide silence before the first frame, so the untrimmed capture is checked here
    // as well.
    EXPECT_EQ(RampFrames(A()).front(), 0) << "the first frame sounds at once";
    // Comparing with a list of one entry also proves that the release was posted once and not
    // repeated.
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    // Released on the first refill after the devices consumed the last sound.
    const uint64_t released = owner.Of(WM_EFFECT_RELEASED).back().time;
    // No sound may be cut off, hence the lower bound of 720 ms. The end is noticed by a refill,
    // which can come up to kRefillMs later, and the clock moves in steps of kStepMs, hence the
    // upper bound.
    EXPECT_GE(released, started + 720);
    EXPECT_LE(released, started + 720 + kRefillMs + kStepMs);
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
    EXPECT_TRUE(list->m_waveGroups.GetPlaying(1).empty());
}

// At 7320 ms the file is more than twice the length of the ring, so the refills must overwrite
// parts that were already played. Comparing the whole frame sequence shows a lost, repeated or
// swapped block.
TEST_F(WaveCueTest, AFileLongerThanTheRingStreamsWithoutAGap) {
    const Wave w = Ramp(Frames(7320));
    CDSWaveEffect* wave = AddWave(File("long.wav", w));
    Go(wave);
    // Silence mode starts when the file has been read to its end, which the first fill cannot
    // reach here.
    EXPECT_FALSE(wave->IsSilenceMode());
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 9000));
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(WaveCueTest, TheRingAndTheRefillFollowTheWaveSettings) {
    // Both values are written before the settings are reset and before the cue is made, so that
    // this cue is built from them. One buffer gives a ring of one second, against three in the
    // tests above.
    harness.Profile().WriteProfileInt("DSWave", "Buffers", 1);
    harness.Profile().WriteProfileInt("DSWave", "Timer", 100);
    ResetWaveSettings();
    const Wave w = Ramp(Frames(2520));
    CDSWaveEffect* wave = AddWave(File("settings.wav", w));
    Go(wave);
    EXPECT_EQ(wave->GetRingSize(), plat::DWORD(kRate * 4));
    const uint64_t started = harness.Clock().Now64();
    // A one-second ring refilled every 100 ms streams the file whole.
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 4000));
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    const uint64_t released = owner.Of(WM_EFFECT_RELEASED).back().time;
    // The bound is that of the short file with the 100 ms timer in place of kRefillMs, so a refill
    // still running at the default pace would show.
    EXPECT_LE(released, started + 2520 + 100 + kStepMs);
}

// One sample format to play. The name becomes the suffix of the test's name, so it must be unique
// and made of letters and digits.
struct WidthCase {
    const char* name;
    int bits;
    int channels;
};

// GoogleTest finds this overload through the namespace of the type and prints the name in
// failures; without it the raw bytes of the struct would appear.
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the wave fixture with the parameter interface, so that TEST_P bodies can use both the cue
// list and GetParam.
class WaveWidthTest : public WaveCueTest, public ::testing::WithParamInterface<WidthCase> {};

// Left and right differ frame by frame, so a frame read from the wrong
// boundary shows. A seek to 3 ms asks for byte 198 of 24-bit stereo (33
// frames of 6 bytes): rounded to 4 bytes it would fall inside a frame, and
// for 8-bit and 24-bit mono on frame 32.
TEST_P(WaveWidthTest, EverySampleWidthPlaysInWholeFrames) {
    const WidthCase c = GetParam();
    // The highest sample value, chosen to stay inside the signed range of the width, so nothing
    // clips before or after scaling to 16 bits.
    const int top = c.bits == 8 ? 100 : c.bits == 16 ? 20000 : 5000000;
    const size_t frames = Frames(1520);
    const Wave w = MakeWave(
        frames,
        [&](size_t i, int ch) {
            // The left value runs from 1 to top and is not zero, so a played frame differs from
            // silence. The right one has the opposite sign: 100 on the left gives -51 on the
            // right, so swapped channels show too.
            int32_t v = int32_t(i % size_t(top)) + 1;
            return ch == 0 ? v : -v / 2 - 1;
        },
        c.channels, c.bits);
    // What a 16-bit output plays of one sample: 8-bit samples scaled up,
    // 24-bit ones to the nearest 16-bit value.
    auto expected = [&](int32_t s) -> double {
        // 8-bit 100 becomes 25600, and 24-bit 5000000 becomes 19531.25. The fraction is kept here
        // and allowed for in the comparison.
        return c.bits == 8 ? s * 256.0 : c.bits == 24 ? s / 256.0 : double(s);
    };
    CDSWaveEffect* wave = AddWave(File("width.wav", w));
    wave->m_nPlayCount = 1;
    ASSERT_EQ(wave->Cue(), 1);
    // The scrub starts from a cue that has not played, so ending it leaves the cue to be started
    // by Play, which then begins at 3 ms.
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    ASSERT_EQ(wave->Seek(SEEK_ABSOLUTE, 3), 1);
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 3000));

    const size_t skipped = Frames(3);
    const std::vector<int32_t> left = Channel(A(), 0), right = Channel(A(), 1);
    // Checked before the loop, which indexes both channels without looking at their size.
    ASSERT_GE(left.size(), frames - skipped);
    for (size_t i = 0; i < frames - skipped; ++i) {
        const size_t f = i + skipped;
        const double l = expected(w.At(f, 0));
        // For mono this is channel 0 again, so both outputs are expected to carry the one channel.
        // For stereo it is the right one.
        const double r = expected(w.At(f, c.channels - 1));
        // 8-bit and 16-bit samples convert without a remainder and must match exactly. A 24-bit
        // sample may be off by one because its fraction is rounded.
        ASSERT_LE(std::fabs(left[i] - l), c.bits == 24 ? 1.0 : 0.0) << "frame " << f;
        ASSERT_LE(std::fabs(right[i] - r), c.bits == 24 ? 1.0 : 0.0) << "frame " << f;
    }
    // Past the last file frame there must be silence; a wrong end position would play old ring
    // contents here.
    for (size_t i = frames - skipped; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
}

// Runs the test for mono and stereo in three widths, that is for frames of 1, 2, 2, 4, 3 and 6
// bytes. The sizes 3 and 6 are the ones that do not divide a multiple of 4 evenly.
INSTANTIATE_TEST_SUITE_P(Widths, WaveWidthTest,
                         ::testing::Values(WidthCase{"Mono8", 8, 1}, WidthCase{"Stereo8", 8, 2},
                                           WidthCase{"Mono16", 16, 1}, WidthCase{"Stereo16", 16, 2},
                                           WidthCase{"Mono24", 24, 1},
                                           WidthCase{"Stereo24", 24, 2}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Loops and segments

TEST_F(WaveCueTest, ThreeLoopsPlayTheFileThreeTimesBackToBack) {
    // Two passes take 2640 ms, so the third one crosses the end of the three-second ring, and a
    // loop point as well as a wrap of the ring is covered.
    const Wave w = Ramp(Frames(1320));
    CDSWaveEffect* wave = AddWave(File("loop.wav", w), {1}, 3);
    ASSERT_EQ(wave->IntegrityCheck(), 1);
    // Before cueing the length is the plain sum of the passes, 3960 ms. Once the cue is prepared,
    // each pass counts one millisecond more, which makes 3963.
    EXPECT_EQ(wave->GetLength(), 3 * 1320);
    Go(wave);
    EXPECT_EQ(wave->GetLength(), 3 * (1320 + 1));
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 6000));
    std::vector<long long> expected;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<long long> one = Span(0, long(w.Frames()));
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(Sounding(RampFrames(A())), expected);
}

TEST_F(WaveCueTest, NineHundredNinetyNineLoopsPlayTheFileThatOften) {
    // A click at the start of each 20 ms pass.
    const Wave w = MakeWave(220, [](size_t i, int) { return i == 0 ? 1000 : 0; });
    CDSWaveEffect* wave = AddWave(File("click.wav", w), {1}, 999);
    Go(wave);
    // 999 passes of 20 ms take 19980 ms, so the limit leaves about a second for the final refill
    // and the release.
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 21000));
    const std::vector<int32_t> left = Channel(A(), 0);
    std::vector<size_t> clicks;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0) clicks.push_back(i);
    ASSERT_EQ(clicks.size(), 999u);
    // Click k must lie exactly k * 220 frames in. A single frame lost or added at a loop point
    // would shift all later clicks, so small errors add up instead of hiding.
    for (size_t k = 0; k < clicks.size(); ++k) ASSERT_EQ(clicks[k], k * w.Frames()) << k;
}

TEST_F(WaveCueTest, SegmentsPlayInListOrderWithTheirRepeats) {
    const Wave w = Ramp(Frames(7000));
    CDSWaveEffect* wave = AddWave(File("segments.wav", w));
    // The first segment gives 2 * 1000 ms and the second 1000 ms. The extra millisecond in the
    // length of 3001 is counted once for the pass through the list, not for each repeat.
    wave->m_segments.AddTail(Segment(1000, 2000, 2));
    wave->m_segments.AddTail(Segment(5000, 6000, 1));
    Go(wave);
    EXPECT_EQ(wave->GetLength(), 3001);
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 5000));
    // The repeats of a segment are played in a row before the next one starts, and the file
    // between 2000 and 5000 ms is left out.
    std::vector<long long> expected = Span(long(Frames(1000)), long(Frames(2000)));
    std::vector<long long> again = expected;
    expected.insert(expected.end(), again.begin(), again.end());
    std::vector<long long> last = Span(long(Frames(5000)), long(Frames(6000)));
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(Sounding(RampFrames(A())), expected);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

// Bounds in whole frames of 24-bit stereo (6 bytes); a segment that ends at or
// before its start, or lies past the data, adds nothing; looping over nothing
// but such segments ends at once.
TEST_F(WaveCueTest, SegmentsWithoutSoundPlayNothingAndNeverLoopForever) {
    // The samples are multiples of 256, so the step from 24 to 16 bits leaves exactly i + 1 on the
    // left and its negative on the right, and the comparison needs no tolerance. No sample is
    // zero, so trailing silence can be trimmed safely.
    const Wave w = MakeWave(
        Frames(1000), [](size_t i, int c) { return int32_t(i + 1) * (c == 0 ? 256 : -256); }, 2,
        24);
    const std::string path = File("seg24.wav", w);
    CDSWaveEffect* wave = AddWave(path);
    wave->m_segments.AddTail(Segment(300, 300, 3));    // empty
    wave->m_segments.AddTail(Segment(200, 100, 2));    // backwards
    wave->m_segments.AddTail(Segment(3, 11, 1));       // 24 to 88 frames
    wave->m_segments.AddTail(Segment(1500, 1800, 1));  // past the data
    Go(wave);
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 2000));
    std::vector<int32_t> left = Channel(A(), 0), right = Channel(A(), 1);
    while (!left.empty() && left.back() == 0) left.pop_back();
    // Of the four segments only the third adds sound, so the length of what was heard is that of
    // this segment alone.
    ASSERT_EQ(left.size(), Frames(11) - Frames(3));
    for (size_t i = 0; i < left.size(); ++i) {
        // Samples count from 1 while frames count from 0, so the first frame of the segment
        // carries Frames(3) + 1.
        const int32_t f = int32_t(Frames(3) + i + 1);
        ASSERT_EQ(left[i], f) << i;
        ASSERT_EQ(right[i], -f) << i;
    }

    // Huge repeat counts inside 999 loops: working through them one by one would take close to two
    // thousand million rounds. The cue must see that a pass adds no data and finish within a
    // second.
    CDSWaveEffect* empty = AddWave(path, {1}, 999);
    empty->m_segments.AddTail(Segment(300, 300, 1000000));
    empty->m_segments.AddTail(Segment(900, 400, 1000000));
    // Drops what the first cue played; otherwise the check for zeros below would find its sound.
    ClearHeard(A());
    Go(empty);
    ASSERT_TRUE(RunUntil([&] { return empty->GetState() == STATE_IDLE; }, 1000));
    for (int32_t s : Heard(A())) ASSERT_EQ(s, 0);
}

// ---------------------------------------------------------------------------
// Groups and levels

TEST_F(WaveCueTest, EachGroupPlaysOnItsOwnDeviceAndTheMasterNeverSounds) {
    // Device numbers count from one: 1 is card A and 2 is card B. They are set before OpenDevices,
    // which opens what the groups name.
    list->m_waveGroups.SetDevice(2, 1);
    list->m_waveGroups.SetDevice(5, 2);
    list->m_waveGroups.OpenDevices(&engine);
    const Wave w = Ramp(Frames(600));
    CDSWaveEffect* wave = AddWave(File("groups.wav", w), {2, 5});
    // Levels run up to 10000 and are hundredths of a decibel, so 8000 is 20 dB below full. Only
    // the left side of group 5 is lowered.
    wave->m_assignments.SetVolumeLeft(5, 8000);
    ASSERT_EQ(wave->Cue(), 1);
    Prepared();
    // Index 0 is the master buffer and the other indexes are group numbers. A group the cue is not
    // assigned to, such as 1, has no buffer.
    EXPECT_EQ(wave->GetBufferDevice(0), &A());
    EXPECT_EQ(wave->GetBufferDevice(2), &A());
    EXPECT_EQ(wave->GetBufferDevice(5), &B());
    EXPECT_EQ(wave->GetBuffer(1), nullptr);
    // The assignments point at the group's buffer only while the cue holds it; after the release
    // at the end of this test the entry is null again.
    EXPECT_EQ(wave->m_assignments.GetChannelOn(2), wave->GetBuffer(2));
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);

    plat::LONG volume = 0, pan = 0;
    wave->GetBuffer(0)->GetVolume(&volume);
    // -10000 is the lowest DirectSound volume. The master shares card A with group 2, so if it
    // could be heard, its sound would be mixed into the frames compared below.
    EXPECT_EQ(volume, -10000);
    wave->GetBuffer(5)->GetVolume(&volume);
    wave->GetBuffer(5)->GetPan(&pan);
    // The louder side sets the volume and the difference between the sides becomes the pan: 10000
    // - 8000 = 2000, positive because the left side is the quieter one.
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(pan, 2000);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(2), std::vector<CEffect*>{wave});
    EXPECT_EQ(list->m_waveGroups.GetPlaying(5), std::vector<CEffect*>{wave});

    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 2000));
    // Card A plays group 2 alone, at full level: the file itself.
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    // Card B: group 5, the left side 20 dB down (pan 2000), the right at full level.
    const std::vector<int32_t> left = Channel(B(), 0), right = Channel(B(), 1);
    for (size_t i = 0; i < w.Frames(); ++i) {
        ASSERT_EQ(right[i], w.At(i, 1)) << i;
        // 20 dB down is a factor of 10 to the power -1, that is 0.1. The tolerance of one covers
        // the rounding of the scaled sample.
        ASSERT_NEAR(left[i], w.At(i, 0) * 0.1, 1.0) << i;
    }
    EXPECT_EQ(wave->m_assignments.GetChannelOn(2), nullptr);
}

// Device numbers come from files: one that names no output (none, below
// one, far past the list, the lowest integer) leaves the cue nothing to play
// on, and nothing is computed from it.
TEST_F(WaveCueTest, AGroupDeviceNumberOutsideTheListFailsTheCue) {
    const std::string path = File("outside.wav", Ramp(Frames(300)));
    // The numbers 1 and 2 name cards A and B, so 3 is the first one past them. The two extremes
    // would overflow if an index or offset were computed before the range check.
    for (int device : {0, -1, 3, 1000, INT_MAX, INT_MIN}) {
        list->m_waveGroups.SetDevice(1, device);
        // A new cue for each number, so a flag or buffer left by the round before cannot decide
        // the result.
        CDSWaveEffect* wave = AddWave(path);
        EXPECT_EQ(wave->Cue(), 0) << device;
        EXPECT_EQ(wave->GetState(), STATE_IDLE) << device;
    }
}

TEST_F(WaveCueTest, AGroupWithoutADeviceIsLeftOutAndNoUsableGroupFailsTheCue) {
    const std::string path = File("nodevice.wav", Ramp(Frames(300)));
    CDSWaveEffect* some = AddWave(path, {1, 3});  // group 3 has no device
    // One usable group is enough: the cue succeeds and the group without a device just gets no
    // buffer.
    ASSERT_EQ(some->Cue(), 1);
    Prepared();
    EXPECT_NE(some->GetBuffer(1), nullptr);
    EXPECT_EQ(some->GetBuffer(3), nullptr);

    CDSWaveEffect* none = AddWave(path, {3, 4});
    EXPECT_EQ(none->Cue(), 0);
    EXPECT_EQ(none->GetState(), STATE_IDLE);
    EXPECT_EQ(none->m_bError.load(), 1);
    // The master buffer must be gone too, so a failed cue keeps nothing from its attempt.
    EXPECT_EQ(none->GetBuffer(0), nullptr);
    // The file was closed again: it can go.
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

TEST_F(WaveCueTest, APageEditSoundsAtOnce) {
    CDSWaveEffect* wave = AddWave(File("edit.wav", Level(Frames(2000), 10000)));
    Go(wave);
    Run(200);
    wave->SetGroupVolume(1, 8000, 10000);
    // Marks the capture right after the change, so only frames played with the new levels are
    // looked at.
    const size_t from = CapturedFrames(A());
    Run(100);
    const std::vector<int32_t> left = Channel(A(), 0, from), right = Channel(A(), 1, from);
    // The left side is 2000 hundredths of a decibel down, so 10000 becomes about 1000. The last
    // sample is taken because the change has surely taken effect by then.
    EXPECT_NEAR(left.back(), 1000.0, 1.0);
    EXPECT_EQ(right.back(), 10000);
    EXPECT_EQ(wave->m_liveLevels.GetVolumeLeft(1), 8000);
    wave->Stop();
}

// ---------------------------------------------------------------------------
// Files that cannot play

struct BadFileCase {
    const char* name;
    std::function<void(const std::string&)> write;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class WaveBadFileTest : public WaveCueTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(WaveBadFileTest, SetsTheErrorFlagOnIntegrityCheckAndCue) {
    const std::string path = harness.TempPath("bad.wav");
    GetParam().write(path);
    CDSWaveEffect* wave = AddWave(path);
    EXPECT_EQ(wave->IntegrityCheck(), 0);
    EXPECT_EQ(wave->m_bError.load(), 1);
    // Cleared by hand so that the flag seen after Prepared comes from the reader and not from the
    // check above.
    wave->m_bError = 0;
    // The reader finds out, not the cue: the flag is up once it has tried,
    // and a GO then fails.
    EXPECT_EQ(wave->Cue(), 1);
    Prepared();
    EXPECT_EQ(wave->m_bError.load(), 1);
    EXPECT_EQ(wave->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(wave->m_bError.load(), 1);
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
    // Releasing a cue that could not play still succeeds.
    EXPECT_EQ(wave->Release(RELEASE_STOPPED), 1);
    // Started at -1 so that a value of 0 proves it was written: four untouched values would add up
    // to -4.
    int bits = -1, rate = -1, channels = -1, length = -1, duration = -1;
    EXPECT_EQ(wave->GetFileInfo(path, bits, rate, channels, length, duration), 0);
    EXPECT_EQ(bits + rate + channels + length, 0);
}

// The integrity check's header look run on another thread marks the cue as
// the check itself does.
TEST_P(WaveBadFileTest, TheHeaderLookOnAnotherThreadMarksTheCueAsTheCheckDoes) {
    const std::string path = harness.TempPath("bad.wav");
    GetParam().write(path);
    CDSWaveEffect* wave = AddWave(path);
    std::unique_ptr<CIntegrityProbe> probe = wave->MakeIntegrityProbe();
    ASSERT_NE(probe, nullptr);
    // The join comes before the probe is used again, so its results are complete when this thread
    // reads them and no lock is needed.
    std::thread([&probe] { probe->Run(); }).join();
    EXPECT_EQ(wave->IntegrityCheckWith(*probe), 0);
    EXPECT_EQ(wave->m_bError.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveBadFileTest,
    ::testing::Values(BadFileCase{"Missing", [](const std::string&) {}},
                      BadFileCase{"NotRiff",
                                  [](const std::string& p) {
                                      // The stream is a temporary, closed at the end of this
                                      // statement, so the text is on disk before the cue opens the
                                      // file.
                                      std::ofstream(p)
                                          << "this is not a sound file at all, only some text";
                                  }},
                      BadFileCase{"FloatSamples",
                                  [](const std::string& p) {
                                      Wave w = Ramp(100);
                                      // Tag 3 marks floating-point samples in a WAVE header. The
                                      // rest of the file is a normal ramp, so the tag is the only
                                      // reason to refuse it.
                                      w.formatTag = 3;
                                      WriteWave(p, w);
                                  }},
                      BadFileCase{"NoData",
                                  [](const std::string& p) {
                                      Wave w = Ramp(100);
                                      // The header is valid but no data chunk follows, so a check
                                      // that stopped at the format would accept the file.
                                      w.dataChunk = false;
                                      WriteWave(p, w);
                                  }}),
    [](const auto& info) { return info.param.name; });

// The header look of the integrity check, made on one thread and run on
// another: the same format, length and mark as the check, for the file the
// cue names when the look is taken back; a look at another file is left
// aside and the cue's own file is read.
TEST_F(WaveCueTest, TheHeaderLookGivesWhatTheCheckGivesForTheFileNamedWhenItIsTaken) {
    const std::string good =
        File("look.wav", MakeWave(
                             Frames(2520), [](size_t, int) { return 1; }, 1, 8));
    const std::string gone = harness.TempPath("gone.wav");
    struct Case {
        const char* what;
        std::string atLook;  // the file when the look is made
        std::string atTake;  // the file when it is taken back
        int result;
    };
    // The first two cases use the look as it was made; in the last two the file changed in
    // between, so the result must follow the new file, whatever the look had found.
    const Case cases[] = {{"good file", good, good, 1},
                          {"missing file", gone, gone, 0},
                          {"changed to a missing file", good, gone, 0},
                          {"changed to a good file", gone, good, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDSWaveEffect* wave = AddWave(c.atLook, {1}, 2);
        // Cleared so that a length after the check can only come from the check; a failed one must
        // leave it at 0.
        wave->m_nLength = 0;
        wave->m_bError = 1 - c.result;
        std::unique_ptr<CIntegrityProbe> probe = wave->MakeIntegrityProbe();
        ASSERT_NE(probe, nullptr);
        std::thread([&probe] { probe->Run(); }).join();
        // Set after the look has run, so in the changed cases the probe holds the result for a
        // file the cue no longer names.
        wave->m_strFilePath = c.atTake;
        EXPECT_EQ(wave->IntegrityCheckWith(*probe), c.result);
        EXPECT_EQ(wave->m_bError.load(), 1 - c.result);
        // Two plays of 2520 ms give 5040.
        EXPECT_EQ(wave->GetLength(), c.result == 1 ? 2 * 2520 : 0);
        if (c.result == 1) {
            EXPECT_EQ(wave->GetChannelCount(), 1);
        }
    }
}

TEST_F(WaveCueTest, FileInfoGivesTheFormatAndTheLengths) {
    const std::string path =
        File("info.wav", MakeWave(
                             Frames(2520), [](size_t, int) { return 1; }, 1, 8));
    CDSWaveEffect* wave = AddWave(path, {1}, 2);
    int bits, rate, channels, length, duration;
    ASSERT_EQ(wave->GetFileInfo(path, bits, rate, channels, length, duration), 1);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(duration, 2520);
    // The length covers both plays of the cue, while the duration is that of the file alone.
    EXPECT_EQ(length, 5040);
    wave->m_segments.AddTail(Segment(100, 400, 2));
    ASSERT_EQ(wave->GetFileInfo(path, bits, rate, channels, length, duration), 1);
    // The segment gives 2 * 300 ms for a pass, and two plays make 1200. The duration still
    // describes the whole file and does not change.
    EXPECT_EQ(length, 2 * 600);
    EXPECT_EQ(duration, 2520);
    EXPECT_EQ(wave->GetChannelCount(), 1);
    // A copy keeps the format and holds nothing.
    std::unique_ptr<CEffect> copy(wave->Clone());
    auto* copied = dynamic_cast<CDSWaveEffect*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetChannelCount(), 1);
    EXPECT_EQ(copied->GetBuffer(0), nullptr);
}

// ---------------------------------------------------------------------------
// Play again, pause, seek, go to

TEST_F(WaveCueTest, PlayWhilePlayingStartsAgainAtTheStoredLevels) {
    const Wave w = Ramp(Frames(2000));
    CDSWaveEffect* wave = AddWave(File("again.wav", w));
    Go(wave);
    Run(500);
    // The live levels are changed apart from the stored ones, and AdjustVolume applies them to the
    // playing sound. Play must then bring back the stored full level.
    wave->m_liveLevels.SetVolumeLeft(1, 0);
    wave->AdjustVolume(wave->m_liveLevels);
    Run(100);
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(wave->m_liveLevels.GetVolumeLeft(1), CChannelMixer::kFullLevel);
    // Only what follows the second Play is compared, so the 600 ms heard before it do not count.
    const size_t from = CapturedFrames(A());
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 3000));
    EXPECT_EQ(Sounding(RampFrames(A(), from)), Span(0, long(w.Frames())));
}

TEST_F(WaveCueTest, PauseHoldsTheSoundAndPlayGoesOnWhereItHeld) {
    const Wave w = Ramp(Frames(4000));
    CDSWaveEffect* wave = AddWave(File("pause.wav", w));
    Go(wave);
    Run(1200);
    ASSERT_EQ(wave->Pause(), 1);
    EXPECT_EQ(wave->GetState(), STATE_PAUSED);
    EXPECT_TRUE(list->m_waveGroups.GetPlaying(1).empty());
    const int held = wave->GetPosition();
    // The cue can be ahead or behind by at most one step of the clock.
    EXPECT_NEAR(held, 1200, kStepMs);
    const size_t pausedAt = CapturedFrames(A());
    Run(2000);
    EXPECT_EQ(wave->GetPosition(), held);
    // A second Pause is refused and raises the error flag, but it leaves the cue paused, so the
    // Play below still works.
    ASSERT_EQ(wave->Pause(), 0) << "only a playing cue pauses";
    EXPECT_EQ(wave->m_bError.load(), 1);
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{wave});
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 5000));

    // Silence while paused, then the rest of the file without a gap or a repeat.
    std::vector<long long> frames = RampFrames(A());
    // The capture is split where the pause began, because Sounding trims only the ends and would
    // leave the silence of the pause in the middle.
    std::vector<long long> before(frames.begin(), frames.begin() + long(pausedAt));
    std::vector<long long> after(frames.begin() + long(pausedAt), frames.end());
    const std::vector<long long> played = Sounding(before);
    ASSERT_FALSE(played.empty());
    std::vector<long long> all = played;
    std::vector<long long> rest = Sounding(after);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, Span(0, long(w.Frames())));
    // The first 2000 ms after the split must be pure silence, so no leftover of the ring sounded
    // during the pause.
    EXPECT_EQ(std::count(after.begin(), after.begin() + long(Frames(2000)), -1),
              long(Frames(2000)));
}

TEST_F(WaveCueTest, AScrubResumesWhereTheMovesLeftThePosition) {
    const Wave w = Ramp(Frames(5000));
    CDSWaveEffect* wave = AddWave(File("scrub.wav", w));
    Go(wave);
    Run(1000);
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    EXPECT_EQ(wave->GetState(), STATE_SEEKING);
    // Starting a scrub gives the buffers back; ending it has to prepare new ones at the final
    // position.
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
    const int from = wave->GetPosition();
    // Relative moves add up: 300 + 300 - 100 + 500 = 1000 ms from where the scrub began.
    for (int move : {300, 300, -100, 500}) ASSERT_EQ(wave->Seek(SEEK_RELATIVE, move), 1);
    EXPECT_EQ(wave->GetPosition(), from + 1000);
    // Cleared before the scrub ends, so the first captured frame is the first one played from the
    // new position.
    ClearHeard(A());
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    Run(100);
    const std::vector<long long> frames = RampFrames(A());
    EXPECT_EQ(frames.front(), long(Frames(from + 1000)));
    EXPECT_EQ(frames, Span(frames.front(), frames.front() + long(frames.size())));
    wave->Stop();
}

TEST_F(WaveCueTest, APercentSeekCountsEveryLoopAndTheLoopsLeftFollow) {
    const Wave w = Ramp(Frames(1000));
    CDSWaveEffect* wave = AddWave(File("percent.wav", w), {1}, 4);
    ASSERT_EQ(wave->Cue(), 1);
    Prepared();
    ASSERT_EQ(wave->GetLength(), 4 * 1001);
    // The count leaves out the pass that is under way, so four plays start with three left.
    EXPECT_EQ(wave->m_nPlaysLeft, 3);
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    ASSERT_EQ(wave->Seek(SEEK_PERCENT, 50), 1);
    // Half of 4 * 1001 = 4004 ms is 2002, exactly the start of the third pass.
    EXPECT_EQ(wave->GetPosition(), 2002);
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    Prepared();
    // Two passes were skipped: this one and one more are left.
    EXPECT_EQ(wave->GetState(), STATE_CUED);
    // Four plays less the two skipped and the current one leave 1. The cue had not played before
    // the scrub, so it ends cued.
    EXPECT_EQ(wave->m_nPlaysLeft, 1);
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 4000));
    std::vector<long long> twice = Span(0, long(w.Frames()));
    std::vector<long long> again = twice;
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(Sounding(RampFrames(A())), twice);
}

TEST_F(WaveCueTest, ASeekWhilePausedEndsPausedAtTheNewPosition) {
    const Wave w = Ramp(Frames(3000));
    CDSWaveEffect* wave = AddWave(File("pausedseek.wav", w));
    Go(wave);
    Run(300);
    ASSERT_EQ(wave->Pause(), 1);
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    ASSERT_EQ(wave->Seek(SEEK_ABSOLUTE, 2000), 1);
    // The end of a scrub returns to the state before it: playing, cued or, as here, paused. The
    // sound must wait for Play.
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(wave->GetState(), STATE_PAUSED);
    EXPECT_EQ(wave->GetPosition(), 2000);
    ClearHeard(A());
    Run(200);
    for (int32_t s : Heard(A())) ASSERT_EQ(s, 0);
    ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
    Run(50);
    EXPECT_EQ(Sounding(RampFrames(A())).front(), long(Frames(2000)));
    wave->Stop();
}

TEST_F(WaveCueTest, AFailedEndOfSeekReleasesAsStoppedAndChainsNothing) {
    const std::string path = File("gone.wav", Ramp(Frames(2000)));
    CDSWaveEffect* wave = AddWave(path);
    auto* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(path);
    Go(wave);
    // Delivers the posted messages, which is what sets the autofollow row going.
    harness.Pump();
    ASSERT_EQ(follow->GetState(), STATE_PLAYING);
    ASSERT_EQ(wave->Seek(SEEK_BEGIN, 0), 1);
    // The file disappears in the middle of the scrub, when the cue has given up its buffers, so
    // the end of the scrub has nothing to read.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // This still reports success, because the reader finds the missing file only later. The
    // release follows once the reader has tried and the messages have been delivered.
    ASSERT_EQ(wave->Seek(SEEK_END_SCRUB, 0), 1);
    Prepared();
    harness.Pump();
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    // A release as stopped must not count as the end of the sound: the autofollow row goes on
    // waiting and the next cue stays idle.
    EXPECT_EQ(next->GetState(), STATE_IDLE);
    EXPECT_EQ(follow->GetState(), STATE_PLAYING);
}

TEST_F(WaveCueTest, GotoLocatesAndPlaysOrHolds) {
    const Wave w = Ramp(Frames(3000));
    CDSWaveEffect* wave = AddWave(File("goto.wav", w));
    // The second argument decides what happens at the position: 0 holds the cue paused there, 1
    // plays from it. Both start from an idle cue, hence the release in between.
    wave->Goto(1500, 0);
    EXPECT_EQ(wave->GetState(), STATE_PAUSED);
    EXPECT_EQ(wave->GetPosition(), 1500);
    wave->Release(RELEASE_STOPPED);
    wave->Goto(2000, 1);
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    Run(50);
    EXPECT_EQ(Sounding(RampFrames(A())).front(), long(Frames(2000)));
    wave->Stop();
}

// ---------------------------------------------------------------------------
// Stop, properties, a lost device

TEST_F(WaveCueTest, StopSilencesAtOnceReleasesAsStoppedAndPostsNoEnd) {
    kivtest::RecordingWindow listWindow;
    CDSWaveEffect* wave = AddWave(File("stop.wav", Ramp(Frames(2000))));
    // A window of its own for the list's messages, so they can be counted apart from those the
    // owner gets.
    wave->m_hListWnd = listWindow.GetSafeHwnd();
    Go(wave);
    Run(300);
    ASSERT_EQ(wave->Stop(), 1);
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
    EXPECT_EQ(wave->GetBuffer(0), nullptr);
    EXPECT_TRUE(list->m_waveGroups.GetPlaying(1).empty());
    const size_t stoppedAt = CapturedFrames(A());
    Run(1000);
    // CapturedFrames counts frames while Heard holds single samples, two for each frame, so the
    // index is doubled.
    for (size_t i = stoppedAt * 2; i < Heard(A()).size(); ++i) ASSERT_EQ(Heard(A())[i], 0);
    EXPECT_EQ(listWindow.Count(WM_WAVE_DONE), 0);
    EXPECT_EQ(listWindow.Params(WM_EFFECT_RELEASED, wave),
              std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(owner.Count(WM_EFFECT_STOPPED, wave), 1);
    EXPECT_LT(owner.IndexOf(WM_EFFECT_STOPPED, wave), owner.IndexOf(WM_EFFECT_RELEASED, wave));
    // Stopping what does not play changes nothing.
    EXPECT_EQ(wave->Stop(), 1);
    // Messages are delivered before counting, so one posted by the second Stop would be seen.
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_STOPPED, wave), 1);
}

TEST_F(WaveCueTest, PropertiesWithoutASheetKeepACuedCueCued) {
    CDSWaveEffect* wave = AddWave(File("props.wav", Ramp(Frames(500))));
    ASSERT_EQ(wave->Cue(), 1);
    Prepared();
    // With no sheet to show, the call returns 2. The cue must come out of it still cued and, once
    // prepared, with its buffers in place.
    EXPECT_EQ(wave->Properties(nullptr), 2);
    EXPECT_EQ(wave->GetState(), STATE_CUED);
    Prepared();
    EXPECT_NE(wave->GetBuffer(0), nullptr);
}

TEST_F(WaveCueTest, ALostDeviceIsRestoredByTheNextRefillWithoutPreemptingItself) {
    // With preempt on, a start in group 1 stops what plays there. Restoring the device starts the
    // buffers again, and this must not be taken for a new start that stops the cue itself.
    list->m_waveGroups.SetPreempt(1, 1);
    const Wave w = Ramp(Frames(4000));
    CDSWaveEffect* wave = AddWave(File("lost.wav", w));
    Go(wave);
    Run(1000);
    // Set before the loss, so that a refill cannot restore the device until the test allows it.
    A().SetRecoverable(false);
    A().SimulateLoss();
    const size_t lostAt = CapturedFrames(A());
    Run(600);  // rounds skipped while the device stays away
    for (size_t i = lostAt * 2; i < Heard(A()).size(); ++i) ASSERT_EQ(Heard(A())[i], 0);
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    A().SetRecoverable(true);
    // Long enough for one refill round to come due, whatever the phase of the timer.
    Run(kRefillMs + kStepMs);
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{wave});
    EXPECT_EQ(wave->GetBusyFaults(), 0);
    // The ring kept what was ahead of the devices: the sound goes on from
    // the frame where it stopped, and the whole file is heard.
    ASSERT_TRUE(RunUntil([&] { return wave->GetState() == STATE_IDLE; }, 5000));
    // Split at the loss for the same reason as in the pause test: the silence of the outage lies
    // between the two parts and would not be trimmed.
    const std::vector<long long> frames = RampFrames(A());
    std::vector<long long> heard =
        Sounding(std::vector<long long>(frames.begin(), frames.begin() + long(lostAt)));
    const std::vector<long long> after =
        Sounding(std::vector<long long>(frames.begin() + long(lostAt), frames.end()));
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_EQ(heard, Span(0, long(w.Frames())));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, wave), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

}  // namespace
}  // namespace wavetest
