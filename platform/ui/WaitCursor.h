#pragma once
// The wait cursor for the life of the object, over work the user waits for
// (loading, sorting, walking every effect). Nothing happens without a
// QApplication (tools and tests without one). User-interface thread only.
#include <QApplication>

namespace plat {

class WaitCursor {
public:
    WaitCursor() : on_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (on_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool on_;
};

}  // namespace plat
