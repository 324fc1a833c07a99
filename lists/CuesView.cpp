/*
 * Shows the document's cues as rows and makes the selected row the current cue. A selection change
 * runs through CurrentCueChanged, which cues the row and passes it to the notes, the script
 * information and the array view; in the other direction the document's hints arrive in OnUpdate,
 * which changes the model and selects again. Settings come from the profile and the workspace, and
 * reach the header in InsertColumns. Rows are not filled before OnInitialUpdate has set font,
 * images and columns. The integrity check at opening reports through a callback, and
 * m_nIntegrityRun tells its latest run from those it replaces.
 */
#include "lists/CuesView.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesViewModel.h"
#include "lists/Desktop.h"
#include "lists/Hints.h"
#include "lists/IntegrityNotice.h"
#include "lists/IntegrityNoticeDlg.h"
#include "lists/IntegrityProbes.h"
#include "lists/PrintAttributes.h"
#include "lists/ProgramServices.h"
#include "lists/SharedFunctions.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"
#include "platform/core/Window.h"
#include "platform/ui/AfterPaint.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Frame.h"
#include "platform/ui/LogFont.h"

namespace {

// One sample per column, in column order: InsertColumns measures it for a column that has no
// stored width, so a new column needs its sample here.
constexpr const char* kSamples[CCuesView::COLUMN_COUNT] = {
    "999.99", "<99:99>", "TYPE 1", "00:00:00.00", "123456789012345678901234567890"};
constexpr uint64_t kStatusMessageMs = 5000;
constexpr const char* kIntegrityPassed = "%s has PASSED show integrity.";
constexpr const char* kIntegrityFailed =
    "%s has FAILED show integrity. Some cues are no longer valid and are marked with black Xs. "
    "Please verify them.";

// The wait cursor while the whole show is checked.
class WaitCursor {
public:
    // Override cursors stack in Qt, so each one set must be restored once. The destructor does
    // that on every way out of the block, and a copy would restore twice, which is why copying is
    // deleted.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The six row images: blank, yellow, green, red and blue discs, black cross.
std::vector<QPixmap> MakeRowImages() {
    std::vector<QPixmap> images;
    const QColor discs[] = {QColor(255, 210, 0), QColor(0, 170, 0), QColor(220, 0, 0),
                            QColor(0, 80, 230)};
    // The position in the vector is the model's image constant, so the images must be made in that
    // order. Number 0 stays transparent; i - 1 picks the disc, so number 1 gets the first colour
    // and number 4 the last.
    for (int i = 0; i < CCuesViewModel::IMAGE_COUNT; ++i) {
        QPixmap image(16, 16);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (i >= CCuesViewModel::IMAGE_CUED && i <= CCuesViewModel::IMAGE_SEEKING) {
            painter.setPen(QPen(QColor(0, 0, 0, 140), 1));
            painter.setBrush(discs[i - 1]);
            painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        } else if (i == CCuesViewModel::IMAGE_ERROR) {
            painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        }
        painter.end();
        images.push_back(image);
    }
    return images;
}

bool IsFollower(int type) {
    return type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT;
}

}  // namespace

CCuesView::CCuesView(QWidget* parent) : CListViewEx(parent) {
    m_pCuesModel = new CCuesViewModel(this);
    // The model goes in first: setting one gives the list control a new selection model, and the
    // connections below must be made to that one.
    SetRowsModel(m_pCuesModel);
    SetSingleSelection(true);
    SetShowSelectionAlways(true);
    InitColumnColors(COLUMN_COUNT);
    m_colors = {0x800000, 0x008000, 0xA4A0A0, 0x800080, 0x000080};
    InitEditing();
    for (int c = 0; c < COLUMN_COUNT; ++c)
        GetListCtrl()->header()->setSectionHidden(c, !m_bShown[static_cast<size_t>(c)]);

    // The selection takes its new row before or after the focus moves,
    // depending on who moved it: both are watched.
    QItemSelectionModel* selection = GetListCtrl()->selectionModel();
    // One move can raise both signals; m_nLastCurrent makes CurrentCueChanged act on the first
    // that shows the new row and ignore the other.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this] { CurrentCueChanged(); });
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this] { CurrentCueChanged(); });
    // A row that changed hands is a new current cue even at the same index.
    auto forget = [this] { m_nLastCurrent = -1; };
    // For example, when row 3 is removed the next cue becomes row 3; without the -1
    // CurrentCueChanged would see the number it already knows and not cue it.
    connect(m_pCuesModel, &QAbstractItemModel::modelReset, this, forget);
    connect(m_pCuesModel, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(m_pCuesModel, &QAbstractItemModel::rowsInserted, this, forget);
    RegisterHandlers();
    RegisterMenuHandlers();
}

CCuesView::~CCuesView() = default;

CCuesDoc* CCuesView::GetCuesDoc() const {
    return dynamic_cast<CCuesDoc*>(GetDocument());
}

plat::StatusBar* CCuesView::StatusBar() const {
    plat::FrameWnd* frame = GetParentFrame();
    return frame ? frame->GetStatusBar() : nullptr;
}

// ---------------------------------------------------------------------------
// Selection

int CCuesView::GetSelectedIndex() const {
    return GetFirstSelected();
}

int CCuesView::GetFocusedIndex() const {
    return GetFocusedItem();
}

// Selecting raises the signals that lead to CurrentCueChanged, which cues a new row. The array
// view is told here as well, because CurrentCueChanged returns early when the row was already
// current. An index outside the list changes nothing and gives -1.
int CCuesView::SelectItem(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    SelectAndFocus(index);
    ScrollToItem(index, false);
    if (CCuesDoc* doc = GetCuesDoc()) doc->SelectCueInArrayView(index);
    return index;
}

// Like SelectItem but without telling the array view directly; a row that is new still reaches it
// through CurrentCueChanged.
int CCuesView::SelectRow(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    SelectAndFocus(index);
    ScrollToItem(index, false);
    return index;
}

void CCuesView::ScrollToItem(int index, bool) {
    if (index < 0 || index >= GetItemCount()) return;
    const int top = GetTopIndex();
    const int perPage = GetCountPerPage();
    // Rows in the lower half of the page or below it are brought near the middle, which keeps the
    // coming cues in sight. With 20 rows a page and the top at 0, row 12 first makes row 22
    // visible, which puts the top at 3 and row 12 about halfway down.
    if (index > top + perPage / 2)
        EnsureVisible(std::min(index + (perPage - perPage / 2), GetItemCount() - 1));
    EnsureVisible(index);
}

void CCuesView::CurrentCueChanged() {
    const int row = GetSelectedIndex();
    // An emptied selection forgets the row, so choosing the same row again cues it again.
    if (row == -1) m_nLastCurrent = -1;
    if (row == -1 || row == m_nLastCurrent) return;
    // Noted before the document is called: a selection signal raised by one of these calls then
    // finds the same row and returns instead of cueing twice.
    m_nLastCurrent = row;
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    doc->ShowNotes();
    doc->ShowScriptInfo();
    doc->CueOnly(row);
    doc->SelectCueInArrayView(row);
}

void CCuesView::RedrawRow(int index) {
    if (index == -1) return;
    m_pCuesModel->RowChanged(index);
}

// ---------------------------------------------------------------------------
// Status bar

void CCuesView::ShowStatusMessage(const std::string& text) {
    if (plat::StatusBar* bar = StatusBar()) bar->SetPaneText(0, text);
    m_nLastStatusTime = plat::GetClock().Now64();
    m_bStatusShown = true;
}

// The update of the cue number pane calls this, so a message goes at the first pane update more
// than 5000 ms after it was shown. The flag keeps later updates from writing the idle text over
// and over.
void CCuesView::ExpireStatusMessage() {
    if (!m_bStatusShown || plat::GetClock().Now64() - m_nLastStatusTime <= kStatusMessageMs) return;
    m_bStatusShown = false;
    if (plat::StatusBar* bar = StatusBar()) bar->SetPaneText(0, kIdleMessage);
}

// ---------------------------------------------------------------------------
// Creation and settings

void CCuesView::OnInitialUpdate() {
    // The order matters: InsertColumns uses the flags and colours from LoadSettings and measures
    // its samples in the font that SetCuesFont has set.
    m_nLastStatusTime = plat::GetClock().Now64();
    LoadSettings();
    SetCuesFont();
    SetSmallImages(MakeRowImages());
    InsertColumns();
    plat::FrameWnd* frame = GetParentFrame();
    if (frame) frame->RecalcLayout();
    if (plat::StatusBar* bar = StatusBar()) bar->SetPaneText(0, kIdleMessage);
    if (frame) frame->SetWindowText("");
    // Set before the call below, as OnUpdate ignores a refresh until then.
    m_bInitialUpdateDone = true;
    OnUpdate(nullptr, HINT_REFRESH_ALL, nullptr);
    CCuesDoc* doc = GetCuesDoc();
    CProgramServices* program = GetProgramServices();
    // The end-of-show row is part of the count, so a count of 1 is a show without cues and has
    // nothing to check. While a workspace loads, no check is started from here.
    if (doc && doc->GetList()->GetCount() > 1 && !(program && program->IsLoadingWorkspace()) &&
        plat::GetProfile().GetProfileInt("Settings", "ShowIntegrity", 1))
        StartIntegrityCheckWhenShown();
}

void CCuesView::LoadSettings() {
    plat::Profile& profile = plat::GetProfile();
    m_bAutoNumber = profile.GetProfileInt("Settings", "AutomaticallyNumberCues", 1) != 0;
    m_nNumberType = profile.GetProfileInt("Settings", "AutoNumberType", 1);
    m_dIncrement =
        std::strtod(profile.GetProfileString("Settings", "Increment", "1.0").c_str(), nullptr);
    m_bNumberFollowed = profile.GetProfileInt("Settings", "NumberFollowed", 0) != 0;
    m_pCuesModel->SetHideDecimals(profile.GetProfileInt("Settings", "HideDecimal", 0) != 0);
    m_pCuesModel->SetNumberFollowers(profile.GetProfileInt("Settings", "NumberWaitAuto", 0) != 0);
    m_bShown[COLUMN_STATUS] = profile.GetProfileInt("Settings", "CueStatusColumn", 0) != 0;
    m_bShown[COLUMN_TYPE] = profile.GetProfileInt("Settings", "TypeColumn", 0) != 0;
    m_bShown[COLUMN_TIMECODE] = profile.GetProfileInt("Settings", "TimeCodeColumn", 0) != 0;
    m_bRightMouseGo = profile.GetProfileInt("Settings", "RightMouseButton", 0) != 0;
    auto color = [&](const char* entry, plat::COLORREF fallback) {
        return static_cast<plat::COLORREF>(
            profile.GetProfileInt("Options", entry, static_cast<int>(fallback)));
    };
    m_colors[COLUMN_TYPE] = color("ColorCuesType", 0xA4A0A0);
    m_colors[COLUMN_NUMBER] = color("ColorCuesNumber", 0x800000);
    m_colors[COLUMN_STATUS] = color("ColorCuesStatus", 0x008000);
    m_colors[COLUMN_TIMECODE] = color("ColorCuesTimeCode", 0x800080);
    m_colors[COLUMN_DESCRIPTION] = color("ColorCuesDescription", 0x000080);
}

// LoadSettings also reads the column flags from the profile. A workspace or CopyColumnFlags may
// have set this view's flags differently, so they are put back afterwards. The other settings take
// their new values, but the colours are handed to the columns in InsertColumns.
void CCuesView::ReloadSettings() {
    const auto shown = m_bShown;
    LoadSettings();
    for (int column : {COLUMN_STATUS, COLUMN_TYPE, COLUMN_TIMECODE})
        m_bShown[size_t(column)] = shown[size_t(column)];
}

void CCuesView::SetCuesFont() {
    plat::Profile& profile = plat::GetProfile();
    const std::string stored = profile.GetProfileString("Options", "FontCues", kDefaultFontText);
    plat::LOGFONT lf{};
    StringToLogFont(lf, stored);
    SetListFont(plat::FontFromLogFont(lf));
    // The text of the font in use; stored again when it reads differently.
    std::string used;
    LogFontToString(used, lf);
    if (used != stored) profile.WriteProfileString("Options", "FontCues", used);
    m_strFontText = used;
}

void CCuesView::ClearFollowerCueNumbers() {
    if (m_pCuesModel->GetNumberFollowers()) return;
    if (CCuesDoc* doc = GetCuesDoc()) doc->ClearFollowerCueNumbers();
}

// ---------------------------------------------------------------------------
// Columns

void CCuesView::InsertColumns() {
    for (int c = 0; c < COLUMN_COUNT; ++c) SetColumnColor(c, m_colors[static_cast<size_t>(c)]);
    QHeaderView* header = GetListCtrl()->header();
    // A stored width stands as it was saved: Qt's own minimum follows the
    // font, and would widen a narrow column on a machine with other fonts.
    header->setMinimumSectionSize(1);
    const QFontMetrics metrics(GetListFont());
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const auto i = static_cast<size_t>(c);
        header->setSectionHidden(c, !m_bShown[i]);
        if (!m_bShown[i]) continue;
        int width = m_nWidths[i] != -1 ? m_nWidths[i]
                                       : metrics.horizontalAdvance(QString(kSamples[i])) + 15;
        header->resizeSection(c, width);
    }
    // Keeps the measured widths, so from now on a shown column has a stored one and a later font
    // change does not measure it again.
    SaveColumnWidths();
}

// Hidden columns are passed over, since Qt reports size 0 for them and their last width would be
// lost. The flag and the header are both asked because the flags can change before InsertColumns
// brings the header in line.
void CCuesView::SaveColumnWidths() {
    const QHeaderView* header = GetListCtrl()->header();
    for (int c = 0; c < COLUMN_COUNT; ++c)
        if (m_bShown[static_cast<size_t>(c)] && !header->isSectionHidden(c))
            m_nWidths[static_cast<size_t>(c)] = header->sectionSize(c);
}

void CCuesView::ResetColumns() {
    InsertColumns();
    if (plat::FrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
    if (CCuesDoc* doc = GetCuesDoc()) doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

// Mode 0 hides the column, 1 shows it and 2 turns it over. The widths are saved first, as
// ResetColumns sizes the header from m_nWidths and would undo a width the user had dragged.
void CCuesView::SetColumnShown(int column, int mode, const char* setting) {
    SaveColumnWidths();
    bool& shown = m_bShown[static_cast<size_t>(column)];
    shown = mode == 2 ? !shown : mode == 1;
    ResetColumns();
    plat::GetProfile().WriteProfileInt("Settings", setting, shown ? 1 : 0);
}

void CCuesView::SetStatusColumn(int mode) {
    SetColumnShown(COLUMN_STATUS, mode, "CueStatusColumn");
}

void CCuesView::SetTypeColumn(int mode) {
    SetColumnShown(COLUMN_TYPE, mode, "TypeColumn");
}

void CCuesView::SetTimeCodeColumn(int mode) {
    SetColumnShown(COLUMN_TIMECODE, mode, "TimeCodeColumn");
}

bool CCuesView::IsColumnShown(int column) const {
    return column >= 0 && column < COLUMN_COUNT && m_bShown[static_cast<size_t>(column)];
}

// Counts down over the shown columns. With columns 1 and 2 hidden, visible 1 passes column 0,
// which leaves 0, and stops at column 3. A position past the last shown column gives -1.
int CCuesView::GetLogicalColumn(int visible) const {
    for (int c = 0; c < COLUMN_COUNT; ++c)
        if (m_bShown[static_cast<size_t>(c)] && visible-- == 0) return c;
    return -1;
}

int CCuesView::GetSavedColumnWidth(int column) const {
    return column >= 0 && column < COLUMN_COUNT ? m_nWidths[static_cast<size_t>(column)] : -1;
}

plat::COLORREF CCuesView::GetColumnColor(int column) const {
    // Model columns are the logical columns.
    return CListViewEx::GetColumnColor(column);
}

// Copies the flags alone; the widths stay this view's own and the header changes at the next
// InsertColumns.
void CCuesView::CopyColumnFlags(const CCuesView& other) {
    m_bShown = other.m_bShown;
}

// ---------------------------------------------------------------------------
// Status format

void CCuesView::SetStatusFormat(int format) {
    m_pCuesModel->SetStatusFormat(format);
}

int CCuesView::GetStatusFormat() const {
    return m_pCuesModel->GetStatusFormat();
}

std::string CCuesView::GetStatusText(CEffect* effect) const {
    return CCuesViewModel::GetStatusText(effect, GetStatusFormat());
}

void CCuesView::OnColumnClick(int column) {
    if (column == COLUMN_STATUS) {
        // Steps 0, 1, 2 and back to 0.
        SetStatusFormat((GetStatusFormat() + 1) % 3);
        return;
    }
    if (column != COLUMN_NUMBER) return;
    CCuesDoc* doc = GetCuesDoc();
    if (!doc || doc->GetList()->GetCount() <= 1 || !IsEditDesktop()) return;
    // Posted: the dialog opens after the click has been handled.
    QMetaObject::invokeMethod(
        this, [this] { OnCmdMsg(ID_CUES_RENUMBER, plat::CN_COMMAND, nullptr); },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Hints

void CCuesView::OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* hintObject) {
    CCuesDoc* doc = GetCuesDoc();
    switch (hint) {
        case HINT_REFRESH_ALL: {
            // The rows are filled at the initial update, once the font and
            // row images are set: each of those lays out every row again.
            if (hintObject || !m_bInitialUpdateDone) return;
            // Read before the model is touched, because a reset drops the selection.
            const int noted = GetSelectedIndex();
            CEffectList* list = doc ? doc->GetList() : nullptr;
            if (m_pCuesModel->GetList() != list) {
                m_pCuesModel->SetList(list);
            } else if (!m_pCuesModel->Refresh()) {
                // The same rows: left as a reset leaves them, with no
                // selection and the current cue to be cued again, and
                // every shown cell read again.
                GetListCtrl()->selectionModel()->reset();
                GetListCtrl()->viewport()->update();
                m_nLastCurrent = -1;
            }
            const int count = GetItemCount();
            // A view made in place of the list's first one (its font changed)
            // starts on the list's current cue, which it leaves as it is.
            int row = noted;
            if (row == -1 && doc != nullptr && doc->GetFirstCuesView() != this)
                row = doc->GetCurrentCue();
            // With m_nLastCurrent at -1, selecting cues the row again. If row 9 was selected and 6
            // rows are left, row 5 is taken; with no row to return to it is row 0.
            if (count > 0) SelectItem(row == -1 ? 0 : std::min(row, count - 1));
            return;
        }
        case HINT_EFFECT_ROW:
        case HINT_EFFECT_DONE: {
            auto* effectHint = dynamic_cast<CHintEffect*>(hintObject);
            if (!effectHint) return;
            int row = m_pCuesModel->FindRow(effectHint->m_pEffect);
            if (row == -1) row = effectHint->m_nIndex;
            // Raised inside the engine's sent removal notice: the effect is
            // deleted right after, so its row goes now.
            if (hint == HINT_EFFECT_DONE && plat::InSendMessage() && effectHint->m_pEffect) {
                m_pCuesModel->RemoveEffectRow(effectHint->m_pEffect);
                return;
            }
            RedrawRow(row);
            return;
        }
        case HINT_CUE_STATUS: {
            if (!m_bShown[COLUMN_STATUS]) return;
            auto* status = dynamic_cast<CHintCueStatus*>(hintObject);
            if (!status || !status->m_pEffect) return;
            m_pCuesModel->CellChanged(m_pCuesModel->FindRow(status->m_pEffect), COLUMN_STATUS);
            return;
        }
        case HINT_TITLE:
            if (plat::FrameWnd* frame = GetParentFrame()) frame->SetWindowText("");
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Running the show

void CCuesView::OnGo() {
    // The commands use the document's OnList functions, the same ones that serve the engine's
    // notifications, so both ways of running the show behave alike.
    if (CCuesDoc* doc = GetCuesDoc()) doc->OnListGo();
}

void CCuesView::OnPause() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->OnListPause();
}

void CCuesView::OnStop() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->OnListStop();
}

void CCuesView::OnNext() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->OnListSelectNext();
}

void CCuesView::OnPrevious() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->OnListSelectPrevious();
}

void CCuesView::OnPanic() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->Panic();
}

// ---------------------------------------------------------------------------
// Show integrity

bool CCuesView::CheckIntegrity(std::string* message) {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return true;
    bool passed;
    {
        // The inner block ends the wait cursor before the result is reported.
        WaitCursor wait;
        passed = doc->CheckIntegrity() == plat::TRUE;
    }
    return ReportIntegrity(passed, message);
}

void CCuesView::StartIntegrityCheckWhenShown() {
    // Looking at every cue takes a while in a large show: the rows are on
    // the screen first. A check asked for meanwhile replaces this one.
    const int run = ++m_nIntegrityRun;
    m_bCheckingIntegrity = true;
    plat::CallAfterPaint(GetListCtrl()->viewport(), [this, run] {
        if (run == m_nIntegrityRun) StartIntegrityCheck();
    });
}

void CCuesView::StartIntegrityCheck() {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc || !doc->GetList()) return;
    const int run = ++m_nIntegrityRun;
    m_bCheckingIntegrity = true;
    // The probes are made from the list now and their results return through the callback, where
    // the list is checked against them.
    RunIntegrityProbes(doc->GetList()->MakeIntegrityProbes(), this,
                       [this, run](const CEffectList::IntegrityProbes& probes) {
                           // m_bCheckingIntegrity stays set on this way out: the later check
                           // clears it when its own results arrive.
                           if (run != m_nIntegrityRun) return;  // a later check reports
                           m_bCheckingIntegrity = false;
                           // Asked for again, since the document may have gone or changed while
                           // the probes ran.
                           CCuesDoc* doc = GetCuesDoc();
                           if (!doc || !doc->GetList()) return;
                           doc->RevalidateEffects();
                           const bool passed = doc->GetList()->IntegrityCheck(probes) == 1;
                           if (!ReportIntegrity(passed, nullptr)) ShowIntegrityFailure();
                       });
}

bool CCuesView::ReportIntegrity(bool passed, std::string* message) {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return passed;
    const std::string title = doc->GetTitle();
    std::string text;
    if (passed) {
        // A pass takes away the failure notice of an earlier check; deleting the dialog also
        // clears the guarded pointer.
        if (m_pIntegrityNotice) delete m_pIntegrityNotice.data();
        text = plat::Format(kIntegrityPassed, title.c_str());
    } else {
        text = plat::Format(kIntegrityFailed, title.c_str());
    }
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    // Written after the refresh, so nothing the refresh may put in that pane covers the result.
    ShowStatusMessage(text);
    // The box names the rows that failed and the command that finds files.
    if (message) *message = passed ? text : IntegrityFailureText(title, doc->GetList(), true);
    return passed;
}

void CCuesView::ShowIntegrityFailure() {
    if (m_pIntegrityNotice) delete m_pIntegrityNotice.data();
    CCuesDoc* doc = GetCuesDoc();
    const std::string title = doc ? doc->GetTitle() : std::string();
    m_pIntegrityNotice = new CIntegrityNoticeDlg(
        "Integrity Check Failure",
        IntegrityFailureText(title, doc ? doc->GetList() : nullptr, true), this);
}

// ---------------------------------------------------------------------------
// Commands and panes

void CCuesView::RegisterHandlers() {
    AddCommand(plat::ID_FILE_PRINT, [this] { plat::FilePrint(*this, false); });
    AddCommand(plat::ID_FILE_PRINT_DIRECT, [this] { plat::FilePrint(*this, true); });
    AddCommand(plat::ID_FILE_PRINT_PREVIEW, [this] {
        // The preview may outlive this view; the guarded pointer turns its Print into nothing once
        // the view is gone.
        QPointer<CCuesView> self = this;
        plat::FilePrintPreview(*this, [self] {
            if (self) plat::FilePrint(*self, false);
        });
    });
    AddCommand(ID_CUES_GO, [this] { OnGo(); });
    // GO is grey on the end-of-show row, which is never played.
    AddUpdate(ID_CUES_GO, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        ui->Enable(doc && GetSelectedIndex() != doc->GetEndIndex());
    });
    AddCommand(ID_CUES_PANIC, [this] { OnPanic(); });
    AddCommand(ID_CUES_INTEGRITY, [this] {
        std::string text;
        if (CheckIntegrity(&text))
            plat::MessageBox(text, "KIV", plat::MB_ICONINFORMATION);
        else
            plat::MessageBox(text, "KIV", plat::MB_ICONEXCLAMATION);
    });
    AddUpdate(ID_CUES_PANIC, [](plat::CmdUI* ui) { ui->Enable(true); });
    AddCommandRange(ID_STATUS_ELAPSED, ID_STATUS_PERCENT, [this](plat::UINT id) {
        // The ids must follow one another in the order of the formats: the distance from
        // ID_STATUS_ELAPSED is the format number, 0 for the first.
        SetStatusFormat(static_cast<int>(id - ID_STATUS_ELAPSED));
        if (m_bShown[COLUMN_STATUS])
            if (CCuesDoc* doc = GetCuesDoc()) doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    });
    AddUpdateRange(ID_STATUS_ELAPSED, ID_STATUS_PERCENT, [this](plat::CmdUI* ui) {
        const bool shown = m_bShown[COLUMN_STATUS];
        ui->Enable(shown);
        if (shown)
            ui->SetRadio(static_cast<int>(ui->m_nID - ID_STATUS_ELAPSED) == GetStatusFormat());
    });

    AddUpdate(ID_INDICATOR_CUE_NUMBER, [this](plat::CmdUI* ui) {
        ExpireStatusMessage();
        CCuesDoc* doc = GetCuesDoc();
        CEffect* effect = doc ? doc->GetList()->GetEffect(GetSelectedIndex()) : nullptr;
        std::string number = effect ? effect->m_strCueNumber : std::string();
        // A follower may still hold a number while followers are not numbered; it is not shown
        // then.
        if (effect && IsFollower(effect->GetType()) && !m_pCuesModel->GetNumberFollowers())
            number.clear();
        ui->Enable(!number.empty());
        ui->SetText("Q" + (number.empty() ? std::string(" ") : number));
    });
    AddUpdate(ID_INDICATOR_SCRIPT, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        const int row = GetSelectedIndex();
        std::string text;
        if (doc && row != -1) {
            const std::string act = doc->GetAct(row), scene = doc->GetScene(row),
                              page = doc->GetPage(row);
            // Empty parts keep their dashes, so the place tells which is which: act 1 and page 12
            // without a scene give "1--12".
            if (!act.empty() || !scene.empty() || !page.empty())
                text = act + "-" + scene + "-" + page;
        }
        ui->SetText(text.empty() ? " " : text);
    });
    AddUpdate(ID_INDICATOR_PATCH, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        const int row = GetSelectedIndex();
        ui->SetText(doc && row != -1 ? doc->GetPatchText(row) : std::string());
    });
}

// ---------------------------------------------------------------------------
// Workspace

void CCuesView::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        // Takes in the widths the user has dragged since the last save.
        SaveColumnWidths();
        // Loading reads the same values in the same order: three flags, the status format, then
        // one width for each column, hidden ones too. A change on one side must be made on the
        // other, and workspaces already stored keep the old order.
        ar << static_cast<plat::LONG>(m_bShown[COLUMN_STATUS])
           << static_cast<plat::LONG>(m_bShown[COLUMN_TYPE])
           << static_cast<plat::LONG>(m_bShown[COLUMN_TIMECODE])
           << static_cast<plat::LONG>(GetStatusFormat());
        for (int width : m_nWidths) ar << static_cast<plat::LONG>(width);
        return;
    }
    plat::LONG status = 0, type = 0, timeCode = 0, format = 0;
    ar >> status >> type >> timeCode >> format;
    std::array<plat::LONG, COLUMN_COUNT> widths{};
    for (plat::LONG& width : widths) ar >> width;
    m_bShown[COLUMN_STATUS] = status != 0;
    m_bShown[COLUMN_TYPE] = type != 0;
    m_bShown[COLUMN_TIMECODE] = timeCode != 0;
    SetStatusFormat(format);
    // Any negative width becomes -1, which InsertColumns takes as a width to measure. Loading sets
    // the members only; the header follows there.
    for (size_t c = 0; c < widths.size(); ++c) m_nWidths[c] = widths[c] < 0 ? -1 : widths[c];
}

// ---------------------------------------------------------------------------
// Page layout

std::string CCuesView::GetEffectPrintText(int index) const {
    std::string text;
    if (CCuesDoc* doc = GetCuesDoc()) doc->GetEffectPrintText(index, text);
    return text;
}

CPrintPageLayout CCuesView::LayoutPages(int charsPerLine, int linesPerPage) const {
    CCuesDoc* doc = GetCuesDoc();
    return doc != nullptr ? CListPrinting::LayoutDocument(*doc, charsPerLine, linesPerPage)
                          : CPrintPageLayout();
}

std::string CCuesView::GetPageHeader(int page, int lastPage) const {
    CCuesDoc* doc = GetCuesDoc();
    return CListPrinting::PageHeader(doc != nullptr ? doc->GetTitle() : std::string(), page,
                                     lastPage);
}

bool CCuesView::OnPreparePrinting(plat::PrintInfo& info) {
    CListPrinting::SetUpPrintDialog(info, CPrintAttributes::kCuesSection);
    bool prepared = plat::DoPreparePrinting(info, this);
    // Set for the time of the job and cleared in OnEndPrinting; a print that was not prepared
    // leaves it at 0.
    if (CCuesDoc* doc = GetCuesDoc()) doc->m_bPrinting = prepared ? 1 : 0;
    return prepared;
}

void CCuesView::OnBeginPrinting(QPainter& painter, plat::PrintInfo& info) {
    // m_printing holds the job from here on: OnPrint draws its pages one by one and OnEndPrinting
    // ends it.
    if (CCuesDoc* doc = GetCuesDoc()) m_printing.BeginPrinting(painter, info, *doc);
}

void CCuesView::OnPrint(QPainter& painter, plat::PrintInfo& info) {
    CCuesDoc* doc = GetCuesDoc();
    m_printing.PrintPage(painter, info, doc != nullptr ? doc->GetTitle() : std::string());
}

void CCuesView::OnEndPrinting(plat::PrintInfo&) {
    m_printing.EndPrinting();
    if (CCuesDoc* doc = GetCuesDoc()) doc->m_bPrinting = 0;
}
