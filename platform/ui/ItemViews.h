#pragma once
// List and tree widgets whose selection signal fires for the user's own
// clicks and keys only. Qt reports every selection change, the program's
// included; a list that GOes a cue on selection must not act on a selection
// the program made (setCurrentIndex, select, a model reset), so those never
// emit UserSelectionChanged. User-interface thread only.
#include <QListWidget>
#include <QTreeView>

class QItemSelectionModel;

namespace plat {

// Counts the selection changes made while a user input event is handled.
class UserSelectionTracker {
public:
    // Runs the widget's own handling of one input event.
    template <typename Handle>
    bool Run(Handle handle) {
        ++depth_;
        changed_ = depth_ == 1 ? false : changed_;
        handle();
        --depth_;
        return depth_ == 0 && changed_;
    }
    void SelectionChanged() {
        if (depth_ > 0) changed_ = true;
    }

private:
    int depth_ = 0;
    bool changed_ = false;
};

// A tree view for lists with columns (and trees).
class ItemView : public QTreeView {
    Q_OBJECT
public:
    explicit ItemView(QWidget* parent = nullptr);
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

signals:
    // The selection changed because of a mouse press, click, drag or key in
    // this widget; emitted once the widget has handled the event.
    void UserSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <typename Handle>
    void UserInput(Handle handle) {
        if (tracker_.Run(handle)) emit UserSelectionChanged();
    }
    UserSelectionTracker tracker_;
    QMetaObject::Connection watch_;
};

// A list of single-column items.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

signals:
    void UserSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <typename Handle>
    void UserInput(Handle handle) {
        if (tracker_.Run(handle)) emit UserSelectionChanged();
    }
    UserSelectionTracker tracker_;
    QMetaObject::Connection watch_;
};

}  // namespace plat
