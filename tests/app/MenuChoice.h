#pragma once
// Choosing from a main window's menu bar and answering the dialogs it opens,
// as an operator does: items are found by the text the operator reads, each
// menu runs its update handlers as it opens, and a disabled item fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

namespace menutest {

// The text of a menu item or button as the operator reads it: no access-key
// marks ("&&" reads as one "&"), no key after the tab.
inline QString Plain(QString text) {
    text.replace("&&", QString(QChar(1)));
    text.remove('&');
    text.replace(QChar(1), '&');
    const int tab = text.indexOf('\t');
    return tab < 0 ? text : text.left(tab);
}

// Presses the dialog's button whose text, read as the operator reads it, is
// `text`; false when it has none showing.
inline bool Click(QDialog* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && Plain(b->text()) == text) {
            b->click();
            return true;
        }
    return false;
}

// OK on the dialog; a wave cue's sheet first browses for its file.
inline void Ok(QDialog* dialog) {
    Click(dialog, "...");
    if (!Click(dialog, "OK")) dialog->accept();
}

// Chooses the item at `path` of the menu bar. A modal dialog the item opens
// is answered by `answer`, then given its OK.
inline void Choose(QMenuBar* bar, const std::vector<QString>& path,
                   const std::function<void(QDialog*)>& answer = nullptr) {
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (size_t level = 0; level < path.size(); ++level) {
        found = nullptr;
        for (QAction* a : actions)
            if (a->isVisible() && Plain(a->text()) == path[level]) found = a;
        ASSERT_NE(found, nullptr) << "no menu item " << path[level].toStdString();
        if (level + 1 < path.size()) {
            ASSERT_NE(found->menu(), nullptr);
            emit found->menu()->aboutToShow();
            actions = found->menu()->actions();
        }
    }
    ASSERT_TRUE(found->isEnabled()) << path.back().toStdString() << " is disabled";
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        if (answer) answer(dialog);
        Ok(dialog);
    });
    watch.start(20);
    found->trigger();
    watch.stop();
}

}  // namespace menutest
