/*
 * Draws a scrolling column of equally tall rows and turns clicks, keys and the wheel into a new
 * selection or top row. Positions follow from m_nTop and m_nItemHeight: GetItemRect goes from row
 * to pixels and RowAt goes back. The row count is not taken from the list, so the owner must keep
 * it in step through AddRows and RemoveRows. Clicks and keys both go through SetCurSel, which
 * emits neither rowClicked nor rowKeyed itself; their handlers do so afterwards.
 */
#include "lists/ArrayListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "platform/ui/Color.h"
#include "platform/ui/LogFont.h"

namespace {

constexpr plat::COLORREF kWhite = 0xFFFFFF;
// A COLORREF holds blue, green and red from high byte to low, so this is a dark red.
constexpr plat::COLORREF kMaroon = 0x000080;

}  // namespace

ArrayRowColors GetArrayRowColors(const CEffect* effect, bool isSelectedRow) {
    if (effect == nullptr) return {kWhite, kWhite, false};
    switch (effect->GetState()) {
        case STATE_CUED:
            return {0x78FFFF, isSelectedRow ? kMaroon : 0xFF0000, true};
        case STATE_PLAYING:
            return {0x8CFF00, 0x000000, true};
        case STATE_PAUSED:
            return {0x0000FF, 0xFFFFFF, true};
        case STATE_SEEKING:
            return {0xFF0000, 0x8080FF, true};
        default:
            // The error colours apply only outside the four states above; a playing effect with
            // m_bError set keeps its playing colours.
            if (effect->m_bError) return {0x000000, 0x808080, true};
            return {0xFFFFD7, 0xFF0000, true};
    }
}

std::string GetArrayRowText(const CEffect* effect) {
    if (effect == nullptr) return {};
    if (effect->m_strCueNumber.empty()) return effect->GetDescription();
    return effect->m_strCueNumber + " " + effect->GetDescription();
}

CArrayListBox::CArrayListBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the area below the last row as
    // well.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

// Both pointers are kept and read at each painting, so what they point to must outlive their use
// here. Nothing is repainted by this call.
void CArrayListBox::SetSource(const CEffectList* list, const int* selectedRow) {
    m_pList = list;
    m_pSelectedRow = selectedRow;
}

void CArrayListBox::SetRedraw(bool on) {
    m_bRedraw = on;
    // Switching updates on again makes Qt repaint the widget, which shows the changes made
    // meanwhile.
    setUpdatesEnabled(on);
}

void CArrayListBox::AddRows(int count) {
    if (count <= 0) return;
    m_nCount += count;
    if (m_bRedraw) update();
}

void CArrayListBox::RemoveRows(int count) {
    if (count <= 0) return;
    m_nCount = std::max(0, m_nCount - count);
    // Rows leave at the end of the count, so a selection below the new count keeps its index and
    // one past it is cleared.
    if (m_nCurSel >= m_nCount) m_nCurSel = -1;
    m_nTop = std::clamp(m_nTop, 0, MaxTopIndex());
    if (m_bRedraw) update();
}

int CArrayListBox::MaxTopIndex() const {
    // With 10 rows and room for 4 the last top row is 6.
    return std::max(0, m_nCount - FullyVisibleRows());
}

void CArrayListBox::SetTopIndex(int index) {
    // Like a list box, never scrolled past its last row.
    int top = std::clamp(index, 0, MaxTopIndex());
    if (top == m_nTop) return;
    m_nTop = top;
    update();
    emit topIndexChanged(m_nTop);
}

int CArrayListBox::FullyVisibleRows() const {
    // A row cut off at the bottom does not count. The result is at least 1, even in a widget lower
    // than one row.
    return std::max(1, contentsRect().height() / std::max(1, m_nItemHeight));
}

bool CArrayListBox::SetCurSel(int index) {
    int old = m_nCurSel;
    if (index < 0 || index >= m_nCount) {
        m_nCurSel = -1;
        if (old != -1) update();
        return false;
    }
    m_nCurSel = index;
    // Scrolls no further than needed: with top row 0 and 4 full rows, selecting row 6 makes 3 the
    // top row, and row 6 becomes the last full one.
    if (index < m_nTop)
        SetTopIndex(index);
    else if (index >= m_nTop + FullyVisibleRows())
        SetTopIndex(index - FullyVisibleRows() + 1);
    update();
    return true;
}

int CArrayListBox::MeasureItem() const {
    int h = 0;
    if (m_nLogFontHeight < 0) {
        // As the platform's MulDiv: rounded to the nearest.
        // A damaged setting cannot make a row taller than a screen.
        h = int(std::lround(std::min(1000.0, double(-m_nLogFontHeight) * logicalDpiY() / 72.0)));
    } else {
        h = fontMetrics().height();
    }
    return 3 * std::max(h, 1) + 8;
}

void CArrayListBox::UpdateItemHeights() {
    if (m_nCount == 0) return;
    m_nItemHeight = MeasureItem();
    // Selecting the same row again brings it back into view at the new height.
    SetCurSel(m_nCurSel);
    update();
}

bool CArrayListBox::GetItemRect(int index, QRect& rect) const {
    if (index < m_nTop || index >= m_nCount) return false;
    const QRect c = contentsRect();
    int y = c.top() + (index - m_nTop) * m_nItemHeight;
    // A row that is only partly in sight still counts, so its rectangle may reach below the
    // contents.
    if (y > c.bottom()) return false;
    rect = QRect(c.left(), y, c.width(), m_nItemHeight);
    return true;
}

int CArrayListBox::RowAt(const QPoint& point) const {
    const QRect c = contentsRect();
    if (!c.contains(point)) return -1;
    // With rows of 71 and top row 2, a point 150 pixels down gives 150 / 71 = 2, hence row 4.
    int index = m_nTop + (point.y() - c.top()) / std::max(1, m_nItemHeight);
    return index < m_nCount ? index : -1;
}

void CArrayListBox::DrawItem(QPainter& painter, int index, const QRect& rect) const {
    painter.save();
    const CEffect* effect = nullptr;
    // A row beyond the list's count keeps a null effect and is drawn white without text.
    if (m_pList != nullptr && index < m_pList->GetCount()) effect = m_pList->GetEffect(index);
    bool isSelectedRow = m_pSelectedRow != nullptr && *m_pSelectedRow == index;
    ArrayRowColors colors = GetArrayRowColors(effect, isSelectedRow);
    painter.fillRect(rect, plat::ColorFromColorRef(colors.background));
    if (colors.hasText) {
        painter.setPen(plat::ColorFromColorRef(colors.text));
        painter.drawText(rect.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromStdString(GetArrayRowText(effect)));
    }
    const bool selected = index == m_nCurSel;
    const int width = selected ? 4 : 2;
    QPen pen(selected ? plat::ColorFromColorRef(kMaroon)
                      : palette().color(QPalette::Disabled, QPalette::WindowText));
    pen.setWidth(width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line it draws, so the frame is inset by half its width to stay
    // inside the row.
    const double half = width / 2.0;
    painter.drawRect(QRectF(rect).adjusted(half, half, -half, -half));
    painter.restore();
}

void CArrayListBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect c = contentsRect();
    painter.setClipRect(c);
    painter.setFont(font());
    int y = c.top();
    for (int index = m_nTop; index < m_nCount && y <= c.bottom(); ++index, y += m_nItemHeight)
        DrawItem(painter, index, QRect(c.left(), y, c.width(), m_nItemHeight));
    // Below the last row the list's own background.
    if (y <= c.bottom()) painter.fillRect(QRect(c.left(), y, c.width(), c.bottom() - y + 1), Qt::white);
}

void CArrayListBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A taller list shows rows above instead of white space below.
    if (m_nTop > MaxTopIndex()) SetTopIndex(MaxTopIndex());
}

void CArrayListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    int index = RowAt(event->position().toPoint());
    if (index == -1) return;
    SetCurSel(index);
    emit rowClicked(index);
}

void CArrayListBox::mouseMoveEvent(QMouseEvent* event) {
    // A drag that leaves the rows selects nothing further.
    if (!rect().contains(event->position().toPoint())) releaseMouse();
    QFrame::mouseMoveEvent(event);
}

void CArrayListBox::MoveSelection(int index) {
    // Without rows the clamp below would get an upper bound of -1, under its lower one.
    if (m_nCount == 0) return;
    index = std::clamp(index, 0, m_nCount - 1);
    // A key that leads to the same row, such as Up on the first, reports nothing.
    if (index == m_nCurSel) return;
    SetCurSel(index);
    emit rowKeyed(index);
}

void CArrayListBox::keyPressEvent(QKeyEvent* event) {
    // With no selection the keys start from the top row, and Up or Down selects that row itself.
    const int current = m_nCurSel == -1 ? m_nTop : m_nCurSel;
    // One row less than a full page, so that a row of the old page stays in sight.
    const int page = std::max(1, FullyVisibleRows() - 1);
    switch (event->key()) {
        case Qt::Key_Up:
            MoveSelection(m_nCurSel == -1 ? current : current - 1);
            break;
        case Qt::Key_Down:
            MoveSelection(m_nCurSel == -1 ? current : current + 1);
            break;
        case Qt::Key_PageUp:
            MoveSelection(current - page);
            break;
        case Qt::Key_PageDown:
            MoveSelection(current + page);
            break;
        case Qt::Key_Home:
            MoveSelection(0);
            break;
        case Qt::Key_End:
            MoveSelection(m_nCount - 1);
            break;
        default:
            QFrame::keyPressEvent(event);
    }
}

void CArrayListBox::wheelEvent(QWheelEvent* event) {
    // Three rows a notch, as list boxes scroll.
    m_nWheelRemainder += event->angleDelta().y();
    int notches = m_nWheelRemainder / 120;
    m_nWheelRemainder -= notches * 120;
    // A positive turn lowers the top row, and SetTopIndex limits it at both ends.
    if (notches != 0) SetTopIndex(m_nTop - 3 * notches);
    event->accept();
}
