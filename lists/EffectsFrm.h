#pragma once
// The effects list window's frame: its tool bar (with the Play Sample
// button that turns into Stop Sample while a sample plays) and status bar.
// User-interface thread only.
#include "lists/BaseFrame.h"

namespace plat {
class StatusBar;
class ToolBar;
}  // namespace plat

class CEffectsFrm : public CBaseFrame {
    Q_OBJECT
public:
    CEffectsFrm();
    bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) override;

    // The tool bar is for editing: hidden on the play desktop.
    void SavePlacement(bool save) override;
    bool SaveBarPlacement(QWidget* bar) override;

    bool ToggleToolBar();
    void ShowStopButton();
    void ShowPlayButton();
    void ShowStatusText(const std::string& text);

    plat::ToolBar* m_wndToolBar = nullptr;
    plat::StatusBar* m_wndStatusBar = nullptr;
};
