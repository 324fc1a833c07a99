#pragma once
// The rows of an owner-drawn list view: one row per effect of an engine list,
// in list order. The model holds only the effect pointers of its rows, never
// copies of effect data, and reads every cell from the effect when it is
// asked, so a cell always shows the effect's present state.
//
// The rows follow the list through the view that owns the model:
// - Rebuild after the list changed as a whole (a model reset);
// - RemoveEffectRow while an effect is being removed, before it is deleted,
//   so that no paint ever reaches a deleted effect;
// - RowChanged or CellChanged when an effect's state or times changed
//   (dataChanged on those cells only, never a reset).
// Derived models name the columns and say what each cell shows.
//
// Threading: user-interface thread only.
#include <QAbstractTableModel>
#include <QString>
#include <vector>

class CEffect;
class CEffectList;

class CListViewExModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role : int {
        // CEffect* of the row, as a pointer in the variant.
        EffectRole = Qt::UserRole + 1,
        // The row's image: an index into the view's small images, -1 for none.
        ImageRole,
    };
    struct Column {
        QString title;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit CListViewExModel(QObject* parent = nullptr);
    ~CListViewExModel() override;

    // The list shown; the rows are rebuilt from it. Null shows no rows.
    void SetList(CEffectList* list);
    CEffectList* GetList() const { return m_pList; }
    // The columns, in model order (a reset).
    void SetColumns(std::vector<Column> columns);
    const std::vector<Column>& GetColumns() const { return m_columns; }

    // One row per effect of the list, in order (a reset).
    void Rebuild();
    // The rows brought up to the list: a Rebuild, unless they are still its
    // effects in its order. Then nothing changes here and false is returned:
    // the view repaints to read the cells again and keeps its layout, which
    // a reset would make again over every row (and a dataChanged over all
    // rows costs the view as much, a cell at a time).
    bool Refresh();
    // Drops the row of an effect that is going; its row, or -1 when it has none.
    int RemoveEffectRow(const CEffect* effect);
    // Drops one row without touching the list; false when there is no such row.
    bool RemoveRow(int row);
    // Every cell of the row, or one cell, is to be read again.
    void RowChanged(int row);
    void CellChanged(int row, int column);

    // The effect of a row, null outside the rows.
    CEffect* GetEffect(int row) const;
    // The row of an effect, -1 when it has none.
    int FindRow(const CEffect* effect) const;
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // The text of a cell, read from the effect now (at most 259 characters are drawn).
    virtual QString CellText(CEffect* effect, int row, int column) const = 0;
    // The row's image index, -1 for none.
    virtual int RowImage(CEffect* effect, int row) const;

private:
    bool RowsAreTheList() const;

    CEffectList* m_pList = nullptr;
    std::vector<CEffect*> m_rows;
    std::vector<Column> m_columns;
};
