/*
 * Writes a time value as four LONGs and reads them back without a range check.
 */
#include "engine/core/TimeCode.h"

#include "platform/core/Archive.h"

PLAT_IMPLEMENT_SERIAL(CTimeCode, 1)

void CTimeCode::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        // 01:02:03 with frame 4 is written as 1, 3, 2, 4.
        ar << plat::LONG(m_hours) << plat::LONG(m_seconds) << plat::LONG(m_minutes)
           << plat::LONG(m_frames);
    } else {
        plat::LONG hours, seconds, minutes, frames;
        ar >> hours >> seconds >> minutes >> frames;
        m_hours = hours;
        m_seconds = seconds;
        m_minutes = minutes;
        m_frames = frames;
    }
}
