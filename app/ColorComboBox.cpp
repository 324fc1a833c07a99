/*
 * Shows colours as swatches in a combo box, both in the open list and in the closed box. The
 * colour value stored as each item's user data is the one source: the delegate reads it to paint
 * list rows, and paintEvent reads it through GetSelectedColor for the closed box. Both draw
 * through DrawSwatch, so they look alike.
 */
#include "app/ColorComboBox.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

using plat::COLORREF;

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    // The combo box is the delegate's parent and so deletes it.
    setItemDelegate(new CColorItemDelegate(this));
    setMinimumWidth(80);
}

int CColorComboBox::AddColor(COLORREF color) {
    const int index = count();
    // The display text stays empty; addItem puts the value under Qt::UserRole, the role the
    // delegate reads.
    addItem(QString(), QVariant::fromValue<uint>(color));
    // Screen readers and tool tips get the colour's name.
    const QString name = plat::ColorFromColorRef(color).name();
    setItemData(index, name, Qt::AccessibleTextRole);
    setItemData(index, name, Qt::ToolTipRole);
    return index;
}

COLORREF CColorComboBox::GetItemColor(int index) const {
    // An index outside the list yields an invalid QVariant, which converts to 0.
    return COLORREF(itemData(index).toUInt());
}

COLORREF CColorComboBox::GetSelectedColor() const {
    const int index = currentIndex();
    return index < 0 ? 0 : GetItemColor(index);
}

void CColorComboBox::SelectColor(COLORREF color) {
    // Starts at the first item as the fallback, or at -1 for an empty box, which means no
    // selection.
    int found = count() > 0 ? 0 : -1;
    for (int i = 0; i < count(); ++i)
        if (GetItemColor(i) == color) found = i;
    setCurrentIndex(found);
}

void CColorComboBox::paintEvent(QPaintEvent*) {
    // The closed box: the style's frame and arrow, the selected swatch in
    // the field.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so that the style has nothing to draw under the swatch.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    CColorItemDelegate::DrawSwatch(painter, field, GetSelectedColor());
}

void CColorItemDelegate::DrawSwatch(QPainter& painter, const QRect& rect, COLORREF color) {
    // A field of 80 by 18 leaves a swatch of 76 by 14; one of 4 pixels or less in either direction
    // leaves nothing to draw.
    const QRect swatch = rect.adjusted(2, 2, -2, -2);
    if (swatch.width() <= 0 || swatch.height() <= 0) return;
    painter.fillRect(swatch, plat::ColorFromColorRef(color));
    painter.fillRect(QRect(swatch.left(), swatch.top(), swatch.width(), 1), Qt::black);
    painter.fillRect(QRect(swatch.left(), swatch.bottom(), swatch.width(), 1), Qt::black);
    painter.fillRect(QRect(swatch.left(), swatch.top(), 1, swatch.height()), Qt::black);
    painter.fillRect(QRect(swatch.right(), swatch.top(), 1, swatch.height()), Qt::black);
}

void CColorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Paints the background, then the focus rectangle, then the swatch. The swatch's inset of 2
    // leaves a border in which highlight and focus stay visible.
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, option.palette.brush(QPalette::Highlight));
    else
        painter->fillRect(r, option.palette.brush(QPalette::Base));
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the shared base part, such as rectangle, state and palette; the focus option
        // has its own further fields.
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    DrawSwatch(*painter, r, COLORREF(index.data(Qt::UserRole).toUInt()));
    painter->restore();
}

QSize CColorItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays as the base class reckons it; only the height is fixed.
    size.setHeight(CColorComboBox::kItemHeight);
    return size;
}
