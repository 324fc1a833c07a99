#include "platform/ui/EventLoop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <map>
#include <set>

#include "platform/core/Clock.h"
#include "platform/core/Keys.h"
#include "platform/core/Window.h"

namespace plat {
namespace {

// Lives on the user-interface thread: pumps the message queue when woken and
// when the next window timer falls due, and filters every input event.
class LoopDriver : public QObject {
public:
    LoopDriver() {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { PumpNow(); });
    }

    // Any thread. While a wake-up is queued, a post needs none of its own:
    // that one pumps it. So a hot key's GO, posted while its key pumps,
    // costs no second wake-up of the loop on its way to the sound.
    void Wake() {
        if (scheduled_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                scheduled_ = false;
                PumpNow();
            },
            Qt::QueuedConnection);
    }

    void Stop() {
        stopped_ = true;
        timer_.stop();
    }

    void PumpNow() {
        if (stopped_) return;
        MessageLoop::Pump();
        // A message posted by a handler (a hot key posting its list's GO)
        // goes now rather than after a turn of the toolkit's loop, as posted
        // messages went before input and painting on the original platform;
        // a few rounds only, so a window that posts to itself for ever never
        // starves the toolkit.
        for (int round = 1; round < kRounds && MessageLoop::QueuedCount() > 0; ++round)
            MessageLoop::Pump();
        ScheduleTimer();
    }

    std::map<int, MouseHookProc> mouseHooks;
    int nextMouseHook = 1;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // It climbs from the focus widget to its parents: one look, at the first.
                if (receiver != QGuiApplication::focusObject()) return false;
                return OnShortcutOverride(static_cast<QKeyEvent*>(event));
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // The window gets the key before its focus widget: one look per keystroke.
                if (receiver->isWindowType()) return OnKey(static_cast<QKeyEvent*>(event));
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                if (receiver->isWidgetType())
                    return OnMouse(receiver, static_cast<QMouseEvent*>(event));
                return false;
            default:
                return false;
        }
    }

private:
    // Shortcuts are matched before the window sees the key, so the hooks run
    // on the override request; the key press that follows only repeats the verdict.
    bool OnShortcutOverride(QKeyEvent* e) {
        bool swallow = RunHooks(e, false);
        pending_ = Pending{true, e->key(), int(e->modifiers()), e->isAutoRepeat(), swallow};
        if (swallow) e->accept();  // keeps a shortcut from firing
        return false;
    }

    bool OnKey(QKeyEvent* e) {
        bool up = e->type() == QEvent::KeyRelease;
        bool swallow = false;
        if (!up && pending_.set && pending_.key == e->key() &&
            pending_.modifiers == int(e->modifiers()) && pending_.autoRepeat == e->isAutoRepeat()) {
            swallow = pending_.swallow;
        } else {
            swallow = RunHooks(e, up);
        }
        pending_.set = false;
        // A key the hooks took (a hot key) has posted its action: it goes
        // now, while the key is delivered, not a turn of the toolkit's loop
        // later. Here the key is done with, as in a key handler of the
        // window; in the override, shortcuts and the focus widget still
        // wait for it. The queue goes in its order: whatever was posted
        // before the key still goes first.
        if (swallow && MessageLoop::QueuedCount() > 0) PumpNow();
        return swallow;
    }

    bool RunHooks(QKeyEvent* e, bool up) {
        // A key that types into a text field is the field's: typing a cue's
        // name never fires a trigger. Its release goes with it.
        if (up && typed_.erase(e->key()) != 0) return false;
        if (!up && TypesIntoTextField(e)) {
            typed_.insert(e->key());
            return false;
        }
        KeyStroke stroke =
            TranslateToolkitKey(e->key(), unsigned(e->modifiers()), up, e->isAutoRepeat());
        if (stroke.virtualKey == 0) return false;
        return RunKeyboardHooks(stroke.virtualKey, KeyFlagsOf(stroke));
    }

    // A printable key without Ctrl, Alt or Meta while an editable text
    // field has the keyboard focus.
    static bool TypesIntoTextField(const QKeyEvent* e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = e->text();
        if (text.isEmpty() || !text.at(0).isPrint()) return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !focus->isEnabled()) return false;
        if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
        if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
        return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
    }

    bool OnMouse(QObject* receiver, QMouseEvent* e) {
        // Copies the table: a hook may remove itself.
        auto hooks = mouseHooks;
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            if (it->second(receiver, e)) return true;
        return false;
    }

    void ScheduleTimer() {
        auto due = MessageLoop::NextTimerDue();
        if (!due) {
            timer_.stop();
            return;
        }
        uint64_t now = GetClock().Now64();
        timer_.start(int(*due > now ? std::min<uint64_t>(*due - now, 1u << 30) : 0));
    }

    static constexpr int kRounds = 4;

    struct Pending {
        bool set = false;
        int key = 0;
        int modifiers = 0;
        bool autoRepeat = false;
        bool swallow = false;
    };
    Pending pending_;
    std::set<int> typed_;  // keys down that went to a text field
    std::atomic<bool> scheduled_{false};
    bool stopped_ = false;
    QTimer timer_;
};

QPointer<LoopDriver>& Driver() {
    static QPointer<LoopDriver> driver;
    return driver;
}

}  // namespace

void AttachMessageLoopToQt() {
    if (Driver() || qApp == nullptr) return;
    MessageLoop::SetUiThread();
    // Owned by the application: a waker still running on another thread
    // while the loop is detached finds the object alive.
    auto* driver = new LoopDriver;
    driver->setParent(qApp);
    Driver() = driver;
    qApp->installEventFilter(driver);
    MessageLoop::SetWaker([driver] { driver->Wake(); });
    driver->Wake();
}

void DetachMessageLoopFromQt() {
    MessageLoop::SetWaker(nullptr);
    if (LoopDriver* d = Driver().data()) {
        qApp->removeEventFilter(d);
        d->Stop();
    }
    Driver() = nullptr;
}

int InstallMouseHook(MouseHookProc proc) {
    LoopDriver* d = Driver().data();
    if (d == nullptr || !proc) return 0;
    int id = d->nextMouseHook++;
    d->mouseHooks[id] = std::move(proc);
    return id;
}

bool RemoveMouseHook(int id) {
    LoopDriver* d = Driver().data();
    return d != nullptr && d->mouseHooks.erase(id) != 0;
}

}  // namespace plat
