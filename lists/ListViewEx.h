#pragma once
// The owner-drawn list view that the cue list and effects list views derive
// from: a report list (a plat::ItemView over a CListViewExModel) that paints
// every row itself.
// - Full-row selection: a selected row is highlighted from its label to at
//   least the right edge of the client area.
// - A text colour per column, asked of GetColumnColor; the colour
//   COLOR_NO_COLUMN_COLOR means "the text colour".
// - A disabled look: while the view is disabled every row is grey text on
//   the menu colour, selected or not.
// - Selection operations both views use, on rows (-1 is none).
//
// A derived view gives the list its model (SetRowsModel), sets the columns'
// colours (InitColumnColors, SetColumnColor or an own GetColumnColor) and
// reacts to the list through the protected hooks. Selections made by the
// program (SelectAndFocus, SelectItems, a rebuild) never reach
// OnUserSelectionChanged; the user's own clicks and keys do.
//
// Effect drags (a CEffectDragData) and file drops are shared by the views
// that take them (AcceptEffectDrops): the view says what a drop would do
// (DropActionFor), where it lands (DropPlace) and inserts it (DoDrop); the
// list's drag events around that, the drag gesture and running the drag
// are handled here.
//
// Threading: user-interface thread only.
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/ItemViews.h"
#include "platform/ui/View.h"

class CEffect;
class CEffectDragData;
class CListViewEx;
class CListViewExModel;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;

// In a column colour: the column has no colour of its own.
constexpr plat::COLORREF COLOR_NO_COLUMN_COLOR = 0x030201;

// The list control of a CListViewEx: rows are painted by its view, mouse
// and drag events go on to the view's hooks after the control's own handling.
class CListCtrlEx : public plat::ItemView {
    Q_OBJECT
public:
    explicit CListCtrlEx(CListViewEx* owner);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    CListViewEx* m_pOwner;
};

// Draws one cell: the row image in the first column, the text shortened to
// the column with "..." and in the column's colour.
class CListViewExDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CListViewExDelegate(CListViewEx* owner);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CListViewEx* m_pOwner;
};

class CListViewEx : public plat::View {
    Q_OBJECT
public:
    explicit CListViewEx(QWidget* parent = nullptr);
    ~CListViewEx() override;

    // The list control and its rows.
    plat::ItemView* GetListCtrl() const;
    CListViewExModel* GetRowsModel() const { return m_pModel; }
    // The view takes the model (it becomes the model's parent).
    void SetRowsModel(CListViewExModel* model);

    // Styles. One selected row at most (default off); the selection shown
    // while the view has not the focus (default off).
    void SetSingleSelection(bool on);
    void SetShowSelectionAlways(bool on);
    bool GetShowSelectionAlways() const { return m_bShowSelAlways; }
    bool GetFullRowSelect() const { return m_bFullRowSelect; }

    // Column colours, by model column. InitColumnColors makes `count`
    // entries of COLOR_NO_COLUMN_COLOR once; later calls do nothing.
    void InitColumnColors(int count);
    void SetColumnColor(int column, plat::COLORREF color);
    // The colour of a column; COLOR_NO_COLUMN_COLOR (also outside the
    // array) means the text colour.
    virtual plat::COLORREF GetColumnColor(int column) const;

    void SetTextColor(plat::COLORREF color);
    void SetTextBkColor(plat::COLORREF color);
    void SetBkColor(plat::COLORREF color);
    plat::COLORREF GetTextColor() const { return m_crText; }
    plat::COLORREF GetTextBkColor() const { return m_crTextBk; }
    plat::COLORREF GetBkColor() const { return m_crBk; }

    // The font of the rows and the header.
    void SetListFont(const QFont& font);
    QFont GetListFont() const;
    // The font setting's text the list was given its font by (the Options
    // entry's text as the view stored it back).
    std::string m_strFontText;

    // Row images (16 by 16), drawn at the left of the first column by the
    // model's ImageRole; none by default.
    void SetSmallImages(std::vector<QPixmap> images);
    bool HasSmallImages() const { return !m_smallImages.empty(); }

    // Selection operations.
    int GetFocusedItem() const;
    int GetFirstSelected() const;
    int GetNextSelected(int after) const;
    // Selects and focuses the row (alone under single selection); the row,
    // or 0 when there is no such row.
    int SelectAndFocus(int item);
    // The same for each row; returns `count` (0 or less does nothing).
    int SelectItems(const int* items, int count);
    void ClearSelection();
    // Drops the row from the model (not from the list) and repaints at once.
    bool DeleteRow(int item);
    int GetItemCount() const;
    // The rectangle of a row across all columns in list coordinates, empty outside the rows.
    QRect GetRowRect(int item) const;
    // The row under a point of the list's viewport, -1 for none.
    int HitTestRow(const QPoint& viewportPoint) const;
    // Scrolls the row into view (-1 does nothing).
    void EnsureVisible(int item);
    // The first row shown and how many rows fit a page (at least 1).
    int GetTopIndex() const;
    int GetCountPerPage() const;

    // A row outlined as a drop target, drawn highlighted; -1 for none.
    void SetDropHighlight(int item);
    int GetDropHighlight() const { return m_nDropHighlight; }

    // Text shortened to fit `width` less `margin` pixels, ending in "..."
    // and keeping at least one character; `shortened` tells whether it was.
    static QString FitTextToColumn(const QFontMetrics& metrics, const QString& text, int width,
                                   int margin, bool* shortened = nullptr);

    // What a drag over the view would do: Qt::IgnoreAction (always, by
    // default) when refused.
    virtual Qt::DropAction DropActionFor(const QMimeData* data, Qt::KeyboardModifiers modifiers);
    // Inserts what the data carries at `place`; true when it did (never, by default).
    virtual bool DoDrop(const QMimeData* data, int place);
    // Runs an effect drag (QDrag by default); tests put the drop in its place.
    using DragRunner = std::function<Qt::DropAction(std::unique_ptr<CEffectDragData> data)>;
    void SetDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

protected:
    // The user changed the selection with a click or a key.
    virtual void OnUserSelectionChanged() {}
    // The current (focused) row changed, by the user or the program.
    virtual void OnItemFocused(int item) { (void)item; }
    // A click on the header of a model column.
    virtual void OnColumnClick(int column) { (void)column; }
    // Mouse events on the list, after the control has handled them.
    virtual void OnListMousePress(QMouseEvent* event) { (void)event; }
    virtual void OnListMouseRelease(QMouseEvent* event) { (void)event; }
    virtual void OnListMouseDoubleClick(QMouseEvent* event) { (void)event; }
    // Drags over the list; everything is refused until AcceptEffectDrops.
    virtual void OnDragEnter(QDragEnterEvent* event);
    virtual void OnDragOver(QDragMoveEvent* event);
    virtual void OnDragLeave(QDragLeaveEvent* event);
    virtual void OnDrop(QDropEvent* event);
    void changeEvent(QEvent* event) override;

    // The list takes effect drags and file drops from now on: a drag is
    // accepted on the edit desktop for what it carries, each move and the
    // drop ask DropActionFor, the drop goes to DoDrop at DropPlace.
    void AcceptEffectDrops();
    // Where a drop on the list's `row` lands (-1: below the rows); by
    // default the row, or after the last row.
    virtual int DropPlace(int row) const;
    // The choice both views make once a drop is allowed at all: refused
    // without anything a list takes, and during the view's own drag
    // (`ownDrag`) unless Shift or Alt is held; dropped files and Tool Box
    // commands are copied, effects copied or, with Alt, moved.
    Qt::DropAction EffectDropAction(const QMimeData* data, Qt::KeyboardModifiers modifiers,
                                    bool ownDrag);
    // On the play desktop: says that nothing drops there and returns true.
    bool ReportPlayDesktopDrop();
    // A transient status bar message about a drag; nothing by default.
    virtual void ShowDropMessage(const std::string& text) { (void)text; }
    // Drags `copies` of `originals` (one each, in order) from the list,
    // with `*dragging` set while it runs. After a move, `moved` holds the
    // originals whose copies the target took.
    Qt::DropAction RunEffectDrag(std::vector<std::unique_ptr<CEffect>> copies,
                                 const std::vector<CEffect*>& originals, bool* dragging,
                                 std::vector<CEffect*>* moved);
    // Runs the Tool Box command a drop carried once the drop is over.
    void RunCommandAfterDrop(plat::UINT command);
    // Commands `first` to `last`: the k-th inserts the k-th plug-in effect
    // type of the engine, through `insert`.
    void AddPlugInInserts(plat::UINT first, plat::UINT last, std::function<void(int type)> insert);
    // The drag gesture on the list (with AcceptEffectDrops): a left press
    // on a row, then a move with the button held of at least the start
    // distance. True once per press, for the list's mouse move that starts a
    // drag (the view's event filter asks).
    bool IsDragGesture(QObject* watched, QEvent* event);

private:
    friend class CListCtrlEx;
    friend class CListViewExDelegate;

    // Notes where a left press on the list was, for the drag gesture.
    void NoteDragPress(QMouseEvent* event);
    // Paints one row: background, cells, focus rectangle.
    void DrawItem(QPainter* painter, const QRect& rowRect, const QModelIndex& index) const;
    // True when the row is drawn highlighted.
    bool IsRowHighlighted(const QModelIndex& index) const;
    // Repaints the focused and selected rows across the full width.
    void InvalidateSelectedRows();
    QRect HighlightRect(const QRect& rowRect) const;

    CListCtrlEx* m_pList = nullptr;
    CListViewExDelegate* m_pDelegate = nullptr;
    CListViewExModel* m_pModel = nullptr;
    bool m_bFullRowSelect = true;
    bool m_bShowSelAlways = false;
    bool m_bExtendToClient = true;
    std::vector<plat::COLORREF> m_columnColors;
    plat::COLORREF m_crText;
    plat::COLORREF m_crTextBk;
    plat::COLORREF m_crBk;
    std::vector<QPixmap> m_smallImages;
    int m_nDropHighlight = -1;
    bool m_bEffectDrops = false;
    DragRunner m_runDrag;
    QPoint m_dragStart;
    bool m_bPressOnRow = false;
};

// Whether the font entry `key` of Options (`fallback` when there is none)
// is no longer the font the view was given: true for an empty entry.
bool FontSettingDiffers(const CListViewEx& view, const std::string& key,
                        const std::string& fallback);
