#pragma once
// The cue list window's frame: the Go and Cues tool bars and the status bar
// with its panes. Closing it closes the whole cue list after a question.
// User-interface thread only.
#include <QPoint>
#include <array>

#include "lists/BaseFrame.h"
#include "lists/Desktop.h"

namespace plat {
class StatusBar;
class ToolBar;
}  // namespace plat

// The Cues tool bar's buttons that drop down menus, and Replace Cue.
constexpr plat::UINT ID_TOOLBAR_INSERT_EFFECT = 1005;
constexpr plat::UINT ID_TOOLBAR_INSERT_SPECIAL = 1006;
constexpr plat::UINT ID_TOOLBAR_REPLACE_CUE = 1007;
// The View commands that show and hide the frame's bars.
constexpr plat::UINT ID_CUES_TOOLBAR = 32914;
constexpr plat::UINT ID_GO_TOOLBAR = 32915;
constexpr plat::UINT ID_CUES_STATUS_BAR = 32936;

class CCuesFrm : public CBaseFrame, public CDesktopVisibility {
    Q_OBJECT
public:
    CCuesFrm();
    bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) override;
    // "Close %s?": Yes closes the document with all its windows.
    void OnClose() override;

    // After a restore the frame is shown or hidden by its flag of the
    // desktop; the Cues tool bar is hidden on the play desktop.
    void SavePlacement(bool save) override;
    void ResetPlacement() override;
    bool SaveBarPlacement(QWidget* bar) override;
    bool HasDesktopVisibility() const override { return true; }
    std::array<plat::LONG, 2> GetDesktopVisibility() const override;
    void SetDesktopVisibility(const std::array<plat::LONG, 2>& visible) override;
    void SetVisibleOnDesktop(int desktop, bool visible) override;
    bool IsVisibleOnDesktop(int desktop) const override;

    bool ToggleCuesToolBar();
    bool ToggleGoToolBar();
    bool ToggleStatusBar();
    // Whether the bar a View command toggles (ID_CUES_TOOLBAR, ID_GO_TOOLBAR,
    // ID_CUES_STATUS_BAR) is shown.
    bool IsBarVisible(plat::UINT commandId) const;

    // Where a drop-down menu of a Cues tool-bar button opens (screen coordinates).
    QPoint DropDownPoint(plat::UINT buttonId) const;

    std::array<bool, 2> m_bVisible{true, true};
    plat::ToolBar* m_wndCuesBar = nullptr;
    plat::ToolBar* m_wndGoBar = nullptr;
    plat::StatusBar* m_wndStatusBar = nullptr;
};
