#include "platform/audio/NullDevice.h"

#include <algorithm>

#include "platform/core/Clock.h"

namespace plat::audio {

namespace {

uint64_t Pack(const WaveFormat& f) {
    return uint64_t(f.samplesPerSec) << 32 | uint64_t(f.channels) << 16 | f.bitsPerSample;
}

// Frames consumed per mixer call when a tick comes late.
constexpr uint64_t kMaxFramesPerCall = 8192;

}  // namespace

NullDevice::NullDevice(std::string description)
    : Device(std::move(description), WaveFormat::Pcm(44100, 2, 16)),
      packed_(Pack(WaveFormat::Pcm(44100, 2, 16))),
      tickRate_(44100),
      baseMs_(GetClock().Now64()),
      lastTickMs_(baseMs_) {
    timer_.Start(kPeriodMs, true, [this] { Tick(); });
}

NullDevice::~NullDevice() {
    Detach();
    timer_.Kill();
}

HRESULT NullDevice::ApplyFormat(const WaveFormat& format) {
    packed_.store(Pack(format));
    return DS_OK;
}

void NullDevice::Tick() {
    const uint64_t packed = packed_.load();
    const uint32_t rate = uint32_t(packed >> 32);
    const uint32_t channels = uint32_t(packed >> 16) & 0xFFFF;
    const uint32_t bits = uint32_t(packed) & 0xFFFF;
    const uint64_t now = GetClock().Now64();
    if (rate != tickRate_) {
        // A new rate counts from the last tick: time never goes unconsumed.
        tickRate_ = rate;
        baseMs_ = lastTickMs_;
        consumed_ = 0;
    }
    lastTickMs_ = now;
    uint64_t due = (now - baseMs_) * rate / 1000 - consumed_;
    while (due > 0) {
        const uint64_t n = std::min(due, kMaxFramesPerCall);
        Mix(nullptr, uint32_t(n), rate, channels, bits);
        consumed_ += n;
        due -= n;
    }
}

}  // namespace plat::audio
