/*
 * Builds the cue list window's bars, works out where its drop-down menus open, and keeps for each
 * of the two desktops whether the window is shown. The bars exist only after CreateFrame has
 * succeeded, and the toggles use them without a check. The flags in m_bVisible merely record the
 * choice: the window follows them when SavePlacement(false) restores a placement, while
 * SaveBarPlacement goes the other way and stores one.
 */
#include "lists/CuesFrm.h"

#include "lists/ArrayFrm.h"
#include "lists/Desktop.h"
#include "lists/ProgramServices.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Window.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Document.h"

namespace {
constexpr plat::UINT ID_GO = 33000;
constexpr plat::UINT ID_DELETE = 32905, ID_PROPERTIES = 32906;
constexpr plat::UINT ID_INDICATOR_CUE = 32858, ID_INDICATOR_SELECTED = 32860,
                     ID_INDICATOR_PATCH = 32859;
}  // namespace

CCuesFrm::CCuesFrm() = default;

bool CCuesFrm::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    if (!CBaseFrame::CreateFrame(parent, kindName)) return false;
    m_wndGoBar = new plat::ToolBar("Go");
    m_wndGoBar->SetButtons({{ID_GO, ":/icons/go.svg", "Go!"}}, this);
    AddToolBar(m_wndGoBar);
    m_wndCuesBar = new plat::ToolBar("Cues");
    m_wndCuesBar->SetButtons(
        {{ID_TOOLBAR_INSERT_EFFECT, ":/icons/insert-effect.svg", "Insert Effect"},
         {ID_TOOLBAR_INSERT_SPECIAL, ":/icons/insert-special.svg", "Insert Special Cue"},
         {ID_TOOLBAR_REPLACE_CUE, ":/icons/replace-cue.svg", "Replace Cue"},
         {plat::ID_SEPARATOR, {}, {}},
         {ID_DELETE, ":/icons/delete.svg", "Delete"},
         {ID_PROPERTIES, ":/icons/properties.svg", "Properties"}},
        this);
    AddToolBar(m_wndCuesBar);
    m_wndStatusBar = new plat::StatusBar;
    // The ids and the texts pair up by position. The first pane has no id of its own; CCuesView
    // writes its messages there as pane 0.
    m_wndStatusBar->SetIndicators(
        {plat::ID_SEPARATOR, ID_INDICATOR_CUE, ID_INDICATOR_SELECTED, ID_INDICATOR_PATCH},
        {"", "Cue Q0.00", "Selected: 999", "I-1-1"});
    SetStatusBar(m_wndStatusBar);
    return true;
}

// Without a document there is nothing to ask about and just this frame closes; otherwise the
// question decides about the whole document.
void CCuesFrm::OnClose() {
    if (GetActiveDocument() == nullptr) {
        CBaseFrame::OnClose();
        return;
    }
    CloseListDocumentAfterQuestion(this);
}

QPoint CCuesFrm::DropDownPoint(plat::UINT buttonId) const {
    int index = m_wndCuesBar != nullptr ? m_wndCuesBar->CommandToIndex(buttonId) : -1;
    // Without the bar or the button the menu opens at the frame's top left corner.
    if (index < 0) return mapToGlobal(QPoint(0, 0));
    plat::RECT r = m_wndCuesBar->GetItemRect(index);
    return QPoint(r.left, r.bottom);
}

bool CCuesFrm::IsBarVisible(plat::UINT commandId) const {
    const QWidget* bar = commandId == ID_CUES_TOOLBAR ? static_cast<QWidget*>(m_wndCuesBar)
                         : commandId == ID_GO_TOOLBAR ? static_cast<QWidget*>(m_wndGoBar)
                         : commandId == ID_CUES_STATUS_BAR ? static_cast<QWidget*>(m_wndStatusBar)
                                                           : nullptr;
    // isHidden tells whether the bar itself was hidden, so a bar counts as shown even while its
    // frame is not on the screen.
    return bar != nullptr && !bar->isHidden();
}

bool CCuesFrm::ToggleCuesToolBar() {
    ShowControlBar(m_wndCuesBar, m_wndCuesBar->isHidden());
    return !m_wndCuesBar->isHidden();
}

bool CCuesFrm::ToggleGoToolBar() {
    ShowControlBar(m_wndGoBar, m_wndGoBar->isHidden());
    return !m_wndGoBar->isHidden();
}

bool CCuesFrm::ToggleStatusBar() {
    ShowControlBar(m_wndStatusBar, m_wndStatusBar->isHidden());
    return !m_wndStatusBar->isHidden();
}

void CCuesFrm::SavePlacement(bool save) {
    if (save || !m_bPlacementReady || m_bRestoring) {
        CBaseFrame::SavePlacement(save);
        return;
    }
    int d = GetCurrentDesktop() & 1;
    // Before the edit desktop has a placement of its own, both tool bars start out shown, whatever
    // the play desktop left hidden.
    if (d == DESKTOP_EDIT && !WasPlaced(DESKTOP_EDIT)) {
        ShowControlBar(m_wndCuesBar, true);
        ShowControlBar(m_wndGoBar, true);
    }
    CBaseFrame::SavePlacement(false);
    ShowWindow(m_bVisible[size_t(d)] ? plat::SW_SHOW : plat::SW_HIDE);
    // Last, because the restore above may have shown the bar again.
    if (d == DESKTOP_PLAY) ShowControlBar(m_wndCuesBar, false);
}

void CCuesFrm::ResetPlacement() {
    m_bVisible = {true, true};
    CBaseFrame::ResetPlacement();
}

bool CCuesFrm::SaveBarPlacement(QWidget* bar) {
    if (bar != m_wndCuesBar && bar != m_wndGoBar) return false;
    SavePlacement(true);
    return true;
}

std::array<plat::LONG, 2> CCuesFrm::GetDesktopVisibility() const {
    return {m_bVisible[0] ? 1 : 0, m_bVisible[1] ? 1 : 0};
}

void CCuesFrm::SetDesktopVisibility(const std::array<plat::LONG, 2>& visible) {
    m_bVisible = {visible[0] != 0, visible[1] != 0};
}

void CCuesFrm::SetVisibleOnDesktop(int desktop, bool visible) {
    // The & 1 keeps the index within the two flags.
    m_bVisible[size_t(desktop & 1)] = visible;
}

bool CCuesFrm::IsVisibleOnDesktop(int desktop) const {
    return m_bVisible[size_t(desktop & 1)];
}
