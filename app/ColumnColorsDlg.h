#pragma once
// The column colour dialogs of the cue list and effects list views: one
// colour list per column, read from the "Options" settings at construction,
// all written by OK, nothing by Cancel. The caller refreshes the views.
// User-interface thread only.
#include <QDialog>
#include <array>
#include <vector>

#include "app/ColorComboBox.h"
#include "platform/ui/Color.h"

// The colours every list offers, in order: the sixteen standard colours, then
// the stored defaults that are not among them, so each default can be chosen.
const std::vector<plat::COLORREF>& ColumnColorChoices();

// What the two dialogs share: a row per column.
class CColumnColorsDlg : public QDialog {
    Q_OBJECT
public:
    struct Column {
        const char* label;  // with "&" before the mnemonic
        const char* entry;  // value name in "Options"
        plat::COLORREF defaultColor;
    };

    int GetColumnCount() const { return int(m_columns.size()); }
    CColorComboBox* GetComboBox(int column) const { return m_combos[size_t(column)]; }

public slots:
    void accept() override;

protected:
    // Builds the rows with their lists filled; the derived class then reads
    // its colours and calls SelectColors.
    CColumnColorsDlg(const char* caption, std::vector<Column> columns, QWidget* parent);
    // The stored colour of a column, its default when there is none.
    plat::COLORREF ReadColor(int column) const;
    void SelectColors(const std::vector<plat::COLORREF>& colors);
    // The members in column order, and back.
    virtual std::vector<plat::COLORREF> Colors() const = 0;
    virtual void TakeColors(const std::vector<plat::COLORREF>& colors) = 0;

private:
    std::vector<Column> m_columns;
    std::vector<CColorComboBox*> m_combos;  // owned by the dialog's widgets
};

class CCuesColorsDlg : public CColumnColorsDlg {
    Q_OBJECT
public:
    enum { NUMBER, STATUS, TYPE, TIME_CODE, DESCRIPTION };
    explicit CCuesColorsDlg(QWidget* parent = nullptr);

    plat::COLORREF m_crNumber;
    plat::COLORREF m_crStatus;
    plat::COLORREF m_crType;
    plat::COLORREF m_crTimeCode;
    plat::COLORREF m_crDescription;

protected:
    void TakeColors(const std::vector<plat::COLORREF>& colors) override;
    std::vector<plat::COLORREF> Colors() const override;
};

class CEffectsColorsDlg : public CColumnColorsDlg {
    Q_OBJECT
public:
    enum { TYPE, DESCRIPTION };
    explicit CEffectsColorsDlg(QWidget* parent = nullptr);

    plat::COLORREF m_crType;
    plat::COLORREF m_crDescription;

protected:
    void TakeColors(const std::vector<plat::COLORREF>& colors) override;
    std::vector<plat::COLORREF> Colors() const override;
};
