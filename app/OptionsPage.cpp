/*
 * Converts real-number settings to and from text, independent of the locale.
 */
#include "app/OptionsPage.h"

#include <charconv>
#include <cmath>
#include <cstring>

// NaN and infinities become "0.000", as does a number too long for the buffer.
std::string FormatSettingReal(double value) {
    if (!std::isfinite(value)) value = 0;
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (error != std::errc()) return "0.000";
    return std::string(text, end);
}

// Text after the number is ignored: " +2.5 s" gives 2.5. Out-of-range numbers, "inf" and "nan"
// give 0.
double ParseSettingReal(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) return 0;
    (void)end;
    return value;
}
