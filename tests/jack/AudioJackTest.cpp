// Through a real sound server: the JACK dummy server that `make test` starts
// under a private name. A test client of our own captures what a device plays.
// Skipped where no such server answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/DeviceEnumerator.h"
#include "tests/jack/JackAudioCapture.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using namespace kivtest::audio;
using plat::audio::DeviceEntry;
using plat::audio::DeviceEnumerator;
using plat::audio::DS_OK;

using kivtest::jack::AudioCapture;

class AudioJackTest : public ::testing::Test {
protected:
    JackTurn turn_;

    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        capture_ = std::make_unique<AudioCapture>("kivcapture-" + std::to_string(::getpid()), 1,
                                                  48000 * 30);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
    }

    std::unique_ptr<AudioCapture> capture_;
};

TEST_F(AudioJackTest, TheServersOutputIsListed) {
    const std::vector<DeviceEntry> entries = DeviceEnumerator::Enumerate(true);
    EXPECT_NE(
        std::find(entries.begin(), entries.end(), DeviceEntry{"system (JACK)", "jack:system"}),
        entries.end());
    EXPECT_EQ(entries.back().id, "null");
}

TEST_F(AudioJackTest, APlayedBufferIsHeardOnTheServer) {
    const std::string clientName = "kivtest-" + std::to_string(::getpid());
    DeviceEnumerator::SetClientName(clientName);
    std::string error;
    auto device = DeviceEnumerator::Open(DeviceEntry{"system (JACK)", "jack:system"}, &error);
    DeviceEnumerator::SetClientName("KIV");
    ASSERT_TRUE(device) << error;
    // The server keeps its own rate; the format still counts for the width.
    ASSERT_EQ(device->SetFormat(WaveFormat::Pcm(44100, 2, 16)), DS_OK);
    const WaveFormat output = device->GetOutputFormat();
    ASSERT_EQ(output.channels, 2);

    // Every left sample tells its frame: a lost or repeated frame shows.
    const uint32_t frames = 20000;
    Samples ramp;
    for (uint32_t i = 0; i < frames; ++i) {
        ramp.push_back(int32_t(i) - 10000);
        ramp.push_back(10000 - int32_t(i));
    }
    const WaveFormat format = WaveFormat::Pcm(output.samplesPerSec, 2, 16);
    auto buffer = MakeBuffer(*device, format, ramp);
    ASSERT_EQ(buffer->Play(true), DS_OK);
    ASSERT_TRUE(capture_->Connect(clientName + ":outport 0"));
    // A second of the server's frames from the connection on, however long
    // the opening took on a loaded machine.
    const size_t connectedAt = capture_->Count();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture_->Count() < connectedAt + output.samplesPerSec &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<float> heard = capture_->Frames();
    ASSERT_GE(heard.size(), connectedAt + output.samplesPerSec);
    heard.erase(heard.begin(), heard.begin() + long(connectedAt));

    // From the first frame that arrived every sample is one of the ramp,
    // exactly, and the ramp goes on frame by frame; the longest run must last.
    kivtest::jack::RampRuns runs;
    ASSERT_NO_FATAL_FAILURE(kivtest::jack::MeasureRamp(heard, false, &runs));
    EXPECT_GE(runs.longest, output.samplesPerSec / 4);

    plat::DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & plat::audio::DSBSTATUS_BUFFERLOST, 0u);
}

}  // namespace
