// The main frame's desktops: laying the windows out for the current desktop,
// switching desktops behind the edit-desktop password, locking the views
// and switching the triggers.
#include <QDialog>

#include "app/CommandInterfaceDlg.h"
#include "app/DesktopBackgroundWnd.h"
#include "app/DesktopPassword.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "lists/BaseFrame.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsView.h"
#include "lists/ViewHints.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

// Walks templates, documents and views to reach the frames. A frame that holds several views is
// met once per view, so the search keeps it from being listed twice. Without an application the
// list is empty.
std::vector<CBaseFrame*> CMainFrame::DocumentFrames() const {
    std::vector<CBaseFrame*> frames;
    if (CKIVApp* app = GetKIVApp())
        for (const auto& t : app->GetDocTemplates())
            for (const auto& d : t->GetDocuments())
                for (plat::View* view : d->GetViews())
                    if (auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame());
                        frame != nullptr &&
                        std::find(frames.begin(), frames.end(), frame) == frames.end())
                        frames.push_back(frame);
    return frames;
}

void CMainFrame::SaveAllFramePlacements() {
    for (CBaseFrame* frame : DocumentFrames()) frame->SavePlacement(true);
}

// Brings the whole window into line with the current desktop: triggers, console, tool box, list
// frames, background and, last, the focus. It can be called again at any time, and does nothing
// while the main window is closing.
void CMainFrame::ApplyDesktopLayout() {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr || m_bClosing) return;
    plat::WaitCursor wait;
    // The mask keeps the index at 0 or 1, the two entries of the per-desktop arrays.
    const size_t d = size_t(GetCurrentDesktop() & 1);
    // Remembered before anything is shown or hidden, since that can change which window is active.
    plat::MDIChildWnd* active = MDIGetActive();
    // Drawing stays off until SetRedraw(true) near the end. An early return added in between would
    // leave the window frozen.
    SetRedraw(false);
    AssignListLetters();
    if (m_pEngine != nullptr) m_pEngine->m_bTriggersEnabled = m_bTriggers[d] ? 1 : 0;
    // The console as this desktop keeps it.
    if (m_pCommandInterface != nullptr) {
        if (m_bConsoleVisible[d]) {
            // The console must not take the focus just by appearing; the focus is settled further
            // down. The attribute is cleared again so that a later show() activates it normally.
            PlaceCommandInterface();
            m_pCommandInterface->setAttribute(Qt::WA_ShowWithoutActivating);
            m_pCommandInterface->show();
            m_pCommandInterface->setAttribute(Qt::WA_ShowWithoutActivating, false);
        } else {
            m_pCommandInterface->hide();
        }
    }
    ShowToolBoxForDesktop();
    for (const auto& t : app->GetDocTemplates())
        for (const auto& docPtr : t->GetDocuments()) {
            plat::Document* doc = docPtr.get();
            if (auto* base = dynamic_cast<CBaseDoc*>(doc); base != nullptr && base->GetList()) {
                // The list is named after the title without its last extension: "Act.1.x" becomes
                // "Act.1", and a title without a dot is used whole.
                std::string title = doc->GetTitle();
                size_t dot = title.rfind('.');
                base->GetList()->SetName(dot == std::string::npos ? title : title.substr(0, dot));
            }
            for (plat::View* view : doc->GetViews()) {
                if (auto* effects = dynamic_cast<CEffectsView*>(view))
                    effects->EnableForDesktop();
                auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame());
                if (frame == nullptr) continue;
                frame->SavePlacement(false);
                frame->OnUpdateFrameTitle(true);
                frame->RedrawControlBars();
            }
            if (auto* cues = dynamic_cast<CCuesDoc*>(doc)) {
                cues->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
                cues->UpdateAllViews(nullptr, HINT_TITLE);
            }
        }
    if (background_) background_->SetDesktop(int(d));
    // A window hidden on this desktop is not the one to activate.
    if (active != nullptr && !active->IsWindowVisible()) active = nullptr;
    if (active != nullptr)
        MDIActivate(active);
    else if (m_bConsoleVisible[d])
        FocusCommandInterface();
    // A pending request for the console overrides the activation above. The flag is cleared only
    // when the request is met here, so it outlasts a desktop that hides the console.
    if (m_bFocusConsole && m_pCommandInterface != nullptr && m_bConsoleVisible[d]) {
        m_bFocusConsole = false;
        FocusCommandInterface();
    }
    SetRedraw(true);
    UpdateCaption();
    if (m_pEngine != nullptr) m_pEngine->RedrawPlugins();
    update();
}

// The application and the engine learn of the new desktop first, because ApplyDesktopLayout()
// reads the current desktop to choose its settings.
void CMainFrame::SwitchToDesktop(int desktop) {
    if (CKIVApp* app = GetKIVApp()) app->SetDesktop(desktop);
    SetDesktopOfEngine(desktop);
    ApplyDesktopLayout();
    // ApplyDesktopLayout() can return before it reaches its own caption update, so the caption is
    // refreshed here as well.
    UpdateCaption();
    // The autosave timer runs on the edit desktop only.
    StopTimers();
    StartTimers();
}

// Placements are saved while the old desktop is still current. The password is asked only on the
// way out of the play desktop, and cancelling it leaves the desktop unchanged.
void CMainFrame::OnSwitchDesktop() {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return;
    SaveAllFramePlacements();
    if (GetCurrentDesktop() == DESKTOP_PLAY && IsDesktopPasswordSet()) {
        CDesktopPasswordDlg dlg(this);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    // A nonzero timer id means autosave is running. The copies are written now because the timer
    // does not run on the play desktop.
    if (GetCurrentDesktop() == DESKTOP_EDIT && m_nAutosaveTimer != 0) WriteAutosaveCopies();
    SwitchToDesktop(GetCurrentDesktop() == DESKTOP_EDIT ? DESKTOP_PLAY : DESKTOP_EDIT);
}

// The lock is kept per desktop, so flipping it here leaves the other desktop's setting alone. The
// layout is then applied again with the new state.
void CMainFrame::OnLockViews() {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return;
    const size_t d = size_t(GetCurrentDesktop() & 1);
    app->m_bViewsLocked[d] = !app->m_bViewsLocked[d];
    SaveAllFramePlacements();
    ApplyDesktopLayout();
}

// On the play desktop the operator must confirm, by password if one is set and by a yes/no
// question if not. On the edit desktop the switch is immediate.
void CMainFrame::OnEnableTriggers() {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return;
    const size_t d = size_t(GetCurrentDesktop() & 1);
    if (GetCurrentDesktop() == DESKTOP_PLAY) {
        if (IsDesktopPasswordSet()) {
            CDesktopPasswordDlg dlg(this);
            if (dlg.exec() != QDialog::Accepted) return;
        } else if (plat::MessageBox(
                       "Are you sure you want to enable/disable keyboard and MIDI triggers?", "KIV",
                       plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) {
            return;
        }
    }
    // The flag belongs to this desktop, while the engine holds a single value.
    // ApplyDesktopLayout() hands the engine the other flag when the desktop changes.
    m_bTriggers[d] = !m_bTriggers[d];
    if (m_pEngine != nullptr) m_pEngine->m_bTriggersEnabled = m_bTriggers[d] ? 1 : 0;
}

void CMainFrame::AddDesktopCommands() {
    AddCommand(ID_SWITCH_DESKTOP, [this] { OnSwitchDesktop(); });
    AddCommand(ID_LOCK_VIEWS, [this] { OnLockViews(); });
    AddUpdate(ID_LOCK_VIEWS, [](plat::CmdUI* ui) {
        CKIVApp* app = GetKIVApp();
        ui->SetCheck(app != nullptr && app->m_bViewsLocked[size_t(GetCurrentDesktop() & 1)]);
    });
    AddCommand(ID_ENABLE_TRIGGERS, [this] { OnEnableTriggers(); });
    AddUpdate(ID_ENABLE_TRIGGERS, [this](plat::CmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(m_bTriggers[size_t(GetCurrentDesktop() & 1)]);
    });
    AddCommand(ID_CHANGE_DESKTOP_PASSWORD, [this] {
        CChangePasswordDlg dlg("Edit Desktop Password", this);
        dlg.exec();
    });
}
