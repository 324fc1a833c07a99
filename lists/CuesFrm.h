#pragma once
// The cue list window's frame: the Go and Cues tool bars and the status bar
// with its panes. Closing it closes the whole cue list after a question.
// User-interface thread only.
#include <array>

#include "lists/BaseFrame.h"

namespace plat {
class StatusBar;
class ToolBar;
}  // namespace plat

class CCuesFrm : public CBaseFrame {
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

    bool ToggleCuesToolBar();
    bool ToggleGoToolBar();
    bool ToggleStatusBar();

    std::array<bool, 2> m_bVisible{true, true};
    plat::ToolBar* m_wndCuesBar = nullptr;
    plat::ToolBar* m_wndGoBar = nullptr;
    plat::StatusBar* m_wndStatusBar = nullptr;
};
