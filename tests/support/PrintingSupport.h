#pragma once
// Printing in tests: modal dialogs answered by a function, jobs sent to a
// PDF file (never to a printer of the machine) and the text pdftotext reads
// back out of a PDF. Header-only; the tests that use it link the framework.
#include <gtest/gtest.h>

#include <QDialog>
#include <QProcess>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Printing.h"

namespace kivtest {

// Answers every modal dialog run through plat::ExecModal while it lives,
// and notes their window titles.
class ScriptedDialogs {
public:
    using Answer = std::function<int(QDialog&)>;
    explicit ScriptedDialogs(Answer answer) : answer_(std::move(answer)) {
        previous_ = plat::SetModalHandler([this](QDialog& dialog) {
            shown.push_back(dialog.windowTitle().toStdString());
            return answer_(dialog);
        });
    }
    ~ScriptedDialogs() { plat::SetModalHandler(std::move(previous_)); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    std::vector<std::string> shown;

private:
    Answer answer_;
    plat::ModalHandler previous_;
};

// The printer setup for the object's lifetime.
class ScopedPrinterSetup {
public:
    explicit ScopedPrinterSetup(plat::PrinterSetup setup) : previous_(plat::GetPrinterSetup()) {
        plat::SetPrinterSetup(std::move(setup));
    }
    ~ScopedPrinterSetup() { plat::SetPrinterSetup(previous_); }
    ScopedPrinterSetup(const ScopedPrinterSetup&) = delete;
    ScopedPrinterSetup& operator=(const ScopedPrinterSetup&) = delete;

private:
    plat::PrinterSetup previous_;
};

inline plat::PrinterSetup PrintToFile(const std::string& path) {
    plat::PrinterSetup setup;
    setup.outputFile = path;
    return setup;
}

// The text of each page of a PDF, as pdftotext lays it out.
inline std::vector<std::string> PdfPages(const std::string& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(120000)) << "pdftotext did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<std::string> pages;
    for (const QString& page : QString::fromUtf8(process.readAllStandardOutput()).split('\f'))
        if (!page.trimmed().isEmpty()) pages.push_back(page.toStdString());
    return pages;
}

}  // namespace kivtest
