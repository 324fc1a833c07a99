#pragma once
// What the MIDI ports and their users share: result codes, the buffer header
// of long messages, the input callback's messages, port descriptions.
// Plain data; no threading of its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace plat::midi {

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;

// Header flags.
constexpr DWORD MHDR_DONE = 0x1;      // handed back to the caller
constexpr DWORD MHDR_PREPARED = 0x2;  // PrepareHeader was called
constexpr DWORD MHDR_INQUEUE = 0x4;   // the port holds it: the caller must not touch or free it

// A buffer of system-exclusive data. The caller owns header and data; while
// MHDR_INQUEUE is set the port may read (output) or write (input) the data.
struct MidiHeader {
    std::uint8_t* data = nullptr;
    DWORD bufferLength = 0;   // bytes of data
    DWORD bytesRecorded = 0;  // input: bytes written by the port
    DWORD_PTR user = 0;       // the caller's
    DWORD flags = 0;
};

// What an input callback reports.
enum class InputMessage {
    Data,       // message: a short message, status in the low byte
    LongData,   // header: handed back, bytesRecorded valid (0 when returned unused)
    LongError,  // header: an incomplete message (broken by a status byte, or cut by
                // Stop/Reset/Close); header == nullptr: system-exclusive data arrived
                // with no buffer queued and was dropped (message: bytes dropped)
};

struct InputEvent {
    InputMessage type = InputMessage::Data;
    DWORD message = 0;             // Data: packed short message
    MidiHeader* header = nullptr;  // LongData, LongError
    DWORD timestampMs = 0;         // milliseconds since Start
};

enum class Backend { Loopback, Jack, Alsa };

struct PortInfo {
    std::string name;       // for people: "Loopback 1", "kiv:midi_out_1"
    bool hardware = false;  // a real MIDI port (the MOD_MIDIPORT technology)
    Backend backend = Backend::Loopback;
};

// The length of a short message from its status byte; 0 for bytes that start
// none (data bytes, system exclusive, its end, undefined system bytes).
inline std::size_t ShortMessageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;
    if (status < 0xE0) return 2;
    if (status < 0xF0) return 3;
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF:
            return 1;
        default:
            return 0;
    }
}

inline DWORD PackShortMessage(std::uint8_t status, std::uint8_t data1 = 0, std::uint8_t data2 = 0) {
    return DWORD(status) | DWORD(data1) << 8 | DWORD(data2) << 16;
}

}  // namespace plat::midi
