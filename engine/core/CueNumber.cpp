#include "engine/core/CueNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr double kMaxCueNumber = 9999.99;
// The whole part and its place values saturate here so that long texts never reach
// infinity; the bound is far past the cap, and every further character could only add.
constexpr double kWholeSaturation = 1e300;
// ZZZ.99: the largest value three letters can express.
constexpr double kMaxFormatted = 18278.99;

// ASCII only: bytes outside it count as neither letter nor digit, whatever the locale.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether a decimal number too large or too small for a double is too large: its decimal
// magnitude (digits before the point, or minus the zeros after it) plus its exponent.
bool IsTooLarge(const char* p, const char* end) {
    long long magnitude = 0;
    bool significant = false;
    for (; p != end && IsDigit(*p); ++p) {
        significant = significant || *p != '0';
        if (significant) ++magnitude;
    }
    if (!significant && p != end && *p == '.') {
        for (++p; p != end && *p == '0'; ++p) --magnitude;
    }
    while (p != end && *p != 'e' && *p != 'E') ++p;
    long long exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        // Saturates: any exponent this large already decides the answer.
        for (; p != end && IsDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

}  // namespace

double ReadLeadingNumber(const char* p, const char* end) {
    while (p != end && IsSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const bool digit = p != end && IsDigit(*p);
    const bool pointDigit = end - p >= 2 && p[0] == '.' && IsDigit(p[1]);
    if (!digit && !pointDigit) return 0;
    double value = 0;
    const auto [last, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        value = IsTooLarge(p, last) ? HUGE_VAL : 0;
    else if (ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

double ParseCueNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    // Leading periods are skipped: ".5" has the whole part 5.
    const char* wholeBegin = text;
    while (*wholeBegin == '.') ++wholeBegin;
    const char* wholeEnd = std::strchr(wholeBegin, '.');
    if (wholeEnd == nullptr) wholeEnd = wholeBegin + std::strlen(wholeBegin);

    // Every character takes a place, even one that adds nothing.
    double whole = 0;
    double letterPlace = 1;
    double digitPlace = 1;
    for (const char* p = wholeEnd; p != wholeBegin && whole < kWholeSaturation;) {
        const unsigned char c = static_cast<unsigned char>(*--p);
        if (IsLetter(c))
            whole = std::min(whole + letterPlace * (c - 64), kWholeSaturation);
        else if (IsDigit(c))
            whole = std::min(whole + digitPlace * (c - '0'), kWholeSaturation);
        letterPlace = std::min(letterPlace * 26, kWholeSaturation);
        digitPlace = std::min(digitPlace * 10, kWholeSaturation);
    }

    double sum = whole;
    if (*wholeEnd == '.') {
        const char* fraction = wholeEnd + 1;
        const size_t length = std::strlen(fraction);
        // One character is tenths; two or more are hundredths, so "125" adds 1.25.
        if (length > 0)
            sum += ReadLeadingNumber(fraction, fraction + length) * (length == 1 ? 0.1 : 0.01);
    }
    return std::clamp(sum, -kMaxCueNumber, kMaxCueNumber);
}

void FormatCueNumber(double value, std::string& text) {
    // Also turns -0 into +0, whose decimals carry no sign.
    if (!(value > 0)) value = 0;
    value = std::min(value, kMaxFormatted);
    const double whole = std::trunc(value);
    const double fraction = value - whole;

    // Base 26 without a zero digit: a zero digit borrows 26 from the next higher one.
    const int w = static_cast<int>(whole);
    int digits[3] = {w % 26, (w % 676) / 26, w / 676};
    const int count = digits[2] > 0 ? 3 : digits[1] > 0 ? 2 : digits[0] > 0 ? 1 : 0;
    for (int pos = 0; pos < count - 1; ++pos) {
        if (digits[pos] < 1) {
            digits[pos] += 26;
            digits[pos + 1] -= 1;
        }
    }
    text.clear();
    for (int pos = 2; pos >= 0; --pos) {
        if (digits[pos] > 0) text += static_cast<char>('@' + digits[pos]);
    }

    // "0.xx", or "1.00" when the fraction rounds up; its leading digit is dropped so the
    // rounding never carries into the letters.
    char decimals[16];
    const char* end =
        std::to_chars(decimals, decimals + sizeof decimals, fraction, std::chars_format::fixed, 2)
            .ptr;
    text.append(decimals + 1, static_cast<size_t>(end - (decimals + 1)));
}
