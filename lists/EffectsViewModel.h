#pragma once
// The rows of an effects list view: the effect's type name and description,
// and the row image (a black cross for an effect in error, else blank).
//
// Threading: user-interface thread only.
#include "lists/ListViewExModel.h"

class CEffectsViewModel : public CListViewExModel {
    Q_OBJECT
public:
    enum Column { COL_TYPE = 0, COL_DESCRIPTION = 1, COLUMN_COUNT = 2 };
    // The view's two small images.
    enum Image { IMAGE_BLANK = 0, IMAGE_CROSS = 1 };

    explicit CEffectsViewModel(QObject* parent = nullptr);

protected:
    QString CellText(CEffect* effect, int row, int column) const override;
    int RowImage(CEffect* effect, int row) const override;
};
