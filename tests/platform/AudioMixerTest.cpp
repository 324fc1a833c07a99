// The software mixer on the TestDevice, stepped with the ManualClock: what
// comes out, sample by sample, for each format, level, position and family
// operation a wave cue relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/TestDevice.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using namespace kivtest::audio;
using plat::DWORD;
using plat::LONG;
using plat::audio::DS_OK;
using plat::audio::DSBSTATUS_BUFFERLOST;
using plat::audio::DSBSTATUS_LOOPING;
using plat::audio::DSBSTATUS_PLAYING;
using plat::audio::TestDevice;

// A frame here is two 16-bit samples, 4 bytes, so the tests write cursors as frames * 4 and
// capture indexes as frames * 2. Ten milliseconds are 441 frames.
const WaveFormat kCd = WaveFormat::Pcm(44100, 2, 16);

// Tests that need the clock to move with the sound call Run; those that only look at samples call
// Render on the device and leave the clock alone.
class AudioMixerTest : public kivtest::HarnessTest {
protected:
    // Steps the clock and the devices together, 10 ms at a time.
    void Run(uint64_t ms, std::initializer_list<TestDevice*> devices) {
        // Each step moves the clock first and then lets every device render the same 10 ms, so
        // several devices stay within one step of each other. A length that is no multiple of 10
        // is rounded up: 25 would run 30 ms.
        for (uint64_t t = 0; t < ms; t += 10) {
            harness.Advance(10);
            for (TestDevice* d : devices) d->RenderMs(10);
        }
    }
};

TEST_F(AudioMixerTest, BufferAtTheDeviceFormatComesOutBitForBit) {
    // Buffer and device share one format and the level is untouched, so nothing may alter a sample
    // and the comparison can be exact rather than within a tolerance.
    TestDevice device(kCd);
    const Samples clicks = Clicks(4410, 97);
    auto buffer = MakeBuffer(device, kCd, clicks);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(false), DS_OK);
    // Uneven periods cross the mixer's inner blocks at odd places.
    for (uint32_t frames : {1u, 511u, 513u, 1024u, 7u, 2354u, 100u}) device.Render(frames);

    const std::vector<uint8_t> expected = PcmBytes(clicks, 16);
    const std::vector<uint8_t> out = device.CapturedBytes();
    // The periods add up to 4510 frames against 4410 in the buffer. The 100 frames left over are
    // 400 bytes, or the 200 samples checked for silence below.
    ASSERT_EQ(out.size(), expected.size() + 400);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_EQ(Peak(Slice(device.Captured(), clicks.size(), 200)), 0);
    // Played once to the end: stopped and back at the top.
    EXPECT_EQ(Status(*buffer), 0u);
    EXPECT_EQ(WriteCursor(*buffer), 0u);
}

// Volume and pan are in hundredths of a decibel, so a ratio is 10^(value / 2000): -600 gives
// 0.501, which the table rounds to 0.5 and the test accepts within 1 percent.
struct LevelCase {
    const char* name;
    LONG volume, pan;
    double left, right;  // expected amplitude ratios
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioLevelTest : public AudioMixerTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AudioLevelTest, GainLawPerSide) {
    const LevelCase c = GetParam();
    TestDevice device(kCd);
    // A constant signal makes every output sample a direct reading of the gain. These are 4000
    // samples of value 20000, or 2000 frames, twice what is rendered, so the end of the buffer
    // never comes into the measurement.
    const Samples dc(2000 * 2, 20000);
    auto buffer = MakeBuffer(device, kCd, dc);
    ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
    ASSERT_EQ(buffer->Play(false), DS_OK);
    device.Render(1000);

    for (int channel = 0; channel < 2; ++channel) {
        const Samples out = Channel(device.Captured(), 2, channel);
        const double expected = channel == 0 ? c.left : c.right;
        if (expected == 0) {
            // Zero is tested exactly because the relative tolerance of the other branch would
            // shrink to nothing here, and because minimum level must mean no residue at all.
            EXPECT_EQ(Peak(out), 0) << "channel " << channel;  // exact silence
        } else {
            EXPECT_NEAR(out.front() / 20000.0, expected, expected * 0.01) << "channel " << channel;
            // First and last sample agree, so a level set before Play applies from the first
            // frame. Only a change made while the buffer sounds glides.
            EXPECT_EQ(out.front(), out.back());
        }
    }
}

// Pan lowers the opposite side and leaves the near one alone, and it adds to the volume.
// QuietAndPanned has -600 on the right and -600 - 600 = -1200 on the left, hence 0.25 and 0.5.
// SilentThroughPan keeps 10^(-5000 / 2000) = 0.00316 on the left, while the right reaches -10000,
// which counts as full silence.
INSTANTIATE_TEST_SUITE_P(Levels, AudioLevelTest,
                         ::testing::Values(LevelCase{"Full", 0, 0, 1, 1},
                                           LevelCase{"Minus6dB", -600, 0, 0.5, 0.5},
                                           LevelCase{"Minus12dB", -1200, 0, 0.25, 0.25},
                                           LevelCase{"HardLeft", 0, -10000, 1, 0},
                                           LevelCase{"HardRight", 0, 10000, 0, 1},
                                           LevelCase{"PanLeft6dB", 0, -600, 1, 0.5},
                                           LevelCase{"QuietAndPanned", -600, 600, 0.25, 0.5},
                                           LevelCase{"Silent", -10000, 0, 0, 0},
                                           LevelCase{"SilentThroughPan", -5000, -5000, 0.00316, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AudioMixerTest, ALevelChangeGlidesOverTenMillisecondsWhateverThePeriod) {
    // One period is much shorter than the 441-frame glide, which then spans seven renders, and the
    // other holds the whole glide. The same checks on both show that the ramp is counted in frames
    // and not in render calls.
    for (uint32_t period : {64u, 1000u}) {
        TestDevice device(kCd);
        auto buffer = MakeBuffer(device, kCd, Samples(4000 * 2, 20000));
        buffer->Play(false);
        // These 100 frames at full level put the start of the glide at index 100, from which the
        // indexes below are counted.
        device.Render(100);
        ASSERT_EQ(buffer->SetVolume(plat::audio::DSBVOLUME_MIN), DS_OK);
        for (int i = 0; i < 8; ++i) device.Render(period);
        const Samples left = Channel(device.Captured(), 2, 0);
        // Down from full level to nothing across 441 frames, never back up.
        EXPECT_EQ(left[99], 20000);
        EXPECT_GT(left[100], 19900);
        // After 221 of 441 steps a straight ramp stands at 20000 * (1 - 221 / 441), about 9977, so
        // the middle value also shows that the glide is linear in amplitude.
        EXPECT_NEAR(left[100 + 220], 10000, 100);
        EXPECT_GT(left[100 + 439], 0);
        EXPECT_EQ(left[100 + 440], 0);
        // Comparing neighbours catches a ramp that restarts at a period boundary, which the few
        // sampled points above could miss.
        for (size_t i = 101; i < left.size(); ++i) ASSERT_LE(left[i], left[i - 1]) << i;
        EXPECT_EQ(Peak(Slice(left, 541, 400)), 0);
    }
}

TEST_F(AudioMixerTest, StopFadesOutOverFiveMillisecondsAndPlayDuringTheFadeComesBack) {
    TestDevice device(kCd);
    auto buffer = MakeBuffer(device, kCd, Samples(4000 * 2, 20000));
    buffer->Play(false);
    device.Render(100);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // The caller sees the stop immediately although the device still has the fade to render.
    // Status therefore tells what was asked for, not whether sound is still coming out.
    EXPECT_EQ(Status(*buffer), 0u);  // stopped for the caller at once
    device.Render(300);
    Samples left = Channel(device.Captured(), 2, 0);
    // 220 frames from full level down to nothing, then silence.
    EXPECT_GT(left[100], 19900);
    EXPECT_NEAR(left[100 + 110], 10000, 100);
    EXPECT_GT(left[100 + 218], 0);
    // The fade is 5 ms of 44100 Hz, 220.5 frames cut to 220. Each of them must be strictly lower
    // than the one before, so a plateau fails too.
    for (size_t i = 101; i < 100 + 220; ++i) ASSERT_LT(left[i], left[i - 1]) << i;
    EXPECT_EQ(Peak(Slice(left, 100 + 219, 181)), 0);
    EXPECT_EQ(WriteCursor(*buffer), (100u + 220) * 4);  // the fade counts as played

    // Played again in the middle of a fade: back up to its level, no cut.
    device.ClearCapture();
    // The buffer had stopped for good by now, so this first Play sets up a new steady level. The
    // Stop after 50 frames and the Play 100 frames later then fall inside one 220-frame fade.
    buffer->Play(false);
    device.Render(50);
    buffer->Stop();
    device.Render(100);
    buffer->Play(false);
    device.Render(600);
    left = Channel(device.Captured(), 2, 0);
    EXPECT_EQ(left[49], 20000);
    EXPECT_NEAR(left[149], 20000 * (1 - 100.0 / 220), 100);  // on its way down when played again
    // No sample after the Stop may touch zero. Finishing the fade first and then starting again
    // would put a gap here.
    for (size_t i = 50; i < left.size(); ++i) ASSERT_GT(left[i], 0) << i;
    EXPECT_EQ(left.back(), 20000);
}

// The converters differ in how far they pull source frames in advance. The cursor counts frames
// taken from the ring, so each type needs its own upper bound.
struct ConverterCase {
    const char* name;
    plat::audio::ConverterType type;
    uint32_t readAhead;  // source frames the converter may consume before they are heard
};

void PrintTo(const ConverterCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioConverterTest : public AudioMixerTest,
                           public ::testing::WithParamInterface<ConverterCase> {};

TEST_P(AudioConverterTest, RateConversionKeepsLengthAndPitch) {
    const ConverterCase c = GetParam();
    TestDevice device(WaveFormat::Pcm(48000, 2, 16));
    device.SetConverterType(c.type);
    const WaveFormat mono22 = WaveFormat::Pcm(22050, 1, 16);
    // One second of a 1000 Hz tone at 22050 Hz. It must come out as 48000 device frames, still
    // with 1000 periods.
    auto buffer = MakeBuffer(device, mono22, Sine(1000, 22050, 22050, 1, 10000));
    ASSERT_EQ(buffer->Play(false), DS_OK);

    Run(500, {&device});
    // Half a second consumed, and what the converter reads ahead.
    const double consumed = double(WriteCursor(*buffer)) / 2;
    // The cursor is in bytes and a mono 16-bit frame has two, hence the division by 2 above. 500
    // ms at 22050 Hz are 11025 frames; the lower bound leaves two frames for rounding.
    EXPECT_GE(consumed, 11025 - 2);
    EXPECT_LE(consumed, 11025 + c.readAhead);
    // Brings the total to 1100 ms, past the end of the one-second sound, so its length can be
    // measured and the buffer has stopped.
    Run(600, {&device});

    const Samples left = Channel(device.Captured(), 2, 0);
    const Samples right = Channel(device.Captured(), 2, 1);
    EXPECT_EQ(left, right);  // mono sounds on both sides
    // Finds the last sample clearly above the converter's tail: 100 is 1 percent of the tone's
    // amplitude. Its index is the length of the sound in device frames.
    size_t last = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i]) > 100) last = i;
    EXPECT_NEAR(double(last), 48000, 48);                        // one second, within a millisecond
    EXPECT_NEAR(ZeroCrossings(Slice(left, 0, 48000)), 2000, 4);  // still 1000 Hz
    // The first 480 frames and the last 520 or so are left out, since a converter's filter may
    // over- or undershoot where the tone begins and ends.
    EXPECT_NEAR(Peak(Slice(left, 480, 47000)), 10000, 200);
    EXPECT_EQ(Status(*buffer), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, AudioConverterTest,
    ::testing::Values(ConverterCase{"HighQuality", plat::audio::ConverterType::HighQuality, 1200},
                      ConverterCase{"SincFastest", plat::audio::ConverterType::SincFastest, 128},
                      ConverterCase{"Linear", plat::audio::ConverterType::Linear, 32}),
    [](const auto& info) { return info.param.name; });

struct FormatCase {
    const char* name;
    int bits, channels;              // of the buffer
    int deviceBits, deviceChannels;  // of the device, same rate
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioFormatTest : public AudioMixerTest, public ::testing::WithParamInterface<FormatCase> {};

// What a sample of `bits` becomes at `deviceBits`: rounded to nearest (ties
// to even) and clipped.
int32_t Rescaled(double value, int bits, int deviceBits) {
    // Widths are scaled by powers of two: 8 to 16 bits multiplies by 256, 24 to 16 divides by 256.
    // With the default rounding mode an average of 2.5 becomes 2 and one of 3.5 becomes 4.
    const double scaled = std::nearbyint(std::ldexp(value, deviceBits - bits));
    // The range is lopsided, for 16 bits -32768 to 32767. Rounding up near the top can reach
    // 32768, which the clamp brings back by one.
    const double top = std::ldexp(1.0, deviceBits - 1);
    return int32_t(std::clamp(scaled, -top, top - 1));
}

TEST_P(AudioFormatTest, SamplesConvertToTheDeviceFormat) {
    const FormatCase c = GetParam();
    TestDevice device(
        WaveFormat::Pcm(44100, plat::WORD(c.deviceChannels), plat::WORD(c.deviceBits)));
    // A ramp over the whole range of the width, different in every channel.
    const uint32_t frames = 600;
    // For 8 bits this is 128, and the ramp below runs from -128 to 127.
    const double top = std::ldexp(1.0, c.bits - 1);
    Samples in;
    for (uint32_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch) {
            // Since 7 and 600 have no common factor, the 600 frames visit every step of the ramp
            // once, lowest and highest included, in a scattered order. The offset of 131 per
            // channel keeps channels apart, so a swapped one is noticed.
            double v = -top + (2 * top - 1) * ((i * 7 + ch * 131) % frames) / (frames - 1);
            // A float holds 24 significant bits. Multiples of 256 in the 32-bit range fit that
            // exactly, so the result does not depend on how a mixer working in float would round
            // the input.
            if (c.bits == 32) v = std::floor(v / 256) * 256;  // within float precision
            in.push_back(int32_t(v));
        }
    auto buffer =
        MakeBuffer(device, WaveFormat::Pcm(44100, plat::WORD(c.channels), plat::WORD(c.bits)), in);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(false), DS_OK);
    device.Render(frames);

    const Samples& out = device.Captured();
    ASSERT_EQ(out.size(), size_t(frames) * c.deviceChannels);
    for (uint32_t i = 0; i < frames; ++i) {
        // Reads one channel of the current input frame as double, so that averaging a pair neither
        // overflows nor loses its half.
        const auto at = [&](int ch) { return double(in[size_t(i) * c.channels + size_t(ch)]); };
        for (int d = 0; d < c.deviceChannels; ++d) {
            double expected;
            // The rules in order: a mono device gets the sample itself or the mean of the pair, a
            // mono buffer goes to the first two channels and leaves the rest silent, and otherwise
            // channels map one to one, with extra buffer channels dropped and extra device
            // channels silent.
            if (c.deviceChannels == 1)
                expected = c.channels == 1 ? at(0) : (at(0) + at(1)) / 2;  // average of the pair
            else if (c.channels == 1)
                expected = d < 2 ? at(0) : 0;  // mono on both front channels
            else
                expected = d < c.channels ? at(d) : 0;  // first channels kept
            ASSERT_EQ(out[size_t(i) * c.deviceChannels + size_t(d)],
                      Rescaled(expected, c.bits, c.deviceBits))
                << "frame " << i << " channel " << d;
        }
    }
}

// Width and channel count vary in separate cases, so a failure points to one of the two. The rate
// is the same throughout, which keeps converters out and allows exact comparison.
INSTANTIATE_TEST_SUITE_P(Formats, AudioFormatTest,
                         ::testing::Values(FormatCase{"Bits8On16", 8, 2, 16, 2},
                                           FormatCase{"Bits8On8", 8, 2, 8, 2},
                                           FormatCase{"Bits24On16", 24, 2, 16, 2},
                                           FormatCase{"Bits24On24", 24, 2, 24, 2},
                                           FormatCase{"Bits32On16", 32, 2, 16, 2},
                                           FormatCase{"Bits16On24", 16, 2, 24, 2},
                                           FormatCase{"MonoOnStereo", 16, 1, 16, 2},
                                           FormatCase{"StereoOnMono", 16, 2, 16, 1},
                                           FormatCase{"SixOnStereo", 16, 6, 16, 2},
                                           FormatCase{"MonoOnFour", 16, 1, 16, 4},
                                           FormatCase{"StereoOnFour", 16, 2, 16, 4}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AudioMixerTest, VoicesAddUpAndClip) {
    TestDevice device(kCd);
    // 200 samples are 100 frames, enough for both renders of 50, so the first two voices are still
    // sounding when the third joins.
    auto a = MakeBuffer(device, kCd, Samples(200, 12000));
    auto b = MakeBuffer(device, kCd, Samples(200, 13000));
    auto c = MakeBuffer(device, kCd, Samples(200, 30000));
    a->Play(false);
    b->Play(false);
    device.Render(50);
    EXPECT_EQ(device.Captured().back(), 25000);
    c->Play(false);
    device.Render(50);
    // The sum would be 12000 + 13000 + 30000 = 55000. It has to stop at the 16-bit maximum;
    // wrapping round would give a negative sample.
    EXPECT_EQ(device.Captured().back(), 32767);
}

TEST_F(AudioMixerTest, DuplicatesOnTwoDevicesSoundInStep) {
    TestDevice a(kCd, "A"), b(kCd, "B");
    const Samples clicks = Clicks(8820, 101);
    // As a wave cue does: a silent master, a duplicate on each device.
    auto master = MakeBuffer(a, kCd, clicks);
    std::unique_ptr<Buffer> onA, onB;
    ASSERT_EQ(master->Duplicate(a, &onA), DS_OK);
    ASSERT_EQ(master->Duplicate(b, &onB), DS_OK);
    // Muting the master after duplicating must not reach the duplicates, since their output is
    // compared with the clicks at full level below.
    ASSERT_EQ(master->SetVolume(-10000), DS_OK);
    onA->Play(true);
    onB->Play(true);
    master->Play(true);

    Run(300, {&a, &b});
    // 300 ms = 13230 frames: the ring once and half again, on both devices.
    ASSERT_EQ(a.Captured().size(), 13230u * 2);
    EXPECT_EQ(a.Captured(), b.Captured());
    // Exact equality also shows that the master adds nothing on device A, where it plays beside
    // its duplicate.
    EXPECT_EQ(Slice(a.Captured(), 0, clicks.size()), clicks);
    EXPECT_EQ(Slice(a.Captured(), clicks.size(), 4410 * 2), Slice(clicks, 0, 4410 * 2));
    EXPECT_EQ(WriteCursor(*master), 4410u * 4);
    EXPECT_EQ(WriteCursor(*onB), 4410u * 4);  // any member answers for the family
}

TEST_F(AudioMixerTest, WriteCursorWaitsForTheSlowestMember) {
    TestDevice a(kCd, "A"), b(kCd, "B");
    // Two seconds of ring, longer than anything rendered here, so cursors can be compared without
    // thinking of the wrap.
    auto master = MakeBuffer(a, kCd, Samples(88200 * 2, 0));
    std::unique_ptr<Buffer> onB;
    ASSERT_EQ(master->Duplicate(b, &onB), DS_OK);
    onB->Play(true);
    master->Play(true);
    // One frame on each device gets both members going before either runs ahead; from here the
    // difference between them is only what each has rendered.
    a.Render(1);
    b.Render(1);
    a.Render(4409);
    b.Render(2204);
    // Only what both devices consumed may be written again.
    EXPECT_EQ(WriteCursor(*master), 2205u * 4);
    b.Render(2205);
    EXPECT_EQ(WriteCursor(*master), 4410u * 4);
    // A device more than 100 ms behind jumps to where the master's last
    // period began.
    a.Render(11025);
    a.Render(11025);
    // Device A has now consumed 22050 frames more, half a second, but the cursor stays where B
    // stopped. Moving it on would let a writer overwrite data B has not read.
    EXPECT_EQ(WriteCursor(*master), 4410u * 4);
    b.Render(1);
    // A's last period began at 4410 + 11025 = 15435. B jumps there and consumes one frame, which
    // gives 15436 frames.
    EXPECT_EQ(WriteCursor(*master), (4410u + 11025 + 1) * 4);
}

TEST_F(AudioMixerTest, DuplicateStartedLateJoinsInStep) {
    TestDevice a(kCd, "A"), b(kCd, "B");
    auto master = MakeBuffer(a, kCd, Clicks(4410, 50));
    master->Play(true);
    // Leaves the master in the middle of its 100 ms ring, so a duplicate that started at the top
    // would be heard half a ring off.
    Run(50, {&a});
    std::unique_ptr<Buffer> onB;
    ASSERT_EQ(master->Duplicate(b, &onB), DS_OK);
    onB->Play(true);
    // Both captures now begin at the same moment and can be compared whole. The 200 ms that follow
    // take the ring round twice.
    a.ClearCapture();
    Run(200, {&a, &b});
    EXPECT_EQ(b.Captured(), a.Captured());
    // Its own level, its own state.
    LONG volume = 1;
    // The variable starts at 1, a value no buffer accepts, so reading 0 proves that the call wrote
    // it.
    ASSERT_EQ(onB->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    onB->Stop();
    EXPECT_EQ(Status(*master), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Status(*onB), 0u);
}

TEST_F(AudioMixerTest, StopKeepsThePositionAndPlayResumes) {
    TestDevice device(kCd);
    const Samples clicks = Clicks(4410, 33);
    auto buffer = MakeBuffer(device, kCd, clicks);
    buffer->Play(false);
    device.Render(1000);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    device.Render(500);
    EXPECT_EQ(Status(*buffer), 0u);
    // Kept where the 5 ms fade ended.
    EXPECT_EQ(WriteCursor(*buffer), 1220u * 4);
    EXPECT_EQ(Peak(Slice(device.Captured(), 2440, 560)), 0);  // stopped means silent

    buffer->Play(false);
    device.Render(1000);
    // 1500 frames, or 3000 samples, were captured before the second Play. Sound goes on with frame
    // 1220, at full level from its first sample, without a fade in.
    EXPECT_EQ(Slice(device.Captured(), 3000, 2000), Slice(clicks, 2440, 2000));
    EXPECT_EQ(WriteCursor(*buffer), 2220u * 4);
}

TEST_F(AudioMixerTest, SetCurrentPositionMovesTheWholeFamily) {
    TestDevice a(kCd, "A"), b(kCd, "B");
    const Samples clicks = Clicks(4410, 40);
    auto master = MakeBuffer(a, kCd, clicks);
    std::unique_ptr<Buffer> onB;
    ASSERT_EQ(master->Duplicate(b, &onB), DS_OK);
    // Rounded down to a whole frame, and seen before any device mixed.
    ASSERT_EQ(onB->SetCurrentPosition(4 * 300 + 3), DS_OK);
    // 1203 bytes become 1200, frame 300. The call went to the duplicate and the answer comes from
    // the master, so the position belongs to the family.
    EXPECT_EQ(WriteCursor(*master), 4u * 300);
    onB->Play(false);
    master->Play(false);
    a.Render(10);
    b.Render(10);
    // Frame 300 starts at sample 600, and ten stereo frames are 20 samples.
    EXPECT_EQ(a.Captured(), Slice(clicks, 600, 20));
    EXPECT_EQ(b.Captured(), Slice(clicks, 600, 20));
}

TEST_F(AudioMixerTest, LockGivesTwoRegionsAcrossTheWrap) {
    TestDevice device(kCd);
    auto buffer = MakeBuffer(device, kCd, Samples(1000 * 2, 0));
    const DWORD size = buffer->GetSize();
    ASSERT_EQ(size, 4000u);

    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The range starts 8 bytes before the end and is 16 long, so it splits into 8 bytes at the end
    // of the ring and 8 at its start, two frames in each.
    ASSERT_EQ(buffer->Lock(size - 8, 16, &p1, &n1, &p2, &n2), DS_OK);
    ASSERT_EQ(n1, 8u);
    ASSERT_EQ(n2, 8u);
    const Samples tail = {1, -1, 2, -2}, head = {3, -3, 4, -4};
    std::memcpy(p1, PcmBytes(tail, 16).data(), 8);
    std::memcpy(p2, PcmBytes(head, 16).data(), 8);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);

    // Playing from the same offset reads the two regions back in ring order, which shows that the
    // second one really lies at the top.
    ASSERT_EQ(buffer->SetCurrentPosition(size - 8), DS_OK);
    buffer->Play(true);
    device.Render(4);
    EXPECT_EQ(device.Captured(), (Samples{1, -1, 2, -2, 3, -3, 4, -4}));

    // From the write cursor: the two frames just consumed come next round.
    ASSERT_EQ(buffer->Lock(0, 8, &p1, &n1, &p2, &n2, plat::audio::DSBLOCK_FROMWRITECURSOR), DS_OK);
    // The given offset of 0 is ignored with this flag. Playback went from 3992 across the wrap to
    // byte 8, so the 8 bytes asked for fit before the end and the second region is empty.
    EXPECT_EQ(n1, 8u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // Without a second region only the first is given.
    ASSERT_EQ(buffer->Lock(size - 4, 8, &p1, &n1), DS_OK);
    // Only 4 of the 8 requested bytes lie before the end, and there are no pointers to receive the
    // others. The caller must go by the returned size, not the requested one.
    EXPECT_EQ(n1, 4u);
    ASSERT_EQ(buffer->Unlock(p1, n1), DS_OK);
}

TEST_F(AudioMixerTest, LockAndUnlockRefuseWhatIsOutside) {
    TestDevice device(kCd);
    auto buffer = MakeBuffer(device, kCd, Samples(100 * 2, 0));
    void* p = nullptr;
    DWORD n = 0;
    using plat::audio::DSERR_INVALIDPARAM;
    // The ring has 400 bytes, so 399 is the last offset and 400 is already outside.
    EXPECT_EQ(buffer->Lock(400, 4, &p, &n), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &p, &n), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 401, &p, &n), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 4, nullptr, &n), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Lock(396, 4, &p, &n), DS_OK);
    // Unlock checks the region too: five bytes from offset 396 would pass the end, and the next
    // call hands in a pointer that never came from this buffer.
    EXPECT_EQ(buffer->Unlock(p, n + 1), DSERR_INVALIDPARAM);
    int outside = 0;
    EXPECT_EQ(buffer->Unlock(&outside, 4), DSERR_INVALIDPARAM);
}

TEST_F(AudioMixerTest, LoopingRepeatsAndOncePlaysToTheEnd) {
    TestDevice device(kCd);
    const Samples clicks = Clicks(100, 9);
    auto buffer = MakeBuffer(device, kCd, clicks);
    buffer->Play(true);
    EXPECT_EQ(Status(*buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    device.Render(350);
    Samples expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), clicks.begin(), clicks.end());
    // 350 frames are three and a half rounds of 100. The half round is 50 frames, hence 100
    // samples and a cursor at frame 50.
    expected.insert(expected.end(), clicks.begin(), clicks.begin() + 100);
    EXPECT_EQ(device.Captured(), expected);
    EXPECT_EQ(WriteCursor(*buffer), 50u * 4);

    // Turned to a single pass: plays out the rest of the ring, then stops.
    buffer->Play(false);
    device.ClearCapture();
    device.Render(80);
    // The pass goes on from frame 50 rather than restarting, leaving 50 frames of sound and 30 of
    // silence in the 80 rendered.
    EXPECT_EQ(Slice(device.Captured(), 0, 100), Slice(clicks, 100, 100));
    EXPECT_EQ(Peak(Slice(device.Captured(), 100, 60)), 0);
    EXPECT_EQ(Status(*buffer), 0u);
    // Played again, it starts from the top.
    buffer->Play(false);
    device.ClearCapture();
    device.Render(10);
    EXPECT_EQ(device.Captured(), Slice(clicks, 0, 20));
}

TEST_F(AudioMixerTest, PrimaryFormatChangesWhilePlaying) {
    TestDevice device(kCd);
    // Two seconds of sound for three half-second steps, so the cursor does not wrap and can be
    // checked as a running total.
    auto buffer = MakeBuffer(device, kCd, Sine(441, 44100, 88200, 2, 12000));
    buffer->Play(true);

    struct Step {
        WaveFormat format;
        uint32_t expectedFrames;
        uint32_t expectedCursor;  // source frames consumed in all
    };
    const Step steps[] = {{kCd, 22050, 22050},
                          {WaveFormat::Pcm(22050, 1, 16), 11025, 44100},
                          {WaveFormat::Pcm(48000, 2, 24), 24000, 66150}};
    for (const Step& step : steps) {
        ASSERT_EQ(device.SetFormat(step.format), DS_OK);
        device.ClearCapture();
        Run(500, {&device});
        const int channels = step.format.channels;
        ASSERT_EQ(device.Captured().size(), size_t(step.expectedFrames) * channels);
        // Same pitch at every rate: 441 Hz for half a second.
        EXPECT_NEAR(ZeroCrossings(Channel(device.Captured(), channels, 0)), 441, 3);
        // The level, past the converter's start at the switch.
        const size_t settled = size_t(step.format.samplesPerSec / 50) * channels;
        // The first 20 ms are skipped. Dividing by 2^(bits - 16) brings the 24-bit capture back to
        // 16-bit scale, a factor of 256, so one expected level serves each step.
        EXPECT_NEAR(Peak(Slice(device.Captured(), settled, device.Captured().size())) /
                        std::ldexp(1.0, step.format.bitsPerSample - 16),
                    12000, 300);
        // A converter reads some 25 ms ahead, and a switch drops what it read.
        const double consumed = double(WriteCursor(*buffer)) / 4;
        EXPECT_GE(consumed, step.expectedCursor - 32);
        // The allowance covers two read-aheads of about 1100 frames: the one dropped at the switch
        // to the third format and the one under way then.
        EXPECT_LE(consumed, step.expectedCursor + 2400);
    }
}

TEST_F(AudioMixerTest, SilentBufferStillAdvancesInRealTime) {
    TestDevice device(WaveFormat::Pcm(44100, 2, 16));
    auto buffer = MakeBuffer(device, WaveFormat::Pcm(22050, 2, 16), Samples(22050 * 2, 1000));
    buffer->SetVolume(plat::audio::DSBVOLUME_MIN);
    buffer->Play(false);
    Run(250, {&device});
    EXPECT_EQ(Peak(device.Captured()), 0);
    // 250 ms are 5512.5 frames, counted as 5512. The match is exact although the rates differ, so
    // a silent buffer shows no converter read-ahead in its cursor.
    EXPECT_EQ(WriteCursor(*buffer), 5512u * 4);  // 250 ms at 22050 Hz
    // 1010 ms in all, just past the one second the buffer holds.
    Run(760, {&device});
    EXPECT_EQ(Status(*buffer), 0u);  // a second of sound, consumed
}

TEST_F(AudioMixerTest, LostBuffersComeBackThroughRestore) {
    TestDevice a(kCd, "A"), b(kCd, "B");
    const Samples clicks = Clicks(1000, 10);
    auto master = MakeBuffer(a, kCd, clicks);
    std::unique_ptr<Buffer> onB;
    ASSERT_EQ(master->Duplicate(b, &onB), DS_OK);
    master->Play(true);
    onB->Play(true);
    a.Render(100);
    b.Render(100);

    a.SimulateLoss();
    // The lost state stands alone: the playing and looping bits are gone although nobody called
    // Stop.
    EXPECT_EQ(Status(*master), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(master->Play(true), plat::audio::DSERR_BUFFERLOST);
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(master->Lock(0, 4, &p, &n), plat::audio::DSERR_BUFFERLOST);
    a.ClearCapture();
    a.Render(50);
    EXPECT_EQ(Peak(a.Captured()), 0);  // a lost buffer is not mixed

    // Restore brings back the whole family, stopped, at the top.
    ASSERT_EQ(master->Restore(), DS_OK);
    EXPECT_EQ(Status(*master), 0u);
    // The duplicate on B was still playing and its device lost nothing, but it is stopped too,
    // because the family shares one position and restarts together.
    EXPECT_EQ(Status(*onB), 0u);
    EXPECT_EQ(WriteCursor(*master), 0u);
    master->Play(true);
    a.ClearCapture();
    a.Render(10);
    EXPECT_EQ(a.Captured(), Slice(clicks, 0, 20));
    EXPECT_EQ(master->Restore(), DS_OK);  // nothing lost: nothing changes
    EXPECT_EQ(Status(*master), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    a.SetRecoverable(false);
    // With recovery turned off Restore must fail and leave the buffer lost, so a caller cannot
    // take a refused Restore for success.
    a.SimulateLoss();
    EXPECT_EQ(master->Restore(), plat::audio::DSERR_BUFFERLOST);
    EXPECT_EQ(Status(*master), DSBSTATUS_BUFFERLOST);
}

TEST_F(AudioMixerTest, BufferOutlivingItsDeviceIsLostForGood) {
    auto device = std::make_unique<TestDevice>(kCd);
    auto buffer = MakeBuffer(*device, kCd, Samples(400, 5));
    buffer->Play(true);
    // The buffer must notice that its device is gone and not reach into it; the calls below would
    // otherwise use a destroyed object.
    device.reset();
    EXPECT_EQ(Status(*buffer), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(true), plat::audio::DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Restore(), plat::audio::DSERR_BUFFERLOST);
    TestDevice other(kCd);
    std::unique_ptr<Buffer> copy;
    EXPECT_EQ(buffer->Duplicate(other, &copy), DS_OK);  // the samples are still there
    copy->Play(false);
    other.Render(10);
    EXPECT_EQ(other.Captured(), Samples(20, 5));
}

// A case pairs a format and a requested size with the expected result. The size is compared only
// when a buffer was created.
struct CreateCase {
    const char* name;
    WaveFormat format;
    DWORD bytes;
    plat::audio::HRESULT result;
    DWORD size;  // when created
};

// The format arrives by value, so kCd itself stays as it is. The parameter is a plain function
// pointer, which means only lambdas without captures can be passed.
WaveFormat With(WaveFormat f, void (*change)(WaveFormat&)) {
    change(f);
    return f;
}

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioCreateTest : public AudioMixerTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(AudioCreateTest, CreateBufferChecksFormatAndSize) {
    const CreateCase c = GetParam();
    TestDevice device(kCd);
    std::unique_ptr<Buffer> buffer;
    EXPECT_EQ(device.CreateBuffer(c.format, c.bytes, &buffer), c.result);
    // A refused call must leave the pointer empty, and a successful one must fill it.
    EXPECT_EQ(buffer != nullptr, c.result == DS_OK);
    if (buffer) {
        EXPECT_EQ(buffer->GetSize(), c.size);
    }
}

using plat::audio::DSERR_BADFORMAT;
using plat::audio::DSERR_INVALIDPARAM;
// Sizes are cut down to whole frames, 4003 to 4000, and less than one frame is refused: six 24-bit
// channels need 18 bytes, so 17 is too few. The last cases each spoil one field of an otherwise
// acceptable format.
INSTANTIATE_TEST_SUITE_P(
    Creation, AudioCreateTest,
    ::testing::Values(
        CreateCase{"Plain", kCd, 4000, DS_OK, 4000},
        CreateCase{"RoundedToFrames", kCd, 4003, DS_OK, 4000},
        CreateCase{"EightBitMono", WaveFormat::Pcm(8000, 1, 8), 4, DS_OK, 4},
        CreateCase{"TooSmall", kCd, 3, DSERR_INVALIDPARAM, 0},
        CreateCase{"UnderOneFrame", WaveFormat::Pcm(44100, 6, 24), 17, DSERR_INVALIDPARAM, 0},
        CreateCase{"TooLarge", kCd, 0x10000000, DSERR_INVALIDPARAM, 0},
        CreateCase{"NotPcm", With(kCd, [](WaveFormat& f) { f.formatTag = 3; }), 4000,
                   DSERR_BADFORMAT, 0},
        CreateCase{"TwelveBits", WaveFormat::Pcm(44100, 2, 12), 4000, DSERR_BADFORMAT, 0},
        CreateCase{"NoChannels", WaveFormat::Pcm(44100, 0, 16), 4000, DSERR_BADFORMAT, 0},
        CreateCase{"NineChannels", WaveFormat::Pcm(44100, 9, 16), 4000, DSERR_BADFORMAT, 0},
        CreateCase{"NoRate", WaveFormat::Pcm(0, 2, 16), 4000, DSERR_BADFORMAT, 0},
        CreateCase{"WrongBlockAlign", With(kCd, [](WaveFormat& f) { f.blockAlign = 2; }), 4000,
                   DSERR_BADFORMAT, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(AudioMixerTest, OutOfRangeArgumentsAreRefused) {
    TestDevice device(kCd);
    auto buffer = MakeBuffer(device, kCd, Samples(200, 0));
    // Volume only lowers: 0 is the top and -10000 the bottom, while pan runs from -10000 to 10000.
    // Each call here goes one past a limit.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(-10001), DSERR_INVALIDPARAM);
    // The buffer is 400 bytes long, so the position must be below 400.
    EXPECT_EQ(buffer->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->SetPan(-2500), DS_OK);
    LONG pan = 0, volume = 1;
    buffer->GetPan(&pan);
    buffer->GetVolume(&volume);
    EXPECT_EQ(pan, -2500);
    EXPECT_EQ(volume, 0);

    EXPECT_EQ(device.SetFormat(WaveFormat::Pcm(44100, 2, 20)), DSERR_BADFORMAT);
    // A refused format leaves the old one in force. This holds both for a format that is never
    // valid and, below, for a valid one the device is told to refuse.
    EXPECT_EQ(device.GetFormat(), kCd);
    device.SetRefuseFormats(true);
    EXPECT_EQ(device.SetFormat(WaveFormat::Pcm(22050, 2, 16)), DSERR_BADFORMAT);
    EXPECT_EQ(device.GetFormat(), kCd);
}

}  // namespace
