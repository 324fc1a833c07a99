#pragma once
// The command strings of the media control interface, read into requests.
// Pure functions of their text, on any thread: the interpreter (Mci.h) acts
// on what they give, the fuzz target feeds them anything.
//
// A command string is words separated by blanks (space, tab, CR, LF); a word
// in double quotes may hold blanks and ends at the next double quote. The
// first word is the command, the second the device: an alias, a device type
// ("cdaudio") or, for open, a media file ("type!file" names both). The rest
// are the command's flags and arguments, in any order. Words compare without
// case; the device and file names keep theirs.
//
// The commands understood, each also taking "notify" and "wait" (except
// that a play or resume that would wait for its end is refused: it would hold
// the show):
//   open <file|type|type!file> [type <type>] [alias <name>] [shareable]
//   close <name|all>
//   play <name> [from <position>] [to <position>]
//   pause <name>
//   resume <name>
//   stop <name>
//   seek <name> to <position|start|end>
//   set <name> time format <ms|milliseconds|msf>
//   status <name> <length [track <n>] | position [track <n>] | start position |
//                  mode | ready | media present | number of tracks |
//                  current track | time format>
// Recording and saving commands (record, save, delete, cut, copy, paste,
// capture, and opening "new") are refused with MCIERR_NOT_ALLOWED; every
// other command with MCIERR_UNRECOGNIZED_COMMAND, and an unknown word after a
// known command with MCIERR_UNRECOGNIZED_KEYWORD.
//
// Positions: in the ms format a decimal number of milliseconds; in the msf
// format minutes, seconds and frames ("mm:ss:ff", 75 frames a second), where
// trailing fields may be left out ("2:05" is 2 minutes 5 seconds).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

namespace plat::mci {

using MCIERROR = DWORD;

// Time inside the interpreter and its drivers: 75000 ticks a second, so both
// a millisecond (75) and a frame of CD audio (1000) are whole ticks.
using Ticks = std::int64_t;
constexpr Ticks kTicksPerSecond = 75000;
constexpr Ticks kTicksPerMs = 75;
constexpr Ticks kTicksPerFrame = 1000;

enum class TimeFormat { Milliseconds, Msf };

enum class Verb { Open, Close, Play, Pause, Resume, Stop, Seek, Set, Status };

enum class StatusItem {
    Length,
    Position,
    StartPosition,
    Mode,
    Ready,
    MediaPresent,
    NumberOfTracks,
    CurrentTrack,
    TimeFormat,
};

struct Request {
    Verb verb = Verb::Status;
    std::string device;  // as written; for open the file or type named
    bool notify = false;
    bool wait = false;
    // open
    std::string type;     // lower case; empty when not given
    std::string element;  // the file of "type!file"
    std::string alias;
    bool shareable = false;
    // play: empty when not given; seek: the target ("start" and "end" lower case)
    std::string from;
    std::string to;
    // set
    TimeFormat format = TimeFormat::Milliseconds;
    // status
    StatusItem item = StatusItem::Mode;
    int track = 0;  // 0: no track given
};

// The words of a command string; MCIERR_NO_CLOSING_QUOTE for an open quote.
MCIERROR SplitWords(std::string_view text, std::vector<std::string>& words);
// 0, or the error that refuses the string.
MCIERROR ParseRequest(std::string_view text, Request& request);

// A position text in a format; MCIERR_BAD_INTEGER or MCIERR_OUTOFRANGE when
// it is none (seconds of 60 and up, frames of 75 and up, beyond 24 hours).
MCIERROR ParsePosition(std::string_view text, TimeFormat format, Ticks& ticks);
// Milliseconds as a decimal number; msf as "%02d:%02d:%02d", frames cut
// toward zero.
std::string FormatPosition(Ticks ticks, TimeFormat format);

}  // namespace plat::mci
