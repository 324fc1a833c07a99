/*
 * Checks the two conversions between hour, minute, second and frame fields and a count of
 * milliseconds. Two tables pin down each direction by worked values, including cut fractions,
 * format codes without a case of their own and the wrap at 24 hours. A last loop feeds the result
 * of one direction into the other, which is exact for the clock format because its frame field
 * holds whole milliseconds.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/TimeCodeConversion.h"

namespace {

TEST(TimeCodeConversion, SmpteToMilli) {
    // In the first row 1:02:03 is 3723 s, and 12 frames at 25 a second add 12 * 1000 / 25 = 480
    // ms, giving 3723480.
    struct Case {
        int format, h, m, s, f;
        uint32_t ms;
    } cases[] = {
        {TIMECODE_25_EBU, 1, 2, 3, 12, 3723480},
        {TIMECODE_30_NONDROP, 0, 0, 1, 15, 1500},
        {TIMECODE_CLOCK, 0, 0, 1, 15, 1015},
        {TIMECODE_24_FILM, 0, 0, 0, 1, 41},
        // Fractions of a millisecond are cut, not rounded.
        {TIMECODE_24_FILM, 0, 0, 0, 2, 83},
        {TIMECODE_24_FILM, 0, 0, 0, 3, 125},
        {TIMECODE_24_FILM, 0, 0, 0, 23, 958},
        {TIMECODE_30_NONDROP, 0, 0, 0, 29, 966},
        // Drop frame and unknown codes convert like 30 non-drop.
        {TIMECODE_30_DROP, 0, 0, 1, 15, 1500},
        {0, 0, 0, 1, 15, 1500},
        {99, 0, 0, 1, 15, 1500},
        // The day wraps on the whole seconds; frames are added after the wrap.
        {TIMECODE_CLOCK, 25, 0, 0, 0, 3600000},
        {TIMECODE_25_EBU, 24, 0, 0, 1, 40},
        {TIMECODE_CLOCK, 23, 59, 59, 1500, 86400500},
        // Negative fields wrap as unsigned 32-bit values.
        {TIMECODE_CLOCK, 0, 0, -1, 0, 61366296},
        {TIMECODE_CLOCK, 0, 0, 0, -1, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmpteToMilli(c.format, c.h, c.m, c.s, c.f), c.ms)
            << c.format << " " << c.h << ":" << c.m << ":" << c.s << "." << c.f;
}

TEST(TimeCodeConversion, MilliToSmpte) {
    struct Case {
        int format;
        uint32_t ms;
        int h, m, s, f;
    } cases[] = {
        {TIMECODE_30_NONDROP, 3723480, 1, 2, 3, 14},
        {TIMECODE_25_EBU, 86400000 + 40, 0, 0, 0, 1},
        {TIMECODE_CLOCK, 3723004, 1, 2, 3, 4},
        {TIMECODE_24_FILM, 999, 0, 0, 0, 23},
        {TIMECODE_25_EBU, 999, 0, 0, 0, 24},
        {TIMECODE_30_DROP, 999, 0, 0, 0, 29},
        {77, 999, 0, 0, 0, 29},
        // Frames are cut, not rounded: 33 ms is 0.99 of a frame.
        {TIMECODE_30_NONDROP, 1033, 0, 0, 1, 0},
        {TIMECODE_CLOCK, 25 * 3600000, 1, 0, 0, 0},
        {TIMECODE_CLOCK, 86399999, 23, 59, 59, 999},
        {TIMECODE_CLOCK, 0xFFFFFFFF, 17, 2, 47, 295},
    };
    for (const Case& c : cases) {
        // Starting at -1, which no case expects, shows up an output that was left unwritten.
        int h = -1, m = -1, s = -1, f = -1;
        MilliToSmpte(c.format, c.ms, h, m, s, f);
        EXPECT_EQ(h, c.h) << c.format << " " << c.ms;
        EXPECT_EQ(m, c.m) << c.format << " " << c.ms;
        EXPECT_EQ(s, c.s) << c.format << " " << c.ms;
        EXPECT_EQ(f, c.f) << c.format << " " << c.ms;
    }
}

// Covers the last two seconds of a day. The loop stops before 86400000, which would wrap to 0 and
// not come back.
TEST(TimeCodeConversion, ClockFormatRoundTripsToTheMillisecond) {
    for (uint32_t ms = 86398000; ms < 86400000; ++ms) {
        int h, m, s, f;
        MilliToSmpte(TIMECODE_CLOCK, ms, h, m, s, f);
        EXPECT_EQ(SmpteToMilli(TIMECODE_CLOCK, h, m, s, f), ms);
    }
}

}  // namespace
