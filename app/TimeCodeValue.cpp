#include "app/TimeCodeValue.h"

#include <cstdint>

namespace {

// Frame rates in hundredths of a frame a second, so 29.97 is exact and the
// whole parts the arithmetic takes never depend on a rounded double.
std::int64_t RateHundredths(int format) {
    switch (format) {
        case TIMECODE_30_DROP:
            return 2997;
        case TIMECODE_25_EBU:
            return 2500;
        case TIMECODE_24_FILM:
            return 2400;
        default:
            return 3000;
    }
}

// The whole part of count × rate.
std::int64_t TimesRate(std::int64_t count, std::int64_t rate) { return count * rate / 100; }

// The whole part of frames / rate.
std::int64_t OverRate(std::int64_t frames, std::int64_t rate) { return frames * 100 / rate; }

// A remainder that stays inside 0..n-1 for negative fields too, so a value
// never comes out as a negative time of day.
int Wrap(std::int64_t value, std::int64_t n) {
    const std::int64_t r = value % n;
    return int(r < 0 ? r + n : r);
}

std::int64_t FrameCount(const CTimeCodeValue& v) {
    const std::int64_t rate = RateHundredths(v.m_nFormat);
    return TimesRate(v.m_nSeconds, rate) + TimesRate(std::int64_t(v.m_nMinutes) * 60, rate) +
           TimesRate(std::int64_t(v.m_nHours) * 3600, rate) + v.m_nFrames;
}

}  // namespace

void CTimeCodeValue::Set(int hours, int minutes, int seconds, int frames, int sign, int format) {
    m_nHours = hours;
    m_nMinutes = minutes;
    m_nSeconds = seconds;
    m_nFrames = frames;
    m_nSign = sign;
    m_nFormat = format;
}

CTimeCodeValue& CTimeCodeValue::CopyTo(CTimeCodeValue& target) const {
    target = *this;
    return target;
}

void CTimeCodeValue::Add(CTimeCodeValue& result, const CTimeCodeValue& other) const {
    const std::int64_t rate = RateHundredths(m_nFormat);
    const std::int64_t frames = std::int64_t(m_nFrames) + other.m_nFrames;
    const std::int64_t seconds = OverRate(frames, rate) + other.m_nSeconds + m_nSeconds;
    const std::int64_t minutes = seconds / 60 + other.m_nMinutes + m_nMinutes;
    const std::int64_t hours = minutes / 60 + other.m_nHours + m_nHours;
    result.Set(Wrap(hours, 24), Wrap(minutes, 60), Wrap(seconds, 60), Wrap(frames, rate / 100), 0,
               TIMECODE_30_NONDROP);
}

void CTimeCodeValue::Subtract(CTimeCodeValue& result, const CTimeCodeValue& other) const {
    const std::int64_t rate = RateHundredths(m_nFormat);
    const std::int64_t day = TimesRate(86400, rate);
    std::int64_t d = FrameCount(*this) - FrameCount(other);
    if (d < 0) d = Wrap(d, day);  // as many whole days added as bring it to zero or above
    const std::int64_t s = OverRate(d, rate);
    result.Set(Wrap(s / 3600, 24), Wrap(s / 60, 60), Wrap(s, 60), Wrap(d, rate / 100), 0,
               TIMECODE_30_NONDROP);
}
