#include "app/EffectsToolBar.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "lists/EffectDragData.h"

QIcon EffectButtonIcon(const QString& label, const QColor& colour) {
    QPixmap picture(48, 46);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 2));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(3, 3, 42, 40), 7, 7);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(label.size() > 2 ? 15 : 20);
    painter.setFont(font);
    painter.setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
    painter.drawText(QRectF(3, 3, 42, 40), Qt::AlignCenter, label);
    painter.end();
    return QIcon(picture);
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
    widget->installEventFilter(this);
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

int CEffectsToolBar::HitTest(const QPoint& point) const {
    for (int i = 0; i < GetCount(); ++i)
        if (buttons_[size_t(i)].widget->geometry().contains(point)) return i;
    return -1;
}

void CEffectsToolBar::SetColumns(int columns) {
    columns_ = std::max(columns, 1);
    Relayout();
}

void CEffectsToolBar::Relayout() {
    for (const Button& b : buttons_) grid_->removeWidget(b.widget);
    int row = 0, column = 0;
    for (int i = 0; i < GetCount(); ++i) {
        grid_->addWidget(buttons_[size_t(i)].widget, row, column);
        ++column;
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
    drag->setMimeData(data.release());
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool CEffectsToolBar::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QToolButton*>(watched);
    int index = -1;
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
            if (pressed_ == index && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                pressed_ = -1;
                DragCommand(GetCommand(index));
                // Every button comes up again after the drag.
                for (const Button& b : buttons_) b.widget->setDown(false);
                update();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = -1;
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressed_ = -1;
                if (onDoubleClick) onDoubleClick(GetCommand(index));
                for (const Button& b : buttons_) b.widget->setDown(false);
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
