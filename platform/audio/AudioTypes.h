#pragma once
// Results and flags of the sound output layer. Results are 0 for success and
// negative for failure, so callers can test "< 0" as the engine always has.
#include <cstdint>

#include "platform/core/Types.h"

namespace plat::audio {

using HRESULT = std::int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = -1;  // an argument out of range
constexpr HRESULT DSERR_BADFORMAT = -2;     // a format the mixer cannot read or produce
constexpr HRESULT DSERR_OUTOFMEMORY = -3;   // no memory
constexpr HRESULT DSERR_BUFFERLOST = -4;    // the device stopped; Restore() brings the buffer back
constexpr HRESULT DSERR_INVALIDCALL = -5;   // not possible in this state (a device closed)
constexpr HRESULT DSERR_NODRIVER = -6;      // the backend could not be opened
constexpr HRESULT DSERR_ALLOCATED = -7;     // every voice of the device is in use

constexpr bool Failed(HRESULT result) {
    return result < 0;
}

// Buffer::GetStatus.
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

// Buffer::Lock.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;  // the offset is ignored; start at the write cursor
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;     // the byte count is ignored; lock all of it

// Levels in hundredths of a decibel.
constexpr LONG DSBVOLUME_MIN = -10000;  // and below: exact silence
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;

// How a device converts a buffer's rate to its own (Device::SetConverterType).
enum class ConverterType {
    HighQuality,  // libsoxr at its high quality: the default
    SincFastest,  // libsamplerate's fastest band-limited converter
    Linear,       // linear interpolation: cheapest, audibly dull and aliased
};

// Buffer sizes in bytes.
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

}  // namespace plat::audio
