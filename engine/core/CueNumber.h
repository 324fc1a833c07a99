#pragma once
// Cue numbers as the operator types them (12, 12.5, B, AB.25) and their value as a number.
// Letters count in base 26 without a zero digit (A = 1, Z = 26, AA = 27), digits in base 10,
// and up to two decimals follow a period. Both routines read and write numbers in the C
// locale whatever the process locale is, and neither keeps state, so any thread may call them.
#include <string>

// The value of a cue-number text; 0 for a null or empty text. Texts of any length are read
// whole: the result never exceeds 9999.99 (nor goes below -9999.99, which only a signed
// decimal part can reach) and is never infinite or NaN.
double ParseCueNumber(const char* text);

// Replaces text with at most three letters for the whole part and a period with two
// decimals for the fraction (27.5 gives "AA.50"). Negative values and NaN format as 0
// (".00"); values past the largest three-letter number, infinity included, as ZZZ.99.
void FormatCueNumber(double value, std::string& text);

// The leading decimal number of [p, end) the way atof reads it in the C locale,
// whatever the process locale (leading blanks, a sign, digits with a period, an
// exponent); 0 when there is none. Hexadecimal, infinity and NaN forms are not
// numbers here; a value too large for a double is HUGE_VAL.
double ReadLeadingNumber(const char* p, const char* end);
