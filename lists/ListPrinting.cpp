/*
 * Prints a list as pages of fixed-pitch text. BeginPrinting has to run first: it picks the font,
 * derives characters per line and lines per page from the paper, and stores the layout made by
 * LayoutDocument. PrintPage then draws one stored page at a time without going back to the
 * document, and EndPrinting drops the font and the layout.
 */
#include "lists/ListPrinting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "lists/PrintAttributes.h"
#include "lists/PrintDialogEx.h"
#include "platform/ui/LogFont.h"
#include "platform/ui/Printing.h"

CListPrinting::CListPrinting() = default;
CListPrinting::~CListPrinting() = default;

void CListPrinting::SetUpPrintDialog(plat::PrintInfo& info, const std::string& section) {
    info.SetMinPage(1);
    // A wide provisional range, since the number of pages is known only after BeginPrinting has
    // laid out the list.
    info.SetMaxPage(65535);
    // The section is captured by value because the dialog is made later, when the caller's string
    // may be gone.
    info.m_makeDialog = [section](QPrinter* printer, QWidget* parent) {
        return std::unique_ptr<QPrintDialog>(new CPrintDialogEx(printer, parent, section));
    };
}

void CListPrinting::BeginPrinting(QPainter& painter, plat::PrintInfo& info, const CBaseDoc& doc) {
    QPrinter& printer = *info.m_pPrinter;
    QPaintDevice* device = painter.device() != nullptr ? painter.device() : &printer;
    const int dpiY = device->logicalDpiY();
    m_pFont = std::make_unique<QFont>(
        plat::ResolveFontFamily(QStringLiteral("Courier New"), plat::FIXED_PITCH | plat::FF_MODERN));
    m_pFont->setStyleHint(QFont::TypeWriter);
    m_pFont->setFixedPitch(true);
    // Ten points in device pixels: at 600 dpi, 600 * 10 / 72 gives 83. The floor of 1 is there
    // because a pixel size must be positive.
    m_pFont->setPixelSize(std::max(1, dpiY * 10 / 72));
    m_pFont->setWeight(QFont::Normal);
    painter.setFont(*m_pFont);
    // Measured for the device drawn on, since screen metrics would give the wrong line height and
    // character width for a printer.
    QFontMetrics metrics(*m_pFont, device);
    m_nLineHeight = metrics.height() + metrics.leading();
    m_nAscent = metrics.ascent();

    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    m_nLeftMargin = std::max(0, page.left() - paper.left());
    m_nOffsetY = std::max(0, page.top() - paper.top());
    const int charWidth = metrics.maxWidth();
    // With paper 5100 pixels wide, a left margin of 150 and characters of 50, (5100 - 300) / 50
    // gives 96 characters a line.
    m_nCharsPerLine = charWidth > 0 ? (paper.width() - 2 * m_nLeftMargin) / charWidth : 1;
    m_nCharsPerLine = std::max(m_nCharsPerLine, 1);
    m_nTopMargin = dpiY;
    // One inch is kept at top and bottom: 6600 pixels at 600 dpi leave 5400, which holds 57 lines
    // of 94 pixels.
    m_nLinesPerPage = m_nLineHeight > 0 ? (paper.height() - 2 * m_nTopMargin) / m_nLineHeight : 1;
    // At least one line a page, so the layout is not asked for pages of zero or fewer lines.
    m_nLinesPerPage = std::max(m_nLinesPerPage, 1);

    m_layout = LayoutDocument(doc, m_nCharsPerLine, m_nLinesPerPage);
    m_nTotalLines = static_cast<int>(m_layout.GetLineCount());
    // Every page laid out prints: an effect that starts a new page never
    // pushes the last one beyond the job.
    m_nLastPage = m_layout.GetPageCount();
    info.SetMaxPage(plat::UINT(m_nLastPage));
}

void CListPrinting::PrintPage(QPainter& painter, const plat::PrintInfo& info,
                              const std::string& title) const {
    if (m_pFont) painter.setFont(*m_pFont);
    const int page = static_cast<int>(info.m_nCurPage);
    // The header's top is half the top margin down the paper; m_nOffsetY is taken off to count
    // from the printable edge instead.
    const int headerY = m_nTopMargin / 2 - m_nOffsetY;
    painter.drawText(QPoint(m_nLeftMargin, headerY + m_nAscent),
                     QString::fromStdString(PageHeader(title, page, m_nLastPage)));
    int line = 0;
    for (const CPrintPageLayout::Line& printed : m_layout.GetPage(page)) {
        // With a top margin of 600, an offset of 100 and lines of 94, the first line's top is at
        // 500 and the second's at 594.
        const int y = line * m_nLineHeight - m_nOffsetY + m_nTopMargin;
        if (!printed.text.empty())
            painter.drawText(QPoint(m_nLeftMargin, y + m_nAscent),
                             QString::fromStdString(printed.text));
        // Empty lines are not drawn but still take their place, which keeps the spacing between
        // effects.
        ++line;
    }
}

void CListPrinting::EndPrinting() {
    m_pFont.reset();
    m_layout = CPrintPageLayout();
}

// Needs no printer or painter, only the page size in characters and lines. Each list entry gives
// one group of lines, split to the line width, and the page layout works on these groups. Without
// a list the layout gets no groups.
CPrintPageLayout CListPrinting::LayoutDocument(const CBaseDoc& doc, int charsPerLine,
                                               int linesPerPage) {
    std::vector<std::vector<std::string>> lines;
    if (CEffectList* list = doc.GetList()) {
        // The options cannot change while a job is laid out: read them once.
        const CPrintAttributes attributes = doc.LoadPrintAttributes();
        lines.reserve(static_cast<size_t>(std::max(list->GetCount(), 0)));
        for (int i = 0; i < list->GetCount(); ++i) {
            CEffect* effect = list->GetEffect(i);
            // A missing effect gives an empty group, so group i still belongs to row i.
            lines.push_back(effect != nullptr
                                ? CPrintPageLayout::SplitPrintText(
                                      CBaseDoc::MakeEffectPrintText(*effect, attributes),
                                      charsPerLine)
                                : std::vector<std::string>());
        }
    }
    CPrintPageLayout layout;
    layout.Layout(lines, linesPerPage);
    return layout;
}

std::string CListPrinting::PageHeader(const std::string& title, int page, int lastPage) {
    return title + "                 Page " + std::to_string(page) + " of " +
           std::to_string(lastPage);
}
