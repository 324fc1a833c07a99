#pragma once
// How the list views print a list: a page header with the list's title and
// the page number, then each effect's print text (CBaseDoc's) in a
// fixed-pitch font of 10 points, laid onto pages whole where it fits (see
// CPrintPageLayout). The margins follow the page: a left margin as wide as
// the printer's unprintable edge, an inch above and below the text.
//
// One object per view; it holds the layout of the job being printed.
// User-interface thread only.
#include <QFont>
#include <memory>
#include <string>

#include "lists/PrintPageLayout.h"

class CBaseDoc;
class QPainter;
namespace plat {
class PrintInfo;
}

class CListPrinting {
public:
    CListPrinting();
    ~CListPrinting();

    // The print dialog of a list's job: the printer dialog with the Options
    // button of `section` ("CuesPrinting" or "EffectsPrinting").
    static void SetUpPrintDialog(plat::PrintInfo& info, const std::string& section);

    // Creates the print font, measures the page and lays out every effect
    // of `doc`; the job's last page is the last page laid out.
    void BeginPrinting(QPainter& painter, plat::PrintInfo& info, const CBaseDoc& doc);
    // The header and the lines of the page the job is at.
    void PrintPage(QPainter& painter, const plat::PrintInfo& info, const std::string& title) const;
    // Deletes the print font and the layout.
    void EndPrinting();

    // Every effect of `doc` on pages of the given size, with the list
    // kind's print options.
    static CPrintPageLayout LayoutDocument(const CBaseDoc& doc, int charsPerLine, int linesPerPage);
    // "<title>                 Page <page> of <last>".
    static std::string PageHeader(const std::string& title, int page, int lastPage);

    const CPrintPageLayout& GetLayout() const { return m_layout; }

    // The layout of the job, in the printer's pixels.
    int m_nLineHeight = 0;
    int m_nLinesPerPage = 0;
    int m_nTotalLines = 0;
    int m_nCharsPerLine = 0;
    int m_nTopMargin = 0;
    int m_nLeftMargin = 0;
    int m_nLastPage = 1;

private:
    std::unique_ptr<QFont> m_pFont;
    int m_nOffsetY = 0;  // the printer's unprintable edge at the top
    int m_nAscent = 0;   // text is placed by its top, Qt draws at the base line
    CPrintPageLayout m_layout;
};
