#pragma once
// A view: a widget that shows one document inside a frame. It hears the
// document's UpdateAllViews hints synchronously and passes the commands it
// does not handle to its document. User-interface thread only.
#include <QWidget>

#include "platform/core/Object.h"
#include "platform/ui/CmdTarget.h"

namespace plat {

class Document;
class FrameWnd;

class View : public QWidget, public CmdTarget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    // The frame the view is in, or null.
    FrameWnd* GetParentFrame() const;

    // Called once when the frame is first shown; the base asks OnUpdate for a full redraw.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(View* sender, LPARAM hint, Object* hintObject);
    virtual void OnActivateView(bool activate, View* activated, View* deactivated);

    // The view's own handlers, then its document's.
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override;

    // The control id of the view in its frame (AFX_IDW_PANE_FIRST for the main one).
    UINT GetDlgCtrlID() const { return controlId_; }
    void SetDlgCtrlID(UINT id) { controlId_ = id; }

    // Leaves the document (it may close when this was its last view). Done
    // by the destructor too; twice is harmless.
    void DetachFromDocument();

private:
    friend class Document;
    Document* document_ = nullptr;
    UINT controlId_ = 0;
};

}  // namespace plat
