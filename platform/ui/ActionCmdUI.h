#pragma once
// The update request of a menu item or tool button: what the handlers ask
// for goes straight onto the action.
#include <QAction>

#include "platform/ui/CmdTarget.h"

namespace plat {

class ActionCmdUI : public CmdUI {
public:
    explicit ActionCmdUI(QAction* action, UINT id, UINT index) : action_(action) {
        m_nID = id;
        m_nIndex = index;
    }
    void Enable(bool on = true) override {
        CmdUI::Enable(on);
        action_->setEnabled(on);
    }
    void SetCheck(int check = 1) override {
        CmdUI::SetCheck(check);
        if (check != 0) action_->setCheckable(true);
        action_->setChecked(check != 0);
    }
    // A radio mark shows as the item's check mark.
    void SetRadio(bool on = true) override {
        CmdUI::SetRadio(on);
        action_->setCheckable(true);
        action_->setChecked(on);
    }
    void SetText(const std::string& text) override;
    QAction* GetAction() const { return action_; }

private:
    QAction* action_;
};

}  // namespace plat
