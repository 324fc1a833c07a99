/*
 * Turns MenuItem tables into Qt menus and keeps their items in step with the command route. Each
 * command action carries its id as a property and each built menu its route, so later calls can
 * find both without a separate table. Opening a menu runs UpdateMenu, whose handlers may call
 * FillRunTimeItems to rebuild a list in front of a placeholder. A triggered action goes through
 * RunCommand, which asks the route again before sending the command.
 */
#include "platform/ui/Menu.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/ActionCmdUI.h"

namespace plat {

namespace {

// Properties kept on the Qt objects: the id on command actions, the route pointer on menus, and
// the mark of items put in by InsertMenuCommand.
constexpr const char* kIdProperty = "kivCommandId";
constexpr const char* kRouteProperty = "kivRoute";
constexpr const char* kAddedProperty = "kivAdded";

// A shortcut key may reach an item whose state changed since it was last
// updated: the route is asked again, and a command disabled now does not run.
void RunCommand(CmdTarget* route, UINT id) {
    // Without a route the item does nothing.
    if (route == nullptr) return;
    CmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(route, true);
    if (ui.m_bEnabled) route->OnCmdMsg(id, CN_COMMAND, nullptr);
}

// Descends into submenus, which have not been opened and so may hold stale states. The index
// counts separators and popups as well, so it is the item's position in its menu.
void UpdateShortcutItems(QMenu* menu, CmdTarget* route) {
    UINT index = 0;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            UpdateShortcutItems(sub, route);
        } else if (!action->shortcut().isEmpty()) {
            if (UINT id = MenuCommandId(action); id != 0) {
                ActionCmdUI ui(action, id, index);
                ui.DoUpdate(route, true);
            }
        }
        ++index;
    }
}

void AddItems(QMenu* menu, const std::vector<MenuItem>& items, CmdTarget* route) {
    for (const MenuItem& item : items) {
        if (!item.items.empty()) {
            QMenu* popup = menu->addMenu(QString::fromStdString(item.text));
            // A popup is built like a top menu, so it has its own route property and updates
            // itself when it opens.
            BuildMenu(popup, item.items, route);
            continue;
        }
        if (item.id == 0 && item.text.empty()) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromStdString(item.text);
        // In "&Cues\tAlt+0" the tab is at 5: the first 5 characters are the label and the text
        // from 6 on is the shortcut. Without a tab the result is -1 and the whole text is the
        // label.
        int tab = text.indexOf('\t');
        auto* action = new QAction(tab < 0 ? text : text.left(tab), menu);
        if (tab >= 0) {
            action->setShortcut(QKeySequence(text.mid(tab + 1)));
            action->setShortcutVisibleInContextMenu(true);
        }
        action->setProperty(kIdProperty, item.id);
        // The id is copied for the lambda because the item belongs to the caller's table, which
        // may be gone when the action fires.
        UINT id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [route, id] { RunCommand(route, id); });
        menu->addAction(action);
    }
}

}  // namespace

void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items, CmdTarget* route) {
    menu->clear();
    menu->setProperty(kRouteProperty, QVariant::fromValue(reinterpret_cast<quintptr>(route)));
    AddItems(menu, items, route);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, route] { UpdateMenu(menu, route); });
}

void BuildMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items, CmdTarget* route) {
    bar->clear();
    // Top-level entries give only their text and children; an id there is not read.
    for (const MenuItem& item : items) {
        QMenu* menu = bar->addMenu(QString::fromStdString(item.text));
        BuildMenu(menu, item.items, route);
    }
}

std::vector<QMenu*> BuildMenuSet(QWidget* owner, const std::vector<MenuItem>& items,
                                 CmdTarget* route) {
    std::vector<QMenu*> menus;
    for (const MenuItem& item : items) {
        auto* menu = new QMenu(QString::fromStdString(item.text), owner);
        BuildMenu(menu, item.items, route);
        menus.push_back(menu);
    }
    return menus;
}

void ShowMenuSet(QMenuBar* bar, const std::vector<QMenu*>& menus) {
    // The menus' own actions are only taken out of the bar: they belong to the menus.
    bar->clear();
    for (QMenu* menu : menus) bar->addMenu(menu);
}

void UpdateMenuShortcuts(QMenuBar* bar, CmdTarget* route) {
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu()) UpdateShortcutItems(menu, route);
}

// The loop walks a copy of the action list. A handler may insert or remove run-time items
// meanwhile: new ones are not visited, and removed ones must stay alive until the loop has passed
// them.
void UpdateMenu(QMenu* menu, CmdTarget* route) {
    UINT index = 0;
    for (QAction* action : menu->actions()) {
        QVariant id = action->property(kIdProperty);
        // Separators and popups are skipped, as are added items, whose state was set when they
        // were inserted.
        if (id.isValid() && action->menu() == nullptr && !action->property(kAddedProperty).toBool()) {
            ActionCmdUI ui(action, id.toUInt(), index);
            ui.DoUpdate(route, true);
        }
        ++index;
    }
}

}  // namespace plat

namespace plat {

QAction* InsertMenuCommand(QMenu* menu, QAction* before, UINT id, const QString& text) {
    // A menu that BuildMenu did not set up has no such property; the route is then null and
    // RunCommand ignores the item.
    auto* route = reinterpret_cast<CmdTarget*>(menu->property(kRouteProperty).value<quintptr>());
    auto* action = new QAction(text, menu);
    action->setProperty(kIdProperty, id);
    action->setProperty(kAddedProperty, true);
    QObject::connect(action, &QAction::triggered, menu, [route, id] { RunCommand(route, id); });
    menu->insertAction(before, action);
    return action;
}

UINT MenuCommandId(const QAction* action) {
    QVariant id = action->property(kIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}


QMenu* PlaceholderMenu(CmdUI* ui) {
    auto* item = dynamic_cast<ActionCmdUI*>(ui);
    if (!item || !item->GetAction() || item->GetAction()->property(kAddedProperty).toBool())
        return nullptr;
    // AddItems parents each action to its menu, so the parent is the menu to fill. An action
    // parented to something else gives null.
    return qobject_cast<QMenu*>(item->GetAction()->parent());
}

void FillRunTimeItems(CmdUI* ui, UINT first, UINT last, const std::vector<RunTimeItem>& items) {
    QMenu* menu = PlaceholderMenu(ui);
    if (!menu) return;
    QAction* placeholder = static_cast<ActionCmdUI*>(ui)->GetAction();
    for (QAction* action : menu->actions()) {
        if (!action->property(kAddedProperty).toBool()) continue;
        UINT id = MenuCommandId(action);
        // Only the given range, both ends included, is cleared, so several placeholders in one
        // menu can keep separate lists.
        if (id < first || id > last) continue;
        menu->removeAction(action);
        // Deleted later, not now, because the UpdateMenu loop that led here may still hold this
        // pointer.
        action->deleteLater();
    }
    QActionGroup* radios = nullptr;
    // Each item goes directly before the placeholder, which keeps them in list order.
    for (const RunTimeItem& item : items) {
        QAction* action =
            InsertMenuCommand(menu, placeholder, item.id, QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        // A radio item is checkable even with check at -1; it then starts unchecked.
        if (item.check >= 0 || item.radio) {
            action->setCheckable(true);
            action->setChecked(item.check > 0);
        }
        if (item.radio) {
            // The group goes with the first of its items, at the next rebuild.
            if (!radios) radios = new QActionGroup(action);
            radios->addAction(action);
        }
    }
    // The placeholder is hidden, not removed: it marks the insertion point, and its update handler
    // is what rebuilds the list next time.
    placeholder->setVisible(items.empty());
    ui->Enable(false);
}

std::string EscapeAmpersands(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte suits UTF-8, where '&' never occurs inside a longer sequence. "A&B"
    // becomes "A&&B".
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::string NumberedItemText(int number, const std::string& text) {
    // Adding 10 before the second remainder keeps the digit from going negative: 10 gives 0, and
    // -3 gives 7.
    return "&" + std::to_string(((number % 10) + 10) % 10) + " " + EscapeAmpersands(text);
}

}  // namespace plat
