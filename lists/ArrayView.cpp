/*
 * Runs a window of cue rows with playback buttons, progress and time. Document hints, row clicks,
 * keys and commands all meet in m_nSelectedRow, which the row list also reads through a pointer
 * and from which the buttons and time display are worked out. Operator input goes through
 * SelectRow, which tells the document, while the document's own moves come in through SelectCue,
 * which does not. OnInitialUpdate must run before resize events lay anything out. Wherever the
 * scroll bar is set from code its signals are blocked, so that it does not call back into the
 * scrolling.
 */
#include "lists/ArrayView.h"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/ArrayListBox.h"
#include "lists/BaseFrame.h"
#include "lists/ColorButton.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Hints.h"
#include "lists/SharedFunctions.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Color.h"
#include "platform/ui/Frame.h"

namespace {

// The form's control sizes in pixels (its dialog units at the usual
// 8-point dialog font: 1.5 pixels across, 1.625 down).
constexpr QSize kFormSize(243, 470);
constexpr QSize kSeekSize(111, 63);
constexpr QSize kGoSize(222, 83);
constexpr QSize kProgressSize(177, 23);
constexpr int kScrollBarWidth = 24;

// One button appearance as data, so that switching a button between states is a single ApplyLook
// call and no caption, colour or font setting is left over from the previous state.
struct ButtonLook {
    const char* caption;
    plat::COLORREF face;
    plat::COLORREF text;
    plat::UINT format;
    int fontHeight;
};

constexpr ButtonLook kGoLook{"\nGO!", 0x64FF00, 0xFF0000, DT_CENTER | DT_VCENTER, 27};
constexpr ButtonLook kInstantPlayLook{"\nInstant Play", 0xFFFFFF, 0x000000, DT_CENTER | DT_VCENTER,
                                      27};
constexpr ButtonLook kPauseLook{"\nPause", 0x460000, 0xFFFFFF, DT_CENTER, 27};
constexpr ButtonLook kStopLook{"\nStop", 0x0000FF, 0xFFFFFF, DT_CENTER, 27};
constexpr ButtonLook kReverseLook{"<<", 0x000080, 0x00FFFF, DT_CENTER | DT_VCENTER, 48};
constexpr ButtonLook kForwardLook{">>", 0x000080, 0x00FFFF, DT_CENTER | DT_VCENTER, 48};

// With keepFormat the button keeps the text alignment it already has and takes the rest of the
// look. UpdateButtons uses this to put the GO caption and colours on the Pause button.
void ApplyLook(CColorButton* button, const ButtonLook& look, bool keepFormat = false) {
    button->m_strCaption = look.caption;
    button->m_crFace = look.face;
    button->m_crText = look.text;
    if (!keepFormat) button->m_nFormat = look.format;
    button->m_nFontHeight = look.fontHeight;
    button->update();
}

// Enabled and visible change together, so showing a button also enables it. A caller that wants a
// visible but disabled button must disable it after this call, as UpdateButtons does for GO.
void Show(QWidget* widget, bool show) {
    widget->setEnabled(show);
    widget->setVisible(show);
}

// Moves a control to the given edges (right and bottom exclusive).
void Place(QWidget* widget, int left, int top, int right, int bottom) {
    // A window smaller than its margins and controls gives right < left or bottom < top; the size
    // then becomes 0 instead of negative.
    widget->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

}  // namespace

CArrayView::CArrayView(QWidget* parent) : plat::View(parent) {
    m_pScrollBar = new QScrollBar(Qt::Vertical, this);
    m_pRows = new CArrayListBox(this);
    m_pForward = new CRepeatButton(this);
    m_pReverse = new CRepeatButton(this);
    m_pTime = new QLabel(this);
    m_pTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
    m_pStop = new CColorButton(this);
    m_pPause = new CColorButton(this);
    m_pGo = new CColorButton(this);
    // Clicking a button leaves the keyboard focus where it was, normally in the row list, which is
    // the view's focus proxy. The arrow keys thus go on moving through the rows after a click on
    // GO or a seek button.
    for (QWidget* button : {static_cast<QWidget*>(m_pForward), static_cast<QWidget*>(m_pReverse),
                            static_cast<QWidget*>(m_pStop), static_cast<QWidget*>(m_pPause),
                            static_cast<QWidget*>(m_pGo)})
        button->setFocusPolicy(Qt::NoFocus);
    // LayoutControls keeps the heights set here but works out new widths for the seek, GO, Pause
    // and Stop buttons. The time label and the scroll bar keep their widths too, so these sizes
    // must be set before the first layout.
    m_pReverse->resize(kSeekSize);
    m_pForward->resize(kSeekSize.width() - 1, kSeekSize.height());
    m_pGo->resize(kGoSize);
    m_pPause->resize(kGoSize.width() / 2, kGoSize.height());
    m_pStop->resize(kGoSize.width() / 2, kGoSize.height());
    m_pProgress->resize(kProgressSize);
    const QFontMetrics metrics(m_pTime->font());
    // The label is measured for the widest usual text, the remaining time in its angle brackets,
    // plus 6 pixels of slack. Its width then stays fixed, and the progress bar ends 12 pixels to
    // its left.
    m_pTime->resize(metrics.horizontalAdvance("<00:00>") + 6, metrics.height());
    m_pScrollBar->resize(kScrollBarWidth, 80);
    m_pScrollBar->setSingleStep(1);
    m_pScrollBar->setPageStep(1);
    m_pStop->hide();
    m_pPause->hide();
    resize(kFormSize);

    // The list box is given the address of m_nSelectedRow, not a copy, so a change to the member
    // is visible to it without a further call. FillRows passes the same address again with the
    // real list.
    m_pRows->SetSource(nullptr, &m_nSelectedRow);
    connect(m_pRows, &CArrayListBox::rowClicked, this, &CArrayView::ClickRow);
    connect(m_pRows, &CArrayListBox::rowKeyed, this, &CArrayView::KeyRow);
    // The rows scrolled by themselves and the bar follows. Without the blocker, setValue would
    // emit valueChanged and OnScrollBar would scroll the rows a second time.
    connect(m_pRows, &CArrayListBox::topIndexChanged, this, [this](int top) {
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setValue(top);
    });
    connect(m_pScrollBar, &QScrollBar::valueChanged, this, &CArrayView::OnScrollBar);
    connect(m_pGo, &QPushButton::clicked, this, &CArrayView::OnGoButton);
    connect(m_pPause, &QPushButton::clicked, this, &CArrayView::OnPauseButton);
    connect(m_pStop, &QPushButton::clicked, this, &CArrayView::OnStopButton);
    setFocusProxy(m_pRows);
    RegisterCommands();
    LoadSettings();
}

CArrayView::~CArrayView() = default;

CCuesDoc* CArrayView::GetCuesDoc() const {
    // Null both when the view has no document and when the document is of another type, so callers
    // test the result before using it.
    return dynamic_cast<CCuesDoc*>(GetDocument());
}

CEffect* CArrayView::GetEffectAt(int index) const {
    CCuesDoc* doc = GetCuesDoc();
    return doc != nullptr && doc->GetList() != nullptr ? doc->GetList()->GetEffect(index) : nullptr;
}

CEffect* CArrayView::GetSelectedEffect() const {
    return m_nSelectedRow == -1 ? nullptr : GetEffectAt(m_nSelectedRow);
}

int CArrayView::GetEndIndex() const {
    CCuesDoc* doc = GetCuesDoc();
    // Without a document this is -1, the same value that means no selection. SelectRow therefore
    // rules out -1 before comparing a row with the end index.
    return doc != nullptr ? doc->GetEndIndex() : -1;
}

// ---------------------------------------------------------------------------
// Settings, font, workspace

void CArrayView::LoadSettings() {
    plat::Profile& profile = plat::GetProfile();
    m_nSeekStep = profile.GetProfileInt("Settings", "SeekSpeed", 2000);
    // The backward step is the forward one negated, so OnRepeatMessage can pass either to the same
    // relative seek. A setting of 2000 gives +2000 and -2000.
    m_nSeekStepBack = -m_nSeekStep;
    m_bNumberWaitAuto = profile.GetProfileInt("Settings", "NumberWaitAuto", 0) != 0;
    m_bNumberFollowed = profile.GetProfileInt("Settings", "NumberFollowed", 0) != 0;
}

void CArrayView::SetArrayFont() {
    plat::LOGFONT lf;
    StringToLogFont(lf, plat::GetProfile().GetProfileString(
                            "Options", "FontArray", "-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif"));
    m_rowFont = plat::FontFromLogFont(lf);
    m_pRows->setFont(m_rowFont);
    // The height is handed over separately from the font, and both are set before
    // UpdateItemHeights so that the row heights are worked out with the new values.
    m_pRows->SetLogFontHeight(lf.lfHeight);
    m_pRows->UpdateItemHeights();
    m_pRows->repaint();
}

void CArrayView::Serialize(plat::Archive& ar) {
    // Five values are written in a fixed order, and loading must read them in that same order or
    // the rest of the archive shifts.
    if (ar.IsStoring()) {
        ar << plat::LONG(m_bInstantPlay) << plat::LONG(m_bAutoAdvance) << plat::LONG(m_nStatusFormat)
           << plat::LONG(m_bSeekButtons) << plat::LONG(m_bGoButton);
        return;
    }
    plat::LONG instant = 0, advance = 0, format = 0, seek = 0, go = 1;
    ar >> instant >> advance >> format >> seek;
    // The caller must set m_dWorkspaceVersion before loading. At its default of 5.0 the fifth
    // value is not read and go keeps its initial 1, so the GO button is shown.
    if (m_dWorkspaceVersion >= 5.02) ar >> go;
    m_bInstantPlay = instant != 0;
    m_bAutoAdvance = advance != 0;
    // A format outside the three shows the time remaining.
    m_nStatusFormat = format >= STATUS_ELAPSED && format <= STATUS_PERCENT ? int(format)
                                                                          : STATUS_REMAINING;
    m_bSeekButtons = seek > 0;
    m_bGoButton = go != 0;
    // InitButtons follows the assignments because it picks the GO or Instant Play look and the
    // visibility of the seek buttons from the switches just loaded.
    InitButtons();
    RedrawList();
}

// ---------------------------------------------------------------------------
// Set-up and hints

void CArrayView::OnInitialUpdate() {
    // The font comes before the rows so that they are measured with it. m_bInitializing stays true
    // until the end, which keeps resize events caused by placing the frame from laying out a
    // half-built window.
    SetArrayFont();
    if (auto* frame = dynamic_cast<CBaseFrame*>(GetParentFrame())) frame->ResetPlacement();
    FillRows();
    InitButtons();
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    LayoutControls();
    OnUpdate(nullptr, 0, nullptr);
    m_bInitializing = false;
}

void CArrayView::OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* hintObject) {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return;
    switch (hint) {
        case HINT_REFRESH_ALL:
            if (hintObject != nullptr) return;
            // The row count is brought into line first, since the repaint, the buttons and the
            // time display below all depend on a selected row that exists in the list.
            SyncRowCount();
            RedrawList();
            ShowSeekButtons();
            repaint();
            UpdateButtons();
            UpdateTimeDisplay();
            return;
        case HINT_EFFECT_ROW:
            if (auto* row = dynamic_cast<CHintEffect*>(hintObject)) RedrawRow(row->m_nIndex);
            return;
        case HINT_CUE_STATUS:
            // Only the selected cue's time is shown, whichever cue ticked.
            if (dynamic_cast<CHintCueStatus*>(hintObject) != nullptr && m_nSelectedRow != -1)
                ShowEffectTime(GetSelectedEffect());
            return;
        case HINT_EFFECT_DONE:
            if (auto* done = dynamic_cast<CHintEffect*>(hintObject)) {
                // Auto Advance moves on only if the finished cue is the selected one, Instant Play
                // is off and a row follows. In a list of 5, row 3 finishing selects row 4, while
                // row 4 finishing stays put because 5 < 5 fails. SelectRow is used rather than
                // ClickRow, so CueOnly and Go are not called from here.
                if (!m_bInstantPlay && m_bAutoAdvance && done->m_nIndex == m_nSelectedRow &&
                    m_nSelectedRow + 1 < doc->GetList()->GetCount())
                    SelectRow(m_nSelectedRow + 1);
                RedrawList();
                UpdateTimeDisplay();
            }
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Rows

void CArrayView::FillRows() {
    CCuesDoc* doc = GetCuesDoc();
    m_pRows->SetSource(doc != nullptr ? doc->GetList() : nullptr, &m_nSelectedRow);
    int count = doc != nullptr && doc->GetList() != nullptr ? doc->GetList()->GetCount() : 0;
    // Rebuilds from nothing: all rows go and one is added per entry of the list. With no document
    // or list the count is 0 and the scroll range becomes 0 to 0.
    m_pRows->RemoveRows(m_pRows->GetCount());
    m_pRows->AddRows(count);
    m_pRows->UpdateItemHeights();
    {
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setRange(0, std::max(0, count - 1));
        m_pScrollBar->setValue(0);
    }
    UpdateScrollBar();
}

void CArrayView::SyncRowCount() {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr || doc->GetList() == nullptr) return;
    const int n = doc->GetList()->GetCount();
    const int c = m_pRows->GetCount();
    // Only a difference in number is handled here; an equal count leaves rows, selection and
    // scroll bar alone. With 12 rows and 9 cues, 3 rows are removed and the scroll range becomes 0
    // to 8.
    if (n == c) return;
    // Painting is held until SetRedraw(true) at the end, so the steps between are not drawn one by
    // one. A return added in between would have to switch it back on.
    m_pRows->SetRedraw(false);
    if (c > n)
        m_pRows->RemoveRows(c - n);
    else
        m_pRows->AddRows(n - c);
    m_pRows->UpdateItemHeights();
    // The old selection may lie beyond the new end, so the row is taken again from the document's
    // current cue. SelectCue falls back to row 0 if the list box refuses that index.
    SelectCue(doc->GetCurrentCue());
    {
        // The range must be set before the value, because a scroll bar clamps its value to its
        // range. When the list has grown, the value SelectCue set was still limited by the old,
        // shorter range.
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setRange(0, std::max(0, n - 1));
        m_pScrollBar->setValue(m_pRows->GetTopIndex());
    }
    // This also lays out the controls again, which shows or hides the scroll bar for the new count
    // and adjusts the width of the rows.
    ShowSeekButtons();
    m_pRows->SetRedraw(true);
}

int CArrayView::GetVisibleRowCount(bool partial) const {
    if (m_pRows->GetCount() == 0) return 0;
    int height = m_pRows->contentsRect().height();
    // A row height of 0 is replaced by 1 to keep the division valid. A 250 pixel list with 80
    // pixel rows holds 3 whole rows, or 4 with partial set, as 10 pixels are left over.
    int row = m_pRows->GetItemHeight() > 0 ? m_pRows->GetItemHeight() : 1;
    int count = height / row;
    if (partial && height % row != 0) ++count;
    return count;
}

bool CArrayView::IsRowVisible(int index, bool partial) const {
    // No selection counts as visible, so a caller has nothing to scroll to. Otherwise the test is
    // half open: with top row 2 and 3 visible rows, indexes 2, 3 and 4 pass.
    if (index == -1) return true;
    int top = m_pRows->GetTopIndex();
    return top <= index && index < top + GetVisibleRowCount(partial);
}

bool CArrayView::UpdateScrollBar() {
    CCuesDoc* doc = GetCuesDoc();
    int count = doc != nullptr && doc->GetList() != nullptr ? doc->GetList()->GetCount() : 0;
    // Compared with whole rows only, so a last row that is partly cut off already brings up the
    // bar. The result tells LayoutControls whether to narrow the rows.
    bool needed = count > GetVisibleRowCount(false);
    m_pScrollBar->setEnabled(needed);
    m_pScrollBar->setVisible(needed);
    return needed;
}

void CArrayView::OnScrollBar(int value) {
    int count = m_pRows->GetCount();
    int pos = std::clamp(value, 0, std::max(0, count - 1));
    // The list box may stop short of the requested top row, so its actual top is read back below
    // and the bar is corrected to match.
    m_pRows->SetTopIndex(pos);
    // The bar stands where the rows could go.
    if (m_pRows->GetTopIndex() != value) {
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setValue(m_pRows->GetTopIndex());
    }
}

void CArrayView::RedrawRow(int index) {
    if (index == -1) return;
    QRect rect;
    // A row that is partly in sight is painted too, and repaint draws at once instead of waiting
    // for the event loop. The buttons are refreshed even if the row is scrolled out of view, since
    // its cue's state may have changed.
    if (IsRowVisible(index, true) && m_pRows->GetItemRect(index, rect)) m_pRows->repaint(rect);
    UpdateButtons();
}

void CArrayView::RedrawList() {
    m_pRows->repaint();
    UpdateButtons();
}

// ---------------------------------------------------------------------------
// Layout and buttons

void CArrayView::resizeEvent(QResizeEvent* event) {
    plat::View::resizeEvent(event);
    if (!m_bInitializing && !isMinimized()) LayoutControls();
}

// Stacks the controls from the bottom up, each edge derived from the one below. At 243 by 470 with
// GO and seek buttons shown, GO spans 383 to 466, progress 354 to 377, the seek buttons 285 to
// 348, and the rows end at 279. Pause and Stop share GO's area, as they take its place while a cue
// runs.
void CArrayView::LayoutControls() {
    const int right = width() - 4, bottom = height() - 4;
    const int half = (width() - 8) / 2;
    Place(m_pGo, 4, bottom - m_pGo->height(), right, bottom);
    Place(m_pPause, 4, bottom - m_pPause->height(), half, bottom);
    // QRect::right() is the last pixel inside the rectangle, so adding 1 gives the exclusive edge
    // and the two buttons meet without gap or overlap.
    Place(m_pStop, m_pPause->geometry().right() + 1, bottom - m_pStop->height(), right, bottom);
    // With the GO button switched off, the time and progress drop to the bottom margin, and the
    // seek buttons and rows, which are measured from them, gain the space.
    const int timeBottom = m_bGoButton ? m_pGo->y() - 6 : bottom;
    Place(m_pTime, right - m_pTime->width(), timeBottom - m_pTime->height(), right, timeBottom);
    Place(m_pProgress, 4, timeBottom - m_pProgress->height(), m_pTime->x() - 12, timeBottom);
    const int seekBottom = m_pProgress->y() - 6;
    Place(m_pReverse, 4, seekBottom - m_pReverse->height(), half, seekBottom);
    Place(m_pForward, m_pReverse->geometry().right() + 1, m_pReverse->y(), right, seekBottom);
    const int listBottom = (m_bSeekButtons ? m_pReverse->y() : m_pProgress->y()) - 6;
    Place(m_pScrollBar, right - m_pScrollBar->width(), 4, right, listBottom);
    // The rows are placed at full width first because UpdateScrollBar counts visible rows from
    // their new height. Only if the bar is needed are they narrowed to end where it begins.
    Place(m_pRows, 4, 4, right, listBottom);
    if (UpdateScrollBar()) Place(m_pRows, 4, 4, m_pScrollBar->x(), listBottom);
}

void CArrayView::ApplyGoLook() {
    ApplyLook(m_pGo, m_bInstantPlay ? kInstantPlayLook : kGoLook);
}

void CArrayView::InitButtons() {
    ApplyGoLook();
    ApplyLook(m_pPause, kPauseLook);
    ApplyLook(m_pStop, kStopLook);
    Show(m_pPause, false);
    Show(m_pStop, false);
    ApplyLook(m_pReverse, kReverseLook);
    // Both seek buttons report to this view with the same start and end messages; only the repeat
    // message differs and carries the direction. OnRepeatMessage receives all of them.
    m_pReverse->m_repeater.m_pTarget = this;
    m_pReverse->m_repeater.m_nRepeatMessage = WM_SEEK_REVERSE;
    m_pReverse->m_repeater.m_nStartMessage = WM_SEEKBUTTON_DOWN;
    m_pReverse->m_repeater.m_nEndMessage = WM_SEEKBUTTON_UP;
    ApplyLook(m_pForward, kForwardLook);
    m_pForward->m_repeater.m_pTarget = this;
    m_pForward->m_repeater.m_nRepeatMessage = WM_SEEK_FORWARD;
    m_pForward->m_repeater.m_nStartMessage = WM_SEEKBUTTON_DOWN;
    m_pForward->m_repeater.m_nEndMessage = WM_SEEKBUTTON_UP;
    ShowSeekButtons();
}

void CArrayView::ShowSeekButtons() {
    Show(m_pReverse, m_bSeekButtons);
    Show(m_pForward, m_bSeekButtons);
    // The layout is redone because the rows extend down to the progress bar when the seek buttons
    // are hidden.
    LayoutControls();
}

void CArrayView::ShowGoButton() {
    ApplyGoLook();
    Show(m_pGo, true);
    Show(m_pPause, false);
    Show(m_pStop, false);
}

// Derives the buttons from the selected cue's state, so it can be called after any change. If the
// GO switch is off, all three stay hidden, even while a cue is playing.
void CArrayView::UpdateButtons() {
    if (!m_bGoButton) {
        Show(m_pGo, false);
        Show(m_pPause, false);
        Show(m_pStop, false);
        return;
    }
    // A refresh never changes a button under the operator's finger.
    if (m_pGo->isDown() || m_pPause->isDown()) return;
    CEffect* effect = GetSelectedEffect();
    if (m_nSelectedRow == -1 || effect == nullptr) {
        ShowGoButton();
        // This must follow ShowGoButton, which enables the button as it shows it. GO then stays in
        // sight but cannot be pressed without a cue.
        m_pGo->setEnabled(false);
        return;
    }
    switch (effect->GetState()) {
        // During a scrub the buttons keep the form they had before it, so they do not flicker.
        // Releasing the seek button calls UpdateButtons again once the seek has ended.
        case STATE_SEEKING:
            return;
        case STATE_PLAYING:
        case STATE_PAUSED:
            Show(m_pGo, false);
            // For a paused cue the Pause button becomes the resume button: it takes the GO caption
            // and colours but keeps its own text alignment. OnPauseButton decides what a press
            // does from the cue's state, not from the caption.
            if (effect->GetState() == STATE_PLAYING)
                ApplyLook(m_pPause, kPauseLook);
            else
                ApplyLook(m_pPause, kGoLook, true);
            Show(m_pPause, true);
            Show(m_pStop, true);
            return;
        default:
            ShowGoButton();
    }
}

void CArrayView::OnGoButton() {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr || m_nSelectedRow == -1) {
        UpdateButtons();
        return;
    }
    // The document's GO: the cue starts and the selection moves on past
    // autofollow and wait rows, as the GO of the cue list window does.
    doc->Go(m_nSelectedRow);
    // Advance comes after Go because it moves the selection; called first, it could make
    // m_nSelectedRow name a later cue than the one the operator saw.
    doc->Advance();
    UpdateButtons();
}

void CArrayView::OnPauseButton() {
    if (CEffect* effect = GetSelectedEffect()) {
        int state = effect->GetState();
        // One button serves both ways: a playing or seeking cue is paused, and a cue in another
        // state is played.
        if (state != STATE_PLAYING && state != STATE_SEEKING)
            effect->Play(PLAY_MANUAL);
        else
            effect->Pause();
    }
    UpdateButtons();
}

void CArrayView::OnStopButton() {
    if (CEffect* effect = GetSelectedEffect()) effect->Stop();
    UpdateButtons();
}

// ---------------------------------------------------------------------------
// Selection

void CArrayView::ClickRow(int index) {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return;
    // An index past the end keeps the present row. In a list of 5, a click reported as row 5 acts
    // on the row already selected.
    if (index >= doc->GetList()->GetCount()) index = m_nSelectedRow;
    const int old = m_nSelectedRow;
    SelectRow(index);
    if (m_nSelectedRow != -1) {
        // The cue is readied before Instant Play acts on it. With Instant Play on, a click on a
        // playing cue pauses it and a click on one in another state starts it. Advance is not
        // called, so the selection stays on the clicked row.
        doc->CueOnly(m_nSelectedRow);
        if (m_bInstantPlay) {
            CEffect* effect = GetSelectedEffect();
            if (effect != nullptr && effect->GetState() == STATE_PLAYING)
                effect->Pause();
            else
                doc->Go(m_nSelectedRow);
        }
        ShowEffectTime(GetSelectedEffect());
    }
    // The old row is remembered before SelectRow changes the member, so that both the row losing
    // the highlight and the one gaining it are painted.
    RedrawRow(old);
    RedrawRow(m_nSelectedRow);
}

void CArrayView::KeyRow(int index) {
    // Moving through the rows with the keys only cues: a show never starts
    // because the operator looked at the next cue.
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return;
    if (index >= doc->GetList()->GetCount()) index = m_nSelectedRow;
    const int old = m_nSelectedRow;
    SelectRow(index);
    if (m_nSelectedRow != -1) {
        doc->CueOnly(m_nSelectedRow);
        ShowEffectTime(GetSelectedEffect());
    }
    RedrawRow(old);
    RedrawRow(m_nSelectedRow);
}

void CArrayView::SelectRow(int index) {
    // The member is set before the document is told, so that a call back into this view already
    // finds the new row. Repainting the rows is left to the caller.
    m_nSelectedRow = index;
    if (CCuesDoc* doc = GetCuesDoc()) doc->SelectCueInListView(index);
    m_pRows->SetCurSel(index);
    {
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setValue(m_pRows->GetTopIndex());
    }
    if (index != -1 && index == GetEndIndex()) ShowEffectTime(GetEffectAt(index));
}

int CArrayView::SelectCue(int index) {
    const int old = m_nSelectedRow;
    m_nSelectedRow = index;
    // If the list box refuses the index, row 0 is taken instead, so the returned row can differ
    // from the one asked for. The document is not told from here, which keeps it from being called
    // back about its own move.
    if (!m_pRows->SetCurSel(index)) {
        m_nSelectedRow = 0;
        index = 0;
    }
    EnsureRowVisible(index);
    RedrawRow(old);
    RedrawRow(m_nSelectedRow);
    {
        QSignalBlocker block(m_pScrollBar);
        m_pScrollBar->setValue(m_pRows->GetTopIndex());
    }
    if (m_nSelectedRow == GetEndIndex()) ShowEffectTime(GetEffectAt(m_nSelectedRow));
    return m_nSelectedRow;
}

void CArrayView::EnsureRowVisible(int index) {
    if (index == -1) return;
    const int top = m_pRows->GetTopIndex();
    const int visible = GetVisibleRowCount(true);
    if (index < top) {
        m_pRows->SetTopIndex(index);
        return;
    }
    // Going down, the list starts to scroll before the selection reaches the bottom edge. With top
    // row 0 and 5 visible rows the middle is 2: row 3 leaves the list still, and row 4 makes row 1
    // the top.
    const int middle = top + visible / 2;
    if (index > middle + 1) m_pRows->SetTopIndex(middle - 1);
}

// ---------------------------------------------------------------------------
// Time display

void CArrayView::UpdateTimeDisplay() {
    if (m_nSelectedRow != -1) ShowEffectTime(GetSelectedEffect());
}

void CArrayView::ShowEffectTime(CEffect* effect) {
    std::string text = " ";
    int percent = 0;
    // A missing cue or one without a duration shows a blank text and an empty bar, which also
    // clears what the previous selection left there.
    if (effect != nullptr && effect->HasDuration()) {
        percent = effect->GetPercent();
        char buffer[32];
        switch (m_nStatusFormat) {
            case STATUS_ELAPSED: {
                // The time is adjusted before the position is read. Positions are in milliseconds
                // and fractions of a second are dropped: 125400 gives 2 minutes and 5400 ms over,
                // shown as 02:05. With a length of 180000 the remaining form shows <00:54>.
                effect->AdjustTime();
                int position = effect->GetPosition();
                std::snprintf(buffer, sizeof buffer, "%02d:%02d", position / 60000,
                              (position % 60000) / 1000);
                text = buffer;
                break;
            }
            case STATUS_REMAINING: {
                effect->AdjustTime();
                // Past its end a cue has nothing left, never a negative time.
                int remaining = std::max(0, effect->GetLength() - effect->GetPosition());
                std::snprintf(buffer, sizeof buffer, "<%02d:%02d>", remaining / 60000,
                              (remaining % 60000) / 1000);
                text = buffer;
                break;
            }
            default:
                std::snprintf(buffer, sizeof buffer, "%d%%", percent);
                text = buffer;
        }
    }
    // A progress bar ignores a value outside its range, so without the clamp a percentage of 103
    // would leave the bar at its old position instead of full.
    m_pProgress->setValue(std::clamp(percent, 0, 100));
    m_pTime->setText(QString::fromStdString(text));
}

std::string CArrayView::GetTimeText() const {
    return m_pTime->text().toStdString();
}

int CArrayView::GetProgress() const {
    return m_pProgress->value();
}

// ---------------------------------------------------------------------------
// Seek buttons

plat::LRESULT CArrayView::OnRepeatMessage(plat::UINT message) {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return 0;
    // A held seek button sends one start message, then repeats, then an end message. The start
    // opens the scrub, each repeat moves the position by one step, and the end closes it.
    switch (message) {
        case WM_SEEKBUTTON_DOWN: {
            // Only a cue with a length scrubs: the end-of-show and control
            // rows are never left seeking.
            CEffect* effect = GetSelectedEffect();
            if (effect == nullptr || m_nSelectedRow == GetEndIndex() || !effect->HasDuration())
                return 0;
            effect->Seek(SEEK_BEGIN, 0);
            // Pointer and id are both kept, because by the time the button is released the cue may
            // have left the list or another may have taken its address.
            m_pScrubbing = effect;
            m_nScrubbingId = effect->m_nId;
            doc->RedrawEffect(effect);
            return 0;
        }
        case WM_SEEKBUTTON_UP: {
            CEffect* effect = m_pScrubbing;
            // Cleared before the checks, so a second end message finds nothing to finish. The
            // order of the tests below matters: the list must still hold the pointer before m_nId
            // is read through it, and the id then tells the same cue from a new one at that
            // address.
            m_pScrubbing = nullptr;
            // Still a row of the list, and still the same cue.
            if (effect == nullptr || doc->GetList()->GetIndex(effect) == -1 ||
                effect->m_nId != m_nScrubbingId)
                return 0;
            effect->Seek(SEEK_END_SCRUB, 0);
            doc->RedrawEffect(effect);
            UpdateButtons();
            return 0;
        }
        case WM_SEEK_REVERSE:
        case WM_SEEK_FORWARD: {
            CEffect* effect = GetSelectedEffect();
            if (effect == nullptr || m_nSelectedRow == GetEndIndex() || !effect->HasDuration())
                return 0;
            // The direction only chooses the sign of the step; with the default setting each
            // repeat moves the cue by 2000 forward or back.
            effect->Seek(SEEK_RELATIVE, message == WM_SEEK_FORWARD ? m_nSeekStep : m_nSeekStepBack);
            doc->UpdatePlayingStatus();
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Commands

bool CArrayView::CheckIntegrity() {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return true;
    const std::string title = doc->GetTitle();
    // The operator gets a message box for either outcome, and the return value repeats it for the
    // caller. Without a document the result is true and no box appears.
    if (!doc->CheckIntegrity()) {
        plat::MessageBox(title +
                             " has FAILED show integrity. Some cues are no longer valid and are "
                             "marked with black Xs. Please verify them. You may also attempt to "
                             "locate missing files by selecting from the Main menu, either Cues | "
                             "Locate Files or Effects | Locate Files.",
                         "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    plat::MessageBox(title + " has PASSED show integrity.", "KIV",
                     plat::MB_OK | plat::MB_ICONINFORMATION);
    return true;
}

void CArrayView::RegisterCommands() {
    // Builds the updater for a switch command. It captures the address of the flag, not its value,
    // so the check mark follows later changes, including those made by loading a workspace.
    auto check = [](bool* flag) {
        return [flag](plat::CmdUI* ui) {
            ui->Enable(true);
            ui->SetCheck(*flag ? 1 : 0);
        };
    };
    AddCommand(ID_ARRAY_GO, [this] { OnGoButton(); });
    AddCommand(ID_ARRAY_PAUSE, [this] { OnPauseButton(); });
    AddCommand(ID_ARRAY_STOP, [this] { OnStopButton(); });
    AddCommand(ID_ARRAY_INSTANT_PLAY, [this] {
        m_bInstantPlay = !m_bInstantPlay;
        // The GO button shows which click it now is.
        if (!m_pGo->isDown()) ApplyGoLook();
        UpdateButtons();
    });
    AddUpdate(ID_ARRAY_INSTANT_PLAY, check(&m_bInstantPlay));
    AddCommand(ID_ARRAY_SEEK_BUTTONS, [this] {
        m_bSeekButtons = !m_bSeekButtons;
        ShowSeekButtons();
        RedrawList();
    });
    AddUpdate(ID_ARRAY_SEEK_BUTTONS, check(&m_bSeekButtons));
    AddCommand(ID_ARRAY_GO_BUTTON, [this] {
        // LayoutControls only moves the controls into or out of the freed space; hiding or showing
        // the buttons themselves is done by RedrawList through UpdateButtons.
        m_bGoButton = !m_bGoButton;
        LayoutControls();
        RedrawList();
    });
    AddUpdate(ID_ARRAY_GO_BUTTON, check(&m_bGoButton));
    AddCommand(ID_ARRAY_AUTO_ADVANCE, [this] { m_bAutoAdvance = !m_bAutoAdvance; });
    AddUpdate(ID_ARRAY_AUTO_ADVANCE, check(&m_bAutoAdvance));
    AddCommandRange(ID_ARRAY_STATUS_ELAPSED, ID_ARRAY_STATUS_PERCENT, [this](plat::UINT id) {
        // The three command ids must stay consecutive and in the order of StatusFormat, since the
        // format is the offset from the first: 32934 - 32932 = 2, STATUS_PERCENT. The updater
        // below does the same sum in reverse to mark the current choice.
        m_nStatusFormat = int(id - ID_ARRAY_STATUS_ELAPSED);
        UpdateTimeDisplay();
    });
    AddUpdateRange(ID_ARRAY_STATUS_ELAPSED, ID_ARRAY_STATUS_PERCENT, [this](plat::CmdUI* ui) {
        ui->Enable(true);
        ui->SetRadio(ui->m_nID == plat::UINT(ID_ARRAY_STATUS_ELAPSED + m_nStatusFormat));
    });
    AddCommand(ID_CUES_PROPERTIES, [this] {
        if (CCuesDoc* doc = GetCuesDoc(); doc != nullptr && m_nSelectedRow != -1)
            doc->EditAttributes(m_nSelectedRow);
    });
    AddCommand(ID_CUES_PANIC, [this] {
        if (CCuesDoc* doc = GetCuesDoc()) doc->Panic();
    });
    AddCommand(ID_CUES_INTEGRITY, [this] { CheckIntegrity(); });
    // Going to a cue, seeking the selected cue to a time, renumbering,
    // sorting and printing are the cue list window's own commands: the array
    // window runs the same handlers (its selected row is the list's current cue).
    for (plat::UINT id : {ID_CUES_GOTO, ID_CUES_SEEK, ID_CUES_RENUMBER, ID_CUES_SORT_NUMBER,
                          ID_CUES_SORT_TIMECODE, plat::ID_FILE_PRINT, plat::ID_FILE_PRINT_PREVIEW}) {
        // The id is captured by value, as the loop variable is gone when the command runs. With no
        // cue list window open the command does nothing.
        AddCommand(id, [this, id] {
            if (CCuesDoc* doc = GetCuesDoc())
                if (CCuesView* list = doc->GetFirstCuesView())
                    list->OnCmdMsg(id, plat::CN_COMMAND, nullptr);
        });
    }
    // Printing is carried out by the cue list window, so the command is offered only while the
    // document has one.
    AddUpdate(plat::ID_FILE_PRINT, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        ui->Enable(doc != nullptr && doc->GetFirstCuesView() != nullptr);
    });
    AddUpdate(plat::ID_FILE_PRINT_PREVIEW, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        ui->Enable(doc != nullptr && doc->GetFirstCuesView() != nullptr);
    });
}
