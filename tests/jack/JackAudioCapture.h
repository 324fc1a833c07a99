#pragma once
// A raw JACK client with one or more audio inputs that records what arrives,
// channel by channel, into memory allocated beforehand, for the tests that
// check what a device put on the server; and the check of a captured ramp.
//
// Threading: the process callback (JACK's thread) appends; Count() and
// Frames() may be read from any thread and see every frame appended before
// the count.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivtest::jack {

class AudioCapture {
public:
    // `channels` inputs ("in", or "in 1", "in 2", ...), each holding up to
    // `frames` frames.
    AudioCapture(const std::string& name, int channels, std::size_t frames)
        : frames_(std::size_t(channels), std::vector<float>(frames)) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        for (int c = 0; c < channels; ++c) {
            const std::string port = channels == 1 ? "in" : "in " + std::to_string(c + 1);
            ports_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsInput, 0));
        }
        jack_set_process_callback(client_, &AudioCapture::Process, this);
        if (std::count(ports_.begin(), ports_.end(), nullptr) || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~AudioCapture() {
        if (client_) jack_client_close(client_);
    }
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    bool IsOpen() const { return client_ != nullptr; }
    std::uint32_t Rate() const { return jack_get_sample_rate(client_); }
    std::uint32_t BufferSize() const { return jack_get_buffer_size(client_); }
    // Connects the server's port `from` to input `channel`.
    bool Connect(const std::string& from, int channel = 0) {
        return jack_connect(client_, from.c_str(), jack_port_name(ports_[std::size_t(channel)])) ==
               0;
    }
    std::size_t Count() const { return count_.load(); }
    // Frames of input `channel` recorded so far (up to the capacity).
    std::vector<float> Frames(int channel = 0) const {
        const auto& c = frames_[std::size_t(channel)];
        return std::vector<float>(c.begin(), c.begin() + long(Count()));
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<AudioCapture*>(self);
        const std::size_t at = c->count_.load();
        const std::size_t take = std::min<std::size_t>(n, c->frames_[0].size() - at);
        for (std::size_t ch = 0; ch < c->ports_.size(); ++ch) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(c->ports_[ch], n));
            std::copy(in, in + take, c->frames_[ch].begin() + long(at));
        }
        c->count_.store(at + take);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<float>> frames_;
    std::atomic<std::size_t> count_{0};
};

// What a captured ramp of 16-bit samples counting from -10000 up to 9999 and
// round again came to: its longest unbroken run of frames, and how many
// frames were not silent.
struct RampRuns {
    std::size_t longest = 0;
    std::size_t sounding = 0;
};

// From the first non-zero frame heard every sample must be one of the ramp,
// exactly; a cycle the server drops under load (an xrun) breaks a run. With
// `skipSilence`, silent frames are passed over (the sound may stop before
// the capture does). Fails the test fatally at the first stray sample: call
// it under ASSERT_NO_FATAL_FAILURE.
inline void MeasureRamp(const std::vector<float>& heard, bool skipSilence, RampRuns* out) {
    *out = {};
    const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0; });
    ASSERT_NE(first, heard.end());
    std::size_t run = 0;
    float previous = 0;
    for (auto it = first; it != heard.end(); ++it) {
        const float v = *it * 32768;
        if (skipSilence && v == 0) continue;
        ++out->sounding;
        ASSERT_EQ(v, std::nearbyint(v)) << "not a 16-bit sample at " << (it - first);
        ASSERT_TRUE(v >= -10000 && v < 10000) << v;
        const bool follows = run > 0 && (v == previous + 1 || (v == -10000 && previous == 9999));
        run = follows ? run + 1 : 1;
        out->longest = std::max(out->longest, run);
        previous = v;
    }
}

}  // namespace kivtest::jack
