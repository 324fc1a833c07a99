/*
 * Keeps a visible flag for each of two desktops and, when a placement is restored, shows or hides
 * the window by the flag of the current one. Closing a frame that has a document asks first and
 * then closes the document.
 */
#include "lists/ArrayFrm.h"

#include "lists/ProgramServices.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/Document.h"

CArrayFrm::CArrayFrm() = default;

bool CArrayFrm::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    if (!CBaseFrame::CreateFrame(parent, kindName)) return false;
    setMinimumSize(64, 256);
    return true;
}

void CloseListDocumentAfterQuestion(plat::FrameWnd* frame) {
    // The frame must have an active document; OnClose checks this before calling.
    plat::Document* doc = frame->GetActiveDocument();
    std::string text = "Close " + doc->GetTitle() + "?";
    if (plat::MessageBox(text, "KIV", plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    doc->OnCmdMsg(plat::ID_FILE_CLOSE, plat::CN_COMMAND, nullptr);
    // Neither frame nor doc is used from here on, since the close may have ended both.
    if (CProgramServices* program = GetProgramServices()) program->ArrangeDesktopLater();
}

void CArrayFrm::OnClose() {
    if (GetActiveDocument() == nullptr) {
        CBaseFrame::OnClose();
        return;
    }
    CloseListDocumentAfterQuestion(this);
}

void CArrayFrm::SavePlacement(bool save) {
    CBaseFrame::SavePlacement(save);
    if (save || !m_bPlacementReady || m_bRestoring) return;
    ShowWindow(m_bVisible[size_t(GetCurrentDesktop() & 1)] ? plat::SW_SHOW : plat::SW_HIDE);
}

void CArrayFrm::ResetPlacement() {
    m_bVisible = {false, false};
    CBaseFrame::ResetPlacement();
}

std::array<plat::LONG, 2> CArrayFrm::GetDesktopVisibility() const {
    return {m_bVisible[0] ? 1 : 0, m_bVisible[1] ? 1 : 0};
}

void CArrayFrm::SetDesktopVisibility(const std::array<plat::LONG, 2>& visible) {
    m_bVisible = {visible[0] != 0, visible[1] != 0};
}

void CArrayFrm::SetVisibleOnDesktop(int desktop, bool visible) {
    // The mask keeps the index within the two flags: desktop 2 maps to 0, and 3 to 1.
    m_bVisible[size_t(desktop & 1)] = visible;
}

bool CArrayFrm::IsVisibleOnDesktop(int desktop) const {
    return m_bVisible[size_t(desktop & 1)];
}
