#pragma once
// The page layout of a printed list: each effect's print text broken into
// printed lines, and the lines laid onto pages. An effect goes whole onto
// the page when it fits what is left of it, else it starts the next page;
// one longer than a page is split across as many pages as it needs, so that
// no effect is ever left out. The page count is the number of pages laid out.
//
// Widths count characters, not bytes: a UTF-8 sequence is never cut.
//
// Threading: plain values, usable on any thread.
#include <string>
#include <vector>

class CPrintPageLayout {
public:
    struct Line {
        int effect = 0;  // the effect's row
        std::string text;
    };
    using Page = std::vector<Line>;

    // The printed lines of one print text: each piece up to a carriage return
    // or line feed is cut to `charsPerLine` and continued on the next line; a
    // carriage return directly followed by a line feed is one break. A piece
    // of `charsPerLine` characters or more ends with an empty line.
    static std::vector<std::string> SplitPrintText(const std::string& text, int charsPerLine);

    // Lays out the effects' lines (one entry per row, in order) on pages of
    // `linesPerPage` lines (at least 1).
    void Layout(const std::vector<std::vector<std::string>>& effectLines, int linesPerPage);

    // At least 1: an empty list still prints its header page.
    int GetPageCount() const { return pages_.empty() ? 1 : static_cast<int>(pages_.size()); }
    // Page 1 is the first; an empty page outside the layout.
    const Page& GetPage(int page) const;
    // Printed lines over all pages.
    size_t GetLineCount() const;

private:
    std::vector<Page> pages_;
};
