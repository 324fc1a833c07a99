#pragma once
// Sound fixtures for the audio tests, made here from their definition
// (little-endian PCM, channels interleaved), never by the code under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"

namespace kivtest::audio {

using plat::audio::Buffer;
using plat::audio::Device;
using plat::audio::WaveFormat;

// Interleaved samples, as integers of the stated width (8-bit as -128..127).
using Samples = std::vector<int32_t>;

inline std::vector<uint8_t> PcmBytes(const Samples& samples, int bits) {
    std::vector<uint8_t> bytes;
    for (int32_t s : samples) {
        if (bits == 8) {
            bytes.push_back(uint8_t(s + 128));  // 8-bit PCM is unsigned around 128
            continue;
        }
        for (int b = 0; b < bits / 8; ++b) bytes.push_back(uint8_t(uint32_t(s) >> (8 * b)));
    }
    return bytes;
}

// A sine of `hz` in every channel.
inline Samples Sine(double hz, uint32_t rate, uint32_t frames, int channels, double amplitude) {
    Samples s;
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) s.push_back(int32_t(std::lround(v)));
    }
    return s;
}

// Full-scale clicks every `spacing` frames over a quiet ramp, left and right
// different: any lost, repeated or swapped sample shows.
inline Samples Clicks(uint32_t frames, uint32_t spacing) {
    Samples s;
    for (uint32_t i = 0; i < frames; ++i) {
        const bool click = i % spacing == 0;
        s.push_back(click ? 32767 : int32_t(i % 1000));
        s.push_back(click ? -32768 : -int32_t(i % 777));
    }
    return s;
}

inline std::unique_ptr<Buffer> MakeBuffer(Device& device, const WaveFormat& format,
                                          const Samples& samples) {
    const std::vector<uint8_t> bytes = PcmBytes(samples, format.bitsPerSample);
    std::unique_ptr<Buffer> buffer;
    EXPECT_EQ(device.CreateBuffer(format, plat::DWORD(bytes.size()), &buffer), plat::audio::DS_OK);
    if (!buffer) return nullptr;
    void* p = nullptr;
    plat::DWORD n = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, plat::audio::DSBLOCK_ENTIREBUFFER),
              plat::audio::DS_OK);
    EXPECT_EQ(n, bytes.size());
    std::memcpy(p, bytes.data(), n);
    EXPECT_EQ(buffer->Unlock(p, n), plat::audio::DS_OK);
    return buffer;
}

// One channel of interleaved samples.
inline Samples Channel(const Samples& s, int channels, int channel) {
    Samples out;
    for (size_t i = size_t(channel); i < s.size(); i += size_t(channels)) out.push_back(s[i]);
    return out;
}

inline Samples Slice(const Samples& s, size_t from, size_t count) {
    from = std::min(from, s.size());
    count = std::min(count, s.size() - from);
    return Samples(s.begin() + long(from), s.begin() + long(from + count));
}

// Sign changes, counting a run of zeros as no change.
inline int ZeroCrossings(const Samples& s) {
    int crossings = 0;
    int last = 0;
    for (int32_t v : s) {
        const int sign = v > 0 ? 1 : v < 0 ? -1 : 0;
        if (sign != 0 && last != 0 && sign != last) ++crossings;
        if (sign != 0) last = sign;
    }
    return crossings;
}

inline double Peak(const Samples& s) {
    double peak = 0;
    for (int32_t v : s) peak = std::max(peak, std::fabs(double(v)));
    return peak;
}

// Tests that talk to a JACK server take turns, across test processes: a
// client closing while another process registers one can leave libjack
// waiting forever on a lock its own notification thread took with it.
class JackTurn {
public:
    JackTurn() : fd_(::open("/tmp/kiv-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~JackTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    JackTurn(const JackTurn&) = delete;
    JackTurn& operator=(const JackTurn&) = delete;

private:
    int fd_;
};

inline plat::DWORD WriteCursor(const Buffer& buffer) {
    plat::DWORD play = 0, write = 0;
    EXPECT_EQ(buffer.GetCurrentPosition(&play, &write), plat::audio::DS_OK);
    return write;
}

inline plat::DWORD Status(const Buffer& buffer) {
    plat::DWORD status = 0;
    EXPECT_EQ(buffer.GetStatus(&status), plat::audio::DS_OK);
    return status;
}

// Every rate converter, named, for the tests run once per converter.
inline const auto kEveryConverter =
    ::testing::Values(plat::audio::ConverterType::HighQuality,
                      plat::audio::ConverterType::SincFastest, plat::audio::ConverterType::Linear);
inline std::string ConverterName(const ::testing::TestParamInfo<plat::audio::ConverterType>& info) {
    switch (info.param) {
        case plat::audio::ConverterType::HighQuality:
            return "HighQuality";
        case plat::audio::ConverterType::SincFastest:
            return "SincFastest";
        default:
            return "Linear";
    }
}

}  // namespace kivtest::audio
