#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/core/CueNumber.h"
#include "support/Locale.h"

namespace {

std::string Format(double value) {
    std::string text = "junk that must be replaced";
    FormatCueNumber(value, text);
    return text;
}

TEST(CueNumber, Parse) {
    struct Case {
        std::string text;
        double value;
    } cases[] = {
        {"", 0},
        {"A", 1},
        {"Z", 26},
        {"AA", 27},
        {"ZZZ", 9999.99},  // 18278, capped
        {"12", 12},
        {"12.5", 12.5},
        {"12.25", 12.25},
        {"12.05", 12.05},
        {"B.5", 2.5},
        // Two or more decimals are hundredths, however many there are.
        {"12.125", 13.25},
        {"12.", 12},
        {".5", 5},
        {"..5", 5},
        {"...", 0},
        {"A1", 27},
        {"1A", 11},  // A at place 0 is 1, the digit at place 1 is 10
        // Lower case counts its own code: a is 33.
        {"a", 33},
        {"a1", 33 * 26 + 1},
        // Any other character adds nothing but still takes a place.
        {"1-2", 102},
        {"\xC3\x89"
         "1",
         1},
        {"\xFF", 0},
        // The decimals are read as a leading decimal number, the rest ignored.
        {"12.5.5", 12.055},
        {"12.x", 12},
        {"12.5x", 12.05},
        {"12. 5", 12.05},
        {"12.+5", 12.05},
        {"12.-5", 11.95},
        {"12.5e1", 12.5},
        {"A.1e9", 9999.99},
        {"12.0x10", 12},
        {"12.inf", 12},
        {"12.nan", 12},
        {"12.-", 12},
        {"12..", 12},
        // Longer texts are read whole; the cap keeps them finite.
        {"0000000000000000012", 12},
        {"0000000000000000012.25", 12.25},
        {std::string(400, '0') + "7", 7},
        {std::string(100000, '0') + "A", 1},
        {"1" + std::string(400, '0'), 9999.99},
        {std::string(300, 'Z'), 9999.99},
        {std::string(300, 'z') + ".-1", 9999.99},
        {"A." + std::string(400, '9'), 9999.99},
        {"A.-" + std::string(400, '9'), -9999.99},
        {"A.0." + std::string(400, '0') + "1", 1},
        {"A.1e999999999999999999999", 9999.99},
        {"A.-1e999999999999999999999", -9999.99},
        {"A.1e-999999999999999999999", 1},
    };
    for (const Case& c : cases) {
        const double value = ParseCueNumber(c.text.c_str());
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text.substr(0, 40) << '"';
    }
    EXPECT_EQ(ParseCueNumber(nullptr), 0);
}

TEST(CueNumber, Format) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1, "A.00"},
        {26, "Z.00"},
        {27, "AA.00"},
        {52, "AZ.00"},
        {53, "BA.00"},
        {676, "YZ.00"},
        {702, "ZZ.00"},
        {703, "AAA.00"},
        {12.25, "L.25"},
        {9999.99, "NTO.99"},
        {18278, "ZZZ.00"},
        // Below 1 there are no letters.
        {0, ".00"},
        {0.5, ".50"},
        {0.05, ".05"},
        // Decimals that round up to 1.00 never carry into the letters.
        {0.999, ".00"},
        {1.999, "A.00"},
        // No cue number is negative; past three letters the largest one stands.
        {-1, ".00"},
        {-0.5, ".00"},
        {-0.0, ".00"},
        {-kInf, ".00"},
        {std::numeric_limits<double>::quiet_NaN(), ".00"},
        {18279, "ZZZ.99"},
        {1e300, "ZZZ.99"},
        {kInf, "ZZZ.99"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.value;
}

TEST(CueNumber, FormattedValuesParseBackToTwoDecimals) {
    for (long long hundredths = 100; hundredths <= 999999; ++hundredths) {
        const double value = double(hundredths) / 100;
        const std::string text = Format(value);
        const double parsed = ParseCueNumber(text.c_str());
        if (std::llround(parsed * 100) != hundredths) {
            ADD_FAILURE() << value << " formats as " << text << ", which parses as " << parsed;
            break;
        }
    }
}

TEST(CueNumber, IgnoresACommaDecimalPointLocale) {
    kivtest::LocaleGuard guard;
    std::string why;
    if (!kivtest::UseCommaDecimalLocale(LC_ALL, &why)) GTEST_SKIP() << why;
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    ASSERT_STREQ(printed, "1,5");  // the locale really is in force
    std::snprintf(printed, sizeof printed, "%.2f", 0.5);
    ASSERT_STREQ(printed, "0,50");

    EXPECT_DOUBLE_EQ(ParseCueNumber("12.25"), 12.25);
    EXPECT_DOUBLE_EQ(ParseCueNumber("12.5.5"), 12.055);
    EXPECT_DOUBLE_EQ(ParseCueNumber("12.5,5"), 12.05);
    EXPECT_EQ(Format(12.25), "L.25");
    EXPECT_EQ(Format(0.5), ".50");
}

}  // namespace
