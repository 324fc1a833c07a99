/*
 * Checks how cue text becomes printed pages: splitting text into lines of a given width, placing
 * the lines of each cue on pages, and laying out the rows of a real view. The first two steps are
 * called directly on CPrintPageLayout with tables of inputs, and the last goes through the view's
 * LayoutPages. Pages count from 1 but rows from 0. Each printed line keeps the row it came from,
 * which the paging checks read back.
 */
#include <gtest/gtest.h>

#include "CuesViewFixture.h"
#include "lists/PrintPageLayout.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PrintPageLayout, PrintTextBreaksIntoPrintedLines) {
    struct Case {
        const char* text;
        int width;
        Lines lines;
    };
    // CR LF, LF and CR each count as one break, and a break at the very end adds no empty line.
    const Case cases[] = {
        {"", 10, {}},
        {"Q1 Thunder", 20, {"Q1 Thunder"}},
        {"one\r\ntwo\nthree\rfour", 10, {"one", "two", "three", "four"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        // A piece of the full width continues, and its break gives an empty line.
        {"abc\r\nde", 3, {"abc", "", "de"}},
        {"a\r\n\r\nb\r\n", 5, {"a", "", "b"}},
        // Widths count characters: a UTF-8 sequence is never cut.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrintPageLayout::SplitPrintText(c.text, c.width), c.lines) << c.text;
}

// The rows of each page, one entry per printed line.
std::vector<std::vector<int>> Rows(const CPrintPageLayout& layout) {
    std::vector<std::vector<int>> pages;
    for (int p = 1; p <= layout.GetPageCount(); ++p) {
        // The page is added before its lines are read, so a page without lines still shows up as
        // {}. An empty list gives one such page.
        pages.emplace_back();
        for (const auto& line : layout.GetPage(p)) pages.back().push_back(line.effect);
    }
    return pages;
}

TEST(PrintPageLayout, CuesGoWholeOntoPagesAndLongOnesAreSplit) {
    struct Case {
        const char* name;
        std::vector<int> lineCounts;
        int perPage;
        std::vector<std::vector<int>> pages;
    };
    // With 3 lines a page, counts {1, 7, 1} leave cue 0 alone, since cue 1 starts on a fresh page.
    // Its 7 lines split into 3, 3 and 1, and cue 2 joins the last one.
    const Case cases[] = {
        {"empty list", {}, 5, {{}}},
        {"fits one page", {2, 2}, 5, {{0, 0, 1, 1}}},
        {"next cue starts a page", {2, 2, 2}, 5, {{0, 0, 1, 1}, {2, 2}}},
        {"a cue taller than a page", {1, 7, 1}, 3, {{0}, {1, 1, 1}, {1, 1, 1}, {1, 2}}},
        {"exactly a page", {3, 1}, 3, {{0, 0, 0}, {1}}},
        {"one line a page", {2, 1}, 1, {{0}, {0}, {1}}},
        {"a cue without lines", {1, 0, 1}, 5, {{0, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<Lines> cues;
        for (int n : c.lineCounts) cues.push_back(Lines(static_cast<size_t>(n), "x"));
        CPrintPageLayout layout;
        layout.Layout(cues, c.perPage);
        EXPECT_EQ(Rows(layout), c.pages) << c.name;
    }
}

class CuesViewPages : public cuesviewtest::CuesViewTest {};

TEST_F(CuesViewPages, TheViewLaysEveryCueOutAndCountsThePages) {
    AddProbe("1", "Thunder");
    AddProbe("2", std::string(300, 'R'));  // 300 characters: 10 lines of 30
    AddProbe("3", "Birds");
    Open();
    CPrintPageLayout layout = view->LayoutPages(30, 4);
    // Four counters for three added cues, as the view is expected to print a row 3 as well.
    std::vector<int> seen(4, 0);
    for (int p = 1; p <= layout.GetPageCount(); ++p)
        for (const auto& line : layout.GetPage(p)) ++seen[static_cast<size_t>(line.effect)];
    for (int row = 0; row < 4; ++row) EXPECT_GT(seen[static_cast<size_t>(row)], 0) << row;
    // At least 10, because the block holds more than the wrapped text, such as its leading blank
    // line.
    EXPECT_GE(seen[1], 10);
    // Each cue's block starts with a blank line.
    ASSERT_GE(layout.GetPage(1).size(), 2u);
    EXPECT_EQ(layout.GetPage(1)[0].text, "");
    EXPECT_EQ(layout.GetPage(1)[1].text, "Q1 Thunder");
    EXPECT_EQ(
        view->GetPageHeader(2, layout.GetPageCount()),
        doc->GetTitle() + "                 Page 2 of " + std::to_string(layout.GetPageCount()));
}

}  // namespace
