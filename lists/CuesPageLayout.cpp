/*
 * Cuts cue texts into lines and spreads the lines over printed pages, keeping a cue together where
 * it can. Every printed line carries the row of its cue. Layout replaces the earlier pages, so a
 * page reference from GetPage holds only until the next call.
 */
#include "lists/CuesPageLayout.h"

#include <algorithm>

// A break ends a line and longer pieces are cut at the width, without regard to words: at width 4,
// "abc\ndefgh" gives "abc", "defg" and "h".
std::vector<std::string> CCuesPageLayout::SplitPrintText(const std::string& text,
                                                         int charsPerLine) {
    std::vector<std::string> lines;
    const size_t width = static_cast<size_t>(std::max(charsPerLine, 1));
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string::npos) end = text.size();
        size_t piece = end - position;
        size_t printed = std::min(piece, width);
        lines.push_back(text.substr(position, printed));
        position += printed;
        if (piece < width && position < text.size()) {
            // Past the break; CR LF counts as one.
            if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n')
                position += 2;
            else
                ++position;
        }
    }
    return lines;
}

void CCuesPageLayout::Layout(const std::vector<std::vector<std::string>>& cueLines,
                             int linesPerPage) {
    pages_.clear();
    const size_t perPage = static_cast<size_t>(std::max(linesPerPage, 1));
    pages_.emplace_back();
    size_t left = perPage;
    for (size_t cue = 0; cue < cueLines.size(); ++cue) {
        const auto& lines = cueLines[cue];
        const int row = static_cast<int>(cue);
        if (lines.empty()) continue;
        // A cue that would exactly fill the rest moves on too: with 10 lines a page, cues of 6 and
        // 4 lines take two pages. One of 25 lines starts on a fresh page and fills 10, 10 and 5.
        if (lines.size() >= left) {
            // Not on what is left of this page: the next page, and as many
            // more as a cue longer than a page needs.
            if (!pages_.back().empty()) {
                pages_.emplace_back();
                left = perPage;
            }
        }
        if (lines.size() < left) {
            for (const std::string& text : lines) pages_.back().push_back({row, text});
            left -= lines.size();
            continue;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (left == 0) {
                pages_.emplace_back();
                left = perPage;
            }
            pages_.back().push_back({row, lines[i]});
            --left;
        }
    }
}

const CCuesPageLayout::Page& CCuesPageLayout::GetPage(int page) const {
    // Pages count from 1; the static page keeps the returned reference valid.
    static const Page empty;
    if (page < 1 || page > static_cast<int>(pages_.size())) return empty;
    return pages_[static_cast<size_t>(page - 1)];
}
