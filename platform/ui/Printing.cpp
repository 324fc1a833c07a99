/*
 * Runs print jobs and previews from a remembered printer setup through the callbacks of a
 * Printable. FilePrint and FilePrintPreview each create a printer and a PrintInfo and call
 * OnPreparePrinting, from which a view can call DoPreparePrinting to apply the setup and show the
 * dialog. DrawPages then draws the pages, once for a print and at each paint request for a
 * preview. OnEndPrinting follows on every path, including a refused preparation. The setup is a
 * single process-wide value, replaced as a whole by SetPrinterSetup or an accepted dialog.
 */
#include "platform/ui/Printing.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialogs.h"

namespace plat {

namespace {

PrinterSetup& Setup() {
    static PrinterSetup setup;
    return setup;
}

// Where a PDF is drawn before it is renamed over `target`: beside it, so
// that the rename stays on one file system.
QString PartialPdfName(const QString& target) {
    // "/out/cues.pdf" gives "/out/.cues.pdf.part.pdf". The name still ends in .pdf, a suffix by
    // which Qt chooses the PDF format.
    QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".part.pdf"));
}

// The job's pages, in the printer's page range when it has one.
void DrawPageRange(Printable& view, PrintInfo& info, QPainter& painter, bool& first) {
    QPrinter& printer = *info.m_pPrinter;
    UINT from = info.GetMinPage();
    UINT to = info.GetMaxPage();
    // Qt reports 0 for an unset range end. A view with pages 1 to 5 and a printer range of 2 to 9
    // prints 2 to 5; if the ranges do not meet, nothing is drawn.
    if (printer.fromPage() > 0) from = std::max(from, UINT(printer.fromPage()));
    if (printer.toPage() > 0) to = std::min(to, UINT(printer.toPage()));
    // Set again for each copy, since the view may have cleared it to end the one before.
    info.m_bContinuePrinting = true;
    for (UINT page = from; page <= to && info.m_bContinuePrinting; ++page) {
        // The new page comes before each page but the first of the job, so no blank sheet trails.
        // The flag is the caller's, so a second copy starts on a new page as well.
        if (!first) printer.newPage();
        first = false;
        info.m_nCurPage = page;
        view.OnPrint(painter, info);
    }
}

}  // namespace

// The reference is to the live setup: its contents change when the setup is next replaced.
const PrinterSetup& GetPrinterSetup() {
    return Setup();
}

void SetPrinterSetup(PrinterSetup setup) {
    Setup() = std::move(setup);
}

bool ApplyPrinterSetup(QPrinter& printer) {
    const PrinterSetup& setup = Setup();
    if (!setup.outputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(setup.outputFile));
    } else {
        // The file name is cleared first, so that a printer object set to a PDF before does not go
        // on writing there.
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!setup.printerName.empty())
            printer.setPrinterName(QString::fromStdString(setup.printerName));
    }
    // Applied after the format and printer are chosen, because that choice can change the layout.
    if (setup.pageLayout) printer.setPageLayout(*setup.pageLayout);
    if (!setup.outputFile.empty()) return true;
    // Without a printer Qt falls back to PDF with no file: nowhere to print.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        return false;
    // Qt does not take the name of a printer it cannot find, so reading the name back shows
    // whether the stored printer exists.
    return setup.printerName.empty() || printer.printerName().toStdString() == setup.printerName;
}

void RememberPrinterSetup(const QPrinter& printer) {
    // Starting from an empty setup drops the other kind of target: choosing a printer forgets the
    // PDF file, and the reverse.
    PrinterSetup setup;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        setup.outputFile = printer.outputFileName().toStdString();
    else
        setup.printerName = printer.printerName().toStdString();
    setup.pageLayout = printer.pageLayout();
    Setup() = std::move(setup);
}

bool DoPrintSetup(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // The result does not matter here, since the dialog lets the user choose another printer. The
    // call makes the dialog open on the current choice.
    ApplyPrinterSetup(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // It chooses; it does not print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->setText(QStringLiteral("OK"));
    }
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    RememberPrinterSetup(printer);
    return true;
}

bool DoPreparePrinting(PrintInfo& info, QWidget* parent) {
    QPrinter& printer = *info.m_pPrinter;
    bool ready = ApplyPrinterSetup(printer);
    // A preview needs no printer to go to, but the setup was still applied above so that it shows
    // the chosen paper.
    if (info.m_bPreview) return true;
    if (info.m_bDirect && ready) return true;
    std::unique_ptr<QPrintDialog> dialog =
        info.m_makeDialog ? info.m_makeDialog(&printer, parent)
                          : std::make_unique<QPrintDialog>(&printer, parent);
    // A factory that returns null counts as a cancelled dialog, and the remembered setup stays as
    // it was.
    if (!dialog || ExecModal(*dialog) != QDialog::Accepted) return false;
    RememberPrinterSetup(printer);
    return true;
}

void DrawPages(Printable& view, PrintInfo& info, QPainter& painter) {
    // Must come before the page range is read, because the view sets its last page here.
    view.OnBeginPrinting(painter, info);
    bool first = true;
    // A printer that cannot make copies itself (a PDF file) gets them drawn.
    QPrinter& printer = *info.m_pPrinter;
    // Three copies of a two-page document in a PDF are drawn as 1, 2, 1, 2, 1, 2. A preview shows
    // one copy whatever the count.
    int copies = info.m_bPreview || printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    for (int copy = 0; copy < std::max(copies, 1); ++copy) DrawPageRange(view, info, painter, first);
}

bool FilePrint(Printable& view, bool direct) {
    QPrinter printer(QPrinter::HighResolution);
    PrintInfo info(printer);
    info.m_bDirect = direct;
    if (!view.OnPreparePrinting(info)) {
        view.OnEndPrinting(info);
        return false;
    }
    // A PDF goes to a scratch name first and takes its own name when complete.
    const bool toFile =
        printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    // Kept before the printer's file name is replaced; the rename needs it.
    const QString target = printer.outputFileName();
    if (toFile) printer.setOutputFileName(PartialPdfName(target));
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        DrawPages(view, info, painter);
        // Ending the painter completes the output, so it has to happen before the file is renamed.
        printed = painter.end();
    }
    if (toFile) {
        QString partial = printer.outputFileName();
        if (printed) {
            // QFile::rename does not overwrite, so an existing file of that name is removed first.
            QFile::remove(target);
            printed = QFile::rename(partial, target);
        }
        if (!printed) QFile::remove(partial);
    }
    view.OnEndPrinting(info);
    if (!printed)
        MessageBox("Failed to start print job.", "KIV", MB_OK | MB_ICONEXCLAMATION);
    return printed;
}

void FilePrintPreview(Printable& view, const std::function<void()>& print) {
    QPrinter printer(QPrinter::HighResolution);
    PrintInfo info(printer);
    info.m_bPreview = true;
    if (!view.OnPreparePrinting(info)) {
        view.OnEndPrinting(info);
        return;
    }
    QPrintPreviewDialog dialog(&printer, view.GetPrintOwner());
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The handler holds references to the view and the local PrintInfo, which stay valid because
    // the dialog is run and closed within this function. It may run many times, and each run
    // begins with OnBeginPrinting again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&view, &info](QPrinter* target) {
                         info.m_pPrinter = target;
                         QPainter painter(target);
                         DrawPages(view, info, painter);
                     });
    // Its Print button prints as the view does, with the view's own dialog.
    bool printAfter = false;
    for (QAction* action : dialog.findChildren<QAction*>()) {
        if (action->text() != QStringLiteral("Print")) continue;
        // Qt's own handler is detached before ours is connected. Both have the dialog as receiver,
        // so the other order would remove ours too.
        QObject::disconnect(action, &QAction::triggered, &dialog, nullptr);
        QObject::connect(action, &QAction::triggered, &dialog, [&dialog, &printAfter] {
            printAfter = true;
            dialog.accept();
        });
    }
    ExecModal(dialog);
    // The view ends with the same printer it prepared, whichever one the last paint request passed
    // in.
    info.m_pPrinter = &printer;
    view.OnEndPrinting(info);
    // Runs after OnEndPrinting, so the view has finished the preview before a new job begins.
    if (printAfter && print) print();
}

}  // namespace plat
