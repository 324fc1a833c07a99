#pragma once
// A time-code value the command interface applies to a cue's time-code
// stamp: set it, or move it forward or back. A plain value; any thread.
#include "engine/core/TimeCodeConversion.h"

class CTimeCodeValue {
public:
    CTimeCodeValue() = default;
    CTimeCodeValue(int hours, int minutes, int seconds, int frames, int sign = 0,
                   int format = TIMECODE_30_NONDROP) {
        Set(hours, minutes, seconds, frames, sign, format);
    }

    void Set(int hours, int minutes, int seconds, int frames, int sign, int format);
    CTimeCodeValue& CopyTo(CTimeCodeValue& target) const;

    // result = this + other, carried at this value's frame rate and wrapped
    // at 24 hours. The result is in 30 non-drop with sign 0.
    void Add(CTimeCodeValue& result, const CTimeCodeValue& other) const;
    // result = this - other; a difference below zero wraps round the day.
    void Subtract(CTimeCodeValue& result, const CTimeCodeValue& other) const;

    bool operator==(const CTimeCodeValue&) const = default;

    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    int m_nFrames = 0;
    int m_nSign = 0;  // 0 sets the stamp, 1 adds to it, -1 subtracts from it
    int m_nFormat = TIMECODE_30_NONDROP;
};
