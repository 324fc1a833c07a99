#pragma once
// A time value: hours, minutes, seconds and a fourth field that holds frames,
// or milliseconds where the value bounds a segment.
#include "platform/core/Object.h"

class CTimeCode : public plat::Object {
    PLAT_DECLARE_SERIAL(CTimeCode)
public:
    CTimeCode() = default;
    CTimeCode(int hours, int minutes, int seconds, int frames)
        : m_hours(hours), m_minutes(minutes), m_seconds(seconds), m_frames(frames) {}

    // Stored as hours, seconds, minutes, frames: seconds come before minutes.
    void Serialize(plat::Archive& ar) override;

    int m_hours = 0;
    int m_minutes = 0;
    int m_seconds = 0;
    int m_frames = 0;
};
