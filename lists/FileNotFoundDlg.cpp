/*
 * Asks the user what to do about a file that was not found and returns the choice as a dialog
 * result code. ShowFileNotFound first consults a replaceable handler and builds the modal dialog
 * only when none is set. Both it and SetFileNotFoundHandler reach that handler through one
 * accessor.
 */
#include "lists/FileNotFoundDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/core/MessageBox.h"

namespace {
FileNotFoundHandler& Handler() {
    // Created empty on first use and shared by the functions below, so a handler stays in force
    // until it is replaced.
    static FileNotFoundHandler handler;
    return handler;
}
}  // namespace

CFileNotFoundDlg::CFileNotFoundDlg(const std::string& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find File"));
    auto* message = new QLabel(QString::fromStdString(text), this);
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setMinimumWidth(360);
    auto* find = new QPushButton(QStringLiteral("&Find..."), this);
    auto* findAll = new QPushButton(QStringLiteral("&Find All..."), this);
    auto* skip = new QPushButton(QStringLiteral("Skip"), this);
    find->setDefault(true);
    // Each button ends exec() with its own code, which ShowFileNotFound tests.
    connect(find, &QPushButton::clicked, this, [this] { done(plat::IDOK); });
    connect(findAll, &QPushButton::clicked, this, [this] { done(kFindAll); });
    connect(skip, &QPushButton::clicked, this, [this] { done(plat::IDCANCEL); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {find, findAll, skip}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(buttons);
}

int ShowFileNotFound(const std::string& text, QWidget* parent) {
    // The handler's result is passed on as it is, without the mapping to IDCANCEL below.
    if (Handler()) return Handler()(text);
    CFileNotFoundDlg dialog(text, parent);
    int result = dialog.exec();
    // Escape or the close box count as Skip.
    return result == plat::IDOK || result == CFileNotFoundDlg::kFindAll ? result : plat::IDCANCEL;
}

FileNotFoundHandler SetFileNotFoundHandler(FileNotFoundHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}
