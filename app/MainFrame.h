#pragma once
// The program's main window: an MDI frame with the status bar and its clock
// pane, the main tool bar, the engine, the program's timers (the playing
// status every second, autosave every few minutes, the clock pane while the
// time-code clock runs), its own caption, the right mouse button as GO and
// the closing order. User-interface thread only; the engine reaches it
// through posted messages (WM_TIMECODE_STATE).
#include <array>
#include <functional>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MenuTables.h"
#include "app/ProgressStatusBar.h"
#include "app/Tools.h"
#include "engine/core/EffectTypes.h"
#include "lists/Desktop.h"
#include "platform/core/Window.h"
#include "platform/ui/Frame.h"

class CBaseFrame;
class CEffectsToolBar;
class CTimeCodeDlgBar;
class CCommandInterfaceDlg;
class CDesktopBackgroundWnd;
class QMenu;
class QDragEnterEvent;
class QDropEvent;
class CCDDriveList;
class CEffectEngine;
class CCuesDoc;
class CCuesFrm;
class CEffectsDoc;
class CEffectsFrm;
class CMissingDocumentPrompt;
struct WorkspaceFile;

namespace plat {
class ScreenSaverInhibitor;
class DocTemplate;
class MDIChildWnd;
class ToolBar;
class View;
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
// Workspace and desktop commands.
constexpr plat::UINT ID_FILE_NEW_WORKSPACE = 32853;
constexpr plat::UINT ID_FILE_OPEN_WORKSPACE = 32854;
constexpr plat::UINT ID_FILE_CLOSE_WORKSPACE = 32855;
constexpr plat::UINT ID_FILE_SAVE_WORKSPACE = 32997;
constexpr plat::UINT ID_FILE_SAVE_WORKSPACE_AS = 33142;
constexpr plat::UINT ID_WORKSPACE_PROPERTIES = 33143;
constexpr plat::UINT ID_SWITCH_DESKTOP = 32887;
constexpr plat::UINT ID_LOCK_VIEWS = 33002;
constexpr plat::UINT ID_ENABLE_TRIGGERS = 33131;
constexpr plat::UINT ID_CHANGE_DESKTOP_PASSWORD = 33144;
// The Tool Box: shown and hidden, its built-in buttons, its plug-in buttons.
constexpr plat::UINT ID_VIEW_TOOLBOX = 32896;
// The maker's home page and the update page of this version.
constexpr plat::UINT ID_HOME_PAGE = 32870;
constexpr plat::UINT ID_UPDATE_WEB_PAGE = 33130;
constexpr plat::UINT ID_TOOLBOX_FIRST = 33101;
constexpr plat::UINT ID_TOOLBOX_PLUGIN_FIRST = 33114;
constexpr plat::UINT ID_TOOLBOX_LAST = 33129;
// Run-time menus: the plug-ins' windows, the time-code devices.
constexpr plat::UINT ID_PLUGIN_WINDOW_FIRST = 33053;
constexpr plat::UINT ID_PLUGIN_WINDOW_LAST = 33068;
constexpr plat::UINT ID_TIMECODE_INPUT_FIRST = 32944;
constexpr plat::UINT ID_TIMECODE_INPUT_LAST = 32967;
constexpr plat::UINT ID_TIMECODE_OUTPUT_FIRST = 32968;
constexpr plat::UINT ID_TIMECODE_OUTPUT_LAST = 32991;
// Options, Customize and the external tools (one id per tool).
constexpr plat::UINT ID_OPTIONS = 32866;
constexpr plat::UINT ID_CUSTOMIZE = 32851;
constexpr plat::UINT ID_TOOL_FIRST = 32833;
constexpr plat::UINT ID_TOOL_LAST = 32848;
constexpr plat::UINT ID_VIEW_COMMAND_INTERFACE = 33140;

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
    // The Set Time Code dialog with the clock's time; OK sets the clock.
    void OnSetTimeCode();
    void EnableTimeCodeCues(bool on);
    // ---- Program commands (MainFrameCommands.cpp)
    // What dropped file names open: the first workspace met, else every
    // name when all are documents; nothing when another file comes first.
    struct DropScan {
        std::string workspace;
        std::vector<std::string> documents;
    };
    static DropScan ScanDroppedFiles(const std::vector<std::string>& names);
    void OnDropFiles(const std::vector<std::string>& names);
    // Opens the address with the desktop's URL opener; says so when it cannot.
    void OpenWebPage(const std::string& address);
    static constexpr const char* kHomePage = "https://www.lumbrik.com/";
    static constexpr const char* kUpdatePage = "https://www.lumbrik.com/kiv/update/5.20d";
    // Tests replace the URL opener.
    std::function<bool(const std::string&)> m_openUrl;
    // True when the active window shows a cue list (or another window of
    // one); else the first cue list's window is activated; false with no
    // cue list open.
    bool EnsureCuesListActive();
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

    // ---- Workspace (MainFrameWorkspace.cpp)
    // Writes the workspace; false when it was not written (the operator
    // cancelled a document's question, or the file could not be written,
    // which is reported).
    bool SaveWorkspace(const std::string& path);
    // Checks and reads the whole file, then opens it; a refused or damaged
    // file changes nothing (`refused` says so). Path and title are not
    // changed here.
    bool OpenWorkspace(const std::string& path, bool* refused = nullptr);
    bool OpenWorkspaceFile(const std::string& path, const std::string& name,
                           const std::string& extension);
    bool OpenWorkspaceByName(const std::string& name);
    // Before anything replaces or closes the workspace: IDYES, IDOK, IDNO or IDCANCEL.
    int PromptSaveWorkspace();
    // The Save Workspace As dialog; true with `path` and `name` chosen.
    bool AskWorkspaceSaveName(std::string& name, std::string& path);
    void CloseWorkspaceDocuments();
    void ResetWorkspace();
    void WriteMRUWorkspace();
    // Where a document of a workspace is when its stored path is not here:
    // an old path ("X:\...") is looked for by its file name in the
    // workspace's folder. Empty when nothing is found.
    static std::string FindWorkspaceDocument(const std::string& stored,
                                             const std::string& workspaceFolder);
    // One line per open document for Workspace Properties: "{A} path*",
    // "Untitled" for a document never saved, "*" when modified.
    std::vector<std::string> WorkspaceDocumentLines() const;
    // The workspace as the windows stand (the active window marked).
    WorkspaceFile CollectWorkspace();
    // Opens what `file` holds; false when a document could not even be
    // replaced by an untitled one.
    bool ApplyWorkspace(const WorkspaceFile& file, const std::string& path);
    // The file-not-found question and search of the reader (tests put a fake).
    void SetMissingDocumentPrompt(std::unique_ptr<CMissingDocumentPrompt> prompt);

    // ---- Options and tools (MainFrameOptions.cpp)
    // The Options sheet; OK saves its page, the configuration, and applies.
    void OnOptions();
    // Makes the program read every setting again: the frame's own, the
    // desktop background, the engine's configuration, new wave output
    // settings, and every open window.
    void ApplyOptions();
    // Every open window reads its settings again; the first window of every
    // cue list (effects list) is made again when the cue list (effects list)
    // font changed.
    void RefreshAllViews();
    // The Customize sheet; OK reloads the tools.
    void OnCustomize();
    // Runs tool `index` of m_tools.
    void RunTool(int index);
    // The Tools menu's tool items, rebuilt from m_tools as it opens.
    void BuildToolsMenu(QMenu* menu);
    // Asks for a tool's arguments; true with `arguments` edited (tests replace it).
    std::function<bool(std::string& arguments)> m_askToolArguments;
    CTools m_tools;

    // ---- Document windows (MainFrameViews.cpp)
    // Activates cue status window `index` of the active cue list (a cue list
    // is made active first); nothing when there is no such window.
    void ActivateCueStatusWindow(int index);
    // The list's first cue list (effects list) window made again for a new
    // font: the frame keeps its place and layout on both desktops, its bars
    // and its list letter; the view its columns, their widths and its
    // status format; the first selected cue (every selected effect) is
    // selected again. The active window stays active. The new frame, null
    // when none could be made (the old one then stays).
    CCuesFrm* RecreateCuesWindow(CCuesDoc* doc);
    CEffectsFrm* RecreateEffectsWindow(CEffectsDoc* doc);

    // ---- Desktops (MainFrameDesktop.cpp)
    void ApplyDesktopLayout();
    void SaveAllFramePlacements();
    void OnSwitchDesktop();
    void OnLockViews();
    void OnEnableTriggers();
    // Every document window of every open document, in template order.
    std::vector<CBaseFrame*> DocumentFrames() const;
    // Gives the open cue lists their letters in document order ("A" for the
    // first, at most 26), to the documents, their lists and their frames.
    void AssignListLetters();
    void OnIdleUpdateCmdUI() override;
    // The kind whose menus the menu bar shows, and a kind's menus (made the
    // first time they are shown or asked for).
    FrameKind GetMenuKind() const { return m_menuKind; }
    const std::vector<QMenu*>& GetMenus(FrameKind kind);
    void SwitchToDesktop(int desktop);
    // ---- The Tool Box (MainFrameToolBox.cpp)
    bool CreateToolBox();
    // One button per plug-in effect type after the built-in ones (at most 16).
    void AddPlugInToolBoxButtons();
    // Floats the Tool Box near the screen's right edge and shows it on the
    // edit desktop only.
    void FloatToolBox();
    // Shows or hides the Tool Box as the current desktop's flag says.
    void ShowToolBoxForDesktop();
    plat::UINT GetToolBoxCommand(int index) const;
    CEffectsToolBar* GetToolBox() const { return m_wndToolBox; }
    // The order of the Plug-Ins menu's items for plug-ins 0..count-1: the
    // first plug-in's item ends up last.
    static std::vector<int> PlugInMenuOrder(int count);

    // ---- Command interface (MainFrameCommandInterface.cpp)
    // The console, created hidden with the frame and destroyed when it closes.
    void CreateCommandInterface();
    void DestroyCommandInterface();
    // Registers the console's edit with the engine (cleared without a console).
    void AttachCommandInterfaceToEngine();
    // Command Interface: hides a shown console, places and shows a hidden one.
    void OnCommandInterface();
    // The console at its place on the current desktop: the stored
    // rectangle, or centred over the frame the first time.
    void PlaceCommandInterface();
    void FocusCommandInterface();
    // The console's Enter on a complete command; its result goes to the
    // console's status line.
    void OnCommandInterfaceExecute();
    void OnCommandInterfaceMoved();
    // A command line handed over from outside, run as if typed and entered.
    void RunRemoteCommand(const std::string& line);
    CCommandInterfaceDlg* m_pCommandInterface = nullptr;

    CEffectEngine* m_pEngine = nullptr;
    CProgressStatusBar* m_wndStatusBar = nullptr;
    plat::ToolBar* m_wndToolBar = nullptr;
    bool m_bTimeCodeRunning = false;
    // The time-code bar (owned by the window).
    CTimeCodeDlgBar* m_wndTimeCodeBar = nullptr;
    bool m_bClosing = false;
    // Closing for a termination request (the session ends): an untitled
    // workspace is not asked about; the documents' own questions still are.
    bool m_bTerminationRequest = false;
    bool m_bAutosaveWorkspace = true;
    bool m_bStackedTabs = false;
    bool m_bDisableSaver = false;
    // Whether the desktop's screen saver is being kept off (DisableSaver).
    bool IsScreenSaverInhibited() const;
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
    // Per desktop (edit, play).
    std::array<bool, 2> m_bToolBoxVisible{true, false};
    CEffectsToolBar* m_wndToolBox = nullptr;
    std::array<plat::UINT, 64> m_toolBoxCommands{};
    int m_nToolBoxButtons = 0;
    std::array<bool, 2> m_bConsoleVisible{false, false};
    std::array<plat::RECT, 2> m_rcConsole{};
    bool m_bFocusConsole = false;
    // The main window's bar layout kept for the workspace, and the time-code
    // format text the workspace carries for the time-code bar.
    std::vector<uint8_t> m_dockState;
    std::string m_strTimeCodeBarFormat = "SMPTE 30 No Drop";

protected:
    void OnActiveChildChanged(plat::MDIChildWnd* child) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Winder;
    std::unique_ptr<Winder> winder_;
    class MessageWindow;
    void BuildMenus();
    void AddWorkspaceCommands();
    void AddDesktopCommands();
    void AddToolBoxCommands();  // MainFrameToolBox.cpp
    void AddProgramCommands();  // MainFrameCommands.cpp
    void AddViewCommands();     // MainFrameViews.cpp
    // The time-code devices' names for a device menu: "None Selected" first.
    std::vector<std::string> TimeCodeDeviceNames(bool inputs) const;
    void PostToolBoxCommand(plat::UINT command);
    void AddCommandInterfaceCommands();
    void ShowMenusOf(FrameKind kind);
    // Plug-in effect types follow "MCI Command" in an Insert menu.
    void AddPlugInInsertItems(QMenu* insert);
    // A Cues tool-bar button drops down the menu of that name.
    void DropDownTimeCodeDevices(bool inputs);
    void DropDownCuesMenu(plat::UINT buttonId, const char* menuText);
    void ActivateCues();
    // In the active cue list (else the first), activates every window whose
    // view `isKind` accepts; without one, makes one from `tmpl`.
    void ActivateCuesWindow(plat::DocTemplate* tmpl, const std::function<bool(plat::View*)>& isKind);
    // A new window of `tmpl` for the document, then the desktop's layout;
    // null when it cannot be made.
    plat::MDIChildWnd* CreateViewWindow(plat::DocTemplate* tmpl, CCuesDoc* doc);
    CCuesDoc* ActiveOrFirstCuesDoc();
    // One more cue status window for the active cue list; a seventeenth is refused.
    void NewCueStatus();
    void ActivateEffects();
    void OnTimer(plat::UINT_PTR id);
    void UpdateClockPane(plat::CmdUI* ui);
    void StartClock();
    void SetDesktopOfEngine(int desktop);
    // Every document writes its autosave copy now (the autosave tick).
    void WriteAutosaveCopies();
    bool GoRightMouseList();

    std::unique_ptr<MessageWindow> messages_;
    std::unique_ptr<CCDDriveList> cdDrives_;
    std::unique_ptr<CEffectEngine> engine_;
    std::unique_ptr<CMissingDocumentPrompt> missingPrompt_;
    std::unique_ptr<CDesktopBackgroundWnd> background_;
    // Keeps the desktop's screen saver off while DisableSaver is set.
    std::unique_ptr<plat::ScreenSaverInhibitor> screenSaver_;
    std::map<FrameKind, std::vector<QMenu*>> menus_;
    FrameKind m_menuKind = FrameKind::Main;
    // The wave output format the engine was last given (rate, channels,
    // bits): new wave settings stop playback only when it changes.
    std::array<int, 3> m_waveFormat{};
    void AddOptionsCommands();
    std::array<int, 3> ReadWaveFormat() const;
};
