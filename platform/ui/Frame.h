#pragma once
// Frames: the main window (an MDI frame with a QMdiArea) and the document
// windows inside it (MDI child frames, each a QMainWindow in a sub-window of
// the area, with its own tool bars and status bar around its view).
//
// Command route: a command of a child frame's own bar goes view, document,
// child frame, main frame, application; a command of the main window goes
// first to the active child frame's view, document and frame, then to the
// main frame and the application. User-interface thread only.
#include <QMainWindow>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Geometry.h"

class QMdiArea;
class QMdiSubWindow;

namespace plat {

class Document;
class MDIFrameWnd;
class StatusBar;
class ToolBar;
class View;

class FrameWnd : public QMainWindow, public CmdTarget {
    Q_OBJECT
public:
    explicit FrameWnd(QWidget* parent = nullptr);
    ~FrameWnd() override;

    View* GetActiveView() const { return activeView_; }
    void SetActiveView(View* view);
    Document* GetActiveDocument() const;
    // Puts `view` in the frame as its main pane (the frame owns it).
    void SetView(View* view);

    // The caption (a child frame's sub-window title).
    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const;
    // Rebuilds the caption from the document; the base uses the document's title.
    virtual void OnUpdateFrameTitle(bool addToTitle);

    // The close box, Alt+F4 or the window menu: a system command the frame
    // may refuse (false). The base refuses nothing.
    virtual bool OnSysCommand(UINT command);
    // Closing: asks the document whether the frame may go, then destroys it.
    virtual void OnClose();
    // Synchronous for the framework: the view leaves its document now; the
    // widgets go when the event loop next runs.
    virtual void DestroyWindow();
    bool IsDestroyed() const { return destroyed_; }

    // Tool bars and status panes run their update handlers along the route.
    virtual void OnIdleUpdateCmdUI();
    // Shows or hides a bar.
    void ShowControlBar(QWidget* bar, bool show);
    void RecalcLayout();
    // Redraw off and on around a batch of changes.
    void SetRedraw(bool on);

    // Where the window stands: the show command (normal 1, minimised 2,
    // maximised 3) and its normal rectangle, kept while it is maximised.
    virtual WINDOWPLACEMENT GetWindowPlacement() const;
    virtual void SetWindowPlacement(const WINDOWPLACEMENT& placement);

    // The route of this frame alone: active view (and its document), then the frame.
    bool RouteLocal(UINT id, int code, CmdUI* ui);
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override;

    void AddToolBar(ToolBar* bar, Qt::ToolBarArea area = Qt::TopToolBarArea);
    const std::vector<ToolBar*>& GetToolBars() const { return toolBars_; }
    void SetStatusBar(StatusBar* bar);
    StatusBar* GetStatusBar() const { return statusBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    View* activeView_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    std::vector<ToolBar*> toolBars_;
    bool destroyed_ = false;
};

class MDIChildWnd : public FrameWnd {
    Q_OBJECT
public:
    MDIChildWnd();
    ~MDIChildWnd() override;

    // Makes the sub-window of `parent`'s area that holds this frame.
    bool Create(MDIFrameWnd* parent);
    MDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
    QMdiSubWindow* GetSubWindow() const { return subWindow_; }

    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    void OnUpdateFrameTitle(bool addToTitle) override;

    void MDIActivate();
    // Shows and activates the frame with a show command (SW_SHOW... ); without
    // one a minimised frame is restored.
    virtual void ActivateFrame(int showCmd = -1);
    bool IsIconic() const;
    bool IsZoomed() const;
    bool IsWindowVisible() const;
    void ShowWindow(int showCmd);
    // The frame's rectangle in the area's coordinates.
    RECT GetWindowRect() const;
    void MoveWindow(const RECT& rect);
    WINDOWPLACEMENT GetWindowPlacement() const override;
    void SetWindowPlacement(const WINDOWPLACEMENT& placement) override;
    // Puts the frame at the bottom or top of the area's window order.
    void SetWindowOrder(bool top);

    void DestroyWindow() override;
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override;

private:
    friend class ChildWindowHost;
    friend class MDIFrameWnd;
    // The caption on the frame and its sub-window (their title bar).
    void ApplyWindowText(const std::string& text);
    MDIFrameWnd* mdiFrame_ = nullptr;
    bool programmatic_ = false;  // the program changes the state: no system command
    QMdiSubWindow* subWindow_ = nullptr;
    // The caption asked for while the area's titles are held.
    std::string heldText_;
    bool textHeld_ = false;
};

class MDIFrameWnd : public FrameWnd {
    Q_OBJECT
public:
    MDIFrameWnd();
    ~MDIFrameWnd() override;

    QMdiArea* GetMDIClient() const { return area_; }
    MDIChildWnd* MDIGetActive() const;
    void MDIActivate(MDIChildWnd* child);
    // Activates the next document window.
    void MDINext();
    void MDICascade();
    void MDITile(bool horizontal);
    // Every child frame, in creation order.
    std::vector<MDIChildWnd*> GetChildFrames() const;

    void OnUpdateFrameTitle(bool addToTitle) override;
    // Closing the program: every document is asked to save (Cancel stops
    // it), then every document closes and the window goes.
    void OnClose() override;
    void OnIdleUpdateCmdUI() override;
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override;
    // Handlers of the main frame and the application only.
    bool RouteOwnAndApp(UINT id, int code, CmdUI* ui);

    // While one lives, the program is making and arranging its document
    // windows before the frame shows them, and what only the screen needs
    // waits: the windows' captions are kept, not put on their title bars (a
    // sub-window works its title out again, the text shaped and cut to the
    // bar, at each change of state, size or layout, and the windows a show
    // opens with go through dozens of those), and the change of the active
    // window is not reported (each report puts up that window kind's menus).
    // When the last one goes each caption is put up and the window active
    // then is reported once (or as the frame is shown, if it is shown first:
    // a menu bar on the screen lays itself out again at each menu it gets).
    // GetWindowText answers the kept caption meanwhile.
    class ArrangingWindows {
    public:
        explicit ArrangingWindows(MDIFrameWnd& frame);
        ~ArrangingWindows();
        ArrangingWindows(const ArrangingWindows&) = delete;
        ArrangingWindows& operator=(const ArrangingWindows&) = delete;

    private:
        QPointer<MDIFrameWnd> frame_;
    };
    bool IsArrangingWindows() const { return arrangingHolds_ > 0; }

protected:
    // The active document window changed (null: none is active); the
    // program puts up that window kind's menus here.
    virtual void OnActiveChildChanged(MDIChildWnd* child);

public:
    // The caption's program name.
    void SetAppTitle(const std::string& title) { appTitle_ = title; }
    const std::string& GetAppTitle() const { return appTitle_; }

    void setVisible(bool visible) override;

private:
    void OnSubWindowActivated(QMdiSubWindow* window);
    void ReportActiveChild(QMdiSubWindow* window);
    QMdiArea* area_;
    int arrangingHolds_ = 0;
    bool activationHeld_ = false;  // a change of the active window to report
    QPointer<MDIChildWnd> lastActive_;
    std::string appTitle_ = "KIV";
};

}  // namespace plat
