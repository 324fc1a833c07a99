/*
 * Checks that list and tree views tell a user's change of selection from one made by the program.
 * Each test counts UserSelectionChanged while it first changes rows, selection and contents
 * through calls, which must leave the count alone, and then sends real mouse and key events, which
 * must raise it by one for each actual change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>

#include "platform/ui/ItemViews.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Item views take mouse events on their viewport, and visualRect is in the viewport's coordinates.
void Click(QAbstractItemView& view, const QModelIndex& index) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(index).center());
}

void Key(QAbstractItemView& view, Qt::Key key) {
    QTest::keyClick(&view, key);
}

class ItemViewsTest : public kivtest::QtTest {};

TEST_F(ItemViewsTest, ListBoxSignalsOnlyTheUsersSelection) {
    plat::ListBox list;
    list.addItems({"one", "two", "three", "four"});
    list.resize(200, 200);
    list.show();
    int emitted = 0;
    QObject::connect(&list, &plat::ListBox::UserSelectionChanged, [&] { ++emitted; });

    // What the program does never emitted.
    list.setCurrentRow(1);
    list.setCurrentItem(list.item(2));
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    list.clearSelection();
    list.clear();
    list.addItems({"a", "b", "c", "d"});
    list.setCurrentRow(0);
    EXPECT_EQ(emitted, 0);

    Click(list, list.model()->index(2, 0));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(list.currentRow(), 2);
    Key(list, Qt::Key_Down);
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(list.currentRow(), 3);
    // A key or click that changes nothing says nothing.
    Key(list, Qt::Key_Down);
    // Row 3 is the last of four and already current, so neither Down nor this click can change
    // anything.
    Click(list, list.model()->index(3, 0));
    EXPECT_EQ(emitted, 2);
    // A handler that moves the selection itself is not asked again.
    QObject::connect(&list, &plat::ListBox::UserSelectionChanged, [&] { list.setCurrentRow(0); });
    // Up moves from row 3 to 2 and emits once. The handler then jumps to row 0 from inside the
    // signal, which must not raise the count to 4.
    Key(list, Qt::Key_Up);
    EXPECT_EQ(emitted, 3);
    EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(ItemViewsTest, ItemViewSignalsOnlyTheUsersSelectionWhateverItsModel) {
    plat::ItemView view;
    view.setRootIsDecorated(false);
    view.resize(300, 200);
    view.show();
    int emitted = 0;
    QObject::connect(&view, &plat::ItemView::UserSelectionChanged, [&] { ++emitted; });

    auto fill = [](QStandardItemModel& model) {
        model.setColumnCount(2);
        for (int row = 0; row < 4; ++row)
            model.appendRow({new QStandardItem(QString::number(row)), new QStandardItem("x")});
    };
    // The second model replaces the selection model: the watch follows.
    QStandardItemModel first;
    QStandardItemModel second;
    fill(first);
    fill(second);
    for (QStandardItemModel* model : {&first, &second}) {
        emitted = 0;
        view.setModel(model);
        view.setCurrentIndex(model->index(1, 0));
        view.selectionModel()->select(
            model->index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Removes the selected row, so the selection changes without the user.
        model->removeRow(3);
        EXPECT_EQ(emitted, 0);
        Click(view, model->index(2, 1));
        EXPECT_EQ(emitted, 1);
        Key(view, Qt::Key_Up);
        EXPECT_EQ(emitted, 2);
        EXPECT_EQ(view.currentIndex().row(), 1);
    }
    // A model reset is the program's too.
    second.clear();
    EXPECT_EQ(emitted, 2);
}

}  // namespace
