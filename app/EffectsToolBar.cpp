/*
 * Lays out tool buttons in a grid and turns mouse actions on them into drags or double-click
 * callbacks. The order of buttons_ is the order on screen, and the grid is rebuilt from it after
 * an insertion or a change of columns. The buttons' mouse events pass through eventFilter, which
 * remembers the press, starts a drag once the pointer has moved far enough, and consumes the
 * events it acts on. The icons' pictures are drawn by one shared task, and an icon waits for it at
 * first use.
 */
#include "app/EffectsToolBar.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <future>
#include <system_error>
#include <utility>

#include "lists/EffectDragData.h"

namespace {

// Makes a QImage, which can be painted outside the user-interface thread, where a QPixmap should
// not be. At 48 x 46 it has twice the 24 x 23 icon size that InsertButton sets.
QImage DrawEffectButton(const QString& label, const QColor& colour) {
    QImage picture(48, 46, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 2));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(3, 3, 42, 40), 7, 7);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Labels of three or more characters get a smaller font to fit the 42-pixel-wide shape.
    font.setPixelSize(label.size() > 2 ? 15 : 20);
    painter.setFont(font);
    painter.setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
    painter.drawText(QRectF(3, 3, 42, 40), Qt::AlignCenter, label);
    painter.end();
    return picture;
}

using ButtonPictures = std::shared_future<std::vector<QImage>>;

// A button's icon whose picture is drawn on another thread: the first time
// it is shown it waits for the picture, then it is the picture's own icon.
class EffectButtonEngine : public QIconEngine {
public:
    EffectButtonEngine(ButtonPictures pictures, size_t index)
        : pictures_(std::move(pictures)), index_(index) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // Answers without calling Icon(), so that asking whether there is an icon does not wait for
    // the drawing.
    bool isNull() override { return false; }
    // The copy shares the same future, so no picture is drawn again.
    QIconEngine* clone() const override { return new EffectButtonEngine(*this); }
    QString key() const override { return QStringLiteral("KIVEffectButton"); }

private:
    // get() blocks until all the pictures of the set are drawn. The pixmap is made here, on the
    // thread that shows the icon, and kept, so later calls do not wait.
    const QIcon& Icon() {
        if (icon_.isNull()) icon_ = QIcon(QPixmap::fromImage(pictures_.get()[index_]));
        return icon_;
    }
    ButtonPictures pictures_;
    size_t index_;
    QIcon icon_;
};

}  // namespace

std::vector<QIcon> EffectButtonIcons(const std::vector<std::pair<QString, QColor>>& buttons) {
    // Captures the list by value, because the task can still be running, or not yet started, when
    // the caller's list is gone.
    auto draw = [buttons] {
        std::vector<QImage> pictures;
        for (const auto& [label, colour] : buttons) pictures.push_back(DrawEffectButton(label, colour));
        return pictures;
    };
    ButtonPictures pictures;
    try {
        // One task draws the whole set, and each engine holds a copy of the shared future.
        // Destroying the last copy waits for a task that is still running.
        pictures = std::async(std::launch::async, draw).share();
    } catch (const std::system_error&) {
        // No thread: drawn here when first shown.
        pictures = std::async(std::launch::deferred, draw).share();
    }
    std::vector<QIcon> icons;
    // The QIcon takes ownership of its engine; icon i shows picture i.
    for (size_t i = 0; i < buttons.size(); ++i) icons.emplace_back(new EffectButtonEngine(pictures, i));
    return icons;
}

QIcon EffectButtonIcon(const QString& label, const QColor& colour) {
    // Starts a task for this one picture; for several buttons, one EffectButtonIcons call shares a
    // single task.
    return EffectButtonIcons({{label, colour}}).front();
}

CEffectsToolBar::CEffectsToolBar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      grid_(new QGridLayout(this)) {
    setWindowTitle(QStringLiteral("Tool Box"));
    setObjectName(QStringLiteral("Tool Box"));
    // Showing it never takes the keyboard from the lists (the GO key).
    setAttribute(Qt::WA_ShowWithoutActivating);
    grid_->setContentsMargins(3, 3, 3, 3);
    grid_->setSpacing(1);
    // The window takes its size from the grid and cannot be resized by hand.
    grid_->setSizeConstraint(QLayout::SetFixedSize);
}

int CEffectsToolBar::InsertButton(int index, plat::UINT id, plat::UINT command, const QIcon& icon,
                                  const QString& tip) {
    auto* widget = new QToolButton(this);
    widget->setIcon(icon);
    widget->setIconSize(QSize(24, 23));
    widget->setFixedSize(31, 29);
    widget->setAutoRaise(true);
    widget->setToolTip(tip);
    widget->setAccessibleName(tip);
    // Mouse events go to the button and not to this window, so the filter is what lets drags and
    // double-clicks be seen here.
    widget->installEventFilter(this);
    // With three buttons, -1 and 4 both become 3, the end; the insertion below needs an index from
    // 0 to GetCount().
    if (index < 0 || index > GetCount()) index = GetCount();
    buttons_.insert(buttons_.begin() + index, Button{id, command, widget});
    Relayout();
    return index;
}

plat::UINT CEffectsToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? buttons_[size_t(index)].id : 0;
}

plat::UINT CEffectsToolBar::GetCommand(int index) const {
    return index >= 0 && index < GetCount() ? buttons_[size_t(index)].command : 0;
}

QToolButton* CEffectsToolBar::GetButton(int index) const {
    return index >= 0 && index < GetCount() ? buttons_[size_t(index)].widget : nullptr;
}

// A widget's geometry is in its parent's coordinates, so the point must be relative to this
// window. The gaps between buttons give -1.
int CEffectsToolBar::HitTest(const QPoint& point) const {
    for (int i = 0; i < GetCount(); ++i)
        if (buttons_[size_t(i)].widget->geometry().contains(point)) return i;
    return -1;
}

void CEffectsToolBar::SetColumns(int columns) {
    // At least 1, since EndsRow takes the remainder by this number.
    columns_ = std::max(columns, 1);
    Relayout();
}

void CEffectsToolBar::Relayout() {
    // Takes the buttons out of the grid only; they remain children of this window and are placed
    // anew below.
    for (const Button& b : buttons_) grid_->removeWidget(b.widget);
    int row = 0, column = 0;
    for (int i = 0; i < GetCount(); ++i) {
        grid_->addWidget(buttons_[size_t(i)].widget, row, column);
        ++column;
        // With 2 columns and 5 buttons, buttons 1 and 3 end their rows and button 4 stands alone
        // in the third.
        if (EndsRow(i, columns_)) {
            ++row;
            column = 0;
        }
    }
    adjustSize();
}

Qt::DropAction CEffectsToolBar::DragCommand(plat::UINT command) {
    if (startDrag) return startDrag(command);
    std::unique_ptr<CEffectDragData> data = CEffectDragData::ForCommand(command);
    if (!data) return Qt::IgnoreAction;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence release(). Qt deletes the drag object itself
    // once the drag is over.
    drag->setMimeData(data.release());
    // Does not return until the drop or its cancelling; events are still handled meanwhile.
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool CEffectsToolBar::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QToolButton*>(watched);
    int index = -1;
    // An object that is not one of the buttons matches nothing, and its event goes to the base
    // class.
    for (int i = 0; i < GetCount(); ++i)
        if (buttons_[size_t(i)].widget == widget) index = i;
    if (index < 0) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = index;
                pressPoint_ = mouse->position().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The press must have begun on this same button. Distance is horizontal plus vertical:
            // 6 right and 4 down count as 10.
            if (pressed_ == index && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Cleared before the drag, because the filter can be called again while it runs
                // and must not start a second one.
                pressed_ = -1;
                DragCommand(GetCommand(index));
                // Every button comes up again after the drag.
                for (const Button& b : buttons_) b.widget->setDown(false);
                update();
                return true;
            }
            break;
        }
        // Only forgets the press; the event still reaches the button.
        case QEvent::MouseButtonRelease:
            pressed_ = -1;
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressed_ = -1;
                if (onDoubleClick) onDoubleClick(GetCommand(index));
                for (const Button& b : buttons_) b.widget->setDown(false);
                // Consumed so that the button does not take the double-click as another press.
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
