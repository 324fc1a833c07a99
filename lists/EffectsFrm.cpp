/*
 * Builds the frame around an effects list, puts a tool bar and a status bar on it, and ties the
 * tool bar's visibility to the current desktop. CreateFrame has to succeed first, since the other
 * methods use the two bar pointers without a check. Play and Stop take turns in one tool bar slot,
 * and the view decides when to swap them.
 */
#include "lists/EffectsFrm.h"

#include "lists/Desktop.h"
#include "platform/ui/ControlBars.h"

namespace {
// ID_PLAY_SAMPLE and ID_STOP_SAMPLE must match the view's ids of the same names, because the view
// looks the buttons up by them.
constexpr plat::UINT ID_INSERT_EFFECT = 1094, ID_DELETE_EFFECT = 32873, ID_PROPERTIES = 32906,
                     ID_PLAY_SAMPLE = 32874, ID_STOP_SAMPLE = 32875, ID_SORT_EFFECTS = 1095;
constexpr plat::UINT ID_INDICATOR_TYPE = 32995, ID_INDICATOR_COUNT = 32862;
// Zero-based position in the SetButtons list below: insert 0, delete 1, properties 2, play 3.
// Reordering that list means changing this number.
constexpr int kPlayButton = 3;
}  // namespace

CEffectsFrm::CEffectsFrm() = default;

bool CEffectsFrm::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    if (!CBaseFrame::CreateFrame(parent, kindName)) return false;
    m_wndToolBar = new plat::ToolBar("Effects");
    m_wndToolBar->SetButtons({{ID_INSERT_EFFECT, ":/icons/insert-effect.svg", "Insert Effect"},
                              {ID_DELETE_EFFECT, ":/icons/delete.svg", "Delete Effect"},
                              {ID_PROPERTIES, ":/icons/properties.svg", "Properties"},
                              {ID_PLAY_SAMPLE, ":/icons/play.svg", "Play Sample"},
                              {ID_SORT_EFFECTS, ":/icons/sort.svg", "Sort Effects"}},
                             this);
    AddToolBar(m_wndToolBar);
    m_wndStatusBar = new plat::StatusBar;
    m_wndStatusBar->SetIndicators({plat::ID_SEPARATOR, ID_INDICATOR_TYPE, ID_INDICATOR_COUNT},
                                  {"", "{Default}", "Effects: 9999"});
    SetStatusBar(m_wndStatusBar);
    return true;
}

bool CEffectsFrm::ToggleToolBar() {
    ShowControlBar(m_wndToolBar, !m_wndToolBar->isVisible());
    return m_wndToolBar->isVisible();
}

void CEffectsFrm::ShowStopButton() {
    m_wndToolBar->SetButtonInfo(kPlayButton, ID_STOP_SAMPLE, ":/icons/stop.svg", "Stop Sample");
}

void CEffectsFrm::ShowPlayButton() {
    m_wndToolBar->SetButtonInfo(kPlayButton, ID_PLAY_SAMPLE, ":/icons/play.svg", "Play Sample");
}

void CEffectsFrm::ShowStatusText(const std::string& text) {
    m_wndStatusBar->SetPaneText(0, text);
}

void CEffectsFrm::SavePlacement(bool save) {
    int d = GetCurrentDesktop() & 1;
    if (!m_bPlacementReady || m_bRestoring) return;
    if (save) {
        if (d == DESKTOP_PLAY) ShowControlBar(m_wndToolBar, false);
        CBaseFrame::SavePlacement(true);
        return;
    }
    // Read before the placement is restored, since the answer decides both the tool bar's state
    // and the minimised start below.
    bool placed = WasPlaced(d);
    if (d == DESKTOP_PLAY)
        ShowControlBar(m_wndToolBar, false);
    else if (!placed)
        ShowControlBar(m_wndToolBar, true);
    CBaseFrame::SavePlacement(false);
    // An effects list is not for the show: on a play desktop where it was
    // never placed it starts minimised.
    if (d == DESKTOP_PLAY && !placed) {
        ShowWindow(plat::SW_SHOWMINIMIZED);
        CBaseFrame::SavePlacement(true);
    }
}

bool CEffectsFrm::SaveBarPlacement(QWidget* bar) {
    if (bar != m_wndToolBar) return false;
    SavePlacement(true);
    return true;
}
