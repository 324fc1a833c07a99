#pragma once
// The status bar with its panes and the tool bars of a frame. Items carry
// command ids: a tool button sends its command along the frame's route, and
// at idle the route's update handlers enable, check or fill them.
// User-interface thread only.
#include <QStatusBar>
#include <QToolBar>
#include <string>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Geometry.h"

class QLabel;
class QAction;

namespace plat {

// Pane styles.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
               SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // One pane per id; ID_SEPARATOR (0) is the message pane, which stretches.
    // The other panes take the width of their sample text.
    bool SetIndicators(const std::vector<UINT>& ids, const std::vector<std::string>& samples = {});
    int GetCount() const { return int(panes_.size()); }
    int CommandToIndex(UINT id) const;  // -1 when absent
    UINT GetItemID(int index) const;
    bool SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    RECT GetItemRect(int index) const;
    // Average character width of the bar's font, for panes sized to a text.
    int AverageCharWidth() const;
    // Runs the update handlers of the panes along `target`'s route. A pane
    // whose handler disables it shows no text.
    void OnUpdateCmdUI(CmdTarget* target, bool disableIfNoHandler);

private:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        QLabel* label = nullptr;
        std::string text;
    };
    std::vector<Pane> panes_;
};

// A tool bar whose buttons carry command ids; ID_SEPARATOR makes a gap.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(const QString& title, QWidget* parent = nullptr);

    struct Button {
        UINT id = ID_SEPARATOR;
        QString iconPath;  // a resource path; empty draws the tip's text
        QString tip;
    };
    // `route` receives the commands of the buttons.
    void SetButtons(const std::vector<Button>& buttons, CmdTarget* route);
    void SetRoute(CmdTarget* route) { route_ = route; }
    int CommandToIndex(UINT id) const;  // -1 when absent
    QAction* GetAction(int index) const;
    int GetCount() const { return int(ids_.size()); }
    UINT GetItemID(int index) const;
    // Replaces the button at `index` by one for `id` with another icon.
    void SetButtonInfo(int index, UINT id, const QString& iconPath, const QString& tip);
    RECT GetItemRect(int index) const;  // in screen coordinates
    void OnUpdateCmdUI(CmdTarget* target, bool disableIfNoHandler);

private:
    QAction* MakeAction(const Button& button);
    std::vector<UINT> ids_;
    std::vector<QAction*> actions_;
    CmdTarget* route_ = nullptr;
};

}  // namespace plat
