// What a show relies on from the mixer and the devices beyond the sound
// itself: converters never read past their input nor let a broken sample
// through, floats keep their resolution to a float backend, silent voices
// cost no converter, every device counts its callbacks and dropouts and takes
// thousands of voices, refusing cleanly past them, the ring is shared safely
// between a writer thread and the mixer, and the Null output survives a
// clock that misbehaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/audio/Converter.h"
#include "platform/audio/NullDevice.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Log.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using namespace kivtest::audio;
using plat::DWORD;
using plat::audio::ConverterType;
using plat::audio::DS_OK;
using plat::audio::DSBSTATUS_BUFFERLOST;
using plat::audio::DSBSTATUS_PLAYING;
using plat::audio::DSERR_ALLOCATED;
using plat::audio::DSERR_BUFFERLOST;
using plat::audio::FramePacer;
using plat::audio::HRESULT;
using plat::audio::TestDevice;
using plat::audio::detail::GetConverterStatistics;

const WaveFormat kCd = WaveFormat::Pcm(44100, 2, 16);

class AudioShowSafetyTest : public kivtest::HarnessTest {};

class AudioConverterEndTest : public ::testing::TestWithParam<ConverterType> {};

TEST_P(AudioConverterEndTest, TheLastFramesGoWithTheEndMarkAndNothingStrayComesOut) {
    auto& statistics = GetConverterStatistics();
    const uint64_t shortBefore = statistics.shortCalls.load();
    const uint64_t callsBefore = statistics.calls.load();
    // Lengths and periods that leave one frame for the last call one way or
    // another, up and down in rate.
    for (const uint32_t sourceRate : {22050u, 44100u}) {
        for (const uint32_t deviceRate : {48000u, 32000u, 96000u}) {
            for (uint32_t frames = 97; frames < 131; frames += 3) {
                TestDevice device(WaveFormat::Pcm(deviceRate, 2, 16));
                device.SetConverterType(GetParam());
                auto buffer =
                    MakeBuffer(device, WaveFormat::Pcm(sourceRate, 1, 16), Samples(frames, 8000));
                ASSERT_EQ(buffer->Play(false), DS_OK);
                for (uint32_t period : {7u, 13u, 1u, 64u, 5u, 250u, 3u, 480u, 480u})
                    device.Render(period);
                // Converted DC overshoots a little at its edges, never to full scale.
                EXPECT_LT(Peak(device.Captured()), 8000 * 1.25) << frames << " at " << deviceRate;
                EXPECT_EQ(Status(*buffer), 0u) << frames << " at " << deviceRate;
            }
        }
    }
    EXPECT_GT(statistics.calls.load(), callsBefore);
    EXPECT_EQ(statistics.shortCalls.load(), shortBefore);
}

INSTANTIATE_TEST_SUITE_P(Converters, AudioConverterEndTest, kivtest::audio::kEveryConverter,
                         kivtest::audio::ConverterName);

TEST_F(AudioShowSafetyTest, AConverterThatGivesNotANumberIsSilencedNotPassedOn) {
    TestDevice device(WaveFormat::Pcm(48000, 2, 16));
    auto converted = MakeBuffer(device, kCd, Sine(440, 44100, 44100, 2, 9000));
    auto plain = MakeBuffer(device, WaveFormat::Pcm(48000, 2, 16), Samples(48000 * 2, 1000));
    converted->Play(true);
    plain->Play(true);
    std::vector<float> out(480 * 2);
    device.MixFloat(out.data(), 480);
    GetConverterStatistics().poison.store(true);
    device.MixFloat(out.data(), 480);
    GetConverterStatistics().poison.store(false);
    for (float x : out) {
        ASSERT_TRUE(std::isfinite(x));
        // The broken voice is silent; the other one still sounds.
        ASSERT_EQ(x, 1000.0f / 32768);
    }
    device.Render(480);  // the integer capture too
    for (int32_t s : device.Captured()) ASSERT_LE(std::abs(s), 9000 + 1000 + 1000);
}

TEST_F(AudioShowSafetyTest, AFloatBackendGetsTheMixUnroundedAndTheFileBitForBitAtFullLevel) {
    TestDevice device(kCd);
    const Samples clicks = Clicks(2000, 37);
    auto full = MakeBuffer(device, kCd, clicks);
    full->Play(false);
    std::vector<float> out(1000 * 2);
    device.MixFloat(out.data(), 1000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], float(clicks[i]) / 32768) << i;
    full->Stop();
    device.MixFloat(out.data(), 1000);  // let the stop fade end

    // At -66 dB a sample of 1000 is half a 16-bit step: rounded it would be
    // 0 or one step, in float it is kept.
    auto quiet = MakeBuffer(device, kCd, Samples(2000 * 2, 1000));
    quiet->SetVolume(-6600);
    quiet->Play(false);
    device.MixFloat(out.data(), 1000);
    const float expected = 1000.0f / 32768 * float(std::pow(10.0, -3.3));
    EXPECT_NEAR(out[1000], expected, expected * 1e-5);
    EXPECT_NE(out[1000] * 32768, std::nearbyint(out[1000] * 32768));
    // The integer capture of the same is rounded to the width.
    device.Render(10);
    EXPECT_EQ(device.Captured()[0], 1);
}

TEST_F(AudioShowSafetyTest, ASilentVoiceTakesNoConverterAndAnAudibleOneGetsItsBeforePlay) {
    TestDevice device(WaveFormat::Pcm(48000, 2, 16));
    auto& made = GetConverterStatistics().made;
    const uint64_t before = made.load();
    // As a cue does: a silent master that plays, and a duplicate heard.
    auto master = MakeBuffer(device, kCd, Sine(440, 44100, 44100, 2, 9000));
    ASSERT_EQ(master->SetVolume(plat::audio::DSBVOLUME_MIN), DS_OK);
    std::unique_ptr<Buffer> heard;
    ASSERT_EQ(master->Duplicate(device, &heard), DS_OK);
    ASSERT_EQ(master->Play(true), DS_OK);
    device.Render(4800);
    EXPECT_EQ(made.load(), before);

    ASSERT_EQ(heard->SetVolume(-600), DS_OK);  // its level: the converter is made now
    EXPECT_EQ(made.load(), before + 1);
    ASSERT_EQ(heard->Play(true), DS_OK);
    device.ClearCapture();
    device.Render(4800);
    EXPECT_EQ(made.load(), before + 1);
    EXPECT_NEAR(Peak(device.Captured()), 9000 * 0.5, 200);
}

TEST_F(AudioShowSafetyTest, EveryDeviceCountsItsCallbacksTheirTimeAndItsDropouts) {
    TestDevice device(kCd);
    auto buffer = MakeBuffer(device, kCd, Sine(440, 44100, 4410, 2, 9000));
    buffer->Play(true);
    for (int i = 0; i < 5; ++i) device.Render(441);
    plat::audio::DeviceStatistics s = device.GetStatistics();
    EXPECT_EQ(s.callbacks, 5u);
    EXPECT_EQ(s.underruns, 0u);
    EXPECT_GT(s.totalCallbackUs, 0);
    EXPECT_GE(s.maxCallbackUs, s.lastCallbackUs);
    EXPECT_GE(s.totalCallbackUs, s.maxCallbackUs);

    device.SimulateDropouts(true, false);
    device.SimulateDropouts(true, true);
    s = device.GetStatistics();
    EXPECT_EQ(s.underruns, 2u);
    EXPECT_EQ(s.overruns, 1u);
    device.ResetStatistics();
    EXPECT_EQ(device.GetStatistics().callbacks, 0u);
}

// The log file's text once it holds `wanted` (the logger writes on its own
// thread), or what it holds after ten seconds.
std::string LogTextOnce(const std::string& path, const std::string& wanted) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        plat::log::Flush();
        std::ifstream in(path);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
        if (text.find(wanted) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// However often the device is looked at, its dropouts go to the log at most
// once a second (on the installed clock), each line with the count since the
// last.
TEST_F(AudioShowSafetyTest, DropoutsAreCountedAndLoggedAtMostOnceASecond) {
    const std::string log = plat::log::OpenLogFile(harness.TempPath("log"));
    ASSERT_FALSE(log.empty());
    TestDevice device(kCd, "Dropping");
    const struct {
        uint64_t advanceMs;
        int dropouts;
    } steps[] = {{0, 100}, {500, 30}, {499, 5}, {1, 15}, {200, 7}};
    for (const auto& step : steps) {
        harness.Advance(step.advanceMs);
        for (int i = 0; i < step.dropouts; ++i) device.SimulateDropouts(true, false);
        for (int look = 0; look < 3; ++look) device.IsLost();
    }
    const std::string text = LogTextOnce(log, "\"Dropping\": 50 dropout(s)");
    plat::log::CloseLogFile();
    EXPECT_EQ(Occurrences(text, "\"Dropping\": 100 dropout(s)"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "\"Dropping\": 50 dropout(s)"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "dropout(s)"), 2u) << text;
    EXPECT_EQ(device.GetStatistics().underruns, 157u);
}

// A play writes its device's dropouts to the trace as any look at the device
// does (after its sound is asked for), and a lost device refuses it.
TEST_F(AudioShowSafetyTest, APlayReportsItsDevicesDropoutsAndALostDeviceRefusesIt) {
    const std::string log = plat::log::OpenLogFile(harness.TempPath("log"));
    ASSERT_FALSE(log.empty());
    const struct {
        const char* name;
        int dropouts;
        bool lost;
        HRESULT result;
        DWORD status;
    } cases[] = {
        {"Steady", 0, false, DS_OK, DSBSTATUS_PLAYING},
        {"Dropping", 12, false, DS_OK, DSBSTATUS_PLAYING},
        {"Gone", 3, true, DSERR_BUFFERLOST, DSBSTATUS_BUFFERLOST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(kCd, c.name);
        auto buffer = MakeBuffer(device, kCd, Samples(4410, 8000));
        ASSERT_TRUE(buffer);
        for (int i = 0; i < c.dropouts; ++i) device.SimulateDropouts(true, false);
        if (c.lost) device.SimulateLoss();
        EXPECT_EQ(buffer->Play(false), c.result);
        DWORD status = 0;
        ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
        EXPECT_EQ(status, c.status);
    }
    const std::string text = LogTextOnce(log, "\"Gone\": 3 dropout(s)");
    plat::log::CloseLogFile();
    EXPECT_EQ(Occurrences(text, "\"Dropping\": 12 dropout(s)"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "\"Gone\": 3 dropout(s)"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "\"Steady\""), 0u) << text;
}

#if defined(__SSE__) || defined(__x86_64__)
TEST_F(AudioShowSafetyTest, TheMixingThreadFlushesDenormalsToZero) {
    TestDevice device(kCd);
    unsigned before = 0, after = 0;
    std::thread mixing([&] {
        // A thread starts with its creator's modes: start from none.
        _mm_setcsr(_mm_getcsr() & ~0x8040u);
        before = _mm_getcsr();
        device.Render(16);
        after = _mm_getcsr();
    });
    mixing.join();
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    EXPECT_EQ(before & (kFlushToZero | kDenormalsAreZero), 0u);
    EXPECT_EQ(after & (kFlushToZero | kDenormalsAreZero), kFlushToZero | kDenormalsAreZero);
}
#endif

TEST_F(AudioShowSafetyTest, AThousandCuesFitOnOneOutputAndOneTooManyIsRefusedAndTraced) {
    const std::string trace = plat::log::OpenLogFile(harness.TempPath("log"));
    ASSERT_EQ(trace, harness.TempPath("log") + "/kiv.log");
    TestDevice device(kCd);
    std::vector<std::unique_ptr<Buffer>> buffers;
    // A cue takes two voices: its silent master and the duplicate heard.
    for (int cue = 0; cue < 1024; ++cue) {
        std::unique_ptr<Buffer> master, heard;
        ASSERT_EQ(device.CreateBuffer(kCd, 400, &master), DS_OK) << cue;
        ASSERT_EQ(master->Duplicate(device, &heard), DS_OK) << cue;
        master->SetVolume(plat::audio::DSBVOLUME_MIN);
        master->Play(true);
        heard->Play(true);
        buffers.push_back(std::move(master));
        buffers.push_back(std::move(heard));
    }
    device.Render(512);
    while (buffers.size() < TestDevice::kMaxVoices) {
        buffers.emplace_back();
        ASSERT_EQ(device.CreateBuffer(kCd, 400, &buffers.back()), DS_OK) << buffers.size();
    }
    EXPECT_EQ(device.GetVoicesInUse(), TestDevice::kMaxVoices);
    std::unique_ptr<Buffer> refused;
    EXPECT_EQ(device.CreateBuffer(kCd, 400, &refused), DSERR_ALLOCATED);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(buffers[0]->Duplicate(device, &refused), DSERR_ALLOCATED);
    EXPECT_EQ(refused, nullptr);
    // A voice given back is there for the next.
    buffers.erase(buffers.begin() + 700);
    EXPECT_EQ(device.CreateBuffer(kCd, 400, &refused), DS_OK);
    device.Render(512);

    // The trace is written by the logger's own thread: wait for it.
    const std::string refusal = "\"Test output\": all 4096 voices are in use";
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(refusal) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        plat::log::Flush();
        std::ifstream in(trace);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
        if (text.find(refusal) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(text.find(refusal), std::string::npos) << text;
    plat::log::CloseLogFile();
}

TEST_F(AudioShowSafetyTest, AWriterThreadStreamsIntoTheRingWhileTheMixerPlaysIt) {
    TestDevice device(kCd);
    TestDevice other(kCd, "Other");
    constexpr uint32_t kRing = 2205, kPeriod = 441, kTotal = 441 * 200;
    auto value = [](uint64_t frame) { return int16_t(frame % 30000 + 1); };
    std::unique_ptr<Buffer> master;
    ASSERT_EQ(device.CreateBuffer(kCd, kRing * 4, &master), DS_OK);
    std::unique_ptr<Buffer> elsewhere;
    ASSERT_EQ(master->Duplicate(other, &elsewhere), DS_OK);

    std::atomic<uint64_t> written{0}, seen{0};
    std::atomic<bool> done{false};
    auto write = [&](uint64_t upTo) {
        uint64_t at = written.load();
        if (upTo <= at) return true;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (master->Lock(DWORD(at % kRing) * 4, DWORD(upTo - at) * 4, &p1, &n1, &p2, &n2) != DS_OK)
            return false;
        for (DWORD i = 0; i < n1 / 4; ++i, ++at) {
            const int16_t frame[2] = {value(at), int16_t(-value(at))};
            std::memcpy(static_cast<uint8_t*>(p1) + i * 4, frame, 4);
        }
        for (DWORD i = 0; i < n2 / 4; ++i, ++at) {
            const int16_t frame[2] = {value(at), int16_t(-value(at))};
            std::memcpy(static_cast<uint8_t*>(p2) + i * 4, frame, 4);
        }
        master->Unlock(p1, n1, p2, n2);
        written.store(at);
        return true;
    };
    ASSERT_TRUE(write(kRing));
    ASSERT_EQ(master->Play(true), DS_OK);

    // The disk reader: refills behind the write cursor it reads.
    std::thread reader([&] {
        DWORD last = 0;
        uint64_t consumed = 0;
        while (!done.load()) {
            DWORD play = 0, cursor = 0;
            master->GetCurrentPosition(&play, &cursor);
            consumed += (cursor / 4 + kRing - last) % kRing;
            last = cursor / 4;
            seen.store(consumed);
            if (!write(std::min<uint64_t>(consumed + kRing, kTotal + kRing))) return;
            std::this_thread::yield();
        }
    });
    // Another caller changes what it may while the mixer runs.
    std::thread caller([&] {
        for (int i = 0; !done.load(); ++i) {
            elsewhere->SetPan(i % 2 ? 500 : -500);
            elsewhere->SetVolume(-(i % 100));
            DWORD status = 0;
            master->GetStatus(&status);
            elsewhere->GetStatus(&status);
            if (i % 50 == 0) elsewhere->Play(true);
            if (i % 50 == 25) elsewhere->Stop();
            std::this_thread::yield();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool late = false;
    for (uint64_t rendered = 0; rendered < kTotal && !late; rendered += kPeriod) {
        // Never ahead of what the reader wrote, nor a half ring past what it saw.
        while (!late && (written.load() < rendered + kPeriod ||
                         rendered + kPeriod > seen.load() + kRing / 2)) {
            std::this_thread::yield();
            late = std::chrono::steady_clock::now() > deadline;
        }
        device.Render(kPeriod);
        other.Render(kPeriod);
    }
    done.store(true);
    reader.join();
    caller.join();
    ASSERT_FALSE(late);
    const Samples left = Channel(device.Captured(), 2, 0);
    ASSERT_EQ(left.size(), kTotal);
    for (uint64_t i = 0; i < kTotal; ++i) ASSERT_EQ(left[i], value(i)) << "frame " << i;
}

struct PacerCase {
    const char* name;
    uint64_t nowMs;
    uint64_t due;
    bool skipped;
};

TEST(AudioFramePacer, AClockThatGoesBackOrJumpsNeverOwesAGiantBlock) {
    FramePacer pacer(1000, 44100);
    // Each step in turn, from 1000 ms.
    const PacerCase steps[] = {
        {"Tick", 1010, 441, false},
        {"LateTick", 1100, 3969, false},
        {"Back", 500, 0, true},
        {"OnFromThere", 510, 441, false},
        {"HugeJump", 510 + 3600 * 1000, 44100, true},
        {"OnAgain", 520 + 3600 * 1000, 441, false},
        {"Standstill", 520 + 3600 * 1000, 0, false},
    };
    for (const PacerCase& c : steps) {
        bool skipped = !c.skipped;
        EXPECT_EQ(pacer.Due(c.nowMs, 44100, &skipped), c.due) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
    // A new rate counts from the last tick.
    EXPECT_EQ(pacer.Due(530 + 3600 * 1000, 22050), 220u);
}

TEST_F(AudioShowSafetyTest, TheNullOutputCountsItsCallbacksAndNeverConverts) {
    plat::audio::NullDevice device;
    const uint64_t made = GetConverterStatistics().made.load();
    auto buffer = MakeBuffer(device, WaveFormat::Pcm(22050, 2, 16), Samples(2205 * 2, 5));
    buffer->SetVolume(-600);
    buffer->Play(true);
    harness.Advance(100);
    EXPECT_EQ(device.GetStatistics().callbacks, 10u);
    EXPECT_EQ(WriteCursor(*buffer), 0u);                    // once round the ring
    EXPECT_EQ(GetConverterStatistics().made.load(), made);  // nothing is heard
}

}  // namespace
