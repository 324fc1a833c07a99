/*
 * A timer calls Tick every kPeriodMs. Tick asks the pacer how many frames real time has used up
 * since the last tick and passes that count to Mix with a null output, in blocks. ApplyFormat
 * hands a new format over through one atomic, which the next tick reads. Skipped or reversed time
 * is counted as an underrun.
 */
#include "platform/audio/NullDevice.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace plat::audio {

namespace {

// One word holds all three values, so a tick never sees a new rate with an old channel count.
uint64_t Pack(const WaveFormat& f) {
    return uint64_t(f.samplesPerSec) << 32 | uint64_t(f.channels) << 16 | f.bitsPerSample;
}

// Frames consumed per mixer call when a tick comes late.
constexpr uint64_t kMaxFramesPerCall = 8192;

}  // namespace

uint64_t FramePacer::Due(uint64_t nowMs, uint32_t rate, bool* skipped) {
    if (skipped) *skipped = false;
    if (rate != rate_) {
        rate_ = rate;
        baseMs_ = lastMs_;
        consumed_ = 0;
    }
    if (nowMs < lastMs_) {
        // The clock went back: nothing is owed, and counting starts again.
        if (skipped) *skipped = true;
        baseMs_ = lastMs_ = nowMs;
        consumed_ = 0;
        return 0;
    }
    if (nowMs - lastMs_ > kMaxCatchUpMs) {
        if (skipped) *skipped = true;
        // A gap of 5000 ms moves the base on by 4000, which leaves 44100 frames to owe at 44100
        // Hz.
        baseMs_ += nowMs - lastMs_ - kMaxCatchUpMs;
    }
    lastMs_ = nowMs;
    // Counting from the base loses no fractions: at 44100 Hz, ticks of 1 ms give 44 frames nine
    // times, then 45.
    const uint64_t owed = (nowMs - baseMs_) * rate / 1000;
    const uint64_t due = owed > consumed_ ? owed - consumed_ : 0;
    consumed_ += due;
    return due;
}

NullDevice::NullDevice(std::string description)
    : Device(std::move(description), WaveFormat::Pcm(44100, 2, 16)),
      packed_(Pack(WaveFormat::Pcm(44100, 2, 16))),
      pacer_(GetClock().Now64(), 44100) {
    SetPlaysNothing();
    timer_.Start(kPeriodMs, true, [this] { Tick(); });
    log::Info("Sound output \"" + GetDescription() + "\" opened: it keeps time, plays nothing");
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
    // Under a manual clock this runs on the thread that advances it, which keeps its own name.
    if (!named_ && !GetClock().IsManual()) {
        SetThreadName("kiv-null-out");
        named_ = true;
    }
    const uint64_t packed = packed_.load();
    const uint32_t rate = uint32_t(packed >> 32);
    const uint32_t channels = uint32_t(packed >> 16) & 0xFFFF;
    const uint32_t bits = uint32_t(packed) & 0xFFFF;
    bool skipped = false;
    uint64_t due = pacer_.Due(GetClock().Now64(), rate, &skipped);
    if (skipped) CountDropouts(true, false);
    while (due > 0) {
        const uint64_t n = std::min(due, kMaxFramesPerCall);
        Mix(nullptr, uint32_t(n), rate, channels, bits);
        due -= n;
    }
}

}  // namespace plat::audio
