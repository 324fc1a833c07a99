// The main frame's command interface console: its creation with the frame,
// its place and visibility per desktop, the Command Interface command, the
// execution of what the operator entered there and the remote commands.
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "app/CommandExecutor.h"
#include "app/CommandInterfaceDlg.h"
#include "app/MainFrame.h"
#include "engine/core/EffectEngine.h"
#include "lists/Desktop.h"

namespace {

bool IsEmpty(const plat::RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

void CMainFrame::AddCommandInterfaceCommands() {
    AddCommand(ID_VIEW_COMMAND_INTERFACE, [this] { OnCommandInterface(); });
    AddUpdate(ID_VIEW_COMMAND_INTERFACE, [this](plat::CmdUI* ui) {
        ui->Enable(m_pCommandInterface != nullptr);
        ui->SetCheck(m_pCommandInterface != nullptr && m_pCommandInterface->isVisible());
    });
}

void CMainFrame::CreateCommandInterface() {
    if (m_pCommandInterface != nullptr) return;
    m_pCommandInterface = new CCommandInterfaceDlg(this, GetMessageWindow());
    m_pCommandInterface->EnableReports();
    if (IsEmpty(m_rcConsole[size_t(GetCurrentDesktop() & 1)])) PlaceCommandInterface();
}

void CMainFrame::DestroyCommandInterface() {
    if (m_pCommandInterface == nullptr) return;
    CCommandInterfaceDlg* console = m_pCommandInterface;
    m_pCommandInterface = nullptr;
    AttachCommandInterfaceToEngine();
    m_bConsoleVisible[size_t(GetCurrentDesktop() & 1)] = false;
    delete console;
}

void CMainFrame::AttachCommandInterfaceToEngine() {
    if (m_pEngine != nullptr)
        m_pEngine->SetCommandInterface(
            m_pCommandInterface != nullptr ? m_pCommandInterface->GetEditWindow() : nullptr);
}

void CMainFrame::PlaceCommandInterface() {
    if (m_pCommandInterface == nullptr) return;
    const plat::RECT& r = m_rcConsole[size_t(GetCurrentDesktop() & 1)];
    if (!IsEmpty(r)) {
        m_pCommandInterface->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        return;
    }
    // Centred over the frame with its own size.
    QRect frame = geometry();
    QSize size = m_pCommandInterface->size();
    m_pCommandInterface->move(frame.center().x() - size.width() / 2,
                              frame.center().y() - size.height() / 2);
}

void CMainFrame::FocusCommandInterface() {
    if (m_pCommandInterface == nullptr || !m_pCommandInterface->isVisible()) return;
    m_pCommandInterface->activateWindow();
    m_pCommandInterface->GetEdit()->setFocus();
}

void CMainFrame::OnCommandInterface() {
    if (m_pCommandInterface == nullptr) return;
    const size_t d = size_t(GetCurrentDesktop() & 1);
    if (m_pCommandInterface->isVisible()) {
        m_pCommandInterface->hide();
        m_bConsoleVisible[d] = false;
        return;
    }
    PlaceCommandInterface();
    m_pCommandInterface->show();
    m_bConsoleVisible[d] = true;
    FocusCommandInterface();
}

void CMainFrame::OnCommandInterfaceExecute() {
    if (m_pCommandInterface == nullptr) return;
    std::string result = CCommandExecutor(*this).Execute(m_pCommandInterface->GetParser());
    // The command may have closed the program's windows, the console with them.
    if (m_pCommandInterface != nullptr) m_pCommandInterface->SetStatusText(result);
}

void CMainFrame::OnCommandInterfaceMoved() {
    if (m_pCommandInterface == nullptr || !m_pCommandInterface->isVisible()) return;
    QRect g = m_pCommandInterface->geometry();
    m_rcConsole[size_t(GetCurrentDesktop() & 1)] =
        plat::RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CMainFrame::RunRemoteCommand(const std::string& line) {
    if (m_pEngine == nullptr) return;
    // The engine types the line into the console and presses Enter there;
    // the text is ours and lives until the engine has taken it.
    std::string text = line.substr(0, CCommandParser::kMaxLine);
    const char* pointer = text.c_str();
    plat::SendMessage(m_pEngine->GetSafeHwnd(), WM_ENGINE_GETVALUE, VALUE_COMMAND_TEXT,
                      reinterpret_cast<plat::LPARAM>(&pointer));
}
