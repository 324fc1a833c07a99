/*
 * Implements the status bar panes and tool bar buttons that are tied to command ids. At idle, each
 * bar's OnUpdateCmdUI wraps every item except separators in a short-lived CmdUI object and sends
 * it along the route, and the handler's calls on that object change the label or action directly.
 * Clicks go the other way, from a button's action to the tool bar's route as CN_COMMAND. An item's
 * index is its position in the bar's vectors, separators included.
 */
#include "platform/ui/ControlBars.h"

#include <QAction>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>

#include "platform/ui/ActionCmdUI.h"

namespace plat {

void ActionCmdUI::SetText(const std::string& text) {
    CmdUI::SetText(text);
    // A menu text carries its accelerator after a tab; the shortcut itself stays.
    QString t = QString::fromStdString(text);
    // "Open\tCtrl+O" shows as "Open", while the base class has already recorded the full text.
    int tab = t.indexOf('\t');
    action_->setText(tab < 0 ? t : t.left(tab));
}

namespace {

// Passes a handler's Enable and SetText on to one pane of the bar. SetCheck is not overridden, so
// a check is only recorded and does not show.
class PaneCmdUI : public CmdUI {
public:
    PaneCmdUI(StatusBar* bar, UINT id, int index) : bar_(bar) {
        m_nID = id;
        m_nIndex = UINT(index);
    }
    void Enable(bool on) override {
        CmdUI::Enable(on);
        UINT id, style;
        int width;
        bar_->GetPaneInfo(int(m_nIndex), id, style, width);
        // Only the disabled bit changes. The id and width just read are written back, because
        // SetPaneInfo replaces the whole set.
        bar_->SetPaneInfo(int(m_nIndex), id, on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED,
                          width);
    }
    void SetText(const std::string& text) override {
        CmdUI::SetText(text);
        bar_->SetPaneText(int(m_nIndex), text);
    }

private:
    StatusBar* bar_;
};

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

bool StatusBar::SetIndicators(const std::vector<UINT>& ids, const std::vector<std::string>& samples) {
    for (Pane& p : panes_) {
        // removeWidget only takes the label out of the layout and hides it, so it has to be
        // deleted separately.
        removeWidget(p.label);
        delete p.label;
    }
    panes_.clear();
    QFontMetrics metrics(font());
    for (size_t i = 0; i < ids.size(); ++i) {
        Pane pane;
        pane.id = ids[i];
        pane.label = new QLabel(this);
        pane.label->setFrameShape(QFrame::StyledPanel);
        pane.label->setFrameShadow(QFrame::Sunken);
        if (ids[i] == ID_SEPARATOR) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
            pane.label->setFrameShape(QFrame::NoFrame);
            addWidget(pane.label, 1);
        } else {
            // A pane without a sample gets room for eight digits. The 8 pixels added to the text
            // width are the same margin that GetPaneInfo subtracts and SetPaneInfo adds.
            std::string sample = i < samples.size() ? samples[i] : std::string("00000000");
            pane.label->setMinimumWidth(metrics.horizontalAdvance(QString::fromStdString(sample)) + 8);
            pane.label->setAlignment(Qt::AlignCenter);
            addPermanentWidget(pane.label);
        }
        panes_.push_back(pane);
    }
    return true;
}

int StatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == id) return int(i);
    return -1;
}

// An index out of range gives 0, the same value as ID_SEPARATOR, so the result alone does not tell
// the two apart.
UINT StatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? panes_[size_t(index)].id : 0;
}

bool StatusBar::SetPaneText(int index, const std::string& text) {
    if (index < 0 || index >= GetCount()) return false;
    Pane& pane = panes_[size_t(index)];
    // Handlers may set the same text at each idle round, and leaving early spares the label a
    // needless update.
    if (pane.text == text) return true;
    pane.text = text;
    // A disabled pane stores the new text without showing it. SetPaneInfo puts it on the label
    // once the disabled bit is cleared.
    if ((pane.style & SBPS_DISABLED) == 0) pane.label->setText(QString::fromStdString(text));
    return true;
}

std::string StatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? panes_[size_t(index)].text : std::string();
}

void StatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = panes_[size_t(index)];
    pane.id = id;
    pane.style = style;
    // At least the width asked for; a text wider than that still shows whole.
    if ((style & SBPS_STRETCH) == 0 && width > 0) pane.label->setMinimumWidth(width + 8);
    pane.label->setText((style & SBPS_DISABLED) != 0 ? QString()
                                                     : QString::fromStdString(pane.text));
}

void StatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount()) return;
    const Pane& pane = panes_[size_t(index)];
    id = pane.id;
    style = pane.style;
    // The margin comes off again, so a label 68 wide is reported as 60, and passing 60 to
    // SetPaneInfo gives a minimum of 68.
    width = std::max(0, pane.label->width() - 8);
}

RECT StatusBar::GetItemRect(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    // These are coordinates within the status bar, unlike ToolBar::GetItemRect, which answers in
    // screen coordinates.
    return FromQRect(panes_[size_t(index)].label->geometry());
}

int StatusBar::AverageCharWidth() const { return QFontMetrics(font()).averageCharWidth(); }

void StatusBar::OnUpdateCmdUI(CmdTarget* target, bool disableIfNoHandler) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = panes_[size_t(i)].id;
        if (id == ID_SEPARATOR) continue;
        // The object lives only for this pass of the loop, so a handler must not keep the pointer
        // it is given.
        PaneCmdUI ui(this, id, i);
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

ToolBar::ToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setMovable(false);
    setIconSize(QSize(16, 16));
}

QAction* ToolBar::MakeAction(const Button& button) {
    // addSeparator puts the gap into the bar at once, while a button's action is returned for the
    // caller to insert. That is why SetButtons calls addAction only for real buttons.
    if (button.id == ID_SEPARATOR) return addSeparator();
    QAction* action = button.iconPath.isEmpty()
                          ? new QAction(button.tip, this)
                          : new QAction(QIcon(button.iconPath), button.tip, this);
    action->setToolTip(button.tip);
    UINT id = button.id;
    // The id is copied into the callback, but route_ is read at the time of the click. SetRoute
    // therefore also redirects existing buttons, and with a null route a click does nothing.
    connect(action, &QAction::triggered, this, [this, id] {
        if (route_ != nullptr) route_->OnCmdMsg(id, CN_COMMAND, nullptr);
    });
    return action;
}

void ToolBar::SetButtons(const std::vector<Button>& buttons, CmdTarget* route) {
    clear();
    ids_.clear();
    actions_.clear();
    route_ = route;
    for (const Button& b : buttons) {
        QAction* action = MakeAction(b);
        if (b.id != ID_SEPARATOR) addAction(action);
        // ids_ and actions_ get one entry per button, separators too, so the same index works in
        // both.
        ids_.push_back(b.id);
        actions_.push_back(action);
    }
}

int ToolBar::CommandToIndex(UINT id) const {
    // Separators share one id, so looking for ID_SEPARATOR gives -1 instead of an arbitrary gap.
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id && id != ID_SEPARATOR) return int(i);
    return -1;
}

QAction* ToolBar::GetAction(int index) const {
    return index >= 0 && index < GetCount() ? actions_[size_t(index)] : nullptr;
}

UINT ToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? ids_[size_t(index)] : 0;
}

void ToolBar::SetButtonInfo(int index, UINT id, const QString& iconPath, const QString& tip) {
    if (index < 0 || index >= GetCount() || ids_[size_t(index)] == ID_SEPARATOR) return;
    QAction* old = actions_[size_t(index)];
    QAction* replacement = MakeAction(Button{id, iconPath, tip});
    // The new action goes in before the old one is removed, because the old one marks the
    // position.
    insertAction(old, replacement);
    removeAction(old);
    // Deletion waits for the event loop, so this can be called from a handler that the old action
    // itself triggered.
    old->deleteLater();
    ids_[size_t(index)] = id;
    actions_[size_t(index)] = replacement;
}

RECT ToolBar::GetItemRect(int index) const {
    QAction* action = GetAction(index);
    if (action == nullptr) return {};
    QRect r = actionGeometry(action);
    // actionGeometry is relative to the bar. Only the corner needs mapping to the screen, as the
    // size stays the same.
    return FromQRect(QRect(mapToGlobal(r.topLeft()), r.size()));
}

void ToolBar::OnUpdateCmdUI(CmdTarget* target, bool disableIfNoHandler) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = ids_[size_t(i)];
        if (id == ID_SEPARATOR) continue;
        ActionCmdUI ui(actions_[size_t(i)], id, UINT(i));
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

}  // namespace plat
