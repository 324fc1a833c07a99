#include "engine/core/TimeCodeConversion.h"

#include <cstdint>

namespace {

constexpr plat::DWORD kMsPerDay = 86400000;

// Truncates toward zero and keeps the low 32 bits, so negative inputs wrap
// like an unsigned 32-bit value instead of being undefined.
plat::DWORD TruncateToDword(double value) {
    return static_cast<plat::DWORD>(static_cast<std::int64_t>(value));
}

double MsPerFrame(int format) {
    switch (format) {
        case TIMECODE_25_EBU:
            return 40.0;
        case TIMECODE_24_FILM:
            return 1000.0 / 24;
        case TIMECODE_CLOCK:
            return 1.0;
        default:
            return 1000.0 / 30;
    }
}

double FramesPerMs(int format) {
    switch (format) {
        case TIMECODE_25_EBU:
            return 0.025;
        case TIMECODE_24_FILM:
            return 0.024;
        case TIMECODE_CLOCK:
            return 1.0;
        default:
            return 0.03;
    }
}

}  // namespace

plat::DWORD SmpteToMilli(int format, int h, int m, int s, int f) {
    // Double arithmetic truncated toward zero: the frame factors are inexact
    // and times already stored depend on exactly this rounding.
    const double seconds = double(h) * 3600.0 + double(m) * 60.0 + double(s);
    const plat::DWORD whole = TruncateToDword(seconds * 1000.0) % kMsPerDay;
    return whole + TruncateToDword(double(f) * MsPerFrame(format));
}

void MilliToSmpte(int format, plat::DWORD ms, int& h, int& m, int& s, int& f) {
    plat::DWORD r = ms % kMsPerDay;
    h = int(r / 3600000);
    r -= plat::DWORD(h) * 3600000;
    m = int(r / 60000);
    r -= plat::DWORD(m) * 60000;
    s = int(r / 1000);
    r -= plat::DWORD(s) * 1000;
    f = int(double(r) * FramesPerMs(format));
}
