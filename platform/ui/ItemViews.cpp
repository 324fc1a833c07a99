/*
 * Runs the mouse and key handlers of a tree and a list inside UserInput and passes their selection
 * changes to tracker_. The connection belongs to one selection model, so each swap of the model
 * renews it.
 */
#include "platform/ui/ItemViews.h"

#include <QItemSelectionModel>

namespace plat {

namespace {

// The lambda holds a bare pointer, so the tracker must live as long as the connection. A null
// model gives an empty connection, which disconnect accepts.
QMetaObject::Connection WatchSelection(QObject* view, QItemSelectionModel* model,
                                       UserSelectionTracker* tracker) {
    if (!model) return {};
    return QObject::connect(model, &QItemSelectionModel::selectionChanged, view,
                            [tracker] { tracker->SelectionChanged(); });
}

}  // namespace

// ---------------------------------------------------------------- ItemView

ItemView::ItemView(QWidget* parent) : QTreeView(parent) {
    // A tree has no selection model until setModel, which calls the override below.
    watch_ = WatchSelection(this, selectionModel(), &tracker_);
}

void ItemView::setSelectionModel(QItemSelectionModel* selectionModel) {
    // The old model may outlive the swap, so its signal is cut first.
    QObject::disconnect(watch_);
    QTreeView::setSelectionModel(selectionModel);
    // Read back from the base, which can refuse the model given.
    watch_ = WatchSelection(this, this->selectionModel(), &tracker_);
}

void ItemView::mousePressEvent(QMouseEvent* event) {
    UserInput([&] { QTreeView::mousePressEvent(event); });
}

void ItemView::mouseReleaseEvent(QMouseEvent* event) {
    UserInput([&] { QTreeView::mouseReleaseEvent(event); });
}

void ItemView::mouseMoveEvent(QMouseEvent* event) {
    UserInput([&] { QTreeView::mouseMoveEvent(event); });
}

void ItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    UserInput([&] { QTreeView::mouseDoubleClickEvent(event); });
}

void ItemView::keyPressEvent(QKeyEvent* event) {
    UserInput([&] { QTreeView::keyPressEvent(event); });
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    // QListWidget sets its model while the base is constructed, when the override is not yet
    // reached, so that model is connected here.
    watch_ = WatchSelection(this, selectionModel(), &tracker_);
}

void ListBox::setSelectionModel(QItemSelectionModel* selectionModel) {
    QObject::disconnect(watch_);
    QListWidget::setSelectionModel(selectionModel);
    watch_ = WatchSelection(this, this->selectionModel(), &tracker_);
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    UserInput([&] { QListWidget::mousePressEvent(event); });
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    UserInput([&] { QListWidget::mouseReleaseEvent(event); });
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    UserInput([&] { QListWidget::mouseMoveEvent(event); });
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    UserInput([&] { QListWidget::mouseDoubleClickEvent(event); });
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    UserInput([&] { QListWidget::keyPressEvent(event); });
}

}  // namespace plat
