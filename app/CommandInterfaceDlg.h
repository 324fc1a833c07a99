#pragma once
// The command interface console: a small modeless window of the main frame
// with a one-line command edit and a status line under it. Every change of
// the line is parsed and shown in the status line ("Accepted:" or
// "Invalid :" with the canonical form or a hint); Enter completes a line
// typed in part, or has the owner execute a complete command
// (WM_COMMANDINTERFACE_EXECUTE, sent), which writes its result back into
// the status line. Moves and size changes are reported to the owner
// (WM_COMMANDINTERFACE_MOVED) once reports are enabled.
//
// The edit also exists as a message window that the engine is given: a
// remote command sets its text and posts the console's OK (WM_COMMAND 1),
// which runs as if the operator had typed the line and pressed Enter.
//
// User-interface thread only.
#include <QDialog>
#include <memory>
#include <string>

#include "app/CommandParser.h"
#include "platform/core/Window.h"

class QLabel;
class QLineEdit;

class CCommandInterfaceDlg : public QDialog {
    Q_OBJECT
public:
    // `owner`: the window that executes commands and hears of moves.
    CCommandInterfaceDlg(QWidget* parent, plat::HWND owner);
    ~CCommandInterfaceDlg() override;

    void EnableReports() { reports_ = true; }
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const { return status_; }
    std::string GetCommandText() const;
    // As if typed: the status line follows.
    void SetCommandText(const std::string& text);
    // Enter: completes the line or executes it.
    void OnOK();

    // The parse of the line, for the executor (slots, readers).
    const CCommandParser& GetParser() const { return parser_; }
    bool GetParsedArgs(std::string& command, std::string& field, std::string& argument,
                       std::string& cueNumber, std::string& list) const {
        return parser_.GetParsedArgs(command, field, argument, cueNumber, list);
    }
    // The edit's message window, registered with the engine.
    plat::Window* GetEditWindow() const;
    QLineEdit* GetEdit() const { return edit_; }
    QLabel* GetStatusLine() const { return statusLine_; }

    // Esc does nothing: the console stays open.
    void reject() override {}
    void accept() override { OnOK(); }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ConsoleWindow;
    void OnTextChanged();
    void OnRemoteOK();
    void ShowStatus();
    void ReportMove();

    CCommandParser parser_;
    QLineEdit* edit_ = nullptr;
    QLabel* statusLine_ = nullptr;
    std::string status_;
    plat::HWND owner_ = 0;
    bool reports_ = false;
    std::unique_ptr<ConsoleWindow> console_;
    std::unique_ptr<plat::Window> editWindow_;
};
