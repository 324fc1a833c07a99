#pragma once
// The rows of the array window: one tall coloured row per effect of the
// cue list, end-of-show row last. It keeps only a row count, a top row, the
// selected row and a row height; what a row shows is read from the list
// when it is painted, so ten thousand rows cost nothing until they scroll
// into sight. It reports the operator's own clicks and key moves; a
// selection set by the program is never reported.
// User-interface thread only.
#include <QFrame>

#include <string>

#include "platform/core/Types.h"
#include "platform/ui/Color.h"

class CEffect;
class CEffectList;

// The colours of a row for its effect's state (COLORREF values); a row at
// or past the list's count is white and has no text.
struct ArrayRowColors {
    plat::COLORREF background;
    plat::COLORREF text;
    bool hasText;
};
ArrayRowColors GetArrayRowColors(const CEffect* effect, bool isSelectedRow);
// The row's text: cue number, a blank and the description, or the
// description alone for a row without a number.
std::string GetArrayRowText(const CEffect* effect);

class CArrayListBox : public QFrame {
    Q_OBJECT
public:
    explicit CArrayListBox(QWidget* parent = nullptr);

    // Where the rows come from, and which row the view has selected (it
    // decides between the two cued colours).
    void SetSource(const CEffectList* list, const int* selectedRow);

    int GetCount() const { return m_nCount; }
    void AddRows(int count);
    void RemoveRows(int count);
    int GetTopIndex() const { return m_nTop; }
    void SetTopIndex(int index);
    // The row drawn as selected; false (and nothing selected) for an index
    // outside the rows. Scrolls the row fully into view.
    bool SetCurSel(int index);
    int GetCurSel() const { return m_nCurSel; }
    int GetItemHeight() const { return m_nItemHeight; }
    // The stored height of the row font (the LOGFONT's lfHeight): the row
    // height is measured from it.
    void SetLogFontHeight(long height) { m_nLogFontHeight = height; }
    // Three times the font's height in points taken as pixels at the
    // screen's resolution, plus 8: 71 for the default font at 96 dpi. A
    // height of 0 or more (a cell height) takes the font's line height.
    int MeasureItem() const;
    // Every row takes MeasureItem's height (nothing happens without rows).
    void UpdateItemHeights();
    // The row's rectangle in the widget; false when it is not in sight.
    bool GetItemRect(int index, QRect& rect) const;
    int RowAt(const QPoint& point) const;
    // While off, changes repaint nothing.
    void SetRedraw(bool on);

signals:
    // The operator chose a row: a click, or a key that moved the selection.
    void rowClicked(int index);
    void rowKeyed(int index);
    void topIndexChanged(int top);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawItem(class QPainter& painter, int index, const QRect& rect) const;
    int FullyVisibleRows() const;
    int MaxTopIndex() const;
    void MoveSelection(int index);

    const CEffectList* m_pList = nullptr;
    const int* m_pSelectedRow = nullptr;
    int m_nCount = 0;
    int m_nTop = 0;
    int m_nCurSel = -1;
    int m_nItemHeight = 16;
    long m_nLogFontHeight = -16;
    bool m_bRedraw = true;
    int m_nWheelRemainder = 0;
};
