#pragma once
// The program's message boxes and file prompts in Qt. Both go through a
// replaceable handler, so tests answer them without a screen (see
// tests/support/ScriptedAnswers.h). User-interface thread only, except where
// said.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"

class QDialog;

namespace plat {

// Installs the handler of plat::MessageBox that shows a QMessageBox with the
// requested buttons and icon, parented to the active window. A call from
// another thread gets the built-in answer (standard error, OK or Yes): widgets
// live on the user-interface thread only.
void InstallQtMessageBox();

// Asks for a file name to open (`open`) or to save as. `path` holds the
// proposed name and receives the chosen one. `filter` lists description and
// pattern pairs separated by '|' ("Cue Lists (*.kiv)|*.kiv|All Files (*.*)|*.*",
// several patterns of one pair separated by ';'). When saving, a name
// without an extension gets `defaultExtension` (without its dot). False
// when the user cancelled; `path` is then unchanged.
bool PromptFileName(std::string& path, bool open, const std::string& title,
                    const std::string& filter, const std::string& defaultExtension);

using FilePromptHandler =
    std::function<bool(std::string& path, bool open, const std::string& title,
                       const std::string& filter, const std::string& defaultExtension)>;
// An empty handler restores the QFileDialog one. Returns the previous handler
// (empty when it was the built-in one).
FilePromptHandler SetFilePromptHandler(FilePromptHandler handler);

// Asks the user to pick one of `items` (File New's "Cues" or "Effects");
// the index chosen, -1 when cancelled. Replaceable like the file prompt.
int PromptChoice(const std::string& title, const std::string& label,
                 const std::vector<std::string>& items);
using ChoiceHandler = std::function<int(const std::string& title, const std::string& label,
                                        const std::vector<std::string>& items)>;
ChoiceHandler SetChoiceHandler(ChoiceHandler handler);

// Runs a modal dialog and returns its result code (QDialog::Accepted or
// Rejected). A handler, when installed, runs in place of exec(): tests use
// it to answer dialogs (it may also press their buttons). Replaceable like
// the file prompt.
int ExecModal(QDialog& dialog);
using ModalHandler = std::function<int(QDialog& dialog)>;
ModalHandler SetModalHandler(ModalHandler handler);

// The '|' filter as Qt name filters joined by ";;": "Cue Lists (*.kiv);;All Files (*)".
std::string ToQtNameFilters(const std::string& filter);

}  // namespace plat
