/*
 * Keeps a snapshot of an engine list's effect pointers and serves it to Qt views as a flat table.
 * Structural changes go through Rebuild or RemoveRow, which bracket every edit of the rows with
 * the model's begin and end notifications. Reads go the other way: data finds the effect by row
 * and passes it to CellText or RowImage. The snapshot does not follow the list by itself, so a
 * caller must refresh it after the list changes and drop a row before its effect is deleted.
 */
#include "lists/ListViewExModel.h"

#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"

CListViewExModel::CListViewExModel(QObject* parent) : QAbstractTableModel(parent) {}

CListViewExModel::~CListViewExModel() = default;

void CListViewExModel::SetList(CEffectList* list) {
    m_pList = list;
    Rebuild();
}

void CListViewExModel::SetColumns(std::vector<Column> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void CListViewExModel::Rebuild() {
    beginResetModel();
    m_rows.clear();
    if (m_pList) {
        int count = m_pList->GetCount();
        // A negative count is raised to 0 first, because converted to size_t it would ask for an
        // enormous reservation.
        m_rows.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) m_rows.push_back(m_pList->GetEffect(i));
    }
    endResetModel();
}

bool CListViewExModel::Refresh() {
    if (RowsAreTheList()) return false;
    Rebuild();
    return true;
}

// Compares pointers by position, so a change inside an effect does not count as a difference. With
// rows A, B, C, a list of A, C, B fails at index 1, and a list of A, B fails on the count alone.
bool CListViewExModel::RowsAreTheList() const {
    const int count = m_pList ? std::max(m_pList->GetCount(), 0) : 0;
    if (count != GetRowCount()) return false;
    for (int i = 0; i < count; ++i)
        if (m_pList->GetEffect(i) != m_rows[static_cast<size_t>(i)]) return false;
    return true;
}

int CListViewExModel::RemoveEffectRow(const CEffect* effect) {
    int row = FindRow(effect);
    if (row != -1) RemoveRow(row);
    return row;
}

bool CListViewExModel::RemoveRow(int row) {
    if (row < 0 || row >= GetRowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    // The erase must stay between the begin and end calls, so that views and persistent indexes
    // can adjust to the shift of later rows.
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void CListViewExModel::RowChanged(int row) {
    // Without columns the last column would be 0 - 1 = -1, which gives an invalid index.
    if (row < 0 || row >= GetRowCount() || m_columns.empty()) return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}

void CListViewExModel::CellChanged(int row, int column) {
    if (row < 0 || row >= GetRowCount() || column < 0 ||
        column >= static_cast<int>(m_columns.size()))
        return;
    QModelIndex cell = index(row, column);
    // Only the text is announced here; a changed row image needs RowChanged, whose empty role list
    // means all roles.
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

CEffect* CListViewExModel::GetEffect(int row) const {
    if (row < 0 || row >= GetRowCount()) return nullptr;
    return m_rows[static_cast<size_t>(row)];
}

int CListViewExModel::FindRow(const CEffect* effect) const {
    if (!effect) return -1;
    // Compares addresses without reading the effect; if an effect had two rows, the first would be
    // found.
    auto it = std::find(m_rows.begin(), m_rows.end(), effect);
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

int CListViewExModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GetRowCount();
}

int CListViewExModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CListViewExModel::data(const QModelIndex& index, int role) const {
    CEffect* effect = index.isValid() ? GetEffect(index.row()) : nullptr;
    if (!effect || index.column() >= static_cast<int>(m_columns.size())) return {};
    switch (role) {
        case Qt::DisplayRole:
            return CellText(effect, index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_columns[static_cast<size_t>(index.column())].alignment |
                                       Qt::AlignVCenter);
        case EffectRole:
            return QVariant::fromValue(static_cast<void*>(effect));
        case ImageRole:
            return index.column() == 0 ? RowImage(effect, index.row()) : -1;
        default:
            return {};
    }
}

QVariant CListViewExModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(m_columns.size()))
        return {};
    const Column& column = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return column.title;
    // The first column's cells are always drawn left-aligned: so is its title.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == 0 ? Qt::AlignLeft : column.alignment) |
                                   Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CListViewExModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int CListViewExModel::RowImage(CEffect*, int) const {
    return -1;
}
