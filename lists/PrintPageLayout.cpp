/*
 * Turns effect texts into printed lines and distributes those lines over pages. SplitPrintText
 * breaks one text at line ends and at the width; Layout takes such lines for each effect and
 * rebuilds the page vector, which GetPage, GetPageCount and GetLineCount then read.
 */
#include "lists/PrintPageLayout.h"

#include <algorithm>

namespace {

// UTF-8 continuation bytes have the top bits 10: in the pair C3 A9, A9 matches and C3 does not.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::vector<std::string> CPrintPageLayout::SplitPrintText(const std::string& text,
                                                          int charsPerLine) {
    std::vector<std::string> lines;
    // At least one character per line, so each pass moves forward even for a width of zero or
    // less.
    const size_t width = static_cast<size_t>(std::max(charsPerLine, 1));
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string::npos) end = text.size();
        // Up to `width` characters of the piece.
        size_t cut = position;
        size_t taken = 0;
        for (; taken < width && cut < end; ++taken) {
            ++cut;
            while (cut < end && IsContinuationByte(text[cut])) ++cut;
        }
        lines.push_back(text.substr(position, cut - position));
        position = cut;
        // The break is consumed only after a line shorter than the width. With width 3, "abc\nde"
        // gives "abc", then an empty line that takes the break, then "de".
        if (taken < width && position < text.size()) {
            // Past the break; CR LF counts as one.
            if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n')
                position += 2;
            else
                ++position;
        }
    }
    return lines;
}

void CPrintPageLayout::Layout(const std::vector<std::vector<std::string>>& effectLines,
                             int linesPerPage) {
    pages_.clear();
    const size_t perPage = static_cast<size_t>(std::max(linesPerPage, 1));
    pages_.emplace_back();
    size_t left = perPage;
    for (size_t effect = 0; effect < effectLines.size(); ++effect) {
        const auto& lines = effectLines[effect];
        const int row = static_cast<int>(effect);
        if (lines.empty()) continue;
        // The comparison counts an exact fill as not fitting: with 4 lines left, an effect of 3
        // stays and one of 4 moves on. A page that is still empty is used as it is, which avoids a
        // blank page.
        if (lines.size() >= left) {
            // Not on what is left of this page: the next page, and as many
            // more as an effect longer than a page needs.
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
        // Reached by effects that fill or exceed a page. With 10 lines per page, 25 lines take 10,
        // 10 and 5, and the next effect may share the last page.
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

const CPrintPageLayout::Page& CPrintPageLayout::GetPage(int page) const {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Page empty;
    if (page < 1 || page > static_cast<int>(pages_.size())) return empty;
    return pages_[static_cast<size_t>(page - 1)];
}

size_t CPrintPageLayout::GetLineCount() const {
    size_t lines = 0;
    for (const Page& page : pages_) lines += page.size();
    return lines;
}
