#pragma once
// The description of PCM sound data: what a buffer holds and what a device
// plays. Integer PCM only: 8-bit unsigned, 16, 24 and 32-bit signed, little
// endian, channels interleaved.
#include "platform/core/Types.h"

namespace plat::audio {

struct WaveFormat {
    static constexpr WORD kPcm = 1;
    static constexpr WORD kMaxChannels = 8;
    static constexpr DWORD kMinRate = 1000;
    static constexpr DWORD kMaxRate = 384000;

    WORD formatTag = kPcm;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;  // bytes of one frame (one sample of every channel)
    WORD bitsPerSample = 0;
    WORD extraSize = 0;

    // A consistent PCM format: block align is channels x bytes per sample.
    static constexpr WaveFormat Pcm(DWORD rate, WORD channels, WORD bits) {
        WaveFormat f;
        f.channels = channels;
        f.samplesPerSec = rate;
        f.bitsPerSample = bits;
        f.blockAlign = WORD(channels * ((bits + 7) / 8));
        f.avgBytesPerSec = rate * f.blockAlign;
        return f;
    }

    // What the mixer can read or produce: the PCM tag, 8/16/24/32 bits, 1 to
    // kMaxChannels channels, a rate within limits and a block align that
    // matches. The average byte rate is not checked: nothing here uses it.
    constexpr bool IsSupported() const {
        return formatTag == kPcm &&
               (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 ||
                bitsPerSample == 32) &&
               channels >= 1 && channels <= kMaxChannels && samplesPerSec >= kMinRate &&
               samplesPerSec <= kMaxRate && blockAlign == channels * (bitsPerSample / 8);
    }

    constexpr bool operator==(const WaveFormat&) const = default;
};

}  // namespace plat::audio
