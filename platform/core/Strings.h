#pragma once
// Text helpers. Text is UTF-8 everywhere inside the program; files written on
// the original platform may hold Windows-1252 or UTF-16, converted on reading.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// printf-style formatting into a string of any length.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// ASCII-only case folding: bytes >= 0x80 (UTF-8 sequences) compare as they are.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string MakeUpper(std::string_view s);
std::string MakeLower(std::string_view s);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);
// Every byte mapped through the Windows-1252 table; the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// of the same value so that nothing is lost.
std::string Cp1252ToUtf8(std::string_view s);
// Bytes read from a file: kept when they are valid UTF-8, else taken as Windows-1252.
std::string TextFromFileBytes(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, size_t length);

}  // namespace plat
