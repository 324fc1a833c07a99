/*
 * Runs the main window: it builds the bars and menus, ties command ids to actions, and passes
 * those actions on to the engine and the open cue lists. The engine, the window timers and the
 * time-code bar's wind buttons all come in through OnMessage, by way of two small helper objects
 * that point back to the frame. The engine is made by CreateEngine, apart from the window's own
 * set-up, so the methods here test m_pEngine before using it. Cue lists are looked up afresh from
 * the application's template each time rather than kept. OnClose fixes the order of the ending,
 * and the destructor then takes down the engine before what it uses.
 */
#include "app/MainFrame.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QScreen>
#include <cstdio>

#include "app/CommandInterfaceDlg.h"
#include "app/CommandExecutor.h"
#include "app/DesktopBackgroundWnd.h"
#include "app/DesktopPassword.h"
#include "app/EngineConfiguration.h"
#include "app/KIVApp.h"
#include "app/MissingDocumentPrompt.h"
#include "platform/core/MessageBox.h"
#include "app/SetTimeCodeDlg.h"
#include "app/SplashWnd.h"
#include "app/TimeCodeBar.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/devices/CDDriveList.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/core/PlugInHost.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/SeekToTimeDlg.h"
#include "lists/ViewHints.h"
#include "platform/core/Profile.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScreenSaverInhibitor.h"
#include "platform/ui/View.h"

namespace {

// Ids asked of the message window. OnTimer compares with the ids SetTimer returned, kept in the
// members, not with these constants.
constexpr plat::UINT kStatusTimer = 3;
constexpr plat::UINT kAutosaveTimer = 2;
constexpr plat::UINT kClockTimer = 1;
constexpr const char* kUncleanExit =
    "Not loading most recently used workspace. Previous execution did not exit properly do to a "
    "failure.";

// The open cue lists in the template's order, empty without an application or template. That order
// gives the list letters, the right-mouse list number and the "first" list, so changing it changes
// all three. The pointers are a snapshot and own nothing; use them at once.
std::vector<CCuesDoc*> CuesDocuments() {
    std::vector<CCuesDoc*> docs;
    if (CKIVApp* app = GetKIVApp(); app != nullptr && app->m_pCuesTemplate != nullptr)
        for (const auto& d : app->m_pCuesTemplate->GetDocuments())
            if (auto* cues = dynamic_cast<CCuesDoc*>(d.get())) docs.push_back(cues);
    return docs;
}

}  // namespace

// The frame's handle for the engine and the window timers: what is posted
// to it reaches the frame on the user-interface thread.
class CMainFrame::MessageWindow : public plat::Window {
public:
    // Keeps only a plain pointer, since the frame owns this object and destroys its window in its
    // own destructor.
    explicit MessageWindow(CMainFrame* frame) : frame_(frame) {}
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM w, plat::LPARAM l) override {
        return frame_->OnMessage(msg, w, l);
    }

private:
    CMainFrame* frame_;
};

// The time-code bar's wind buttons repeat their messages to the main window.
class CMainFrame::Winder : public CRepeatTarget {
public:
    // The repeat goes straight into the frame's OnMessage, so a held wind button takes the same
    // path as a posted rewind or forward message.
    explicit Winder(CMainFrame* frame) : frame_(frame) {}
    plat::LRESULT OnRepeatMessage(plat::UINT message) override {
        return frame_->OnMessage(message, 0, 0);
    }

private:
    CMainFrame* frame_;
};

CMainFrame::CMainFrame() : messages_(std::make_unique<MessageWindow>(this)) {
    // The window has to exist before LoadSettings, which sets timers on it, and before
    // CreateEngine, which hands it to the engine.
    messages_->Create("MainFrame", nullptr, 0);
    // With an edit-desktop password the program starts on the play desktop.
    if (CKIVApp* app = GetKIVApp())
        app->SetDesktop(IsDesktopPasswordSet() ? DESKTOP_PLAY : DESKTOP_EDIT);
    AddWorkspaceCommands();
    AddDesktopCommands();
    AddToolBoxCommands();
    AddProgramCommands();
    AddViewCommands();
    AddOptionsCommands();
    AddCommandInterfaceCommands();
    // The learn flag is cleared on the lists even when there is no engine to stop.
    AddCommand(ID_PANIC, [this] {
        if (m_pEngine != nullptr) m_pEngine->Panic();
        ClearLearnTimeCode(0);
    });
    AddCommand(ID_TIMECODE_PLAY, [this] { StartClock(); });
    // Play and Stop are enabled by the same flag in opposite senses, so just one of them can be
    // chosen at a time.
    AddUpdate(ID_TIMECODE_PLAY, [this](plat::CmdUI* ui) { ui->Enable(!m_bTimeCodeRunning); });
    // EnableTimeCodeCues(false) also ends the clock timer, so stopping needs no timer call of its
    // own.
    AddCommand(ID_TIMECODE_STOP, [this] {
        m_bTimeCodeRunning = false;
        EnableTimeCodeCues(false);
        if (m_pEngine != nullptr) m_pEngine->StopTimeCode();
    });
    AddUpdate(ID_TIMECODE_STOP, [this](plat::CmdUI* ui) { ui->Enable(m_bTimeCodeRunning); });
    AddCommand(ID_TIMECODE_SET, [this] { OnSetTimeCode(); });
    AddUpdate(ID_TIMECODE_SET, [this](plat::CmdUI* ui) { ui->Enable(m_pEngine != nullptr); });
    // This update does more than set the pane's text: it is also where the time-code bar gets the
    // engine's current time.
    AddUpdate(ID_INDICATOR_CLOCK, [this](plat::CmdUI* ui) { UpdateClockPane(ui); });
    AddCommand(ID_NEXT_VIEW, [this] { MDINext(); });
    AddCommand(ID_ACTIVATE_CUES, [this] { ActivateCues(); });
    AddUpdate(ID_ACTIVATE_CUES, [](plat::CmdUI* ui) { ui->Enable(!CuesDocuments().empty()); });
    AddCommand(ID_ACTIVATE_ARRAY, [this] {
        // The template is read from the application when the command runs, not captured here, so
        // it need not exist while the frame is being constructed.
        CKIVApp* app = GetKIVApp();
        ActivateCuesWindow(app != nullptr ? app->m_pArrayTemplate : nullptr,
                           [](plat::View* v) { return dynamic_cast<CArrayView*>(v) != nullptr; });
    });
    AddUpdate(ID_ACTIVATE_ARRAY, [](plat::CmdUI* ui) { ui->Enable(!CuesDocuments().empty()); });
    AddCommand(ID_ACTIVATE_GO, [this] {
        CKIVApp* app = GetKIVApp();
        ActivateCuesWindow(app != nullptr ? app->m_pGoButtonTemplate : nullptr,
                           [](plat::View* v) { return dynamic_cast<CGoButtonView*>(v) != nullptr; });
    });
    AddCommand(ID_ACTIVATE_NOTES, [this] {
        CKIVApp* app = GetKIVApp();
        ActivateCuesWindow(app != nullptr ? app->m_pNotesTemplate : nullptr,
                           [](plat::View* v) { return dynamic_cast<CNotesView*>(v) != nullptr; });
    });
    AddCommand(ID_NEW_CUE_STATUS, [this] { NewCueStatus(); });
    AddCommand(ID_VIEW_TIMECODE_BAR, [this] {
        // isHidden asks whether the bar itself was hidden. isVisible would also be false while a
        // parent window is not shown, and the toggle would then go the wrong way.
        if (m_wndTimeCodeBar != nullptr)
            ShowControlBar(m_wndTimeCodeBar, m_wndTimeCodeBar->isHidden());
    });
    AddUpdate(ID_VIEW_TIMECODE_BAR, [this](plat::CmdUI* ui) {
        ui->Enable(m_pEngine != nullptr && m_wndTimeCodeBar != nullptr);
        ui->SetCheck(m_wndTimeCodeBar != nullptr && !m_wndTimeCodeBar->isHidden() ? 1 : 0);
    });
    // The bar's Input... and Output... buttons drop down the Time Code menu's
    // device lists under themselves.
    for (bool inputs : {true, false}) {
        const plat::UINT button = inputs ? ID_TIMECODE_INPUT : ID_TIMECODE_OUTPUT;
        // `inputs` is captured by value: each button keeps its own direction after the loop has
        // ended.
        AddCommand(button, [this, inputs] { DropDownTimeCodeDevices(inputs); });
        AddUpdate(button, [this](plat::CmdUI* ui) {
            ui->Enable(m_pEngine != nullptr && m_wndTimeCodeBar != nullptr);
        });
    }
    AddCommand(ID_TIMECODE_FREEZE, [this] {
        if (m_wndTimeCodeBar != nullptr) m_wndTimeCodeBar->ToggleFreeze();
    });
    for (plat::UINT id : {ID_ACTIVATE_GO, ID_ACTIVATE_NOTES, ID_NEW_CUE_STATUS})
        AddUpdate(id, [](plat::CmdUI* ui) { ui->Enable(!CuesDocuments().empty()); });
    // An edit of a floating script-info bar reaches the notes window it belongs to.
    SetScriptInfoEditedHandler([](CScriptInfoBar* bar) {
        // The handler captures nothing and searches the open lists at each edit. The first notes
        // view that claims the bar ends the search.
        for (CCuesDoc* doc : CuesDocuments())
            for (plat::View* view : doc->GetViews())
                if (auto* notes = dynamic_cast<CNotesView*>(view))
                    if (notes->OnScriptInfoEdited(bar)) return;
    });
    AddCommand(ID_ACTIVATE_EFFECTS, [this] { ActivateEffects(); });
    AddUpdate(ID_ACTIVATE_EFFECTS, [](plat::CmdUI* ui) {
        CKIVApp* app = GetKIVApp();
        ui->Enable(app != nullptr && app->m_pEffectsTemplate != nullptr &&
                   !app->m_pEffectsTemplate->GetDocuments().empty());
    });
    // The Cues tool bar's drop-down buttons.
    AddCommand(ID_TOOLBAR_INSERT_EFFECT,
               [this] { DropDownCuesMenu(ID_TOOLBAR_INSERT_EFFECT, "&Insert"); });
    AddCommand(ID_TOOLBAR_INSERT_SPECIAL,
               [this] { DropDownCuesMenu(ID_TOOLBAR_INSERT_SPECIAL, "Insert S&pecial"); });
    // One test shared by the three drop-down buttons. It looks at the active window at each
    // update, so the buttons follow the operator from window to window.
    auto cuesActive = [this](plat::CmdUI* ui) {
        ui->Enable(FrameKindOf(MDIGetActive()) == FrameKind::Cues);
    };
    AddUpdate(ID_TOOLBAR_INSERT_EFFECT, cuesActive);
    AddUpdate(ID_TOOLBAR_INSERT_SPECIAL, cuesActive);
    AddCommand(ID_TOOLBAR_REPLACE_CUE, [this] {
        DropDownCuesMenu(ID_TOOLBAR_REPLACE_CUE, "Replace From E&ffects List");
    });
    AddUpdate(ID_TOOLBAR_REPLACE_CUE, cuesActive);
}

// The engine was given the message window and its CD cues use the drive list, so both must outlive
// it. m_pEngine is cleared before the reset so that anything called back during the engine's
// destruction finds no engine.
CMainFrame::~CMainFrame() {
    // The engine first: its window is a child of the frame's, and destroying
    // that window with the engine still in it would delete the engine there.
    m_pEngine = nullptr;
    engine_.reset();
    // The CD cues are gone with the engine's lists; their drives go after.
    SetCDDriveList(nullptr);
    cdDrives_.reset();
    if (messages_) messages_->DestroyWindow();
}

plat::HWND CMainFrame::GetMessageWindow() const {
    return messages_->GetSafeHwnd();
}

// The inhibitor is made only once the option has been on, so a missing one means the screen saver
// was not held back.
bool CMainFrame::IsScreenSaverInhibited() const {
    return screenSaver_ && screenSaver_->IsWanted();
}

// Builds the window's parts once. A status bar that cannot be set up returns false before any tool
// bar, menu or timer exists. LoadSettings near the end starts the timers, when the bars they
// update are in place.
bool CMainFrame::OnCreate() {
    // 3. The status bar: the message pane and the clock pane.
    m_wndStatusBar = new CProgressStatusBar;
    if (!m_wndStatusBar->SetIndicators({plat::ID_SEPARATOR, ID_INDICATOR_CLOCK},
                                       {"", "00:00:00.00"}))
        return false;
    m_wndStatusBar->SetPaneText(1, "00:00:00.00");
    SetStatusBar(m_wndStatusBar);
    // 7. The main tool bar.
    m_wndToolBar = new plat::ToolBar("Main");
    m_wndToolBar->SetButtons({{plat::ID_FILE_NEW, ":/icons/new.svg", "New"},
                              {plat::ID_FILE_OPEN, ":/icons/open.svg", "Open"},
                              {plat::ID_FILE_SAVE, ":/icons/save.svg", "Save"},
                              {ID_FILE_SAVE_ALL, ":/icons/save-all.svg", "Save All"},
                              {plat::ID_SEPARATOR, {}, {}},
                              {ID_PANIC, ":/icons/panic.svg", "Stops all playing cues"}},
                             this);
    AddToolBar(m_wndToolBar);
    CreateToolBox();
    // The time-code bar beside it; its wind buttons send the main window
    // its rewind and forward messages.
    winder_ = std::make_unique<Winder>(this);
    // The bar receives the winder's pointer here, so the winder must be made first.
    m_wndTimeCodeBar = new CTimeCodeDlgBar(this, winder_.get());
    AddToolBar(m_wndTimeCodeBar);
    m_wndTimeCodeBar->InitControls();
    // The engine may not exist yet; the format is then left for a later SetTimeCodeFlag to select.
    if (m_pEngine != nullptr) m_wndTimeCodeBar->SelectFormat(m_pEngine->GetTimeCodeFormat());
    connect(m_wndTimeCodeBar, &CTimeCodeDlgBar::formatChosen, this, [this](int format) {
        if (m_pEngine == nullptr) return;
        m_pEngine->SetTimeCodeFlag(format);
        // The clock keeps its time of day, now counted in the new format.
        SetTimeCodeTime(GetTimeCodeTime());
    });
    BuildMenus();
    // Workspaces and documents dropped from a file manager.
    setAcceptDrops(true);
    // The desktop's colour and image behind the document windows.
    background_ = std::make_unique<CDesktopBackgroundWnd>();
    background_->SubclassWindow(GetMDIClient());
    background_->SetDesktop(GetCurrentDesktop());
    // 9.
    LoadSettings();
    // 11.
    CSplashWnd::ShowSplashScreen(this);
    // 12. The console, hidden until asked for.
    CreateCommandInterface();
    return true;
}

void CMainFrame::BuildMenus() {
    // Only the bar shown now: each kind's menus are made the first time its
    // window is active (or they are asked for), not all at the start.
    ShowMenusOf(FrameKindOf(MDIGetActive()));
}

// Builds a kind's menus on the first request and keeps them, so later calls return the same QMenu
// objects. The two hooks below are connected during that build and therefore once per menu.
const std::vector<QMenu*>& CMainFrame::GetMenus(FrameKind kind) {
    if (auto it = menus_.find(kind); it != menus_.end()) return it->second;
    std::vector<QMenu*> menus = plat::BuildMenuSet(this, MenuTable(kind), this);
    for (QMenu* menu : menus)
        if (menu->title() == "&Insert")
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { AddPlugInInsertItems(menu); });
        else if (menu->title() == "&Tools")
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { BuildToolsMenu(menu); });
    return menus_[kind] = std::move(menus);
}

void CMainFrame::ShowMenusOf(FrameKind kind) {
    // m_menuKind records what the menu bar shows. Activation and idle compare against it to decide
    // on a switch, so it must change together with the bar.
    m_menuKind = kind;
    plat::ShowMenuSet(menuBar(), GetMenus(kind));
}

void CMainFrame::OnActiveChildChanged(plat::MDIChildWnd* child) {
    // Moving between two windows of the same kind leaves the bar as it is.
    if (FrameKind kind = FrameKindOf(child); kind != m_menuKind) ShowMenusOf(kind);
}

// Brings the plug-in items up to date each time the menu opens: first its own earlier items are
// taken out, then one is added per plug-in of the engine's host. With no engine or host the menu
// ends up without plug-in items.
void CMainFrame::AddPlugInInsertItems(QMenu* insert) {
    // What the previous opening added goes; the table's items stay.
    for (QAction* action : insert->actions()) {
        plat::UINT id = plat::MenuCommandId(action);
        // The id range is the only mark of an item added here, so no item of the menu table may
        // use an id inside it.
        if (id >= effects_cmd::ID_INSERT_PLUGIN_FIRST && id <= effects_cmd::ID_INSERT_PLUGIN_LAST) {
            insert->removeAction(action);
            // Removed from the menu at once but deleted later from the event loop, because this
            // runs while the menu is about to show.
            action->deleteLater();
        }
    }
    CPlugInHost* host = m_pEngine != nullptr ? m_pEngine->GetPlugInHost() : nullptr;
    if (host == nullptr) return;
    const auto& plugIns = host->GetPlugIns();
    // Both ends of the range are usable ids, hence the + 1. Plug-ins beyond that number get no
    // item.
    const size_t entries = effects_cmd::ID_INSERT_PLUGIN_LAST - effects_cmd::ID_INSERT_PLUGIN_FIRST + 1;
    for (size_t i = 0; i < plugIns.size() && i < entries; ++i) {
        // An ampersand in a name would be taken as a shortcut mark, so it is doubled; the one put
        // in front marks the first letter. "A&B" becomes "&A&&B".
        QString name = QString::fromStdString(plugIns[i]->GetName()).replace("&", "&&");
        QAction* action = plat::InsertMenuCommand(
            insert, nullptr, effects_cmd::ID_INSERT_PLUGIN_FIRST + plat::UINT(i), "&" + name);
        // The item is new, so its state is worked out here before the menu appears.
        plat::ActionCmdUI ui(action, plat::MenuCommandId(action), 0);
        ui.DoUpdate(this, true);
    }
}

// Shows one submenu of the Time Code menu as a pop-up under its button. The submenu is found by
// its text, ampersand included, so the texts here must match those of the menu table; without a
// match nothing opens.
void CMainFrame::DropDownTimeCodeDevices(bool inputs) {
    if (m_wndTimeCodeBar == nullptr) return;
    const plat::MenuItem* timeCode = FindMenu(FrameKind::Main, "&Time Code");
    if (timeCode == nullptr) return;
    const std::string name = inputs ? "&Input Device" : "&Output Device";
    for (const plat::MenuItem& item : timeCode->items) {
        if (item.text != name) continue;
        // A local menu is enough, since exec returns only after it has closed.
        QMenu menu(this);
        plat::BuildMenu(&menu, item.items, this);
        QPushButton* button =
            inputs ? m_wndTimeCodeBar->GetInputButton() : m_wndTimeCodeBar->GetOutputButton();
        // The point (0, height) of the button is its lower left corner, turned into screen
        // coordinates for the menu.
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        return;
    }
}

// Opens a copy of a Cues menu below a tool bar button of the active cue list window. Nothing
// happens when another kind of window is active, because the frame supplies the position.
void CMainFrame::DropDownCuesMenu(plat::UINT buttonId, const char* menuText) {
    auto* frame = dynamic_cast<CCuesFrm*>(MDIGetActive());
    const plat::MenuItem* table = FindMenu(FrameKind::Cues, menuText);
    if (frame == nullptr || table == nullptr) return;
    QMenu menu(this);
    plat::BuildMenu(&menu, table->items, this);
    // This copy does not come from GetMenus and so has no aboutToShow hook; the plug-in items must
    // be added by hand.
    if (buttonId == ID_TOOLBAR_INSERT_EFFECT) AddPlugInInsertItems(&menu);
    menu.exec(frame->DropDownPoint(buttonId));
}

// The cue list commands act on this document: the active window's if it is a cue list, otherwise
// the first one open. With an effects list in front, the first cue list is taken. Null only when
// no cue list is open.
CCuesDoc* CMainFrame::ActiveOrFirstCuesDoc() {
    CCuesDoc* doc = dynamic_cast<CCuesDoc*>(MDIGetActive() != nullptr
                                                ? MDIGetActive()->GetActiveDocument()
                                                : nullptr);
    if (doc == nullptr) {
        auto docs = CuesDocuments();
        if (!docs.empty()) doc = docs.front();
    }
    return doc;
}

// Brings the document's windows of one kind forward, or makes one when it has none. `isKind`
// recognises the kind by its view. Each matching frame is activated in turn, so with several the
// last in view order ends up active. A null `tmpl` means that no window is made.
void CMainFrame::ActivateCuesWindow(plat::DocTemplate* tmpl,
                                    const std::function<bool(plat::View*)>& isKind) {
    CCuesDoc* doc = ActiveOrFirstCuesDoc();
    if (doc == nullptr) return;
    bool found = false;
    for (plat::View* view : doc->GetViews())
        if (isKind(view))
            if (auto* frame = dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame())) {
                frame->ActivateFrame();
                // Shown now, it stays shown when the desktop is laid out again.
                if (auto* flags = dynamic_cast<CDesktopVisibility*>(frame))
                    flags->SetVisibleOnDesktop(GetCurrentDesktop(), true);
                found = true;
            }
    if (!found && tmpl != nullptr) CreateViewWindow(tmpl, doc);
}

// Makes the window with redrawing off, so the unfinished steps do not show, then has its control
// bars drawn. The placements are saved before the layout is applied, so the new window is already
// among them. Null without an application or when the frame could not be made.
plat::MDIChildWnd* CMainFrame::CreateViewWindow(plat::DocTemplate* tmpl, CCuesDoc* doc) {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return nullptr;
    SetRedraw(false);
    plat::MDIChildWnd* frame = app->CreateWindowOf(tmpl, doc);
    SetRedraw(true);
    if (auto* base = dynamic_cast<CBaseFrame*>(frame)) base->RedrawControlBars();
    SaveAllFramePlacements();
    ApplyDesktopLayout();
    return frame;
}

void CMainFrame::NewCueStatus() {
    CKIVApp* app = GetKIVApp();
    CCuesDoc* doc = ActiveOrFirstCuesDoc();
    if (app == nullptr || doc == nullptr) return;
    // The limit is checked before a window is made, so a refusal leaves nothing to undo.
    if (doc->m_slots.GetSize() >= CCueStatusSlots::kMenuItems) {
        plat::MessageBox("You may only have " + std::to_string(CCueStatusSlots::kMenuItems) +
                             " Cue Status windows.",
                         "KIV", plat::MB_OK | plat::MB_ICONSTOP);
        return;
    }
    plat::MDIChildWnd* frame = CreateViewWindow(app->m_pCueStatusTemplate, doc);
    if (frame == nullptr) return;
    // The view is registered with the document first; the title update after it then reaches the
    // views with the new one already counted in.
    if (auto* view = dynamic_cast<CCueStatusView*>(frame->GetActiveView()))
        doc->AddCueStatusView(view);
    doc->UpdateAllViews(nullptr, HINT_TITLE);
}

void CMainFrame::ActivateCues() {
    // Without a template this only brings existing windows forward; a cue list's main window is
    // not made a second time.
    ActivateCuesWindow(nullptr, [](plat::View* v) { return dynamic_cast<CCuesView*>(v) != nullptr; });
}

void CMainFrame::ActivateEffects() {
    // The active effects list, else the first one.
    CKIVApp* app = GetKIVApp();
    if (app == nullptr || app->m_pEffectsTemplate == nullptr) return;
    plat::Document* doc = MDIGetActive() != nullptr ? MDIGetActive()->GetActiveDocument() : nullptr;
    // The cast also fails on a null document, so "no active window" and "another kind of window"
    // both lead to the first effects list.
    if (dynamic_cast<CEffectsDoc*>(doc) == nullptr) {
        const auto& docs = app->m_pEffectsTemplate->GetDocuments();
        if (docs.empty()) return;
        doc = docs.front().get();
    }
    for (plat::View* view : doc->GetViews())
        if (dynamic_cast<CEffectsView*>(view) != nullptr)
            if (auto* frame = dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame()))
                frame->ActivateFrame();
}

// Makes the engine and what it needs, in that order: the drive list is in place before the engine
// is created. engine_ owns the engine, while m_pEngine is the plain pointer the rest of the frame
// tests and uses. The caller gets that pointer without ownership.
CEffectEngine* CMainFrame::CreateEngine() {
    // The CD drives and disc images the CD cues play on.
    cdDrives_ = std::make_unique<CCDDriveList>(plat::GetProfile());
    SetCDDriveList(cdDrives_.get());
    engine_ = CreateEffectEngine(messages_.get());
    m_pEngine = engine_.get();
    m_waveFormat = ReadWaveFormat();
    // The constructor chose the desktop before there was an engine, so the engine is told here.
    SetDesktopOfEngine(GetCurrentDesktop());
    return m_pEngine;
}

void CMainFrame::SetDesktopOfEngine(int desktop) {
    if (m_pEngine != nullptr) m_pEngine->SetDesktop(desktop);
}

void CMainFrame::LoadConfiguration() {
    if (m_pEngine != nullptr) LoadEngineConfiguration(*m_pEngine);
}

void CMainFrame::SaveConfiguration() {
    if (m_pEngine != nullptr) SaveEngineConfiguration(*m_pEngine);
}

// Reads the operator's settings and puts them into effect. It can be called again: the timers are
// restarted to take up a changed autosave interval.
void CMainFrame::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    m_bRightMouseGo = p.GetProfileInt("Settings", "RightMouseButton", 0) != 0;
    m_nRightMouseMode = p.GetProfileInt("Settings", "RightMouseState", 0);
    // Counted from 1, as GoRightMouseList expects.
    m_nRightMouseList = p.GetProfileInt("Settings", "MouseList", 1);
    StopTimers();
    StartTimers();
    m_bDisableSaver = p.GetProfileInt("Options", "DisableSaver", 0) != 0;
    // Made only when first wanted. Once it exists it is also told when the option is switched off,
    // which is why Set runs under the second test.
    if (!screenSaver_ && m_bDisableSaver)
        screenSaver_ = std::make_unique<plat::ScreenSaverInhibitor>();
    if (screenSaver_) screenSaver_->Set(m_bDisableSaver, "KIV", "A show is running");
    m_bStackedTabs = p.GetProfileInt("Environment", "OptionsDialogStackedTabs", 1) != 0;
    m_bAutosaveWorkspace = p.GetProfileInt("Environment", "AutosaveWorkspace", 1) != 0;
    m_tools.Load();
}

// Starts what the present state calls for: the status timer each second, the clock timer while the
// time code runs, and the autosave timer on the edit desktop when autosave is on. Call StopTimers
// first, as LoadSettings does, so that no old interval is left.
void CMainFrame::StartTimers() {
    m_nStatusTimer = messages_->SetTimer(kStatusTimer, 1000);
    if (m_bTimeCodeRunning && m_nClockTimer == 0)
        m_nClockTimer = messages_->SetTimer(kClockTimer, 100);
    bool edit = IsEditDesktop();
    plat::Profile& p = plat::GetProfile();
    if (edit && p.GetProfileInt("Settings", "AutosaveOn", 1) != 0) {
        // A stored value outside 1 to 45 is pulled to the nearer end: 0 gives 1 and 60 gives 45.
        // The default of 3 minutes becomes 180000 milliseconds.
        int minutes = std::clamp(p.GetProfileInt("Settings", "AutosaveMinutes", 3), 1, 45);
        m_nAutosaveTimer = messages_->SetTimer(kAutosaveTimer, plat::UINT(minutes) * 60000u);
        // Set only when the timer was really started, so a value above zero means that autosave is
        // running.
        if (m_nAutosaveTimer != 0) m_nAutosaveMinutes = minutes;
    }
}

void CMainFrame::StopTimers() {
    // The ids are set to 0 as well as killed; zero is the sign of "not running" that StartTimers
    // and OnTimer rely on.
    for (plat::UINT_PTR* id : {&m_nStatusTimer, &m_nAutosaveTimer, &m_nClockTimer}) {
        if (*id != 0) messages_->KillTimer(*id);
        *id = 0;
    }
    m_nAutosaveMinutes = 0;
}

void CMainFrame::SetClockTimer(bool on) {
    // An earlier timer is ended first, so repeated calls with `on` leave one clock timer, not
    // several.
    if (m_nClockTimer != 0) messages_->KillTimer(m_nClockTimer);
    m_nClockTimer = on ? messages_->SetTimer(kClockTimer, 100) : 0;
}

// Sends a tick to the timer it belongs to. The test against zero keeps a tick from being matched
// with a timer that has been stopped.
void CMainFrame::OnTimer(plat::UINT_PTR id) {
    if (id == m_nStatusTimer && m_nStatusTimer != 0) {
        for (CCuesDoc* doc : CuesDocuments()) doc->UpdatePlayingStatus();
    } else if (id == m_nAutosaveTimer && m_nAutosaveTimer != 0) {
        WriteAutosaveCopies();
    } else if (id == m_nClockTimer && m_nClockTimer != 0) {
        // An idle pass on each clock tick, ten a second, keeps the command updates going when the
        // operator touches nothing.
        if (CKIVApp* app = GetKIVApp()) app->OnIdle(0);
    }
}

void CMainFrame::WriteAutosaveCopies() {
    AutosaveAllDocuments();
}

// The update handler of the clock pane. It reads the engine's time once and gives it to both the
// time-code bar and the pane, so the two agree. Without an engine both keep what they show.
void CMainFrame::UpdateClockPane(plat::CmdUI* ui) {
    if (m_pEngine == nullptr) return;
    int h = 0, m = 0, s = 0, f = 0;
    m_pEngine->GetTimeCode(h, m, s, f);
    if (m_wndTimeCodeBar != nullptr) m_wndTimeCodeBar->SetTime(h, m, s, f);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", h, m, s, f);
    if (m_wndStatusBar != nullptr) {
        // One character less than the text at average width: "00:00:00.00" has 11 characters, so
        // the pane is 10 average widths wide.
        int width = int(std::string(text).size() - 1) * m_wndStatusBar->AverageCharWidth();
        plat::UINT id, style;
        int old;
        m_wndStatusBar->GetPaneInfo(1, id, style, old);
        // The width is set only when it differs, as this runs at each update and the pane rarely
        // changes size.
        if (old != width) m_wndStatusBar->SetPaneInfo(1, id, style, width);
    }
    ui->SetText(text);
    ui->Enable(true);
}

// Runs the clock on from the time the engine holds now, so Play after Stop continues and does not
// go back to zero. The lists' time-code cues and the clock timer are switched on before the engine
// starts.
void CMainFrame::StartClock() {
    m_bTimeCodeRunning = true;
    EnableTimeCodeCues(true);
    if (m_pEngine != nullptr) {
        int h = 0, m = 0, s = 0, f = 0;
        m_pEngine->GetTimeCode(h, m, s, f);
        m_pEngine->StartTimeCode(h, m, s, f);
    }
}

void CMainFrame::OnSetTimeCode() {
    if (m_pEngine == nullptr) return;
    int h = 0, m = 0, s = 0, f = 0;
    m_pEngine->GetTimeCode(h, m, s, f);
    // The highest frame number allowed depends on the engine's time-code format, so it is asked
    // for each time.
    CSetTimeCodeDlg dialog(h, m, s, f, CSeekToTimeDlg::LastFrame(m_pEngine->GetTimeCodeFormat()),
                           this);
    // The engine is tested again because the program goes on handling events while the dialog is
    // open, and the engine may be gone by its end.
    if (plat::ExecModal(dialog) != QDialog::Accepted || m_pEngine == nullptr) return;
    m_pEngine->SetTimeCode(dialog.m_nHours, dialog.m_nMinutes, dialog.m_nSeconds, dialog.m_nFrames);
}

// Puts the window back as OnDestroy stored it. The state is a show command: 1 restores the stored
// rectangle, the minimised value minimises, and any other value, including the default 3,
// maximises.
void CMainFrame::RestoreWindowPlacement() {
    plat::Profile& p = plat::GetProfile();
    int state = p.GetProfileInt("Environment", "MainFrameState", 3);
    if (state == 1) {
        QRect screen = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
        int left = p.GetProfileInt("Environment", "Left", screen.left() + 40);
        int top = p.GetProfileInt("Environment", "Top", screen.top() + 40);
        // Without stored values the window takes three quarters of the free screen: 768 by 576 on
        // the fallback of 1024 by 768.
        int width = p.GetProfileInt("Environment", "Width", screen.width() * 3 / 4);
        int height = p.GetProfileInt("Environment", "Height", screen.height() * 3 / 4);
        plat::WINDOWPLACEMENT placement;
        placement.showCmd = plat::SW_SHOWNORMAL;
        // Width and height are stored, but the placement wants edges: left 40 and width 900 give a
        // right edge of 940.
        placement.rcNormalPosition = plat::RECT{left, top, left + width, top + height};
        SetWindowPlacement(placement);
    } else if (state == int(plat::SW_SHOWMINIMIZED)) {
        showMinimized();
    } else {
        showMaximized();
    }
    if (CKIVApp* app = GetKIVApp(); app != nullptr && app->CountDocuments() == 0) {
        // The layout is brought up to date before the Tool Box is floated, which is done only when
        // no document is open.
        RecalcLayout();
        FloatToolBox();
    }
}

// Sets the format in the engine and in the bar together. Either may be missing; the other is still
// set.
void CMainFrame::SetTimeCodeFlag(int format) {
    if (m_pEngine != nullptr) m_pEngine->SetTimeCodeFlag(format);
    if (m_wndTimeCodeBar != nullptr) m_wndTimeCodeBar->SelectFormat(format);
}

// Sets the learn flag on each open list and refreshes the views through the title hint. Panic and
// time-code state 3 call it with 0.
void CMainFrame::ClearLearnTimeCode(int flag) {
    for (CCuesDoc* doc : CuesDocuments()) {
        if (CEffectList* list = doc->GetList()) list->m_bLearnTimeCode = flag;
        doc->UpdateAllViews(nullptr, HINT_TITLE);
    }
}

// Switches the time-code cues of the open lists and the clock timer together. Code that changes
// m_bTimeCodeRunning calls this too, so that the display timer matches the flag.
void CMainFrame::EnableTimeCodeCues(bool on) {
    for (CCuesDoc* doc : CuesDocuments())
        if (CEffectList* list = doc->GetList()) list->TimeCode(on ? 1 : 0);
    SetClockTimer(on);
}

// Plays the current cue of an open list and moves on. The name is compared with document titles
// without regard to case, and one without a dot gets ".kiv": "act1" finds "Act1.kiv". The first
// match is used; a list that is not open is not opened, and the call then does nothing.
void CMainFrame::PlayCuesFile(const std::string& name) {
    std::string wanted = name.find('.') == std::string::npos ? name + ".kiv" : name;
    auto lower = [](std::string s) {
        // The cast matters: tolower is undefined for negative values, which a plain char above 127
        // may have.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (CCuesDoc* doc : CuesDocuments()) {
        if (lower(doc->GetTitle()) != lower(wanted)) continue;
        doc->GoCurrent();
        doc->Advance();
        return;
    }
}

bool CMainFrame::GoRightMouseList() {
    auto docs = CuesDocuments();
    // The number counts from 1, so 2 means docs[1]. Zero, a negative number or one beyond the open
    // lists plays nothing and returns false.
    if (m_nRightMouseList <= 0 || m_nRightMouseList > int(docs.size())) return false;
    CCuesDoc* doc = docs[size_t(m_nRightMouseList - 1)];
    doc->GoCurrent();
    doc->Advance();
    return true;
}

// In mode 1 the press itself plays the cue, and the flag blocks further presses until the release.
// In the other modes the press is only noted and the release plays. The result is true whenever
// the right-button setting is on, even if no list could be played.
bool CMainFrame::OnRightButtonDown() {
    if (!m_bRightMouseGo) return false;
    if (m_nRightMouseMode == 1) {
        if (!m_bRightButtonPressed) {
            m_bRightButtonPressed = true;
            GoRightMouseList();
        }
    } else {
        m_bRightButtonPressed = true;
    }
    return true;
}

bool CMainFrame::OnRightButtonUp() {
    if (!m_bRightMouseGo) return false;
    if (m_nRightMouseMode == 1) {
        m_bRightButtonPressed = false;
    } else if (m_bRightButtonPressed) {
        m_bRightButtonPressed = false;
        GoRightMouseList();
    }
    return true;
}

// The workspace title loses what follows its last dot, so "Act.1.abc" is shown as "Act.1"; a title
// without a dot stays whole. The desktop follows in brackets, then a note when the views are
// locked.
std::string CMainFrame::BuildCaption() const {
    CKIVApp* app = GetKIVApp();
    int desktop = GetCurrentDesktop();
    std::string title = m_strWorkspaceTitle;
    size_t dot = title.rfind('.');
    if (dot != std::string::npos) title = title.substr(0, dot);
    std::string caption =
        "KIV v5.20d- " + title + " [" + (desktop == DESKTOP_PLAY ? "play" : "edit") + "]";
    if (app != nullptr && app->AreViewsLocked()) caption += " ----Views Locked----";
    return caption;
}

void CMainFrame::UpdateCaption() {
    SetWindowText(BuildCaption());
}

// Title updates requested by the framework also end in the program's own caption; the argument
// makes no difference.
void CMainFrame::OnUpdateFrameTitle(bool) {
    UpdateCaption();
}

// The common entry for messages from the engine, the timers, the wind buttons and the console.
// Unknown messages are ignored, and the result is 0 throughout.
plat::LRESULT CMainFrame::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM) {
    switch (msg) {
        case plat::WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_TIMECODE_STATE:
            // State 1 means running and any other value stopped. State 3 also ends the learning of
            // time codes.
            m_bTimeCodeRunning = wParam == 1;
            EnableTimeCodeCues(m_bTimeCodeRunning);
            if (wParam == 3) ClearLearnTimeCode(0);
            return 0;
        case WM_TIMECODE_REWIND: {
            // The clock stops at the start of the day.
            plat::DWORD now = GetTimeCodeTime();
            // The time is unsigned, so taking 1000 from a smaller value would wrap to a huge one.
            // 5000 becomes 4000, while 400 becomes 0.
            SetTimeCodeTime(now > 1000 ? now - 1000 : 0);
            return 0;
        }
        case WM_TIMECODE_FORWARD:
            SetTimeCodeTime(GetTimeCodeTime() + 1000);
            return 0;
        case WM_ARRANGE_DESKTOP:
            // A request to arrange may still be waiting when closing begins; by then there are no
            // windows to lay out.
            if (!m_bClosing) ApplyDesktopLayout();
            return 0;
        case WM_COMMANDINTERFACE_EXECUTE:
            OnCommandInterfaceExecute();
            return 0;
        case WM_COMMANDINTERFACE_MOVED:
            OnCommandInterfaceMoved();
            return 0;
        case WM_UNCLEAN_EXIT_NOTICE:
            if (m_wndStatusBar != nullptr) m_wndStatusBar->SetPaneText(0, kUncleanExit);
            return 0;
        default:
            return 0;
    }
}

// Ends the program in a fixed order. Nothing is changed until the question is answered, so Cancel
// leaves the program running as it was. The workspace and the engine's configuration are written
// while documents and engine still exist; only then is everything closed.
void CMainFrame::OnClose() {
    // 1. The workspace question (or its silent save); Cancel, or a workspace
    // that could not be written, keeps the program running.
    CKIVApp* app = GetKIVApp();
    if (PromptSaveWorkspace() == plat::IDCANCEL) return;
    // 2-5.
    StopTimers();
    if (app != nullptr)
        for (const auto& t : app->GetDocTemplates())
            for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
    WriteMRUWorkspace();
    SaveConfiguration();
    // 6.
    DestroyCommandInterface();
    // 7. Everything stops, every document closes.
    CloseWorkspaceDocuments();
    // 8-9.
    m_bClosing = true;
    // Called directly before DestroyWindow, because it reads the placement of a window that must
    // still exist.
    OnDestroy();
    // The application must not keep a pointer to a window about to be destroyed.
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    DestroyWindow();
}

void CMainFrame::OnDestroy() {
    StopTimers();
    // The screen saver comes back with the program gone.
    screenSaver_.reset();
    plat::Profile& p = plat::GetProfile();
    plat::WINDOWPLACEMENT placement = GetWindowPlacement();
    p.WriteProfileInt("Environment", "MainFrameState", int(placement.showCmd));
    // The rectangle is written only for a normal window. Ending maximised or minimised leaves the
    // last normal size and position in the profile.
    if (placement.showCmd == plat::SW_SHOWNORMAL) {
        const plat::RECT& r = placement.rcNormalPosition;
        p.WriteProfileInt("Environment", "Left", r.left);
        p.WriteProfileInt("Environment", "Top", r.top);
        p.WriteProfileInt("Environment", "Width", r.right - r.left);
        p.WriteProfileInt("Environment", "Height", r.bottom - r.top);
    }
    // The cut effects are dropped while the engine still exists; the destructor deletes it later.
    if (CKIVApp* app = GetKIVApp()) app->m_effectClipboard.RemoveAll();
    p.WriteProfileInt("Environment", "OptionsDialogStackedTabs", m_bStackedTabs ? 1 : 0);
}

// Gives each cue list a letter by its place among the open ones: the first is A, the third C, and
// from the 27th on the letter is empty. When the second of three lists closes, the third becomes
// B.
void CMainFrame::AssignListLetters() {
    auto docs = CuesDocuments();
    for (size_t i = 0; i < docs.size(); ++i) {
        CCuesDoc* doc = docs[i];
        std::string letter = i < 26 ? std::string(1, char('A' + i)) : std::string();
        // This runs at each idle, so a list whose letter still holds is passed over without
        // touching its windows.
        if (doc->m_strListLetter == letter) continue;
        doc->m_strListLetter = letter;
        // The letter is kept in three places, the document, its effect list and its frames, and
        // they must change together.
        if (CEffectList* list = doc->GetList()) list->SetListLetter(letter);
        for (plat::View* view : doc->GetViews())
            if (auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame())) {
                frame->m_strListLetter = letter;
                frame->OnUpdateFrameTitle(true);
            }
    }
}

// The idle pass. The right menu set is put on the bar before its shortcuts are updated, and the
// base class then runs the remaining command updates.
void CMainFrame::OnIdleUpdateCmdUI() {
    // Lists open and close between idles: the letters follow.
    AssignListLetters();
    // A window that went without an activation leaves its menus behind.
    if (FrameKind kind = FrameKindOf(MDIGetActive()); kind != m_menuKind) ShowMenusOf(kind);
    plat::UpdateMenuShortcuts(menuBar(), this);
    if (m_wndTimeCodeBar != nullptr) m_wndTimeCodeBar->UpdateButtons();
    plat::MDIFrameWnd::OnIdleUpdateCmdUI();
}
