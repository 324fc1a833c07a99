#pragma once
// Menus built from the program's menu resources. An item sends its command
// along a route; before a menu opens, the route's update handlers enable,
// check and name its items (an item nobody handles is disabled).
// User-interface thread only.
#include <string>
#include <vector>

#include "platform/core/Types.h"

class QAction;
class QMenu;
class QString;
class QMenuBar;

namespace plat {
class CmdUI;
}
class QWidget;

namespace plat {

class CmdTarget;

// One item: a command (id and text, the accelerator after a tab, as in
// "&Cues\tAlt+0"), a separator (id 0, empty text, no items) or a popup
// (its items).
struct MenuItem {
    UINT id = 0;
    std::string text;
    std::vector<MenuItem> items;
};

// Replaces the contents of `bar` (or `menu`) by the items; their commands go
// to `route`, which must outlive the menu.
void BuildMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items, CmdTarget* route);
void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items, CmdTarget* route);
// Runs the update handlers of the menu's command items now (what opening it does).
void UpdateMenu(QMenu* menu, CmdTarget* route);

// A frame kind's menus, built once and parented to `owner` (not to a bar),
// so that switching bars between kinds never deletes an item whose command
// may be running. Each top-level item of `items` is one menu.
std::vector<QMenu*> BuildMenuSet(QWidget* owner, const std::vector<MenuItem>& items,
                                 CmdTarget* route);
// Puts `menus` into `bar` in place of what it showed. Only the menus a bar
// shows answer their shortcut keys.
void ShowMenuSet(QMenuBar* bar, const std::vector<QMenu*>& menus);
// Runs the update handlers of every item with a shortcut key in the bar's
// menus and their submenus, so that a key is enabled exactly when its menu
// item would be (done at idle).
void UpdateMenuShortcuts(QMenuBar* bar, CmdTarget* route);

// Puts a command item into a built menu before `before` (at the end when
// null); it sends its command along the menu's route. Items added this way
// belong to whoever added them: the menu's own update leaves them alone.
QAction* InsertMenuCommand(QMenu* menu, QAction* before, UINT id, const QString& text);
// The command id of an item of a built menu, 0 for a separator or popup.
UINT MenuCommandId(const QAction* action);

// ---- Run-time items, built by an update handler on a placeholder item of a
// table ("None", "Tool1"): the handler asks for the placeholder's menu and
// puts the items in front of it; with items the placeholder hides, without
// them it shows, disabled. The items are rebuilt on every opening.
struct RunTimeItem {
    UINT id = 0;
    std::string text;
    bool enabled = true;
    int check = -1;  // -1 none, 0 off, 1 on
    bool radio = false;
};
// The menu whose table item `ui` updates; null when `ui` updates a tool
// button, a key or a run-time item itself.
QMenu* PlaceholderMenu(CmdUI* ui);
// Puts `items` in place of the run-time items with ids `first` to `last` of
// the placeholder's menu. Nothing when `ui` is no placeholder.
void FillRunTimeItems(CmdUI* ui, UINT first, UINT last, const std::vector<RunTimeItem>& items);
// Every "&" doubled, so that a name shows as written and not as an access key.
std::string EscapeAmpersands(const std::string& text);
// "&<n mod 10> <text>", the text's ampersands doubled: items numbered 1 to
// 9, then 0, 1, ... by their access keys.
std::string NumberedItemText(int number, const std::string& text);

}  // namespace plat
