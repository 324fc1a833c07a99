/*
 * Builds the caption of a document window and moves the window's place and bar layout between the
 * screen and one stored layout per desktop. SavePlacement does both directions: it writes the
 * current desktop's entry of m_layout or applies it, and the minimise and restore commands prepare
 * that entry before calling it. GetRecord and SetRecord exchange the same entries with the
 * workspace record. Nothing is stored or applied before CreateFrame has succeeded, nor while
 * m_bRestoring is set. The lock state is asked for afresh at each command, filtered event and
 * caption.
 */
#include "lists/BaseFrame.h"

#include <QByteArray>
#include <QEvent>
#include <QMdiSubWindow>
#include <QToolBar>

#include "lists/Desktop.h"
#include "platform/core/Profile.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "lists/ProgramServices.h"
#include "platform/core/Strings.h"

namespace {

// Removes blanks only. BuildCaption writes a blank for each absent mark, and those at the end go
// here.
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Cuts at the last dot: "Act.One.cue" becomes "Act.One".
std::string WithoutExtension(const std::string& title) {
    size_t dot = title.rfind('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}

// Without program services the views count as unlocked.
bool ViewsLocked() {
    CProgramServices* program = GetProgramServices();
    return program != nullptr && program->AreViewsLocked();
}

}  // namespace

CBaseFrame::CBaseFrame() = default;

CBaseFrame::~CBaseFrame() = default;

bool CBaseFrame::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    if (!Create(parent)) return false;
    m_titleBar.SetKindName(kindName);
    m_titleBar.SetIndicators({ID_INDICATOR_MODIFIED});
    // A virtual call: a derived frame's own settings are read here too.
    LoadSettings();
    // Dragging the title or the border is refused while the views are locked.
    if (GetSubWindow() != nullptr) GetSubWindow()->installEventFilter(this);
    // Set last: until then SavePlacement returns at once, so moves during creation are not stored
    // as the operator's place.
    m_bPlacementReady = true;
    return true;
}

plat::RECT SnapRectToGrid(const plat::RECT& rect, int grid) {
    int g = grid == 0 ? 1 : grid;
    // Integer division drops the remainder toward zero: with grid 8, left 21 goes to 16 (dx -5)
    // and left -5 goes to 0 (dx 5). Right and bottom shift by the same amounts, so the size is
    // kept.
    int dx = (rect.left / g) * g - rect.left;
    int dy = (rect.top / g) * g - rect.top;
    return plat::RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void CBaseFrame::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    m_bSnapToGrid = p.GetProfileInt("Options", "SnapToGrid", 0) != 0;
    m_nGridSize = p.GetProfileInt("Options", "GridSize", 8);
}

void CBaseFrame::ResetPlacement() {
    for (FrameDesktopLayout& d : m_layout) {
        // The emptied rectangles make the next SavePlacement(false) take its "never placed"
        // branch; the bars keep their present layout on both desktops.
        d = FrameDesktopLayout{};
        d.normalDock = d.minimisedDock = SaveBars();
    }
}

bool CBaseFrame::WasPlaced(int desktop) const {
    // The mask keeps the index within the two entries.
    const FrameDesktopLayout& d = m_layout[size_t(desktop & 1)];
    return !d.normal.IsRectEmpty() || !d.minimised.IsRectEmpty();
}

// Called before both saving and restoring, so that a bar carries the same name each time. A name
// already set stays.
void NameBarsForState(QMainWindow* window) {
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->objectName().isEmpty()) bar->setObjectName(bar->windowTitle());
}

std::vector<uint8_t> CBaseFrame::SaveBars() const {
    NameBarsForState(const_cast<CBaseFrame*>(this));
    QByteArray state = saveState();
    return std::vector<uint8_t>(state.begin(), state.end());
}

void CBaseFrame::RestoreBars(const std::vector<uint8_t>& state) {
    // No saved state: the bars stay as they are.
    if (state.empty()) return;
    NameBarsForState(this);
    restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), qsizetype(state.size())));
}

void CBaseFrame::SavePlacement(bool save) {
    if (!m_bPlacementReady || m_bRestoring) return;
    FrameDesktopLayout& d = m_layout[size_t(GetCurrentDesktop() & 1)];
    if (save) {
        d.iconic = IsIconic() ? 1 : 0;
        plat::RECT rect = GetWindowRect();
        // Only a frame in its normal state is snapped; a minimised one is stored where it stands.
        if (d.iconic == 0 && m_bSnapToGrid) {
            plat::RECT snapped = SnapRectToGrid(rect, m_nGridSize);
            if (!(snapped == rect)) {
                m_bMoving = true;
                MoveWindow(snapped);
                m_bMoving = false;
                rect = snapped;
            }
        }
        (d.iconic != 0 ? d.minimised : d.normal) = rect;
        // Read after the snap, so the stored placement agrees with the stored rectangle.
        d.placement = GetWindowPlacement();
        (d.iconic != 0 ? d.minimisedDock : d.normalDock) = SaveBars();
        return;
    }
    // The stored flag decides here, not the window's present state.
    bool iconic = d.iconic != 0;
    if ((iconic ? d.minimised : d.normal).IsRectEmpty()) {
        // Never placed on this desktop: the frame stays and that is its place.
        RestoreBars(iconic ? d.minimisedDock : d.normalDock);
        // Goes one level deep only, because the saving branch returns before reaching this point.
        SavePlacement(true);
        return;
    }
    // A copy is adjusted, which leaves the stored placement as it was saved.
    plat::WINDOWPLACEMENT placement = d.placement;
    if (iconic) {
        placement.showCmd = plat::SW_SHOWMINIMIZED;
        placement.ptMinPosition = plat::POINT{d.minimised.left, d.minimised.top};
        // The normal place stays the one of this desktop.
        if (!d.normal.IsRectEmpty()) placement.rcNormalPosition = d.normal;
    } else {
        placement.showCmd = plat::SW_SHOWNORMAL;
        placement.rcNormalPosition = d.normal;
    }
    m_bMoving = true;
    SetWindowPlacement(placement);
    m_bMoving = false;
    RestoreBars(iconic ? d.minimisedDock : d.normalDock);
    SetWindowOrder(!iconic);
}

bool CBaseFrame::SaveBarPlacement(QWidget*) {
    return false;
}

bool CBaseFrame::OnSysCommand(plat::UINT command) {
    if (ViewsLocked()) return false;
    FrameDesktopLayout& d = m_layout[size_t(GetCurrentDesktop() & 1)];
    switch (command) {
        case plat::SC_MINIMIZE:
            // The window is minimised by now: its normal place is the one it left.
            if (m_bPlacementReady) {
                // SavePlacement(true) fills only the minimised half for a minimised window, so the
                // normal half has to be stored here or a later restore would use an older place.
                d.normal = GetWindowPlacement().rcNormalPosition;
                d.normalDock = SaveBars();
            }
            SavePlacement(true);
            return true;
        case plat::SC_RESTORE:
            // Cleared first because SavePlacement(false) chooses by this flag and would otherwise
            // minimise the frame again.
            d.iconic = 0;
            SavePlacement(false);
            RestoreBars(d.normalDock);
            return true;
        default:
            return true;
    }
}

FrameRecord CBaseFrame::GetRecord() {
    // Not a plain getter: this may also move the window onto the grid.
    SavePlacement(true);
    FrameRecord record;
    record.desktops = m_layout;
    record.active = m_bActive ? 1 : 0;
    record.hasVisibility = HasDesktopVisibility();
    if (record.hasVisibility) record.visible = GetDesktopVisibility();
    return record;
}

void CBaseFrame::SetRecord(const FrameRecord& record) {
    // Only fills the stored layouts; the window moves when SavePlacement(false) applies them.
    m_layout = record.desktops;
    m_bActive = record.active != 0;
    if (HasDesktopVisibility() && record.hasVisibility) SetDesktopVisibility(record.visible);
}

bool CBaseFrame::eventFilter(QObject* watched, QEvent* event) {
    // CreateFrame installs this filter on the sub-window. Returning true swallows the mouse event,
    // so a press has to activate the frame explicitly.
    if (watched == GetSubWindow() && ViewsLocked()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::ContextMenu:
                // The frame still comes forward; it does not move or size.
                if (event->type() == QEvent::MouseButtonPress) MDIActivate();
                return true;
            default:
                break;
        }
    }
    return plat::MDIChildWnd::eventFilter(watched, event);
}

std::string CBaseFrame::BuildCaption() const {
    auto* doc = dynamic_cast<CBaseDoc*>(GetActiveDocument());
    if (doc == nullptr) return {};
    std::string kind = m_titleBar.GetKindName();
    std::string title = WithoutExtension(doc->GetTitle());
    std::string modified = doc->IsModified() ? "*" : " ";
    std::string recovered = doc->m_bRecovered ? "(Recovered)" : " ";
    std::string locked = ViewsLocked() ? ">LOCKED<" : " ";
    std::string caption;
    // The learning mark appears only in the form with a list letter. Without a letter, a modified
    // "show.cue" of kind "Cues" gives "Cues - show*" once the blanks are trimmed.
    if (m_strListLetter.empty()) {
        caption = kind + " - " + title + modified + " " + recovered + " " + locked;
    } else {
        CEffectList* list = doc->GetList();
        std::string learning =
            list != nullptr && list->m_bLearnTimeCode != 0 ? "[Learning Time Code]" : " ";
        caption = "{" + m_strListLetter + "} " + kind + " - " + title + modified + " " + recovered +
                  " " + locked + learning;
    }
    return TrimRight(caption);
}

void CBaseFrame::SetWindowText(const std::string&) {
    plat::MDIChildWnd::SetWindowText(BuildCaption());
}

void CBaseFrame::OnUpdateFrameTitle(bool) {
    // The empty text is a placeholder, as SetWindowText ignores its argument.
    SetWindowText(std::string());
    if (GetMDIFrame() != nullptr) GetMDIFrame()->OnUpdateFrameTitle(true);
}

void CBaseFrame::OnIdleUpdateCmdUI() {
    m_titleBar.UpdateTitle(this, false);
    plat::MDIChildWnd::OnIdleUpdateCmdUI();
}
