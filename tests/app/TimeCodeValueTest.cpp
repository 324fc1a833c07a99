#include <gtest/gtest.h>

#include <ostream>

#include "app/TimeCodeValue.h"

static std::ostream& operator<<(std::ostream& os, const CTimeCodeValue& v) {
    return os << v.m_nHours << ":" << v.m_nMinutes << ":" << v.m_nSeconds << "." << v.m_nFrames
              << " sign " << v.m_nSign << " format " << v.m_nFormat;
}

namespace {

struct ArithmeticCase {
    CTimeCodeValue left;
    CTimeCodeValue right;
    CTimeCodeValue expected;  // always 30 non-drop, sign 0
};

TEST(TimeCodeValue, DefaultSetAndCopy) {
    const CTimeCodeValue zero;
    EXPECT_EQ(zero, CTimeCodeValue(0, 0, 0, 0, 0, TIMECODE_30_NONDROP));

    CTimeCodeValue v;
    v.Set(1, 2, 3, 4, -1, TIMECODE_25_EBU);
    EXPECT_EQ(v.m_nHours, 1);
    EXPECT_EQ(v.m_nMinutes, 2);
    EXPECT_EQ(v.m_nSeconds, 3);
    EXPECT_EQ(v.m_nFrames, 4);
    EXPECT_EQ(v.m_nSign, -1);
    EXPECT_EQ(v.m_nFormat, TIMECODE_25_EBU);

    CTimeCodeValue target;
    CTimeCodeValue& returned = v.CopyTo(target);
    EXPECT_EQ(&returned, &target);
    EXPECT_EQ(target, v);
}

TEST(TimeCodeValue, Add) {
    const int f25 = TIMECODE_25_EBU, f24 = TIMECODE_24_FILM, f2997 = TIMECODE_30_DROP;
    const ArithmeticCase cases[] = {
        // One frame short of midnight plus half a second runs over into the next day.
        {{23, 59, 59, 20}, {0, 0, 0, 15}, {0, 0, 0, 5}},
        {{1, 2, 3, 4}, {}, {1, 2, 3, 4}},
        {{0, 0, 0, 29}, {0, 0, 0, 1}, {0, 0, 1, 0}},
        {{0, 59, 30, 0}, {0, 0, 45, 0}, {1, 0, 15, 0}},
        {{0, 30, 0, 0}, {1, 45, 0, 0}, {2, 15, 0, 0}},
        {{23, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}},
        // Sign and format of the other value play no part; the result is 30 non-drop.
        {{0, 0, 0, 10, 1}, {0, 0, 0, 10, -1, f25}, {0, 0, 0, 20}},
        // The carry uses this value's rate.
        {{0, 0, 0, 24, 0, f25}, {0, 0, 0, 1}, {0, 0, 1, 0}},
        {{0, 0, 0, 20, 0, f24}, {0, 0, 0, 10}, {0, 0, 1, 6}},
        // 29.97 carries past 29.97 frames and keeps frames modulo 29.
        {{0, 0, 0, 28, 0, f2997}, {0, 0, 0, 2}, {0, 0, 1, 1}},
        {{0, 0, 0, 29, 0, f2997}, {}, {0, 0, 0, 0}},
        // Fields out of their range carry like any other sum.
        {{0, 0, 125, 0}, {0, 0, 0, 0}, {0, 2, 5, 0}},
    };
    for (const ArithmeticCase& c : cases) {
        CTimeCodeValue result(9, 9, 9, 9, 1, TIMECODE_CLOCK);
        c.left.Add(result, c.right);
        EXPECT_EQ(result, c.expected) << c.left << " + " << c.right;
    }
}

TEST(TimeCodeValue, Subtract) {
    const int f25 = TIMECODE_25_EBU, f2997 = TIMECODE_30_DROP;
    const ArithmeticCase cases[] = {
        // A difference below zero wraps round the day.
        {{0, 0, 10, 0}, {0, 0, 20, 15}, {23, 59, 49, 15}},
        {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 59, 59, 29}},
        {{5, 6, 7, 8}, {5, 6, 7, 8}, {0, 0, 0, 0}},
        {{2, 30, 0, 0}, {0, 45, 30, 10}, {1, 44, 29, 20}},
        {{0, 0, 0, 0}, {48, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {49, 0, 0, 1}, {22, 59, 59, 29}},
        // A result past a day wraps too.
        {{30, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}},
        // Each count uses its own value's rate; the result this value's.
        {{0, 0, 1, 0, 0, f25}, {0, 0, 0, 1}, {0, 0, 0, 24}},
        {{0, 0, 2, 0, 0, f25}, {0, 0, 1, 0}, {0, 0, 0, 20}},
        // At 29.97 a second is 29 whole frames in the count.
        {{0, 0, 1, 0, 0, f2997}, {0, 0, 0, 1, 0, f2997}, {0, 0, 0, 28}},
        {{0, 1, 0, 0, 0, f2997}, {}, {0, 0, 59, 0}},
    };
    for (const ArithmeticCase& c : cases) {
        CTimeCodeValue result(9, 9, 9, 9, 1, TIMECODE_CLOCK);
        c.left.Subtract(result, c.right);
        EXPECT_EQ(result, c.expected) << c.left << " - " << c.right;
    }
}

// Negative or huge fields give a time of day inside its ranges, never a
// negative field or an overflow.
TEST(TimeCodeValue, ResultsStayInsideTheDay) {
    const CTimeCodeValue values[] = {
        {0, 0, -1, 0}, {-5, 0, 0, -40}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {-0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF}, {0, 0, 0, 0, 0, TIMECODE_CLOCK}};
    for (const CTimeCodeValue& a : values) {
        for (const CTimeCodeValue& b : values) {
            CTimeCodeValue sum, difference;
            a.Add(sum, b);
            a.Subtract(difference, b);
            for (const CTimeCodeValue& r : {sum, difference}) {
                EXPECT_TRUE(r.m_nHours >= 0 && r.m_nHours < 24) << a << " ; " << b;
                EXPECT_TRUE(r.m_nMinutes >= 0 && r.m_nMinutes < 60) << a << " ; " << b;
                EXPECT_TRUE(r.m_nSeconds >= 0 && r.m_nSeconds < 60) << a << " ; " << b;
                EXPECT_TRUE(r.m_nFrames >= 0 && r.m_nFrames < 30) << a << " ; " << b;
            }
        }
    }
}

}  // namespace
