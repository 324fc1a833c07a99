/*
 * Shows message boxes, file prompts, choice lists and modal dialogs through Qt, and lets a program
 * put its own handlers in place of the last three. Each public prompt copies its handler under the
 * shared lock, releases the lock and then calls the handler, or falls back to the Qt dialog when
 * none is set. The message box works the other way round: InstallQtMessageBox registers the Qt
 * version as the handler. File filters arrive as description and pattern pairs separated by bars
 * and are rewritten into Qt's form before use.
 */
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Guards the three handlers below. It is held only while one is copied or swapped, not while a
// dialog is open.
std::mutex g_lock;
FilePromptHandler g_filePrompt;
ChoiceHandler g_choice;
ModalHandler g_modal;

QMessageBox::Icon IconOf(UINT type) {
    // The icon is held in the second hex digit of type and the button set in the lowest one, so
    // each is masked out before comparing.
    switch (type & 0xF0) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The window a box is shown over. A splash screen is not one: it goes away
// by itself (taking its children with it) while the box may still be open.
QWidget* OwnerForBox() {
    QWidget* active = QApplication::activeWindow();
    // A null owner makes the box a top-level window of its own, which is also what happens when no
    // window is active.
    if (active == nullptr || active->windowType() == Qt::SplashScreen) return nullptr;
    return active;
}

int ShowQtMessageBox(const std::string& text, const std::string& caption, UINT type) {
    UINT buttons = type & 0x0F;
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets may be used only on the application's thread. Elsewhere, or without a QApplication,
    // the text goes to stderr and the answer is Yes or OK without anyone being asked, so callers
    // on worker threads must be able to live with that answer.
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
    }
    QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, OwnerForBox());
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    int closed = IDCANCEL;  // what closing the box without a button means
    switch (buttons) {
        case MB_OKCANCEL:
            choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES},
                       {QMessageBox::No, IDNO},
                       {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            // This box has no Cancel button and its callers expect Yes or No, so closing it counts
            // as No.
            closed = IDNO;
            break;
        default:
            choices = {{QMessageBox::Ok, IDOK}};
            closed = IDOK;
            break;
    }
    for (const Choice& choice : choices) box.addButton(choice.button);
    // The first choice listed is the default button, so the order in the tables above matters:
    // Enter gives OK or Yes.
    box.setDefaultButton(choices.front().button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // The clicked button is compared with the box's own button for each choice. If none matches,
    // the answer is the one chosen above for closing the box.
    for (const Choice& choice : choices)
        if (clicked && clicked == box.button(choice.button)) return choice.answer;
    return closed;
}

// Strips spaces and tabs only, and text made up of nothing else becomes empty.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Empty parts are kept, so "a|b|" gives "a", "b" and "". ToQtNameFilters relies on this to keep
// descriptions and patterns in step. Empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// path is both input and output: when not empty it preselects a file, and it is overwritten only
// after the user accepts. On cancel it keeps its old value and the result is false.
bool QtFilePrompt(std::string& path, bool open, const std::string& title, const std::string& filter,
                  const std::string& defaultExtension) {
    QFileDialog dialog(OwnerForBox(), QString::fromStdString(title));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    std::string filters = ToQtNameFilters(filter);
    if (!filters.empty())
        dialog.setNameFilters(QString::fromStdString(filters).split(QStringLiteral(";;")));
    std::string extension = defaultExtension;
    // Both ".txt" and "txt" are accepted as the default extension.
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    if (!extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(extension));
    if (!path.empty()) dialog.selectFile(QString::fromStdString(path));
    if (dialog.exec() != QDialog::Accepted) return false;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.front().toStdString();
    return true;
}

}  // namespace

void InstallQtMessageBox() {
    SetMessageBoxHandler(ShowQtMessageBox);
}

bool PromptFileName(std::string& path, bool open, const std::string& title,
                    const std::string& filter, const std::string& defaultExtension) {
    FilePromptHandler handler;
    {
        std::lock_guard lock(g_lock);
        // The handler is copied so that it can run without the lock. std::mutex is not recursive,
        // so a handler that prompted again or replaced itself while the lock was held would
        // deadlock.
        handler = g_filePrompt;
    }
    if (handler) return handler(path, open, title, filter, defaultExtension);
    return QtFilePrompt(path, open, title, filter, defaultExtension);
}

FilePromptHandler SetFilePromptHandler(FilePromptHandler handler) {
    std::lock_guard lock(g_lock);
    // The previous handler is handed back so the caller can restore it later. Setting an empty
    // handler brings back the Qt dialog.
    FilePromptHandler previous = std::move(g_filePrompt);
    g_filePrompt = std::move(handler);
    return previous;
}

int PromptChoice(const std::string& title, const std::string& label,
                 const std::vector<std::string>& items) {
    ChoiceHandler handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_choice;
    }
    if (handler) return handler(title, label, items);
    QDialog dialog(OwnerForBox());
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(label)));
    auto* list = new QListWidget;
    for (const std::string& item : items) list->addItem(QString::fromStdString(item));
    // The first row starts selected, so accepting at once gives 0 and not -1.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Cancelling gives -1, which callers must check before using the result as an index. A
    // handler's own answer is returned above without a range check.
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
}

ChoiceHandler SetChoiceHandler(ChoiceHandler handler) {
    std::lock_guard lock(g_lock);
    ChoiceHandler previous = std::move(g_choice);
    g_choice = std::move(handler);
    return previous;
}

int ExecModal(QDialog& dialog) {
    ModalHandler handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_modal;
    }
    // The handler receives the dialog itself and its result stands in for that of exec, so a
    // program can fill in or answer a dialog without showing it.
    if (handler) return handler(dialog);
    return dialog.exec();
}

ModalHandler SetModalHandler(ModalHandler handler) {
    std::lock_guard lock(g_lock);
    ModalHandler previous = std::move(g_modal);
    g_modal = std::move(handler);
    return previous;
}

// Example: "Text|*.txt;*.log|All Files (*.*)|*|" becomes "Text (*.txt *.log);;All Files (*)". Bars
// separate the input fields and semicolons the patterns, while Qt wants spaces between patterns
// and two semicolons between filters.
std::string ToQtNameFilters(const std::string& filter) {
    std::vector<std::string> parts = Split(filter, '|');
    std::string result;
    // Takes two parts at a time. The empty part after a closing bar has no partner, so the loop
    // condition drops it, as it does a description without a pattern field.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = Trimmed(parts[i]);
        std::string patterns;
        for (const std::string& part : Split(parts[i + 1], ';')) {
            std::string pattern = Trimmed(part);
            if (pattern.empty()) continue;
            if (pattern == "*.*") pattern = "*";  // Qt's "*.*" needs a dot in the name
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern;
        }
        if (description.empty() && patterns.empty()) continue;
        // A description whose pattern field is blank still gets an entry, one that matches every
        // file.
        if (patterns.empty()) patterns = "*";
        // The description usually repeats its patterns in brackets; Qt takes
        // the patterns from the brackets, so they are replaced by the real ones.
        if (!description.empty() && description.back() == ')') {
            // Only the last bracket is cut, so "Text (old) (*.txt)" keeps "Text (old)" as its
            // description.
            size_t open = description.rfind('(');
            if (open != std::string::npos) description = Trimmed(description.substr(0, open));
        }
        if (!result.empty()) result += ";;";
        result += description.empty() ? "(" + patterns + ")" : description + " (" + patterns + ")";
    }
    return result;
}

}  // namespace plat
