/*
 * Gives a view its default behaviour: commands go to its own handlers first and then to its
 * document, and an update repaints the whole widget.
 */
#include "platform/ui/View.h"

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"

namespace plat {

View::View(QWidget* parent) : QWidget(parent) {}

// By now the derived part is gone: a virtual call that RemoveView makes on this view reaches
// View's own version.
View::~View() { DetachFromDocument(); }

void View::DetachFromDocument() {
    if (document_ != nullptr) document_->RemoveView(this);
}

FrameWnd* View::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = dynamic_cast<FrameWnd*>(w)) return frame;
    return nullptr;
}

void View::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void View::OnUpdate(View*, LPARAM, Object*) { update(); }

void View::OnActivateView(bool activate, View*, View*) {
    if (activate) setFocus();
}

bool View::OnCmdMsg(UINT id, int code, CmdUI* ui) {
    if (HandleOwnCommand(id, code, ui)) return true;
    return document_ != nullptr && document_->OnCmdMsg(id, code, ui);
}

}  // namespace plat
