/*
 * Builds the main window and its document windows on a QMdiArea and turns Qt's window events into
 * commands a frame can refuse. A close request is ignored at first and queued; later OnSysCommand
 * and OnClose decide, and DestroyWindow marks the frame, detaches its view and leaves deletion to
 * the event loop. Commands travel from the active view outward through RouteLocal to the main
 * frame and the application. Activation reaches the views through ReportActiveChild, which
 * compares with the last child reported, while ArrangingWindows holds back captions and reports
 * until the last hold ends.
 */
#include "platform/ui/Frame.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/ui/App.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

namespace plat {

// The sub-window of the area that carries a child frame. It turns the
// title-bar buttons and the window menu into system commands the frame may
// refuse, and keeps the frame's normal rectangle while it is minimised or
// maximised.
class ChildWindowHost : public QMdiSubWindow {
public:
    explicit ChildWindowHost(MDIChildWnd* child) : child_(child) {}

    // Last geometry seen while visible and neither minimised nor maximised. SetWindowPlacement
    // also writes it, so a frame placed maximised can still report its stored rectangle.
    QRect normalRect;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        // Out of the event: the frame may be destroyed by its close.
        QPointer<MDIChildWnd> child = child_;
        QMetaObject::invokeMethod(
            this,
            [child] {
                // Two quick clicks queue two calls: the first may destroy the frame, and the
                // second then finds it marked destroyed and does nothing.
                if (child && !child->IsDestroyed() && child->OnSysCommand(SC_CLOSE)) child->OnClose();
            },
            Qt::QueuedConnection);
    }

    void changeEvent(QEvent* event) override {
        QMdiSubWindow::changeEvent(event);
        // reverting_ keeps the setWindowState below from coming back as a fresh command about the
        // frame's own refusal.
        if (event->type() != QEvent::WindowStateChange || reverting_ || child_ == nullptr) return;
        auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        auto now = windowState();
        UINT command = 0;
        // Only a newly set state counts: maximised to minimised gives SC_MINIMIZE, normal to
        // maximised gives SC_MAXIMIZE, and leaving both gives SC_RESTORE. A change of activation
        // alone leaves command at 0.
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized))
            command = SC_MINIMIZE;
        else if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized))
            command = SC_MAXIMIZE;
        else if (!(now & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
                 (old & (Qt::WindowMinimized | Qt::WindowMaximized)))
            command = SC_RESTORE;
        if (command == 0 || child_->programmatic_) return;
        // The state has already changed when the frame is asked, so a refusal has to put the old
        // one back.
        if (!child_->OnSysCommand(command)) {
            reverting_ = true;
            setWindowState(old);
            reverting_ = false;
        }
    }

    void showEvent(QShowEvent* event) override {
        QMdiSubWindow::showEvent(event);
        // Later shows keep the place the user or the program gave the window.
        if (!shown_) {
            shown_ = true;
            FitInsideArea();
        }
    }

    void moveEvent(QMoveEvent* event) override {
        QMdiSubWindow::moveEvent(event);
        Remember();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMdiSubWindow::resizeEvent(event);
        Remember();
    }

    // A new window lies wholly inside the area it opens in: the area's own
    // cascade would put a third or fourth one partly out of sight.
    void FitInsideArea() {
        QMdiArea* area = mdiArea();
        if (area == nullptr || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            return;
        QRect room = area->viewport()->rect();
        // An area not yet laid out can be tiny; fitting to it would squeeze the window.
        if (room.width() < 100 || room.height() < 60) return;
        QRect r = geometry();
        // Size first, then place: in a room 800 wide, a window at x 500 and 640 wide keeps its
        // width and moves left to x 160. Left and top come last, for windows that began at
        // negative coordinates.
        r.setSize(r.size().boundedTo(room.size()));
        if (r.right() > room.right()) r.moveRight(room.right());
        if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
        if (r.left() < 0) r.moveLeft(0);
        if (r.top() < 0) r.moveTop(0);
        if (r != geometry()) setGeometry(r);
    }

private:
    // While the window is hidden, minimised or maximised the earlier rectangle stands, because the
    // present geometry is not its normal one.
    void Remember() {
        if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && isVisible())
            normalRect = geometry();
    }

    MDIChildWnd* child_;
    bool reverting_ = false;
    bool shown_ = false;
};

// ---------------------------------------------------------------- FrameWnd

FrameWnd::FrameWnd(QWidget* parent) : QMainWindow(parent) {}

FrameWnd::~FrameWnd() {
    // Covers a frame deleted without DestroyWindow. After DestroyWindow this is a second call for
    // the same view, so DetachFromDocument must bear repeating.
    if (activeView_ != nullptr) activeView_->DetachFromDocument();
}

void FrameWnd::SetActiveView(View* view) {
    View* old = activeView_;
    if (old == view) return;
    // Stored before either view is told, so a handler that calls GetActiveView already gets the
    // new one.
    activeView_ = view;
    if (old != nullptr) old->OnActivateView(false, view, old);
    if (view != nullptr) view->OnActivateView(true, view, old);
}

Document* FrameWnd::GetActiveDocument() const {
    return activeView_ != nullptr ? activeView_->GetDocument() : nullptr;
}

void FrameWnd::SetView(View* view) {
    setCentralWidget(view);
    // Unlike SetActiveView this sends no OnActivateView; for a child frame the view hears of it
    // when ReportActiveChild next reports the frame.
    activeView_ = view;
}

void FrameWnd::SetWindowText(const std::string& text) {
    QString t = QString::fromStdString(text);
    if (windowTitle() != t) setWindowTitle(t);
}

std::string FrameWnd::GetWindowText() const { return windowTitle().toStdString(); }

void FrameWnd::OnUpdateFrameTitle(bool) {
    Document* doc = GetActiveDocument();
    SetWindowText(doc != nullptr ? doc->GetTitle() : std::string());
}

bool FrameWnd::OnSysCommand(UINT) { return true; }

void FrameWnd::OnClose() {
    Document* doc = GetActiveDocument();
    // A refusal returns before anything has changed. PreCloseFrame then runs while the view is
    // still attached, since DestroyWindow cuts it from the document. A frame without a document is
    // destroyed unasked.
    if (doc != nullptr && !doc->CanCloseFrame(this)) return;
    if (doc != nullptr) doc->PreCloseFrame(this);
    DestroyWindow();
}

void FrameWnd::DestroyWindow() {
    if (destroyed_) return;
    // Set before the detaching, so a nested call returns at once. The object itself stays valid
    // for callers still on the stack until the event loop deletes it.
    destroyed_ = true;
    if (activeView_ != nullptr) activeView_->DetachFromDocument();
    hide();
    deleteLater();
}

void FrameWnd::OnIdleUpdateCmdUI() {
    // Hidden bars are passed over and catch up at the first idle pass after they are shown.
    for (ToolBar* bar : toolBars_)
        if (bar->isVisible()) bar->OnUpdateCmdUI(this, true);
    if (statusBar_ != nullptr && statusBar_->isVisible()) statusBar_->OnUpdateCmdUI(this, false);
}

void FrameWnd::ShowControlBar(QWidget* bar, bool show) {
    if (bar != nullptr) bar->setVisible(show);
}

void FrameWnd::RecalcLayout() {
    if (QLayout* l = layout()) l->activate();
}

void FrameWnd::SetRedraw(bool on) {
    setUpdatesEnabled(on);
    if (on) update();
}

WINDOWPLACEMENT FrameWnd::GetWindowPlacement() const {
    WINDOWPLACEMENT p;
    // Minimised is tested first because a Qt window can carry both states; a maximised window that
    // was then minimised reports 2.
    p.showCmd = isMinimized() ? SW_SHOWMINIMIZED : isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // normalGeometry() is empty until the window was shown once.
    QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // QRect::right() is left + width - 1, while the stored edge is exclusive: x 10 with width 100
    // gives left 10, right 110.
    p.rcNormalPosition = FromQRect(normal);
    return p;
}

void FrameWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
    if (!placement.rcNormalPosition.IsRectEmpty()) {
        // The rectangle is set in the normal state and before the show command, so that it is the
        // one a maximised window goes back to. An empty rectangle leaves the geometry alone.
        if (isMaximized() || isMinimized()) showNormal();
        setGeometry(ToQRect(placement.rcNormalPosition));
    }
    switch (placement.showCmd) {
        case SW_SHOWMAXIMIZED:
            showMaximized();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            showMinimized();
            break;
        case SW_HIDE:
            hide();
            break;
        default:
            // SW_SHOW, SW_RESTORE and unknown commands also end in the normal state.
            showNormal();
            break;
    }
}

// The first handler to return true ends the route. The main frame and the application are left
// out, so that each OnCmdMsg adds them once.
bool FrameWnd::RouteLocal(UINT id, int code, CmdUI* ui) {
    if (activeView_ != nullptr && activeView_->OnCmdMsg(id, code, ui)) return true;
    return HandleOwnCommand(id, code, ui);
}

bool FrameWnd::OnCmdMsg(UINT id, int code, CmdUI* ui) {
    if (RouteLocal(id, code, ui)) return true;
    WinApp* app = GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, ui);
}

void FrameWnd::AddToolBar(ToolBar* bar, Qt::ToolBarArea area) {
    QMainWindow::addToolBar(area, bar);
    // The bar's commands start at this frame, so a child frame's bar serves its own view even
    // while another child is active.
    bar->SetRoute(this);
    toolBars_.push_back(bar);
}

void FrameWnd::SetStatusBar(StatusBar* bar) {
    setStatusBar(bar);
    statusBar_ = bar;
}

void FrameWnd::closeEvent(QCloseEvent* event) {
    // Keeps Qt from hiding the window before the frame has answered; the queued call does the real
    // closing, and the QPointer covers a frame deleted before it runs.
    event->ignore();
    QPointer<FrameWnd> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && !self->IsDestroyed() && self->OnSysCommand(SC_CLOSE)) self->OnClose();
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------- MDIChildWnd

MDIChildWnd::MDIChildWnd() = default;

MDIChildWnd::~MDIChildWnd() = default;

bool MDIChildWnd::Create(MDIFrameWnd* parent) {
    // A frame gets one sub-window in its life: a second call, or a null parent, changes nothing.
    if (parent == nullptr || subWindow_ != nullptr) return false;
    mdiFrame_ = parent;
    auto* host = new ChildWindowHost(this);
    // With this attribute Qt would delete the sub-window on an accepted close; its deletion
    // belongs to DestroyWindow.
    host->setAttribute(Qt::WA_DeleteOnClose, false);
    host->setWidget(this);
    QMdiArea* area = parent->GetMDIClient();
    area->addSubWindow(host);
    // A first size that shows a useful part of a list; the program's layout
    // places the frame afterwards.
    QSize room = area->size();
    // An area of 1200 by 900 gives 800 by 600. One no wider than 200 or no higher than 150 gives
    // 640 by 420, which FitInsideArea may trim at the first show.
    host->resize(room.width() > 200 && room.height() > 150 ? QSize(room.width() * 2 / 3, room.height() * 2 / 3)
                                                           : QSize(640, 420));
    subWindow_ = host;
    return true;
}

void MDIChildWnd::SetWindowText(const std::string& text) {
    // Only the newest text is kept, until ~ArrangingWindows applies it. That release walks the
    // area's sub-windows, so a frame without one takes its text at once.
    if (subWindow_ != nullptr && mdiFrame_ != nullptr && mdiFrame_->IsArrangingWindows()) {
        heldText_ = text;
        textHeld_ = true;
        return;
    }
    ApplyWindowText(text);
}

void MDIChildWnd::ApplyWindowText(const std::string& text) {
    QString t = QString::fromStdString(text);
    if (windowTitle() != t) setWindowTitle(t);
    // GetWindowText reads the sub-window's title once there is one, so both titles must be kept
    // alike.
    if (subWindow_ != nullptr && subWindow_->windowTitle() != t) subWindow_->setWindowTitle(t);
}

std::string MDIChildWnd::GetWindowText() const {
    if (textHeld_) return heldText_;
    return (subWindow_ != nullptr ? subWindow_->windowTitle() : windowTitle()).toStdString();
}

void MDIChildWnd::OnUpdateFrameTitle(bool addToTitle) {
    FrameWnd::OnUpdateFrameTitle(addToTitle);
    // The main caption names the active child's document and may have to follow; if another child
    // is active its text comes out unchanged.
    if (mdiFrame_ != nullptr) mdiFrame_->OnUpdateFrameTitle(true);
}

void MDIChildWnd::MDIActivate() {
    if (mdiFrame_ != nullptr) mdiFrame_->MDIActivate(this);
}

void MDIChildWnd::ActivateFrame(int showCmd) {
    if (subWindow_ == nullptr) {
        show();
        return;
    }
    if (showCmd == -1) {
        // Asked for without a show command, a hidden frame shows and a
        // minimised one comes back to its normal place.
        if (IsIconic()) {
            ShowWindow(SW_RESTORE);
        } else {
            // A plain show leaves a maximised frame maximised, which SW_RESTORE would not.
            subWindow_->show();
            show();
        }
    } else {
        ShowWindow(showCmd);
    }
    MDIActivate();
}

bool MDIChildWnd::IsIconic() const {
    return subWindow_ != nullptr && (subWindow_->windowState() & Qt::WindowMinimized);
}

bool MDIChildWnd::IsZoomed() const {
    return subWindow_ != nullptr && (subWindow_->windowState() & Qt::WindowMaximized);
}

bool MDIChildWnd::IsWindowVisible() const {
    // isHidden reads the sub-window's own flag, so a child counts as visible even before the main
    // window is shown; isVisible would say no until then.
    return subWindow_ != nullptr ? !subWindow_->isHidden() : isVisible();
}

void MDIChildWnd::ShowWindow(int showCmd) {
    if (subWindow_ == nullptr) return;
    // Qt sends the state change from inside the calls below, and changeEvent must find the flag
    // set, or the frame would be asked about the program's own change.
    programmatic_ = true;
    switch (UINT(showCmd)) {
        case SW_HIDE:
            subWindow_->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            subWindow_->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            subWindow_->showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            subWindow_->showNormal();
            break;
        default:
            subWindow_->show();
            break;
    }
    // The frame has a hidden flag of its own, which showing the sub-window does not clear. After
    // SW_HIDE it stays out of sight all the same, since its parent is hidden.
    show();
    programmatic_ = false;
}

RECT MDIChildWnd::GetWindowRect() const {
    return FromQRect(subWindow_ != nullptr ? subWindow_->geometry() : geometry());
}

void MDIChildWnd::MoveWindow(const RECT& rect) {
    if (subWindow_ != nullptr)
        subWindow_->setGeometry(ToQRect(rect));
    else
        setGeometry(ToQRect(rect));
}

WINDOWPLACEMENT MDIChildWnd::GetWindowPlacement() const {
    WINDOWPLACEMENT p;
    p.showCmd = IsIconic() ? SW_SHOWMINIMIZED : IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    auto* host = static_cast<ChildWindowHost*>(subWindow_);
    // The sub-window's present geometry serves only until a normal rectangle is remembered, and
    // the frame's own only without a sub-window.
    QRect normal = host != nullptr && host->normalRect.isValid() ? host->normalRect
                   : host != nullptr                            ? host->geometry()
                                                                : geometry();
    p.rcNormalPosition = FromQRect(normal);
    // Filled only while minimised; otherwise the position stays 0, 0.
    if (IsIconic() && host != nullptr) p.ptMinPosition = POINT{host->x(), host->y()};
    return p;
}

void MDIChildWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
    if (subWindow_ == nullptr) return;
    programmatic_ = true;
    auto* host = static_cast<ChildWindowHost*>(subWindow_);
    // Written by hand because Remember records nothing while the window is minimised, maximised or
    // hidden.
    if (!placement.rcNormalPosition.IsRectEmpty()) host->normalRect = ToQRect(placement.rcNormalPosition);
    switch (placement.showCmd) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            host->showMinimized();
            host->move(placement.ptMinPosition.x, placement.ptMinPosition.y);
            break;
        case SW_SHOWMAXIMIZED:
            host->showMaximized();
            break;
        case SW_HIDE:
            host->hide();
            break;
        default:
            host->showNormal();
            // showNormal puts back the geometry Qt kept, so the stored rectangle must come after
            // it to win.
            if (!placement.rcNormalPosition.IsRectEmpty())
                host->setGeometry(ToQRect(placement.rcNormalPosition));
            break;
    }
    programmatic_ = false;
}

void MDIChildWnd::SetWindowOrder(bool top) {
    if (subWindow_ == nullptr) return;
    if (top)
        subWindow_->raise();
    else
        subWindow_->lower();
}

void MDIChildWnd::DestroyWindow() {
    if (IsDestroyed()) return;
    // The frame is marked destroyed before the area lets go of it, so an activation signal sent
    // during the removal does not find it as a live child.
    FrameWnd::DestroyWindow();
    if (subWindow_ != nullptr) {
        if (mdiFrame_ != nullptr) mdiFrame_->GetMDIClient()->removeSubWindow(subWindow_);
        subWindow_->hide();
        // removeSubWindow leaves the sub-window without a parent, so nothing else would delete it.
        subWindow_->deleteLater();
    }
}

bool MDIChildWnd::OnCmdMsg(UINT id, int code, CmdUI* ui) {
    if (RouteLocal(id, code, ui)) return true;
    // Goes on with the main frame's own handlers, not its OnCmdMsg, which would start again at the
    // active child.
    if (mdiFrame_ != nullptr) return mdiFrame_->RouteOwnAndApp(id, code, ui);
    WinApp* app = GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, ui);
}

// ------------------------------------------------------------- MDIFrameWnd

MDIFrameWnd::MDIFrameWnd() : area_(new QMdiArea(this)) {
    setCentralWidget(area_);
    connect(area_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { OnSubWindowActivated(w); });
}

MDIFrameWnd::~MDIFrameWnd() = default;

MDIChildWnd* MDIFrameWnd::MDIGetActive() const {
    // currentSubWindow still answers while another program is active, when activeSubWindow gives
    // null.
    QMdiSubWindow* w = area_->currentSubWindow();
    auto* child = w != nullptr ? dynamic_cast<MDIChildWnd*>(w->widget()) : nullptr;
    return child != nullptr && !child->IsDestroyed() ? child : nullptr;
}

void MDIFrameWnd::MDIActivate(MDIChildWnd* child) {
    if (child == nullptr || child->GetSubWindow() == nullptr) return;
    // This may signal and report by itself; the direct call below then ends in ReportActiveChild,
    // which finds the same child and returns.
    area_->setActiveSubWindow(child->GetSubWindow());
    // The area signals only while it is shown: the route must follow anyway.
    OnSubWindowActivated(child->GetSubWindow());
}

MDIFrameWnd::ArrangingWindows::ArrangingWindows(MDIFrameWnd& frame) : frame_(&frame) {
    ++frame.arrangingHolds_;
}

MDIFrameWnd::ArrangingWindows::~ArrangingWindows() {
    // frame_ is null if the frame went first. With two holds alive, the first to end leaves the
    // count at 1 and returns; the second brings it to 0 and releases what was kept.
    if (frame_ == nullptr || --frame_->arrangingHolds_ > 0) return;
    for (QMdiSubWindow* w : frame_->area_->subWindowList())
        if (auto* child = dynamic_cast<MDIChildWnd*>(w->widget());
            child != nullptr && child->textHeld_) {
            child->textHeld_ = false;
            child->ApplyWindowText(child->heldText_);
            child->heldText_.clear();
        }
    if (frame_->activationHeld_) {
        frame_->activationHeld_ = false;
        // The current window is looked up now, so many activations during the hold end in one
        // report, or in none if that child was the last reported.
        frame_->ReportActiveChild(frame_->area_->currentSubWindow());
    }
}

void MDIFrameWnd::setVisible(bool visible) {
    // Runs before the base shows the frame, even while a hold is alive. Clearing the flag leaves
    // the release nothing to report unless the activation changes again.
    if (visible && !isVisible() && activationHeld_) {
        activationHeld_ = false;
        ReportActiveChild(area_->currentSubWindow());
    }
    FrameWnd::setVisible(visible);
}

void MDIFrameWnd::MDINext() {
    auto children = GetChildFrames();
    std::vector<MDIChildWnd*> visible;
    for (MDIChildWnd* c : children)
        if (c->IsWindowVisible()) visible.push_back(c);
    if (visible.empty()) return;
    MDIChildWnd* active = MDIGetActive();
    // Stays 0, the first visible child in creation order, if the active one is not visible. With
    // three visible and the third active, (2 + 1) % 3 wraps to the first.
    size_t next = 0;
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i] == active) next = (i + 1) % visible.size();
    MDIActivate(visible[next]);
}

void MDIFrameWnd::MDICascade() { area_->cascadeSubWindows(); }

void MDIFrameWnd::MDITile(bool) { area_->tileSubWindows(); }

std::vector<MDIChildWnd*> MDIFrameWnd::GetChildFrames() const {
    std::vector<MDIChildWnd*> out;
    for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = dynamic_cast<MDIChildWnd*>(w->widget()); c != nullptr && !c->IsDestroyed())
            out.push_back(c);
    return out;
}

void MDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* window) {
    // The window passed is not kept: it may no longer be the current one at the release.
    if (arrangingHolds_ > 0)
        activationHeld_ = true;
    else
        ReportActiveChild(window);
}

void MDIFrameWnd::ReportActiveChild(QMdiSubWindow* window) {
    auto* child = window != nullptr ? dynamic_cast<MDIChildWnd*>(window->widget()) : nullptr;
    if (child != nullptr && child->IsDestroyed()) child = nullptr;
    MDIChildWnd* old = lastActive_.data();
    if (child == old) return;
    // Set before the views are told, so an activation raised by a handler is compared with the new
    // child. A deleted old child reads as null and is not told; one destroyed but not yet deleted
    // still is, with its view already off the document.
    lastActive_ = child;
    View* oldView = old != nullptr ? old->GetActiveView() : nullptr;
    View* newView = child != nullptr ? child->GetActiveView() : nullptr;
    if (oldView != nullptr) oldView->OnActivateView(false, newView, oldView);
    if (newView != nullptr) newView->OnActivateView(true, newView, oldView);
    OnActiveChildChanged(child);
    OnUpdateFrameTitle(true);
}

void MDIFrameWnd::OnActiveChildChanged(MDIChildWnd*) {}

void MDIFrameWnd::OnUpdateFrameTitle(bool) {
    MDIChildWnd* child = MDIGetActive();
    Document* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
    // With the title "KIV" and a document called "Report" this gives "KIV - Report"; with no
    // active document, "KIV" alone.
    SetWindowText(doc != nullptr ? appTitle_ + " - " + doc->GetTitle() : appTitle_);
}

void MDIFrameWnd::OnClose() {
    WinApp* app = GetApp();
    if (app != nullptr) {
        // The saving is settled for all documents before the first one closes, so a refusal leaves
        // them open.
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(false);
        // The application must not keep a pointer to a frame that is about to be deleted; another
        // main window is left in place.
        if (app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    }
    DestroyWindow();
}

void MDIFrameWnd::OnIdleUpdateCmdUI() {
    FrameWnd::OnIdleUpdateCmdUI();
    // Bars of the other children wait until their frame is active.
    if (MDIChildWnd* child = MDIGetActive()) child->OnIdleUpdateCmdUI();
}

bool MDIFrameWnd::RouteOwnAndApp(UINT id, int code, CmdUI* ui) {
    if (HandleOwnCommand(id, code, ui)) return true;
    WinApp* app = GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, ui);
}

bool MDIFrameWnd::OnCmdMsg(UINT id, int code, CmdUI* ui) {
    // RouteLocal and not the child's OnCmdMsg, which would already ask the main frame and the
    // application, so that a command nobody takes would reach them twice.
    if (MDIChildWnd* child = MDIGetActive(); child != nullptr && child->RouteLocal(id, code, ui))
        return true;
    return RouteOwnAndApp(id, code, ui);
}

}  // namespace plat
