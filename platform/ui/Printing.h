#pragma once
// The framework's print protocol on Qt Print Support. A view that prints is
// a Printable: the framework asks it to prepare the job (where it usually
// shows the print dialog through DoPreparePrinting), to begin (measure the
// page and lay the document out), to print each page and to end. The same
// steps draw into a printer, a PDF file or the print preview.
//
// Every job starts from the printer setup: the printer (or PDF file) and the
// paper chosen last in Print Setup or in a print dialog, the system's
// default printer before that. A direct print goes there without a dialog;
// when there is no printer to go to, the print dialog is shown instead.
//
// A PDF is written to a temporary file beside the one named and renamed
// over it once the last page is out, so a failed job leaves no half a file.
//
// User-interface thread only.
#include <QPageLayout>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"

class QPainter;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace plat {

// Where jobs print: a PDF file when `outputFile` is set, else the printer
// named (the system's default printer when the name is empty).
struct PrinterSetup {
    std::string printerName;
    std::string outputFile;
    std::optional<QPageLayout> pageLayout;
};

const PrinterSetup& GetPrinterSetup();
void SetPrinterSetup(PrinterSetup setup);
// Makes `printer` print where the setup says. True when it can print there
// without asking: a PDF file, or a printer that exists.
bool ApplyPrinterSetup(QPrinter& printer);
// Keeps where `printer` prints (after a print dialog was accepted).
void RememberPrinterSetup(const QPrinter& printer);
// The Print Setup command: the print dialog for choosing the printer and
// its paper, without printing. True when the choice was taken.
bool DoPrintSetup(QWidget* parent);

// One print job as the view sees it.
class PrintInfo {
public:
    explicit PrintInfo(QPrinter& printer) : m_pPrinter(&printer) {}

    QPrinter* m_pPrinter;
    bool m_bPreview = false;  // drawing into the print preview
    bool m_bDirect = false;   // no print dialog unless there is no printer
    bool m_bContinuePrinting = true;
    UINT m_nCurPage = 1;

    UINT GetMinPage() const { return minPage_; }
    UINT GetMaxPage() const { return maxPage_; }
    void SetMinPage(UINT page) { minPage_ = page; }
    void SetMaxPage(UINT page) { maxPage_ = page; }

    // The print dialog DoPreparePrinting shows, made for the job's printer;
    // Qt's own print dialog when not set.
    using DialogFactory = std::function<std::unique_ptr<QPrintDialog>(QPrinter*, QWidget*)>;
    DialogFactory m_makeDialog;

private:
    UINT minPage_ = 1;
    UINT maxPage_ = 0xFFFF;
};

class Printable {
public:
    virtual ~Printable() = default;
    // False ends the job before anything is drawn.
    virtual bool OnPreparePrinting(PrintInfo& info) = 0;
    // Called before the pages are drawn, each time they are drawn (the
    // preview draws again when its paper changes); sets the last page.
    virtual void OnBeginPrinting(QPainter& painter, PrintInfo& info) = 0;
    virtual void OnPrint(QPainter& painter, PrintInfo& info) = 0;
    // Once, when the job or the preview is over.
    virtual void OnEndPrinting(PrintInfo& info) = 0;
    // The window dialogs open over.
    virtual QWidget* GetPrintOwner() = 0;
};

// The framework's preparation: applies the printer setup and, unless the
// job is a preview or a direct print with a printer to go to, shows the
// print dialog. True when the job goes on; an accepted dialog's choice is
// kept as the printer setup.
bool DoPreparePrinting(PrintInfo& info, QWidget* parent);

// File Print (`direct`: File Print Direct, no dialog). False when nothing
// was printed (cancelled, or the printer could not be started: the operator
// is told).
bool FilePrint(Printable& view, bool direct);
// File Print Preview. The preview's Print button closes it and runs
// `print` (the view's File Print).
void FilePrintPreview(Printable& view, const std::function<void()>& print);

// Draws the job's pages into a painter that is already on the printer:
// OnBeginPrinting, then each page from the first to the last the view set
// (within the printer's page range when it has one).
void DrawPages(Printable& view, PrintInfo& info, QPainter& painter);

}  // namespace plat
