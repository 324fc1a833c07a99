#include "platform/ui/AfterPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace plat {
namespace {

// Watches one widget's paints and its window's exposure; goes with the
// widget, so a widget gone first takes the work with it.
class PaintWatch : public QObject {
public:
    // After the last of the two, what was already due then runs first (the
    // work would delay it otherwise).
    static constexpr int kSettleMs = 5;

    PaintWatch(QWidget* widget, std::function<void()> then, int longestWaitMs)
        : QObject(widget), widget_(widget), then_(std::move(then)) {
        widget_->installEventFilter(this);
        // Whether the widget is shown is known once the start of the window
        // that holds it (which may show it later) has returned to the loop;
        // the wait for its paint begins then.
        QTimer::singleShot(0, this, [this, longestWaitMs] {
            if (!widget_->isVisible()) {
                Finish();
                return;
            }
            window_ = widget_->window()->windowHandle();
            if (window_ != nullptr) window_->installEventFilter(this);
            exposed_ = window_ == nullptr || window_->isExposed();
            QTimer::singleShot(longestWaitMs, this, [this] { Finish(); });
            FinishSoonIfShown();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            painted_ = true;
            FinishSoonIfShown();
        } else if (watched == window_ && event->type() == QEvent::Expose) {
            // Told before the window takes it in.
            QTimer::singleShot(0, this, [this] {
                exposed_ = window_ == nullptr || window_->isExposed();
                FinishSoonIfShown();
            });
        }
        return false;
    }

private:
    // A window may paint into its buffer before the screen shows it: both
    // the paint and the exposure are waited for.
    void FinishSoonIfShown() {
        if (!painted_ || !exposed_ || finishing_) return;
        finishing_ = true;
        QTimer::singleShot(kSettleMs, this, [this] { Finish(); });
    }

    void Finish() {
        if (done_) return;
        done_ = true;
        widget_->removeEventFilter(this);
        if (window_ != nullptr) window_->removeEventFilter(this);
        std::function<void()> then = std::move(then_);
        deleteLater();
        then();
    }

    QWidget* widget_;
    QPointer<QWindow> window_;
    std::function<void()> then_;
    bool painted_ = false;
    bool exposed_ = false;
    bool finishing_ = false;
    bool done_ = false;
};

}  // namespace

void CallAfterPaint(QWidget* widget, std::function<void()> then, int longestWaitMs) {
    if (widget == nullptr || !then) return;
    new PaintWatch(widget, std::move(then), longestWaitMs);
}

}  // namespace plat
