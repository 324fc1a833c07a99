#include <gtest/gtest.h>

#include <string>

#include "platform/core/Strings.h"

namespace {

using namespace plat;

TEST(StringsTest, FormatShortAndLong) {
    EXPECT_EQ(Format("Cue %d: %s", 12, "Thunder"), "Cue 12: Thunder");
    EXPECT_EQ(Format("%s", ""), "");
    // Longer than any fixed buffer the implementation could start with.
    const std::string longText(5000, 'x');
    const std::string formatted = Format("[%s|%05d]", longText.c_str(), 42);
    EXPECT_EQ(formatted, "[" + longText + "|00042]");
}

TEST(StringsTest, CompareNoCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"Effect", "EFFECT", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "AbC", -1},
        {"", "", 0},
        {"a", "", 1},
        {"_", "A", -1},               // folds to lower case: '_' sorts before letters
        {"\xC3\xA9", "\xC3\x89", 1},  // e-acute vs E-acute: not folded, bytes compare
    };
    for (const Case& c : cases) {
        const int r = CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
    }
}

TEST(StringsTest, MakeUpperLowerAsciiOnly) {
    EXPECT_EQ(MakeUpper("Wave 1.wav \xC3\xA9"), "WAVE 1.WAV \xC3\xA9");
    EXPECT_EQ(MakeLower("MIDI Out [A]"), "midi out [a]");
}

TEST(StringsTest, IsValidUtf8) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xC3\xA9", true},           // U+00E9
        {"\xE2\x82\xAC", true},       // U+20AC
        {"\xF0\x9F\x8E\xB5", true},   // U+1F3B5
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
        {"\xEF\xBF\xBF", true},       // U+FFFF
        {"\x80", false},              // lone continuation
        {"\xC3", false},              // truncated
        {"\xE2\x82", false},          // truncated
        {"\xC3\x28", false},          // bad continuation
        {"\xC0\xAF", false},          // overlong '/'
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong 3-byte
        {"\xF0\x80\x80\xAF", false},  // overlong 4-byte
        {"\xED\xA0\x80", false},      // U+D800
        {"\xED\xBF\xBF", false},      // U+DFFF
        {"\xF4\x90\x80\x80", false},  // U+110000
        {"\xF5\x80\x80\x80", false},  // lead byte beyond the range
        {"\xFF", false},
        {"caf\xE9", false},              // Windows-1252 e-acute
        {std::string("a\0b", 3), true},  // NUL is a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(StringsTest, Cp1252ToUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Plain", "Plain"},
        {"\x80", "\xE2\x82\xAC"},  // euro sign U+20AC
        {"\x92", "\xE2\x80\x99"},  // right single quote U+2019
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"\x85", "\xE2\x80\xA6"},                      // ellipsis U+2026
        {"\x96\x97", "\xE2\x80\x93\xE2\x80\x94"},      // en and em dash
        {"\x8A\x9A\x9F", "\xC5\xA0\xC5\xA1\xC5\xB8"},  // S-caron, s-caron, Y-diaeresis
        {"\x99", "\xE2\x84\xA2"},                      // trade mark U+2122
        {"\x83\x88\x98", "\xC6\x92\xCB\x86\xCB\x9C"},  // f-hook, circumflex, tilde
        // The five undefined bytes keep their value as C1 controls.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // upper half equals Latin-1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp1252ToUtf8(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(StringsTest, TextFromFileBytesKeepsUtf8ElseCp1252) {
    EXPECT_EQ(TextFromFileBytes("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(TextFromFileBytes("caf\xE9"), "caf\xC3\xA9");
    // One bad byte makes the whole text Windows-1252, valid-looking pairs included.
    EXPECT_EQ(TextFromFileBytes("\xC3\xA9\x80"), "\xC3\x83\xC2\xA9\xE2\x82\xAC");
}

TEST(StringsTest, Utf16ToUtf8) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Cue", "Cue"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},                        // surrogate pair
        {std::u16string(1, char16_t(0xD83C)), "\xEF\xBF\xBD"},      // lone high
        {std::u16string(1, char16_t(0xDFB5)), "\xEF\xBF\xBD"},      // lone low
        {std::u16string{char16_t(0xD83C), u'x'}, "\xEF\xBF\xBDx"},  // high then BMP
        {std::u16string{char16_t(0xDFB5), char16_t(0xD83C)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in.data(), c.in.size()), c.out);
}

}  // namespace
