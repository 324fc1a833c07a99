#include "app/CommandInterfaceDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/MainFrame.h"

// The console as the engine knows it: the parent of the registered edit,
// to which a remote command posts the OK command.
class CCommandInterfaceDlg::ConsoleWindow : public plat::Window {
public:
    explicit ConsoleWindow(CCommandInterfaceDlg* dialog) : dialog_(dialog) {}
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (msg == plat::WM_COMMAND && wParam == 1) {
            dialog_->OnRemoteOK();
            return 0;
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    CCommandInterfaceDlg* dialog_;
};

CCommandInterfaceDlg::CCommandInterfaceDlg(QWidget* parent, plat::HWND owner)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      owner_(owner),
      console_(std::make_unique<ConsoleWindow>(this)),
      editWindow_(std::make_unique<plat::Window>()) {
    setWindowTitle("Command Interface");
    setObjectName("CommandInterface");
    setModal(false);
    console_->Create("CommandInterface", nullptr, 1414);
    editWindow_->Create("CommandEdit", console_.get(), 1290);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("CommandEdit");
    edit_->setMaxLength(int(CCommandParser::kMaxLine));
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName("StatusLine");
    statusLine_->setTextFormat(Qt::PlainText);
    // The edit 4 pixels inside the window, the status line 2 pixels under it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(edit_);
    layout->addWidget(statusLine_);
    // It can only be stretched sideways.
    const int height = layout->sizeHint().height();
    setMinimumSize(128, height);
    setMaximumSize(800, height);
    resize(300, height);
    connect(edit_, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { OnOK(); });
    OnTextChanged();
}

CCommandInterfaceDlg::~CCommandInterfaceDlg() {
    editWindow_->DestroyWindow();
    console_->DestroyWindow();
}

plat::Window* CCommandInterfaceDlg::GetEditWindow() const {
    return editWindow_.get();
}

std::string CCommandInterfaceDlg::GetCommandText() const {
    return edit_->text().toStdString();
}

void CCommandInterfaceDlg::SetCommandText(const std::string& text) {
    edit_->setText(QString::fromStdString(text));
    edit_->setCursorPosition(edit_->text().size());
    // The same text again changes nothing, but the line is still parsed.
    OnTextChanged();
}

void CCommandInterfaceDlg::SetStatusText(const std::string& text) {
    status_ = text;
    ShowStatus();
}

void CCommandInterfaceDlg::ShowStatus() {
    // The tabs after "Accepted:" and "Invalid :" line the text up.
    QString shown = QString::fromStdString(status_);
    shown.replace('\t', "    ");
    statusLine_->setText(shown);
}

void CCommandInterfaceDlg::OnTextChanged() {
    const std::string text = GetCommandText();
    editWindow_->SetWindowText(text);
    parser_.ParseCommand(text);
    SetStatusText(parser_.GetStatusText());
}

void CCommandInterfaceDlg::OnRemoteOK() {
    // The engine wrote the line into the edit's window; it is typed now.
    SetCommandText(editWindow_->GetWindowText());
    OnOK();
}

void CCommandInterfaceDlg::OnOK() {
    const std::string text = GetCommandText();
    if (parser_.IsComplete()) {
        if (parser_.ParseCommand(text, true) && owner_ != 0)
            plat::SendMessage(owner_, WM_COMMANDINTERFACE_EXECUTE, 0, 0);
        // The result stays in the status line until the operator types again.
        const QSignalBlocker quiet(edit_);
        edit_->clear();
        editWindow_->SetWindowText(std::string());
    } else if (!parser_.HasError()) {
        SetCommandText(parser_.GetCompletionText());
    }
}

void CCommandInterfaceDlg::ReportMove() {
    if (reports_ && owner_ != 0) plat::SendMessage(owner_, WM_COMMANDINTERFACE_MOVED, 0, 0);
}

void CCommandInterfaceDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    ReportMove();
}

void CCommandInterfaceDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ReportMove();
}

void CCommandInterfaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown without being activated: a click anywhere in it, or the
    // window system's focus, still lands the keys in the line.
    edit_->setFocus();
}

void CCommandInterfaceDlg::closeEvent(QCloseEvent* event) {
    // Only the main window hides or destroys the console.
    event->ignore();
}
