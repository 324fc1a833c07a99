/*
 * Checks small helpers that the lists share: fonts kept as comma-separated text, files with unique
 * numbered names, cutting extensions, reading hex, the program's folder and opening links. Most
 * tests run a table of inputs through one helper and compare the result with values worked out by
 * hand. The font tests build the expected structure separately and compare it byte by byte, then
 * follow it into a Qt font and back. The file tests replace the clock with fixed values and work
 * in the harness's temporary folder, so the first number tried is known in advance.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBrowser>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lists/SharedFunctions.h"
#include "platform/ui/QtTestMain.h"
#include "support/Harness.h"

using plat::LOGFONT;

namespace {

// Takes the numbers in the order of the font text: five longs, then eight bytes. Numbers left out
// stay 0, so {-13} sets just the height. At most 13 numbers are allowed, and the face must fit
// into lfFaceName with its final zero, since neither is checked here.
LOGFONT MakeLogFont(std::initializer_list<int> numbers, const char* face) {
    LOGFONT lf{};
    plat::LONG* longs[] = {&lf.lfHeight, &lf.lfWidth, &lf.lfEscapement, &lf.lfOrientation,
                           &lf.lfWeight};
    plat::BYTE* bytes[] = {&lf.lfItalic,  &lf.lfUnderline,     &lf.lfStrikeOut,
                           &lf.lfCharSet, &lf.lfOutPrecision,  &lf.lfClipPrecision,
                           &lf.lfQuality, &lf.lfPitchAndFamily};
    size_t k = 0;
    for (int n : numbers) {
        if (k < 5)
            *longs[k] = n;
        else
            *bytes[k - 5] = plat::BYTE(n);
        ++k;
    }
    std::strcpy(lf.lfFaceName, face);
    return lf;
}

// Compares the whole structure, including the bytes behind the end of the face name. A reader that
// leaves those bytes as they were fails here even if every field looks right.
void ExpectSameLogFont(const LOGFONT& a, const LOGFONT& b) {
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a))
        << "height " << a.lfHeight << "/" << b.lfHeight << " weight " << a.lfWeight << "/"
        << b.lfWeight << " face '" << a.lfFaceName << "'/'" << b.lfFaceName << "'";
}

struct FontTextCase {
    const char* text;
    LOGFONT expected;
    // Differs from the input where the reader fills in or drops something: "-13,0,0" comes back
    // with all 13 numbers and an empty face.
    const char* written;  // what LogFontToString gives back
};

TEST(FontText, ReadsFieldsAndWritesThemBack) {
    const std::string longFace(40, 'x');
    const std::string cutFace(31, 'x');
    // 30 ASCII bytes, then a two-byte character that does not fit whole.
    const std::string accented = std::string(30, 'a') + "\xC3\xA9z";
    const FontTextCase cases[] = {
        {"-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif",
         MakeLogFont({-16, 0, 0, 0, 700, 0, 0, 0, 0, 1, 2, 1, 34}, "MS Sans Serif"),
         "-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif"},
        {"-13,0,0,0,400,0,0,0,0,1,2,1,34,Arial",
         MakeLogFont({-13, 0, 0, 0, 400, 0, 0, 0, 0, 1, 2, 1, 34}, "Arial"),
         "-13,0,0,0,400,0,0,0,0,1,2,1,34,Arial"},
        {"12,5,900,-900,400,1,1,1,255,3,2,4,49,Courier New",
         MakeLogFont({12, 5, 900, -900, 400, 1, 1, 1, 255, 3, 2, 4, 49}, "Courier New"),
         "12,5,900,-900,400,1,1,1,255,3,2,4,49,Courier New"},
        {"-2147483648,2147483647,0,0,0,0,0,0,0,0,0,0,0,",
         MakeLogFont({int(-2147483647 - 1), 2147483647}, ""),
         "-2147483648,2147483647,0,0,0,0,0,0,0,0,0,0,0,"},
        // Missing pieces leave their fields 0.
        {"-13,0,0", MakeLogFont({-13}, ""), "-13,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {"", MakeLogFont({}, ""), "0,0,0,0,0,0,0,0,0,0,0,0,0,"},
        {"-16,,,,700", MakeLogFont({-16, 0, 0, 0, 700}, ""), "-16,0,0,0,700,0,0,0,0,0,0,0,0,"},
        // Unreadable numbers read as far as their digits go.
        {"x,12abc, 7,+3,-0,1", MakeLogFont({0, 12, 7, 3, 0, 1}, ""), "0,12,7,3,0,1,0,0,0,0,0,0,0,"},
        // A face name holding a comma is cut there.
        {"-13,0,0,0,400,0,0,0,0,1,2,1,34,Times, New Roman",
         MakeLogFont({-13, 0, 0, 0, 400, 0, 0, 0, 0, 1, 2, 1, 34}, "Times"),
         "-13,0,0,0,400,0,0,0,0,1,2,1,34,Times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Left uninitialised on purpose and then filled with a pattern, so a field or trailing
        // byte that the reader skips keeps 0x5A and fails the comparison with the zero-based
        // expected value.
        LOGFONT lf;
        std::memset(&lf, 0x5A, sizeof lf);  // every byte must be written
        StringToLogFont(lf, c.text);
        ExpectSameLogFont(lf, c.expected);
        std::string text;
        LogFontToString(text, lf);
        EXPECT_EQ(text, c.written);
    }

    // Face names: at most 31 bytes, never cut inside a character.
    const std::pair<std::string, std::string> faces[] = {
        {longFace, cutFace},
        {cutFace, cutFace},
        {accented, std::string(30, 'a')},
    };
    for (const auto& [face, kept] : faces) {
        LOGFONT lf;
        StringToLogFont(lf, "-13,0,0,0,400,0,0,0,0,1,2,1,34," + face);
        EXPECT_EQ(std::string(lf.lfFaceName), kept);
        EXPECT_EQ(lf.lfPitchAndFamily, 34);
    }
}

// These faces need not be installed on the machine. The test asks only that the resulting family
// is one that is, while the LOGFONT itself keeps the name it was read with.
TEST(FontText, FaceNamesResolveToInstalledFamilies) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    for (const char* text :
         {"-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif", "-13,0,0,0,400,1,0,0,0,1,2,1,34,Arial",
          "-13,0,0,0,400,0,0,0,0,1,2,1,49,Courier New"}) {
        SCOPED_TRACE(text);
        LOGFONT lf;
        StringToLogFont(lf, text);
        const QFont font = plat::FontFromLogFont(lf);
        EXPECT_TRUE(installed.contains(font.family())) << font.family().toStdString();
        // A negative height gives the pixel size directly, so -16 becomes 16 pixels.
        EXPECT_EQ(font.pixelSize(), -lf.lfHeight);
        EXPECT_EQ(font.weight(), QFont::Weight(lf.lfWeight));
        EXPECT_EQ(font.italic(), lf.lfItalic != 0);
        // The LOGFONT keeps the name it was given.
        std::string back;
        LogFontToString(back, lf);
        EXPECT_EQ(back, text);
    }
}

// Unlike a negative height, 20 here covers ascent and descent together. The tolerance of 1 allows
// for rounding, as font sizes don't give every cell height exactly.
TEST(FontText, PositiveHeightIsTheCellHeight) {
    LOGFONT lf;
    StringToLogFont(lf, "20,0,0,0,700,0,0,0,0,1,2,1,34,Arial");
    const QFont font = plat::FontFromLogFont(lf);
    EXPECT_NEAR(QFontMetrics(font).height(), 20, 1);
}

TEST(FontText, QFontToLogFontAndBack) {
    // A family as fontconfig itself names it (the one it gives for a sans
    // face), so the name goes out and comes back unchanged whatever fonts the
    // machine has; the first of Qt's list may carry a foundry or another
    // language's name that fontconfig resolves elsewhere.
    const QString family =
        plat::ResolveFontFamily(QString(), plat::FF_SWISS | plat::VARIABLE_PITCH);
    ASSERT_FALSE(family.isEmpty());
    QFont font(family);
    font.setPixelSize(17);
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    // The 17 pixels come out as a height of -17, the sign that marks a character height, so that
    // reading it back gives the same pixel size and not a cell height.
    const LOGFONT lf = plat::LogFontFromFont(font);
    EXPECT_EQ(lf.lfHeight, -17);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(QString::fromUtf8(lf.lfFaceName), family);
    const QFont back = plat::FontFromLogFont(lf);
    EXPECT_EQ(back.family(), family);
    EXPECT_EQ(back.pixelSize(), 17);
    EXPECT_EQ(back.weight(), QFont::Bold);
    EXPECT_TRUE(back.italic());
}

class UniqueFileTest : public kivtest::HarnessTest {
protected:
    // Replaces the clock by a fixed time, which makes the first number predictable. The lambda
    // copies the three values, since it is called after this function has returned.
    static UniqueFileNaming At(int month, int minute, int millisecond,
                               int cycle = kUniqueFileCycle) {
        UniqueFileNaming naming;
        naming.now = [=] { return UniqueFileStart{month, minute, millisecond}; };
        naming.cycle = cycle;
        return naming;
    }
    // Writes one character so that the file isn't empty: a helper that opened and truncated an
    // existing file would lose it, and that can be checked.
    void Touch(const std::string& name) { std::ofstream(harness.TempPath(name)) << "x"; }
    size_t FileCount() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(harness.TempDir()))
            ++n;
        return n;
    }
};

// The first number tried is minute * millisecond + month, modulo the cycle. For month 12, minute
// 59 and millisecond 999 that is 58941 + 12 = 58953, or e649 in hex. Numbers already used with the
// same prefix are skipped, while "~s0044.asd" doesn't block "~q0044.asd".
TEST_F(UniqueFileTest, NamesTheFirstFreeNumberFromTheClock) {
    struct Case {
        UniqueFileStart start;
        std::vector<std::string> existing;
        int cycle;
        int number;
        const char* name;
    };
    const Case cases[] = {
        // (8 * 8 + 2) = 0x42: leading zeros.
        {{2, 8, 8}, {}, kUniqueFileCycle, 0x42, "~q0042.asd"},
        {{12, 59, 999}, {}, kUniqueFileCycle, 58953, "~qe649.asd"},
        {{2, 8, 8},
         {"~q0042.asd", "~q0043.asd", "~s0044.asd"},
         kUniqueFileCycle,
         0x44,
         "~q0044.asd"},
        // Counting wraps at the cycle; the start is taken modulo the cycle.
        {{3, 0, 0}, {"~q0003.asd"}, 4, 0, "~q0000.asd"},
        {{1, 3, 3}, {}, 4, 2, "~q0002.asd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder between cases, because files left by the previous one would take up
        // numbers and spoil the file count.
        std::filesystem::remove_all(harness.TempDir());
        std::filesystem::create_directory(harness.TempDir());
        for (const auto& name : c.existing) Touch(name);
        std::string path, error;
        const int n =
            CreateUniqueFile(harness.TempDir(), "~q", "asd", path, &error,
                             At(c.start.month, c.start.minute, c.start.millisecond, c.cycle));
        EXPECT_EQ(n, c.number) << error;
        EXPECT_EQ(path, harness.TempDir() + "/" + c.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        // Just one file is added to those put there before, so the numbers tried and skipped leave
        // nothing behind.
        EXPECT_EQ(FileCount(), c.existing.size() + 1);
    }
}

TEST_F(UniqueFileTest, FolderWithTrailingSeparatorGetsNoSecond) {
    std::string path;
    EXPECT_EQ(CreateUniqueFile(harness.TempDir() + "/", "~s", "asd", path, nullptr, At(2, 8, 8)),
              0x42);
    EXPECT_EQ(path, harness.TempDir() + "/~s0042.asd");
}

TEST_F(UniqueFileTest, ExistingFilesAreLeftAlone) {
    Touch("~q0042.asd");
    std::string path;
    CreateUniqueFile(harness.TempDir(), "~q", "asd", path, nullptr, At(2, 8, 8));
    std::ifstream in(harness.TempPath("~q0042.asd"));
    std::string content;
    in >> content;
    EXPECT_EQ(content, "x");
}

// The cycle is 3 and the start 0 * 0 + 1 = 1, so 1, 2 and 0 are tried and all are taken. The
// search has to stop after one round with -1, an empty path and an error text.
TEST_F(UniqueFileTest, FullCycleEndsInAnError) {
    for (const char* name : {"~q0000.asd", "~q0001.asd", "~q0002.asd"}) Touch(name);
    std::string path = "left over", error;
    EXPECT_EQ(CreateUniqueFile(harness.TempDir(), "~q", "asd", path, &error, At(1, 0, 0, 3)), -1);
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileCount(), 3u);
}

TEST_F(UniqueFileTest, FailedCreateIsReported) {
    std::string path = "left over", error;
    // The folder doesn't exist, so creating a file fails for a reason other than a name in use.
    // Going on to the next number would not help, and the error has to name the path.
    EXPECT_EQ(CreateUniqueFile(harness.TempPath("missing"), "~q", "asd", path, &error, At(2, 8, 8)),
              -1);
    EXPECT_TRUE(path.empty());
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Only a dot behind the last separator starts an extension, so "a/b.c/d" stays whole. Both kinds
// of slash count as separators, which keeps the dot in "C:\\Shows.old\\Act1".
TEST(StripExtension, CutsAtTheLastDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"show.qlst", "show"},
        {"/home/op/show.v2.qlst", "/home/op/show.v2"},
        {"noextension", "noextension"},
        {"", ""},
        {"a/b.c/d", "a/b.c/d"},
        {"a/b.c/d.e", "a/b.c/d"},
        {"C:\\Shows.old\\Act1", "C:\\Shows.old\\Act1"},
        {"C:\\Shows.old\\Act1.qlst", "C:\\Shows.old\\Act1"},
        {"trailing.", "trailing"},
    };
    for (const auto& [path, stripped] : cases) {
        // Holds old text so that a helper which returns early, for an empty path say, without
        // setting its result is caught.
        std::string out = "stale";
        StripExtension(out, path);
        EXPECT_EQ(out, stripped) << path;
    }
}

// Each character moves the value up by four bits and adds its digit. For "1x" that is 1 * 16 + 0 =
// 0x10, and with nine digits the first is pushed out of the 32 bits.
TEST(HexTextToInt, ReadsHexDigitsInEitherCase) {
    const std::pair<const char*, plat::DWORD> cases[] = {
        {"7f", 127},
        {"7F", 127},
        {"", 0},
        {"0", 0},
        {"aBc", 0xABC},
        {"90", 0x90},
        {"FFFFFFFF", 0xFFFFFFFF},
        // Digits above 32 bits drop out.
        {"123456789", 0x23456789},
        // A character that is not a digit counts as 0 in its place.
        {"1x", 0x10},
        {"g1", 0x01},
        {" 7f", 0x7F},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(HexTextToInt(text), value) << text;
}

TEST(GetModuleDirectory, IsTheProgramsFolderWithoutSeparator) {
    const std::string folder = GetModuleDirectory();
    EXPECT_EQ(QString::fromStdString(folder), QCoreApplication::applicationDirPath());
    ASSERT_FALSE(folder.empty());
    // Callers have to add the separator themselves when they append a file name.
    EXPECT_NE(folder.back(), '/');
}

TEST(OpenURL, GoesToTheDesktopsUrlOpener) {
    // A text browser's setSource slot stands in for the desktop's opener.
    QTextBrowser opener;
    // Handlers are registered for the whole program, so this one is removed again before the
    // browser it points to is destroyed. A scheme of its own keeps the test from starting a real
    // browser.
    QDesktopServices::setUrlHandler("kivtest", &opener, "setSource");
    EXPECT_TRUE(OpenURL("kivtest://example/page"));
    EXPECT_EQ(opener.source(), QUrl("kivtest://example/page"));
    QDesktopServices::unsetUrlHandler("kivtest");

    // Empty and blank addresses are refused with false, so a caller can tell that nothing was
    // opened.
    EXPECT_FALSE(OpenURL(""));
    EXPECT_FALSE(OpenURL("   "));
}

}  // namespace
