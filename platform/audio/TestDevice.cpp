/*
 * Nothing runs by itself here: Mix is driven by the caller of a render method. Render and RenderMs
 * turn the mixed floats into integers and append them to captured_, which CapturedBytes packs into
 * wave data, while MixInto and MixFloat leave the capture alone.
 */
#include "platform/audio/TestDevice.h"

#include <cmath>

namespace plat::audio {

TestDevice::TestDevice(const WaveFormat& format, std::string description)
    : Device(std::move(description), format), format_(format) {}

TestDevice::~TestDevice() {
    Detach();
}

HRESULT TestDevice::ApplyFormat(const WaveFormat& format) {
    if (refuseFormats_) return DSERR_BADFORMAT;
    format_ = format;
    msRemainder_ = 0;
    return DS_OK;
}

void TestDevice::Render(uint32_t frames) {
    const uint32_t channels = format_.channels;
    scratch_.resize(size_t(frames) * channels);
    Mix(scratch_.data(), frames, format_.samplesPerSec, channels, format_.bitsPerSample);
    // The mixer rounded to the width already: scaling back is exact.
    const double scale = std::ldexp(1.0, format_.bitsPerSample - 1);
    // At 16 bits, 1.0 scales to 32768, one too many, and is held at 32767; -1.0 fits as -32768.
    const double top = scale - 1;
    // push_back's own growth keeps long captures linear; an exact reserve
    // each call would copy the whole capture every time.
    for (float x : scratch_)
        captured_.push_back(int32_t(std::fmin(std::nearbyint(double(x) * scale), top)));
}

void TestDevice::RenderMs(uint64_t ms) {
    // The remainder counts thousandths of a frame: at 44100 Hz, calls of 1 ms give 44 frames nine
    // times, then 45.
    const uint64_t total = msRemainder_ + ms * format_.samplesPerSec;
    msRemainder_ = total % 1000;
    Render(uint32_t(total / 1000));
}

void TestDevice::MixInto(float* out, uint32_t frames) noexcept {
    Mix(out, frames, format_.samplesPerSec, format_.channels, format_.bitsPerSample);
}

void TestDevice::MixFloat(float* out, uint32_t frames) noexcept {
    Mix(out, frames, format_.samplesPerSec, format_.channels, kFloatBits);
}

std::vector<uint8_t> TestDevice::CapturedBytes() const {
    const unsigned bytes = format_.bitsPerSample / 8;
    std::vector<uint8_t> out;
    out.reserve(captured_.size() * bytes);
    for (int32_t s : captured_) {
        if (bytes == 1) {
            // 8-bit wave data is unsigned: -128 becomes 0 and silence becomes 128.
            out.push_back(uint8_t(s + 128));
            continue;
        }
        for (unsigned b = 0; b < bytes; ++b) out.push_back(uint8_t(uint32_t(s) >> (8 * b)));
    }
    return out;
}

}  // namespace plat::audio
