/*
 * Formats text, folds ASCII case and brings foreign encodings to UTF-8. File bytes are first
 * tested as UTF-8 and go through the Windows-1252 table only if that fails. Both that path and the
 * UTF-16 converter build their output with one shared encoder, which does no checking of its own,
 * so the converters must hand it valid code points. The functions share no mutable state.
 */
#include "platform/core/Strings.h"

#include <cstdio>

namespace plat {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = FormatV(fmt, args);
    va_end(args);
    return result;
}

std::string FormatV(const char* fmt, va_list args) {
    // Most texts fit the stack buffer; longer ones take a second pass.
    char small[256];
    // A va_list cannot be reused once vsnprintf has walked it, so each pass works on its own copy
    // of args.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (needed < 0) return {};
    // needed leaves out the terminator: 255 characters still fit the buffer, 256 do not.
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, needed);
    // The extra byte takes the terminator vsnprintf writes; the resize below cuts it off again.
    std::string result(static_cast<size_t>(needed) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(result.data(), result.size(), fmt, copy);
    va_end(copy);
    result.resize(static_cast<size_t>(needed));
    return result;
}

namespace {

unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Picks the shortest form for cp and spreads its bits six at a time over the trailing bytes:
// 0x20AC becomes E2 82 AC. Surrogates are not filtered here.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = LowerAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = LowerAscii(static_cast<unsigned char>(b[i]));
        // Compared as unsigned bytes, so UTF-8 sequences sort after ASCII. Folding to lower case
        // puts '_' (0x5F) before all letters.
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one text is the start of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string MakeUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    return out;
}

std::string MakeLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    return out;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        char32_t cp;
        char32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;  // continuation byte, overlong lead 0xC0/0xC1, or beyond U+10FFFF
        }
        // Rejects a sequence cut off by the end of the text, before the loop below could read past
        // it. i < n holds here, so the subtraction cannot wrap.
        if (n - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below its
        // minimum of 0x800, and F4 90 80 80 gives 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string Cp1252ToUtf8(std::string_view s) {
    std::string out;
    // Only a starting size: each byte from 0x80 up grows to two or three.
    out.reserve(s.size());
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string TextFromFileBytes(std::string_view bytes) {
    // The test must come first, since the Windows-1252 conversion accepts any bytes and would
    // garble real UTF-8. Windows-1252 text that happens to form valid UTF-8 is therefore kept
    // unchanged.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i then skips the low half.
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only this unit is replaced; the one after it is still converted on its own.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace plat
