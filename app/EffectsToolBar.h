#pragma once
// The Tool Box: a floating window of effect buttons that never docks. A
// button dragged onto a cue list or effects list inserts its kind of effect
// where it is dropped; a double-click inserts it at the active list's
// selection. The buttons stand in rows of `columns`: button i ends a row
// exactly when (i + 1) mod columns is 0.
//
// Threading: user-interface thread only.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

class QGridLayout;
class QToolButton;

class CEffectsToolBar : public QWidget {
    Q_OBJECT
public:
    explicit CEffectsToolBar(QWidget* parent = nullptr);

    // Puts a button at `index` (at the end for -1); its command is what a
    // drag or double-click inserts. Returns its index.
    int InsertButton(int index, plat::UINT id, plat::UINT command, const QIcon& icon,
                     const QString& tip);
    int GetCount() const { return int(buttons_.size()); }
    plat::UINT GetItemID(int index) const;
    plat::UINT GetCommand(int index) const;
    QToolButton* GetButton(int index) const;
    // The index of the button at a point of this window, -1 for none.
    int HitTest(const QPoint& point) const;

    void SetColumns(int columns);
    int GetColumns() const { return columns_; }
    // True when button `index` ends its row at `columns` a row.
    static bool EndsRow(int index, int columns) { return (index + 1) % columns == 0; }

    // A double-clicked button's command (the main window posts it to the
    // active list view).
    std::function<void(plat::UINT command)> onDoubleClick;
    // Starts the drag of a button's command; returns the drop's action.
    // Tests replace it; by default a drag of the Tool Box format.
    std::function<Qt::DropAction(plat::UINT command)> startDrag;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Button {
        plat::UINT id;
        plat::UINT command;
        QToolButton* widget;
    };
    void Relayout();
    Qt::DropAction DragCommand(plat::UINT command);

    QGridLayout* grid_;
    std::vector<Button> buttons_;
    int columns_ = 2;
    QPoint pressPoint_;
    int pressed_ = -1;
};

// The pictures of effect types' buttons (label and colour; 24 x 23), drawn
// together on a thread of their own while the rest of the window is made:
// a picture is waited for the first time its button is shown.
std::vector<QIcon> EffectButtonIcons(const std::vector<std::pair<QString, QColor>>& buttons);
QIcon EffectButtonIcon(const QString& label, const QColor& colour);
