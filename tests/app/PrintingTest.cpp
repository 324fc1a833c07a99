// Printing from the program: a start with a print request prints the list
// it names and ends without showing a window; Print Setup chooses where the
// next job goes; the File menu offers the three commands.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>

#include "AppFixture.h"
#include "platform/ui/Menu.h"
#include "support/PrintingSupport.h"

namespace {

using apptest::CuesFile;
using apptest::EffectsFile;

// Runs the printing commands with scripted dialogs and a temporary printer setup in place of a
// user and a printer. The command-line tests hand switches to Start(), which returns false because
// the program is to end rather than run on, and then examine the PDF, the dialogs shown or the
// message boxes. Print Setup and the File menu are tested in a program that was started normally.
// The printer setup is shared with the program, so a test puts its own in place before the step
// that reads or changes it.
class PrintingFromTheProgram : public apptest::AppTest {};

// Where each text first shows in the pages, in page order; -1 when absent.
std::vector<long> Positions(const std::vector<std::string>& pages,
                            const std::vector<std::string>& texts) {
    // The pages are joined so that positions keep rising across page breaks. With a first page of
    // 500 characters, a text at 20 on the second page is found at 520.
    std::string all;
    for (const std::string& page : pages) all += page;
    std::vector<long> at;
    for (const std::string& text : texts) {
        size_t found = all.find(text);
        at.push_back(found == std::string::npos ? -1 : long(found));
    }
    return at;
}

TEST_F(PrintingFromTheProgram, APrintRequestPrintsTheListAndEndsWithoutAWindow) {
    struct Case {
        const char* file;
        kivtest::Bytes bytes;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"show.kiv", CuesFile("show", {"Overture", "Storm", "Bows"}),
         {"show.kiv", "Overture", "Storm", "Bows", "End of Show"}},
        {"library.sou", EffectsFile("library", {"Rain", "Wind"}),
         {"library.sou", "Memo: Rain", "Memo: Wind"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Shutdown() closes each round, so a later round may find no application and has to make
        // its own before Start().
        if (!app) app = std::make_unique<CKIVApp>();
        const std::string path = Put(c.file, c.bytes);
        const std::string pdf = harness.TempPath(std::string(c.file) + ".pdf");
        // Sends the job to a file of its own for this round, which is then read back as text. With
        // the target already set, the print request has no reason to ask for one.
        kivtest::ScopedPrinterSetup setup(kivtest::PrintToFile(pdf));
        // A dialog that did appear would be rejected at once instead of blocking the run, and it
        // would still be recorded in `shown`, which must stay empty.
        kivtest::ScriptedDialogs dialogs([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_FALSE(Start({"/p", path}));
        ASSERT_NE(Main(), nullptr);
        EXPECT_FALSE(Main()->isVisible());
        EXPECT_TRUE(dialogs.shown.empty());
        std::vector<long> at = Positions(kivtest::PdfPages(pdf), c.texts);
        // A text that is missing has position -1 and fails the first check. The second demands the
        // order of the list: "Overture" must start after "show.kiv", "Storm" after "Overture", and
        // so on.
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_GE(at[i], 0) << c.texts[i];
            if (i > 0) {
                EXPECT_GT(at[i], at[i - 1]) << c.texts[i];
            }
        }
        Shutdown();
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(PrintingFromTheProgram, PrintToNamesThePrinterAndAsksWhereItIsMissing) {
    const std::string path = Put("show.kiv", CuesFile("show", {"Overture"}));
    // An empty setup, so the printer name seen later can have come only from the command line.
    kivtest::ScopedPrinterSetup setup(plat::PrinterSetup{});
    std::string asked;
    kivtest::ScriptedDialogs dialogs([&](QDialog& dialog) {
        // The name is read while the Print dialog is up, because that is the moment at which the
        // request must already have put it into the shared setup. Rejecting the dialog then ends
        // the run without a job.
        if (qobject_cast<QPrintDialog*>(&dialog) != nullptr)
            asked = plat::GetPrinterSetup().printerName;
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(Start({"/pt", path, "Stage Manager Laser", "driver", "port"}));
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Print"});
    EXPECT_EQ(asked, "Stage Manager Laser");
    EXPECT_FALSE(Main()->isVisible());
}

TEST_F(PrintingFromTheProgram, AListThatDoesNotOpenPrintsNothing) {
    // The number of boxes is left open here, so one standing answer serves however many appear.
    boxes.AnswerAlways(plat::IDOK);
    kivtest::ScriptedDialogs dialogs([](QDialog&) { return int(QDialog::Rejected); });
    // The file is never written, so opening it has to fail. The print request must then end before
    // it reaches the Print dialog.
    EXPECT_FALSE(Start({"/p", harness.TempPath("missing.kiv")}));
    EXPECT_TRUE(dialogs.shown.empty());
    // The operator is told the list did not open (how often is the opening's business).
    ASSERT_FALSE(boxes.AskedBoxes().empty());
    for (const std::string& text : boxes.Texts())
        EXPECT_NE(text.find("missing.kiv"), std::string::npos) << text;
}

TEST_F(PrintingFromTheProgram, PrintSetupChoosesWhereTheNextJobGoes) {
    ASSERT_TRUE(Start());
    // Starts from an empty setup, so the file name and the landscape layout found afterwards must
    // have come through the dialog.
    kivtest::ScopedPrinterSetup setup(plat::PrinterSetup{});
    const std::string pdf = harness.TempPath("setup.pdf");
    kivtest::ScriptedDialogs dialogs([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (print == nullptr) return int(QDialog::Rejected);
        // The choices are made on the dialog's own printer, as a user would make them. Once the
        // dialog is accepted, the command has to carry them over into the shared setup, which is
        // what the checks below read.
        print->printer()->setOutputFileName(QString::fromStdString(pdf));
        print->printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(Main()->OnCmdMsg(plat::ID_FILE_PRINT_SETUP, plat::CN_COMMAND, nullptr));
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Print Setup"});
    EXPECT_EQ(plat::GetPrinterSetup().outputFile, pdf);
    ASSERT_TRUE(plat::GetPrinterSetup().pageLayout.has_value());
    EXPECT_EQ(plat::GetPrinterSetup().pageLayout->orientation(), QPageLayout::Landscape);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf))) << "setting up prints nothing";
}

TEST_F(PrintingFromTheProgram, TheFileMenuOffersPrintPreviewAndSetup) {
    ASSERT_TRUE(Start());
    QMenu* file = nullptr;
    // Actions without a menu are passed over before their text is compared. The text includes the
    // mnemonic mark, hence "&File" and not "File".
    for (QAction* action : Main()->menuBar()->actions())
        if (action->menu() != nullptr && action->text() == "&File") file = action->menu();
    ASSERT_NE(file, nullptr);
    std::vector<plat::UINT> ids;
    for (QAction* action : file->actions()) ids.push_back(plat::MenuCommandId(action));
    for (plat::UINT id : {plat::ID_FILE_PRINT, plat::ID_FILE_PRINT_PREVIEW, plat::ID_FILE_PRINT_SETUP})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // Without a list to print, Print and Print Preview wait; Print Setup does not.
    plat::UpdateMenu(file, Main());
    // Start() was given no file, so no list was open when the menu was updated. That is what
    // disables Print and Print Preview, while Print Setup needs no list.
    for (QAction* action : file->actions()) {
        plat::UINT id = plat::MenuCommandId(action);
        if (id == plat::ID_FILE_PRINT || id == plat::ID_FILE_PRINT_PREVIEW) {
            EXPECT_FALSE(action->isEnabled()) << id;
        }
        if (id == plat::ID_FILE_PRINT_SETUP) {
            EXPECT_TRUE(action->isEnabled());
        }
        if (id == plat::ID_FILE_PRINT) {
            EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+P"));
        }
    }
}

}  // namespace
