#pragma once
// The program's main window: an MDI frame with the status bar and its clock
// pane, the main tool bar, the engine, the program's timers (the playing
// status every second, autosave every few minutes, the clock pane while the
// time-code clock runs), its own caption, the right mouse button as GO and
// the closing order. User-interface thread only; the engine reaches it
// through posted messages (WM_TIMECODE_STATE).
#include <array>
#include <memory>
#include <string>

#include "app/ProgressStatusBar.h"
#include "engine/core/EffectTypes.h"
#include "lists/Desktop.h"
#include "platform/core/Window.h"
#include "platform/ui/Frame.h"

class CCDDriveList;
class CEffectEngine;
class CCuesDoc;

namespace plat {
class ToolBar;
}

// Internal messages of the main window (WM_APP range of the program).
constexpr plat::UINT WM_TIMECODE_REWIND = plat::WM_APP + 1;
constexpr plat::UINT WM_TIMECODE_FORWARD = plat::WM_APP + 2;
constexpr plat::UINT WM_SCRIPTINFO_EDITED = plat::WM_APP + 3;
constexpr plat::UINT WM_ARRANGE_DESKTOP = plat::WM_APP + 4;
constexpr plat::UINT WM_UNCLEAN_EXIT_NOTICE = plat::WM_APP + 5;
constexpr plat::UINT WM_COMMANDINTERFACE_EXECUTE = plat::WM_APP + 6;
constexpr plat::UINT WM_COMMANDINTERFACE_MOVED = plat::WM_APP + 7;

// Commands of the main window.
constexpr plat::UINT ID_PANIC = 32871;
constexpr plat::UINT ID_TIMECODE_PLAY = 1068;
constexpr plat::UINT ID_TIMECODE_STOP = 1069;
constexpr plat::UINT ID_TIMECODE_SET = 1072;
constexpr plat::UINT ID_INDICATOR_CLOCK = 32861;
constexpr plat::UINT ID_FILE_SAVE_ALL = 32857;
// The first of the recent workspaces' commands (up to 16).
constexpr plat::UINT ID_RECENT_WORKSPACE_FIRST = 32768;

class CMainFrame : public plat::MDIFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame's window pieces (status bar, tool bar) and settings; false
    // when a piece could not be made.
    bool OnCreate();

    CEffectEngine* CreateEngine();
    void LoadConfiguration();
    void SaveConfiguration();
    void LoadSettings();
    void StartTimers();
    void StopTimers();
    void SetClockTimer(bool on);
    void RestoreWindowPlacement();
    void SetTimeCodeFlag(int format);
    void ClearLearnTimeCode(int flag);
    void EnableTimeCodeCues(bool on);
    // GOes the first open cue list titled `name` (".kiv" added to a name
    // without a dot) and advances it.
    void PlayCuesFile(const std::string& name);
    bool OnRightButtonDown();
    bool OnRightButtonUp();
    // Rebuilds the caption: "KIV v5.20d- <workspace> [edit]".
    void UpdateCaption();
    std::string BuildCaption() const;
    void OnUpdateFrameTitle(bool addToTitle) override;
    void OnClose() override;
    // The handle the engine and the window timers post to.
    plat::HWND GetMessageWindow() const;
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
    // Placement and settings written when the window goes.
    void OnDestroy();

    // The pieces of later parts of the program reached from here.
    void ApplyDesktopLayout() {}
    // Gives the open cue lists their letters in document order ("A" for the
    // first, at most 26), to the documents, their lists and their frames.
    void AssignListLetters();
    void OnIdleUpdateCmdUI() override;
    void SwitchToDesktop(int desktop);
    void FloatToolBox() {}
    void AddPlugInToolBoxButtons() {}
    void AttachCommandInterfaceToEngine() {}

    CEffectEngine* m_pEngine = nullptr;
    CProgressStatusBar* m_wndStatusBar = nullptr;
    plat::ToolBar* m_wndToolBar = nullptr;
    bool m_bTimeCodeRunning = false;
    bool m_bClosing = false;
    bool m_bAutosaveWorkspace = true;
    bool m_bStackedTabs = false;
    bool m_bDisableSaver = false;
    std::array<bool, 2> m_bTriggers{true, true};
    std::string m_strWorkspaceTitle = "Untitled";
    std::string m_strWorkspacePath;
    bool m_bRightMouseGo = false;
    int m_nRightMouseMode = 0;
    bool m_bRightButtonPressed = false;
    int m_nRightMouseList = 1;
    plat::UINT_PTR m_nStatusTimer = 0;
    plat::UINT_PTR m_nAutosaveTimer = 0;
    plat::UINT_PTR m_nClockTimer = 0;
    int m_nAutosaveMinutes = 0;  // the autosave timer's period while it runs

private:
    class MessageWindow;
    void BuildMenus();
    void OnTimer(plat::UINT_PTR id);
    void UpdateClockPane(plat::CmdUI* ui);
    void StartClock();
    void SetDesktopOfEngine(int desktop);
    bool GoRightMouseList();

    std::unique_ptr<MessageWindow> messages_;
    std::unique_ptr<CCDDriveList> cdDrives_;
    std::unique_ptr<CEffectEngine> engine_;
};
