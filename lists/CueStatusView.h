#pragma once
// A cue status window: it follows the one running or cued cue in its slot
// of the cue list's cue status slots (cue number and description in the
// caption, progress and percent, elapsed and remaining time in the frame's
// two time bars) and plays, pauses, stops, seeks and scrubs that cue. Going
// away, it gives up its slot, so the document never holds a view that no
// longer exists.
// User-interface thread only; the toolbar's seek buttons repeat on a
// window timer of that thread.
#include <string>

#include "lists/BaseFrame.h"
#include "lists/RepeatButton.h"
#include "platform/ui/View.h"

class QLabel;
class QProgressBar;
class CEffect;
namespace plat {
class ToolBar;
}

// Commands of the cue status window.
constexpr plat::UINT ID_CUESTATUS_CLEAR = 32919;
constexpr plat::UINT ID_CUESTATUS_SEEK_REVERSE = 32920;
constexpr plat::UINT ID_CUESTATUS_PLAY = 32921;
constexpr plat::UINT ID_CUESTATUS_PAUSE = 32922;
constexpr plat::UINT ID_CUESTATUS_STOP = 32923;
constexpr plat::UINT ID_CUESTATUS_SEEK_FORWARD = 32924;
constexpr plat::UINT ID_CUESTATUS_TOOLBAR = 32925;
constexpr plat::UINT ID_CUESTATUS_ELAPSED_BAR = 32926;
constexpr plat::UINT ID_CUESTATUS_REMAINING_BAR = 32927;
// A seek button of the toolbar went down (lParam 1) or came up (0).
constexpr plat::UINT WM_CUESTATUS_SCRUB = plat::WM_APP + 5;

class CCueStatusView : public plat::View {
    Q_OBJECT
public:
    explicit CCueStatusView(QWidget* parent = nullptr);
    ~CCueStatusView() override;

    void LoadSettings();
    // The effect of this view's slot, null.
    CEffect* GetEffect() const;
    // Shows one effect, or none; the document calls it when it fills the slot.
    virtual void ShowEffect(CEffect* effect);
    CEffect* GetShownEffect() const { return m_pShown; }

    void OnInitialUpdate() override;
    void OnUpdate(plat::View* sender, plat::LPARAM hint, plat::Object* hintObject) override;
    // The begin (lParam 1) and the end (0) of a scrub by a held seek button.
    plat::LRESULT OnScrub(plat::WPARAM wParam, plat::LPARAM lParam);

    std::string GetPercentText() const;
    int GetProgress() const;

    int m_nSeekStep = 2000;
    int m_nSeekStepBack = -2000;
    bool m_bNumberWaitAuto = false;
    int m_nPercent = 0;

private:
    void RegisterCommands();
    QProgressBar* m_pProgress;
    QLabel* m_pPercent;
    CEffect* m_pShown = nullptr;  // not owned
};

// The cue status window's frame: the toolbar and the two time bars docked
// at the bottom; its caption names the cue shown.
class CCueStatusFrm : public CBaseFrame, public CRepeatTarget {
    Q_OBJECT
public:
    CCueStatusFrm();
    bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) override;

    void SetElapsedText(int minutes, int seconds);
    void SetRemainingText(int minutes, int seconds);
    std::string GetElapsedText() const;
    std::string GetRemainingText() const;
    bool ToggleToolBar();
    bool ToggleTimeBar();
    bool ToggleRemainingBar();
    bool IsBarVisible(plat::UINT commandId) const;

    // The view's caption text becomes the cue's caption.
    void SetWindowText(const std::string& text) override;
    void OnUpdateFrameTitle(bool addToTitle) override;
    void SavePlacement(bool save) override;
    bool SaveBarPlacement(QWidget* bar) override;
    void RedrawControlBars() override;
    plat::LRESULT OnRepeatMessage(plat::UINT message) override;

    plat::ToolBar* m_wndToolBar = nullptr;
    plat::ToolBar* m_wndElapsedBar = nullptr;
    plat::ToolBar* m_wndRemainingBar = nullptr;
    std::string m_strLastCaption;

private:
    std::string BuildStatusCaption(const std::string& requested) const;
    void DockBars();
    QLabel* m_pElapsed = nullptr;
    QLabel* m_pRemaining = nullptr;
    std::string m_strRequested;
    std::unique_ptr<CButtonRepeater> m_reverse;
    std::unique_ptr<CButtonRepeater> m_forward;
};
