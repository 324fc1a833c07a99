// Through a real sound server: the JACK dummy server that `make test` starts
// under a private name. A test client of our own captures what a device plays.
// Skipped where no such server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/DeviceEnumerator.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using namespace kivtest::audio;
using plat::audio::DeviceEntry;
using plat::audio::DeviceEnumerator;
using plat::audio::DS_OK;

// A JACK client with one input port that records what arrives, in its
// process callback, into memory allocated beforehand.
class Capture {
public:
    explicit Capture(const std::string& name) : frames_(48000 * 4) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Capture::Process, this);
        if (!port_ || jack_activate(client_) != 0) Close();
    }
    ~Capture() { Close(); }

    bool IsOpen() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    std::string PortName() const { return jack_port_name(port_); }
    size_t Count() const { return count_.load(); }
    // Frames recorded so far (up to the capacity).
    std::vector<float> Frames() const {
        return std::vector<float>(frames_.begin(), frames_.begin() + long(Count()));
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<Capture*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port_, n));
        size_t at = c->count_.load();
        const size_t take = std::min<size_t>(n, c->frames_.size() - at);
        std::copy(in, in + take, c->frames_.begin() + long(at));
        c->count_.store(at + take);
        return 0;
    }
    void Close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> frames_;
    std::atomic<size_t> count_{0};
};

class AudioJackTest : public ::testing::Test {
protected:
    JackTurn turn_;

    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        capture_ = std::make_unique<Capture>("kivcapture-" + std::to_string(::getpid()));
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
    }

    std::unique_ptr<Capture> capture_;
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
    ASSERT_EQ(jack_connect(capture_->Client(), (clientName + ":outport 0").c_str(),
                           capture_->PortName().c_str()),
              0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture_->Count() < output.samplesPerSec && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<float> heard = capture_->Frames();
    ASSERT_GE(heard.size(), output.samplesPerSec);

    // From the first frame that arrived every sample is one of the ramp,
    // exactly, and the ramp goes on frame by frame. A cycle the server drops
    // under load (an xrun) breaks a run: the longest one must last.
    const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0; });
    ASSERT_NE(first, heard.end());
    size_t longest = 0, run = 0;
    float previous = 0;
    for (auto it = first; it != heard.end(); ++it) {
        const float v = *it * 32768;
        ASSERT_EQ(v, std::nearbyint(v)) << "not a 16-bit sample at " << (it - first);
        ASSERT_TRUE(v >= -10000 && v < 10000) << v;
        const bool follows = run > 0 && (v == previous + 1 || (v == -10000 && previous == 9999));
        run = follows ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = v;
    }
    EXPECT_GE(longest, output.samplesPerSec / 4);

    plat::DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & plat::audio::DSBSTATUS_BUFFERLOST, 0u);
}

}  // namespace
