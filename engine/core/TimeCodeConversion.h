#pragma once
// Conversion between milliseconds within a day and hours, minutes, seconds
// and frames in the time-code formats the engine knows.
#include "platform/core/Types.h"

enum TimeCodeFormat {
    TIMECODE_30_NONDROP = 2,
    TIMECODE_30_DROP = 3,  // converts like non-drop; the time-code sender drops frames
    TIMECODE_25_EBU = 4,
    TIMECODE_24_FILM = 5,
    TIMECODE_CLOCK = 6,  // the fourth field holds milliseconds
};

// The whole seconds wrap at 24 hours; the frame part is added after the wrap.
// Any format code not listed converts like 30 frames.
plat::DWORD SmpteToMilli(int format, int h, int m, int s, int f);
void MilliToSmpte(int format, plat::DWORD ms, int& h, int& m, int& s, int& f);
