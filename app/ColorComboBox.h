#pragma once
// A drop-down list of colour swatches; each item carries its COLORREF as
// item data. User-interface thread only.
#include <QComboBox>
#include <QStyledItemDelegate>

#include "platform/ui/Color.h"

class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CColorComboBox(QWidget* parent = nullptr);

    // Appends a swatch; returns its index.
    int AddColor(plat::COLORREF color);
    plat::COLORREF GetItemColor(int index) const;
    // The selected item's colour; 0 when nothing is selected.
    plat::COLORREF GetSelectedColor() const;
    // Selects the item of that colour (the last one when several are equal),
    // else the first item.
    void SelectColor(plat::COLORREF color);

    // The height of every item and of the closed box's swatch area.
    static constexpr int kItemHeight = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Draws one swatch item: focus rectangle, highlight when selected, then the
// colour inset by 2 pixels and framed in black.
class CColorItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The swatch of a colour in a rectangle: inset by 2, filled, framed black.
    static void DrawSwatch(QPainter& painter, const QRect& rect, plat::COLORREF color);
};
