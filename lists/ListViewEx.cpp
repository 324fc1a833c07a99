/*
 * Draws a multi-column list by hand and handles its selection and its drags and drops. The list
 * control passes painting, focus, mouse and drag events on to its owner view. DrawItem fills a
 * row's background and then calls the delegate for each visible cell. A drop passes through
 * OnDragEnter, OnDragOver and OnDrop, with DropActionFor deciding whether it is allowed and DoDrop
 * carrying it out. Drops stay refused until AcceptEffectDrops is called, and the row functions
 * need a model from SetRowsModel.
 */
#include "lists/ListViewEx.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/PlugInHost.h"
#include "lists/Desktop.h"
#include "lists/EffectDragData.h"
#include "lists/ListViewExModel.h"
#include "platform/core/Profile.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Room of the row image at the left of the first column, when there are images.
constexpr int kImageSize = 16;
// 2 + 16 + 2 = 20 pixels. The delegate moves the text and HighlightRect moves the highlight by
// this same amount, so the two stay lined up.
constexpr int kImageSpace = 2 + kImageSize + 2;
// Cell texts are drawn up to this length.
constexpr int kMaxCellText = 259;
// Margins of the shortened text: the first column, the others.
constexpr int kFirstMargin = 4;
// Each margin is twice the inset the delegate draws with: 2 pixels a side in the first column, 6
// in the others. Change them together, or shortened text no longer fits its cell.
constexpr int kOtherMargin = 12;

constexpr const char* kPlayDesktopDrop = "You can't drop anything in the Play Desktop.";
constexpr const char* kSameViewDrop = "Use SHIFT during drag to drop in same view.";

// The Active group is the default, so colours do not change when the window loses activation.
QColor SystemColor(const QWidget* widget, QPalette::ColorRole role,
                   QPalette::ColorGroup group = QPalette::Active) {
    return widget->palette().color(group, role);
}

}  // namespace

// ---------------------------------------------------------------- CListCtrlEx

CListCtrlEx::CListCtrlEx(CListViewEx* owner) : plat::ItemView(owner), m_pOwner(owner) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // DrawItem and GetCountPerPage work with one row height; this also spares Qt from measuring
    // each row.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate shortens texts itself, with FitTextToColumn.
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    // Widened to the viewport's edge, so that the area right of the last column is painted with
    // the row.
    QRect row(0, option.rect.y(), std::max(viewport()->width(), option.rect.right() + 1),
              option.rect.height());
    m_pOwner->DrawItem(painter, row, index);
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    plat::ItemView::paintEvent(event);
}

void CListCtrlEx::focusInEvent(QFocusEvent* event) {
    plat::ItemView::focusInEvent(event);
    // A row's highlight and focus frame depend on the list having focus, so both focus events
    // repaint.
    m_pOwner->InvalidateSelectedRows();
}

void CListCtrlEx::focusOutEvent(QFocusEvent* event) {
    plat::ItemView::focusOutEvent(event);
    m_pOwner->InvalidateSelectedRows();
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the selection is already up to date when the owner's handlers
    // look at it.
    plat::ItemView::mousePressEvent(event);
    m_pOwner->NoteDragPress(event);
    m_pOwner->OnListMousePress(event);
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    plat::ItemView::mouseReleaseEvent(event);
    // A released button ends the chance of a drag from this press.
    m_pOwner->m_bPressOnRow = false;
    m_pOwner->OnListMouseRelease(event);
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    plat::ItemView::mouseDoubleClickEvent(event);
    m_pOwner->OnListMouseDoubleClick(event);
}

void CListCtrlEx::dragEnterEvent(QDragEnterEvent* event) {
    // The base class is left out of the four drag handlers; the owner alone accepts or refuses.
    m_pOwner->OnDragEnter(event);
}

void CListCtrlEx::dragMoveEvent(QDragMoveEvent* event) {
    m_pOwner->OnDragOver(event);
}

void CListCtrlEx::dragLeaveEvent(QDragLeaveEvent* event) {
    m_pOwner->OnDragLeave(event);
}

void CListCtrlEx::dropEvent(QDropEvent* event) {
    m_pOwner->OnDrop(event);
}

void CListCtrlEx::startDrag(Qt::DropActions) {
    // The views start their own drags, with data only they can read.
}

// ---------------------------------------------------------------- CListViewExDelegate

CListViewExDelegate::CListViewExDelegate(CListViewEx* owner)
    : QStyledItemDelegate(owner), m_pOwner(owner) {}

// Draws one cell's image and text over the background DrawItem has already filled. It relies on
// DrawItem for the state flags and for marking the first shown column, which alone carries the row
// image.
void CListViewExDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool selected = option.state & QStyle::State_Selected;
    const bool first = option.viewItemPosition == QStyleOptionViewItem::Beginning ||
                       option.viewItemPosition == QStyleOptionViewItem::OnlyOne;
    const QWidget* list = m_pOwner->GetListCtrl();
    QRect cell = option.rect;

    if (first && m_pOwner->HasSmallImages()) {
        int image = index.data(CListViewExModel::ImageRole).toInt();
        const auto& images = m_pOwner->m_smallImages;
        // An index outside the image list draws nothing, but the room is still kept below, so
        // texts in the column stay aligned.
        if (image >= 0 && image < static_cast<int>(images.size()) && cell.width() > 1) {
            QRect at(cell.left() + 2, cell.top() + (cell.height() - kImageSize) / 2, kImageSize,
                     kImageSize);
            // A selected row's image is blended half with the highlight.
            painter->save();
            if (selected && enabled) painter->setOpacity(0.5);
            painter->drawPixmap(at, images[static_cast<size_t>(image)]);
            painter->restore();
        }
        cell.setLeft(cell.left() + kImageSpace);
    }

    QString text = index.data(Qt::DisplayRole).toString();
    if (text.size() > kMaxCellText) text.truncate(kMaxCellText);
    if (text.isEmpty()) return;

    QColor color;
    if (!enabled) {
        color = SystemColor(list, QPalette::Text, QPalette::Disabled);
    } else if (selected) {
        color = SystemColor(list, QPalette::HighlightedText);
    } else {
        // A column's own colour counts only for enabled rows that are not highlighted; elsewhere
        // it could be unreadable against the background.
        plat::COLORREF c = m_pOwner->GetColumnColor(index.column());
        color = plat::ColorFromColorRef(c == COLOR_NO_COLUMN_COLOR ? m_pOwner->GetTextColor() : c);
    }

    const int margin = first ? kFirstMargin : kOtherMargin;
    const int inset = first ? 2 : 6;
    bool shortened = false;
    painter->setFont(option.font);
    QString shown =
        CListViewEx::FitTextToColumn(option.fontMetrics, text, cell.width(), margin, &shortened);
    Qt::Alignment align = Qt::AlignLeft;
    // Shortened text is left-aligned whatever the model asks for, and so is the first column.
    if (!first && !shortened) {
        QVariant a = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part is taken, because the vertical centring is added when drawing.
        if (a.isValid()) align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
    }
    painter->setPen(color);
    painter->drawText(cell.adjusted(inset, 0, -inset, 0),
                      int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// The row is as high as the font or the image, whichever is larger, plus 2: a 13-pixel font gives
// 15, or 18 with images.
QSize CListViewExDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    int height = option.fontMetrics.height();
    if (m_pOwner->HasSmallImages()) height = std::max(height, kImageSize);
    int width = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    return QSize(width + 2 * kOtherMargin, height + 2);
}

// ---------------------------------------------------------------- CListViewEx

CListViewEx::CListViewEx(QWidget* parent) : plat::View(parent) {
    m_pList = new CListCtrlEx(this);
    m_pDelegate = new CListViewExDelegate(this);
    m_pList->setItemDelegate(m_pDelegate);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);
    // Focus given to the view lands on the list, whose hasFocus decides how rows are drawn.
    setFocusProxy(m_pList);

    // Starting colours come from the palette once; afterwards only the setters change them.
    m_crText = plat::ColorRefFromColor(SystemColor(m_pList, QPalette::Text));
    m_crTextBk = plat::ColorRefFromColor(SystemColor(m_pList, QPalette::Base));
    m_crBk = m_crTextBk;

    connect(m_pList, &plat::ItemView::UserSelectionChanged, this,
            [this] { OnUserSelectionChanged(); });
    connect(m_pList->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { OnColumnClick(section); });
}

CListViewEx::~CListViewEx() = default;

plat::ItemView* CListViewEx::GetListCtrl() const {
    return m_pList;
}

// Makes the view the model's parent, so the model is deleted with the view.
void CListViewEx::SetRowsModel(CListViewExModel* model) {
    if (model) model->setParent(this);
    m_pModel = model;
    m_pList->setModel(model);
    // Setting a model gives the list a new selection model, so this connection must be made after
    // it and again for each model.
    if (QItemSelectionModel* selection = m_pList->selectionModel()) {
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    // Clearing the current row gives an invalid index, which is not reported as a
                    // focused row.
                    if (current.isValid()) OnItemFocused(current.row());
                });
    }
}

void CListViewEx::SetSingleSelection(bool on) {
    m_pList->setSelectionMode(on ? QAbstractItemView::SingleSelection
                                 : QAbstractItemView::ExtendedSelection);
}

void CListViewEx::SetShowSelectionAlways(bool on) {
    m_bShowSelAlways = on;
    m_pList->viewport()->update();
}

void CListViewEx::InitColumnColors(int count) {
    // Takes effect once: later calls return here and keep the colours already set. Until then
    // SetColumnColor ignores every column.
    if (!m_columnColors.empty() || count <= 0) return;
    m_columnColors.assign(static_cast<size_t>(count), COLOR_NO_COLUMN_COLOR);
}

void CListViewEx::SetColumnColor(int column, plat::COLORREF color) {
    if (column < 0 || column >= static_cast<int>(m_columnColors.size())) return;
    m_columnColors[static_cast<size_t>(column)] = color;
    m_pList->viewport()->update();
}

plat::COLORREF CListViewEx::GetColumnColor(int column) const {
    // A column without an entry reads as having no colour, and the delegate falls back to the
    // list's text colour.
    if (column < 0 || column >= static_cast<int>(m_columnColors.size()))
        return COLOR_NO_COLUMN_COLOR;
    return m_columnColors[static_cast<size_t>(column)];
}

void CListViewEx::SetTextColor(plat::COLORREF color) {
    m_crText = color;
    m_pList->viewport()->update();
}

void CListViewEx::SetTextBkColor(plat::COLORREF color) {
    m_crTextBk = color;
    m_pList->viewport()->update();
}

void CListViewEx::SetBkColor(plat::COLORREF color) {
    m_crBk = color;
    // DrawItem fills rows from m_crBk, while the area below the last row is filled from the
    // palette, so both are set.
    QPalette palette = m_pList->viewport()->palette();
    palette.setColor(QPalette::Base, plat::ColorFromColorRef(color));
    m_pList->viewport()->setPalette(palette);
    m_pList->viewport()->update();
}

void CListViewEx::SetListFont(const QFont& font) {
    m_pList->setFont(font);
    // Row heights follow the font at once, not at the next layout.
    m_pList->doItemsLayout();
}

QFont CListViewEx::GetListFont() const {
    return m_pList->font();
}

void CListViewEx::SetSmallImages(std::vector<QPixmap> images) {
    m_smallImages = std::move(images);
    // Images can change the row height, so the rows are laid out again, not just repainted.
    m_pList->doItemsLayout();
}

// The focused row need not be selected; -1 means there is none.
int CListViewEx::GetFocusedItem() const {
    QModelIndex current = m_pList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int CListViewEx::GetFirstSelected() const {
    return GetNextSelected(-1);
}

// Start with -1 and pass each result back in to walk the selected rows in ascending order; -1 ends
// the walk.
int CListViewEx::GetNextSelected(int after) const {
    QItemSelectionModel* selection = m_pList->selectionModel();
    if (!selection) return -1;
    int best = -1;
    // The ranges come in no fixed order, so each is checked. With rows 2-4 and 8-9 selected, after
    // = 3 gives candidates 4 and 8, so 4; after = 4 rules out the first range and gives 8.
    for (const QItemSelectionRange& range : selection->selection()) {
        int candidate = std::max(range.top(), after + 1);
        if (candidate > range.bottom()) continue;
        if (best == -1 || candidate < best) best = candidate;
    }
    return best;
}

// Returns 0 when the row is refused and also when row 0 is selected, so the result does not tell
// the two apart.
int CListViewEx::SelectAndFocus(int item) {
    if (!m_pModel || item < 0 || item >= m_pModel->GetRowCount()) return 0;
    QItemSelectionModel* selection = m_pList->selectionModel();
    // Single selection replaces the selected row; extended selection adds to it, which lets
    // SelectItems build up a set one row at a time.
    auto flags =
        QItemSelectionModel::Rows | (m_pList->selectionMode() == QAbstractItemView::SingleSelection
                                         ? QItemSelectionModel::ClearAndSelect
                                         : QItemSelectionModel::Select);
    selection->setCurrentIndex(m_pModel->index(item, 0), flags);
    return item;
}

int CListViewEx::SelectItems(const int* items, int count) {
    if (!items || count <= 0) return count;
    // The last valid row in the array ends up with the focus. Rows out of range are skipped but
    // still included in the returned count.
    for (int i = 0; i < count; ++i) SelectAndFocus(items[i]);
    return count;
}

void CListViewEx::ClearSelection() {
    if (QItemSelectionModel* selection = m_pList->selectionModel()) {
        selection->clearSelection();
        // The current row is cleared separately, since clearing the selection leaves it in place.
        selection->clearCurrentIndex();
    }
}

bool CListViewEx::DeleteRow(int item) {
    if (!m_pModel || !m_pModel->RemoveRow(item)) return false;
    m_pList->viewport()->update();
    return true;
}

int CListViewEx::GetItemCount() const {
    return m_pModel ? m_pModel->GetRowCount() : 0;
}

namespace {

// The viewport x of the first shown column.
int FirstColumnX(const QHeaderView* header) {
    for (int visual = 0; visual < header->count(); ++visual) {
        int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) return header->sectionViewportPosition(logical);
    }
    return 0;
}

}  // namespace

// Spans the shown columns, not the viewport. An invalid row gives an empty rectangle.
QRect CListViewEx::GetRowRect(int item) const {
    if (!m_pModel || item < 0 || item >= m_pModel->GetRowCount()) return {};
    QRect cell = m_pList->visualRect(m_pModel->index(item, 0));
    if (cell.isEmpty()) {
        // The first column is hidden: any shown column gives the row's height.
        for (int c = 0; c < m_pModel->columnCount() && cell.isEmpty(); ++c)
            cell = m_pList->visualRect(m_pModel->index(item, c));
    }
    const QHeaderView* header = m_pList->header();
    int left = FirstColumnX(header);
    // The corner points are inclusive, hence the -1: a left edge of 0 and columns 300 wide in
    // total end at 299.
    int right = left + header->length() - 1;
    return QRect(QPoint(left, cell.top()), QPoint(right, cell.bottom()));
}

// Only the height of the point counts. The test is made just inside the first shown column, so a
// point right of the last column still hits its row.
int CListViewEx::HitTestRow(const QPoint& viewportPoint) const {
    const QHeaderView* header = m_pList->header();
    int x = FirstColumnX(header) + 1;
    QModelIndex index = m_pList->indexAt(QPoint(x, viewportPoint.y()));
    return index.isValid() ? index.row() : -1;
}

void CListViewEx::EnsureVisible(int item) {
    if (!m_pModel || item < 0 || item >= m_pModel->GetRowCount()) return;
    m_pList->scrollTo(m_pModel->index(item, 0), QAbstractItemView::EnsureVisible);
}

// An empty list gives 0, not -1, so callers need not treat it apart.
int CListViewEx::GetTopIndex() const {
    int row = HitTestRow(QPoint(0, 0));
    return row == -1 ? 0 : row;
}

// Counts whole rows, at least one: a 200-pixel viewport with 18-pixel rows gives 11.
int CListViewEx::GetCountPerPage() const {
    int height = 0;
    if (m_pModel && m_pModel->GetRowCount() > 0)
        height = m_pList->visualRect(m_pModel->index(GetTopIndex(), 0)).height();
    // With no row to measure, the height is that of a row without images, as in sizeHint.
    if (height <= 0) height = m_pList->fontMetrics().height() + 2;
    return std::max(1, m_pList->viewport()->height() / height);
}

void CListViewEx::SetDropHighlight(int item) {
    // Drag moves arrive in quick succession, so the list is repainted only when the row changes.
    if (item == m_nDropHighlight) return;
    m_nDropHighlight = item;
    m_pList->viewport()->update();
}

// Returns the text whole when it fits with its margin, otherwise a shortened head followed by
// three dots, and reports which through shortened if that is given.
QString CListViewEx::FitTextToColumn(const QFontMetrics& metrics, const QString& text, int width,
                                     int margin, bool* shortened) {
    if (shortened) *shortened = false;
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
    if (shortened) *shortened = true;
    static const QString dots = QStringLiteral("...");
    // With width 60, margin 12 and dots 9 wide, room is 39. For ten characters of 7 pixels the
    // search tries 5 (35, fits), 7 (49) and 6 (42), and settles on 5.
    const int room = width - margin - metrics.horizontalAdvance(dots);
    // The longest head that fits, at least one character; widths grow with
    // the length, so a binary search finds the same head as cutting one by one.
    int low = 1, high = static_cast<int>(text.size()) - 1;
    // Stays 1 when not even one character fits, so some text remains in a very narrow column.
    int fit = 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= room) {
            fit = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // Never half a surrogate pair.
    if (fit > 1 && text.at(fit - 1).isHighSurrogate()) --fit;
    return text.left(fit) + dots;
}

// The default refuses all drops. It is asked on each move and again at the drop, so the keys held
// at release decide.
Qt::DropAction CListViewEx::DropActionFor(const QMimeData*, Qt::KeyboardModifiers) {
    return Qt::IgnoreAction;
}

bool CListViewEx::DoDrop(const QMimeData*, int) {
    return false;
}

void CListViewEx::AcceptEffectDrops() {
    m_bEffectDrops = true;
    // The viewport gets the drag events, and the filter lets this view see its mouse moves before
    // the list does. Qt's own drop indicator is off because DrawItem highlights the target row.
    m_pList->viewport()->setAcceptDrops(true);
    m_pList->setDropIndicatorShown(false);
    m_pList->viewport()->installEventFilter(this);
}

// A point below the rows (-1) means the end of the list: with five rows the place is 5, after the
// last.
int CListViewEx::DropPlace(int row) const {
    return row >= 0 ? row : GetItemCount();
}

// Returns true when the drop is refused, after showing the message. OnDragEnter calls it, so the
// message comes once per entry, not on each move.
bool CListViewEx::ReportPlayDesktopDrop() {
    if (IsEditDesktop()) return false;
    ShowDropMessage(kPlayDesktopDrop);
    return true;
}

// Chooses copy, move or ignore by what is dragged and which keys are held. Files are considered
// only if the data holds neither effects nor a command. Within the same view Shift copies and Alt
// moves, and without either the drag is refused with a hint.
Qt::DropAction CListViewEx::EffectDropAction(const QMimeData* data, Qt::KeyboardModifiers modifiers,
                                             bool ownDrag) {
    if (!data) return Qt::IgnoreAction;
    if (ownDrag && !(modifiers & (Qt::ShiftModifier | Qt::AltModifier))) {
        ShowDropMessage(kSameViewDrop);
        return Qt::IgnoreAction;
    }
    const CEffectDragData* drag = CEffectDragData::FromMime(data);
    bool effects = drag && drag->HasEffects();
    bool command = drag && drag->GetCommand() != 0;
    bool files = !effects && !command && !DroppedFiles(data).empty();
    if (!effects && !command && !files) return Qt::IgnoreAction;
    // A file manager deletes what it moved: dropped files are only ever copied.
    if (files || command) return Qt::CopyAction;
    return (modifiers & Qt::AltModifier) ? Qt::MoveAction : Qt::CopyAction;
}

// Runs a drag to its end and lists in moved the originals the target took; removing them is left
// to the caller. copies and originals must be in the same order, as the taken record is matched to
// them by position. If the record reads yes, no, yes for three effects, a move returns the first
// and third.
Qt::DropAction CListViewEx::RunEffectDrag(std::vector<std::unique_ptr<CEffect>> copies,
                                          const std::vector<CEffect*>& originals, bool* dragging,
                                          std::vector<CEffect*>* moved) {
    moved->clear();
    auto data = std::make_unique<CEffectDragData>(std::move(copies));
    // Fetched before the data is handed over. The shared pointer keeps the record readable after
    // the drag has destroyed its data.
    std::shared_ptr<const std::vector<bool>> taken = data->GetTakenRecord();
    *dragging = true;
    Qt::DropAction action;
    // When set, this function stands in for the real drag and receives the data.
    if (m_runDrag) {
        action = m_runDrag(std::move(data));
    } else {
        auto* drag = new QDrag(m_pList);
        drag->setMimeData(data.release());  // the drag owns it from here
        // exec returns only after the drop or a cancel, and events keep running meanwhile; the
        // dragging flag is set for that time.
        action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
    *dragging = false;
    // Only the effects the target took leave the source on a move.
    if (action == Qt::MoveAction)
        for (size_t i = 0; i < originals.size() && i < taken->size(); ++i)
            if ((*taken)[i]) moved->push_back(originals[i]);
    return action;
}

// Queued, so the command starts once the drop event has been handled and not inside it. It is
// dropped if this view is destroyed first.
void CListViewEx::RunCommandAfterDrop(plat::UINT command) {
    QMetaObject::invokeMethod(
        this, [this, command] { OnCmdMsg(command, plat::CN_COMMAND, nullptr); },
        Qt::QueuedConnection);
}

void CListViewEx::AddPlugInInserts(plat::UINT first, plat::UINT last,
                                   std::function<void(int type)> insert) {
    // The plug-in is looked up when the command arrives, by its distance from first: first + 2 is
    // the third plug-in. With no engine, host or such entry, nothing is inserted.
    AddCommandRange(first, last, [first, insert = std::move(insert)](plat::UINT id) {
        CEffectEngine* engine = GetEffectEngine();
        CPlugInHost* host = engine ? engine->GetPlugInHost() : nullptr;
        size_t entry = id - first;
        if (host && entry < host->GetPlugIns().size()) insert(host->GetPlugIns()[entry]->GetId());
    });
}

void CListViewEx::NoteDragPress(QMouseEvent* event) {
    if (!m_bEffectDrops || event->button() != Qt::LeftButton) return;
    m_dragStart = event->position().toPoint();
    // Only a press on a row can begin a drag; one on the empty area below cannot.
    m_bPressOnRow = HitTestRow(m_dragStart) >= 0;
}

bool CListViewEx::IsDragGesture(QObject* watched, QEvent* event) {
    // The move is then the drag's, not the list's.
    if (watched != m_pList->viewport() || event->type() != QEvent::MouseMove) return false;
    auto* move = static_cast<QMouseEvent*>(event);
    // The distance is the sum of both axes: a move of 4 across and 3 down counts as 7, and a
    // smaller sum than the system's drag distance remains a click.
    if (!m_bPressOnRow || !(move->buttons() & Qt::LeftButton) ||
        (move->position().toPoint() - m_dragStart).manhattanLength() <
            QApplication::startDragDistance())
        return false;
    // Cleared so that one press starts at most one drag.
    m_bPressOnRow = false;
    return true;
}

// Looks only at the kind of data. Whether it may drop here depends on the keys, which can change
// while the drag is over the list.
void CListViewEx::OnDragEnter(QDragEnterEvent* event) {
    if (!m_bEffectDrops || ReportPlayDesktopDrop()) {
        event->ignore();
        return;
    }
    // Accepted for what it carries; each move decides whether it may drop.
    const QMimeData* data = event->mimeData();
    if (CEffectDragData::FromMime(data) || !DroppedFiles(data).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CListViewEx::OnDragOver(QDragMoveEvent* event) {
    if (!m_bEffectDrops) {
        event->ignore();
        return;
    }
    // Asked again on each move, so pressing or releasing Shift or Alt takes effect during the
    // drag.
    Qt::DropAction action = DropActionFor(event->mimeData(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        SetDropHighlight(-1);
        event->ignore();
        return;
    }
    // Below the rows there is no row to outline.
    int place = DropPlace(HitTestRow(event->position().toPoint()));
    SetDropHighlight(place < GetItemCount() ? place : -1);
    event->setDropAction(action);
    event->accept();
}

void CListViewEx::OnDragLeave(QDragLeaveEvent* event) {
    if (m_bEffectDrops) SetDropHighlight(-1);
    event->accept();
}

void CListViewEx::OnDrop(QDropEvent* event) {
    if (!m_bEffectDrops) {
        event->ignore();
        return;
    }
    Qt::DropAction action = DropActionFor(event->mimeData(), event->modifiers());
    // Cleared before the drop is carried out, because DoDrop may change the rows and the stored
    // number would then point at another one.
    SetDropHighlight(-1);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // Shows the wait cursor until this function returns.
    plat::WaitCursor wait;
    DoDrop(event->mimeData(), DropPlace(HitTestRow(event->position().toPoint())));
    // This is what the source's drag returns; RunEffectDrag lists moved effects only when it is a
    // move.
    event->setDropAction(action);
    event->accept();
}

void CListViewEx::changeEvent(QEvent* event) {
    plat::View::changeEvent(event);
    // Disabled rows are drawn in other colours, so the list is repainted.
    if (event->type() == QEvent::EnabledChange) m_pList->viewport()->update();
}

// The drop target counts as highlighted even when it is not selected. Selected rows lose their
// highlight when the list loses focus, unless m_bShowSelAlways is set.
bool CListViewEx::IsRowHighlighted(const QModelIndex& index) const {
    if (index.row() == m_nDropHighlight) return true;
    if (!m_pList->hasFocus() && !m_bShowSelAlways) return false;
    QItemSelectionModel* selection = m_pList->selectionModel();
    // Selection goes by whole rows, so column 0 answers for the row.
    return selection && selection->isSelected(index.siblingAtColumn(0));
}

QRect CListViewEx::HighlightRect(const QRect& rowRect) const {
    const QHeaderView* header = m_pList->header();
    int left = FirstColumnX(header);
    // The highlight starts at the label, right of the row image.
    if (HasSmallImages() && !header->isSectionHidden(header->logicalIndex(0))) left += kImageSpace;
    // Here right is one past the last pixel, so right - left is the width. m_bExtendToClient
    // carries the highlight on to the viewport's edge.
    int right = FirstColumnX(header) + header->length();
    if (m_bExtendToClient) right = std::max(right, m_pList->viewport()->width());
    return QRect(left, rowRect.top(), std::max(0, right - left), rowRect.height());
}

// Paints a row from back to front: background, highlight area, cells, focus frame. The highlight
// is filled before the cells, as the delegate draws only images and text.
void CListViewEx::DrawItem(QPainter* painter, const QRect& rowRect,
                           const QModelIndex& index) const {
    const bool enabled = m_pList->isEnabled();
    const bool selected = enabled && IsRowHighlighted(index);
    const QRect highlight = HighlightRect(rowRect);

    painter->fillRect(rowRect, plat::ColorFromColorRef(m_crBk));
    if (!enabled)
        painter->fillRect(highlight, SystemColor(m_pList, QPalette::Window));
    else if (selected)
        painter->fillRect(highlight, SystemColor(m_pList, QPalette::Highlight));
    else
        painter->fillRect(highlight, plat::ColorFromColorRef(m_crTextBk));

    QStyleOptionViewItem option;
    option.initFrom(m_pList);
    option.font = m_pList->font();
    option.fontMetrics = QFontMetrics(option.font);
    // The state is built from scratch, because the delegate must go by IsRowHighlighted and not by
    // Qt's own selection flag.
    option.state = QStyle::State_None;
    if (enabled) option.state |= QStyle::State_Enabled;
    if (selected) option.state |= QStyle::State_Selected;

    const QHeaderView* header = m_pList->header();
    const QAbstractItemModel* model = index.model();
    bool first = true;
    for (int visual = 0; visual < header->count(); ++visual) {
        int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        QRect cell(header->sectionViewportPosition(logical), rowRect.top(),
                   header->sectionSize(logical), rowRect.height());
        bool seen = cell.right() >= rowRect.left() && cell.left() <= rowRect.right();
        option.viewItemPosition =
            first ? QStyleOptionViewItem::Beginning : QStyleOptionViewItem::Middle;
        // Cleared before the visibility test, so a first column scrolled out of sight still counts
        // as the first and the next one does not get the row image.
        first = false;
        if (!seen || cell.width() <= 0) continue;
        option.rect = cell;
        m_pDelegate->paint(painter, option, model->index(index.row(), logical));
    }

    // The frame marks the current row, selected or not, and only while the list has focus.
    if (enabled && m_pList->hasFocus() && m_pList->currentIndex().row() == index.row()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(m_pList);
        focus.rect = highlight;
        focus.backgroundColor = selected ? SystemColor(m_pList, QPalette::Highlight)
                                         : plat::ColorFromColorRef(m_crTextBk);
        m_pList->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_pList);
    }
}

// Repaints the whole viewport, which covers the selected rows and the focused one.
void CListViewEx::InvalidateSelectedRows() {
    m_pList->viewport()->update();
}

bool FontSettingDiffers(const CListViewEx& view, const std::string& key,
                        const std::string& fallback) {
    const std::string setting = plat::GetProfile().GetProfileString("Options", key, fallback);
    // An empty setting counts as different even when the view's font text is empty too.
    return setting.empty() || setting != view.m_strFontText;
}
