/*
 * Shows a document's effects as a two-column list and turns menu, mouse and drag input into calls
 * on that document. An edit goes to the document first, then a refresh hint sent through the
 * document makes OnUpdate rebuild the rows and put the selection back by position, so the order of
 * clearing, refreshing and selecting matters throughout. Copy, cut and drag share one helper that
 * clones the selected effects. Removals hold effect pointers and look up the row again each time,
 * because row numbers shift. The integrity check started at opening reports through a callback,
 * and a run counter drops results that a later run has overtaken.
 */
#include "lists/EffectsView.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/DeleteDlg.h"
#include "lists/Desktop.h"
#include "lists/EffectDragData.h"
#include "lists/EffectPtrArray.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsViewModel.h"
#include "lists/Hints.h"
#include "lists/IntegrityNotice.h"
#include "lists/IntegrityNoticeDlg.h"
#include "lists/IntegrityProbes.h"
#include "lists/PatchSheets.h"
#include "lists/PrintAttributes.h"
#include "lists/ProgramServices.h"
#include "lists/RemovalQuestion.h"
#include "lists/SharedFunctions.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"
#include "platform/core/Window.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/LogFont.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WaitCursor.h"

using namespace effects_cmd;

namespace {

// There is no help system here, so the idle text offers none.
constexpr const char* kIdleText = "Ready";
// ExpireStatusMessage compares with <=, so a message still stands at exactly 5000 ms and gives way
// to the idle text after that.
constexpr uint64_t kStatusMessageMs = 5000;
// One sample per column, in column order, because InsertColumns indexes this array by column
// number. A new column needs an entry here.
const char* const kColumnSamples[] = {"TYPE 1", "123456789012345678901234567890"};

using plat::WaitCursor;

QPixmap BlankImage() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap CrossImage() {
    QPixmap pixmap = BlankImage();
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(3, 3, 12, 12);
    painter.drawLine(12, 3, 3, 12);
    return pixmap;
}

// Seeking counts as playing, so Stop stays on offer while an effect is still seeking. The effect
// must not be null.
bool IsPlaying(const CEffect* effect) {
    int state = effect->GetState();
    return state == STATE_PLAYING || state == STATE_SEEKING;
}

}  // namespace

CEffectsView::CEffectsView(QWidget* parent) : CListViewEx(parent) {
    m_pRowsModel = new CEffectsViewModel;
    SetRowsModel(m_pRowsModel);
    SetSingleSelection(false);
    SetShowSelectionAlways(true);
    InitColumnColors(CEffectsViewModel::COLUMN_COUNT);
    SetSmallImages({BlankImage(), CrossImage()});
    plat::ItemView* list = GetListCtrl();
    // The view starts its own drags (with the effects' copies) and takes drops.
    list->setDragEnabled(true);
    AcceptEffectDrops();
    // Drags over the disabled list (play desktop) come to the view itself.
    setAcceptDrops(true);
    AddCommands();
}

CEffectsView::~CEffectsView() {
    if (m_pIntegrityNotice) delete m_pIntegrityNotice.data();
}

// Null when the view has no document or one of another class, so callers test the result before
// using it.
CEffectsDoc* CEffectsView::GetDocument() const {
    return dynamic_cast<CEffectsDoc*>(plat::View::GetDocument());
}

CEffectList* CEffectsView::List() const {
    CEffectsDoc* doc = GetDocument();
    return doc ? doc->GetList() : nullptr;
}

CEffectsFrm* CEffectsView::Frame() const {
    return dynamic_cast<CEffectsFrm*>(GetParentFrame());
}

// The buffer belongs to the program services and not to a view, so what is cut in one effects list
// can be pasted into another. Null when there are no program services.
CEffectPtrArray* CEffectsView::CutBuffer() {
    CProgramServices* program = GetProgramServices();
    return program ? &program->GetEffectClipboard() : nullptr;
}

// ---------------------------------------------------------------------------
// What the document asks

int CEffectsView::GetCurrentIndex() const {
    // The first selected row wins; the focused row serves only when nothing is selected.
    int index = GetFirstSelected();
    return index >= 0 ? index : GetFocusedItem();
}

void CEffectsView::RedrawItem(int index) {
    m_pRowsModel->RowChanged(index);
}

void CEffectsView::ShowStatusText(const std::string& text) {
    ShowStatusMessage(text);
}

// ---------------------------------------------------------------------------
// Set-up

void CEffectsView::OnInitialUpdate() {
    m_lastStatusTime = plat::GetClock().Now64();
    // The order counts: InsertColumns uses the colours read here and measures its widths with the
    // font set next.
    LoadSettings();
    SetEffectsFont();
    EnableForDesktop();
    InsertColumns();
    if (plat::FrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
    ShowStatusMessage(kIdleText);
    if (plat::FrameWnd* frame = GetParentFrame()) frame->SetWindowText("");
    // The first fill of the list. The model does not hold this document's list yet, so OnUpdate
    // takes the SetList branch.
    OnUpdate(nullptr, HINT_REFRESH_ALL, nullptr);
    CEffectList* list = List();
    CProgramServices* program = GetProgramServices();
    bool loadingWorkspace = program && program->IsLoadingWorkspace();
    // The automatic check is skipped for a list of fewer than two effects, while a workspace is
    // loading, or when ShowIntegrity is 0. A profile without that entry counts as 1, so the check
    // is on by default.
    if (list && list->GetCount() > 1 && !loadingWorkspace &&
        plat::GetProfile().GetProfileInt("Settings", "ShowIntegrity", 1))
        StartIntegrityCheck();
}

void CEffectsView::LoadSettings() {
    plat::Profile& profile = plat::GetProfile();
    m_crType = plat::COLORREF(profile.GetProfileInt("Options", "ColorEffectsType", 0xA4A0A0));
    m_crDescription =
        plat::COLORREF(profile.GetProfileInt("Options", "ColorEffectsDescription", 0x000080));
    // Any value but 0 switches off editing by right click in OnListMousePress.
    m_bRightButtonGo = profile.GetProfileInt("Settings", "RightMouseButton", 0) != 0;
}

void CEffectsView::SetEffectsFont() {
    plat::Profile& profile = plat::GetProfile();
    std::string stored = profile.GetProfileString("Options", "FontEffects", kDefaultFontText);
    plat::LOGFONT lf;
    StringToLogFont(lf, stored);
    SetListFont(plat::FontFromLogFont(lf));
    std::string used;
    // The font is read back from the list and not from the stored text, so the profile ends up
    // naming the font really in use. It is written only when the two texts differ.
    LogFontToString(used, plat::LogFontFromFont(GetListFont()));
    if (used != stored) profile.WriteProfileString("Options", "FontEffects", used);
    m_strFontText = used;
}

void CEffectsView::EnableForDesktop() {
    // The list goes grey and takes no input; the view around it stays able
    // to tell a drag why it is refused.
    GetListCtrl()->setEnabled(IsEditDesktop());
}

void CEffectsView::InsertColumns() {
    SetColumnColor(CEffectsViewModel::COL_TYPE, m_crType);
    SetColumnColor(CEffectsViewModel::COL_DESCRIPTION, m_crDescription);
    QFontMetrics metrics(GetListFont());
    plat::ItemView* list = GetListCtrl();
    for (int column = 0; column < CEffectsViewModel::COLUMN_COUNT; ++column) {
        // A negative width means none has been set yet. The column then gets the sample text's
        // width in the list font plus 15 pixels, so a sample 60 pixels wide gives 75.
        int width = m_columnWidths[size_t(column)];
        if (width < 0)
            width = metrics.horizontalAdvance(QString::fromLatin1(kColumnSamples[column])) + 15;
        list->setColumnWidth(column, width);
    }
    // Puts the measured widths in place of the negative ones, so a later InsertColumns keeps the
    // present widths and does not measure again.
    SaveColumnWidths();
}

void CEffectsView::SaveColumnWidths() {
    for (int column = 0; column < CEffectsViewModel::COLUMN_COUNT; ++column)
        m_columnWidths[size_t(column)] = GetListCtrl()->columnWidth(column);
}

// Only stores the widths; the list takes them up at the next InsertColumns, for instance through
// ResetColumns. A negative value asks for the measured width.
void CEffectsView::SetColumnWidths(int typeWidth, int descriptionWidth) {
    m_columnWidths = {typeWidth, descriptionWidth};
}

void CEffectsView::ResetColumns() {
    InsertColumns();
    if (plat::FrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
    if (CEffectsDoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

plat::COLORREF CEffectsView::GetColumnColor(int column) const {
    return CListViewEx::GetColumnColor(column);
}

std::vector<int> CEffectsView::GetViewState() {
    // Takes in columns the user has dragged since the last save. Widths of 80 and 200 then give
    // the fields 80, 80, 200, 1; SetViewState does not read the last one.
    SaveColumnWidths();
    return {m_columnWidths[0], m_columnWidths[0], m_columnWidths[1], 1};
}

void CEffectsView::SetViewState(const std::vector<int>& fields) {
    // A state that is too short leaves the present widths untouched.
    if (fields.size() < 3) return;
    // Both of the first two fields are the Type width; the second wins.
    m_columnWidths[0] = fields[0];
    m_columnWidths[0] = fields[1];
    m_columnWidths[1] = fields[2];
}

void CEffectsView::SerializeState(plat::Archive& ar) {
    if (ar.IsStoring()) {
        for (int field : GetViewState()) ar << plat::LONG(field);
        return;
    }
    std::vector<int> fields;
    // Reads exactly as many fields as GetViewState returns for writing. If the two counts differ,
    // whatever follows in the archive is read from the wrong position.
    for (int i = 0; i < 4; ++i) {
        plat::LONG field = 0;
        ar >> field;
        fields.push_back(field);
    }
    SetViewState(fields);
}

// ---------------------------------------------------------------------------
// Hints

void CEffectsView::OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* hintObject) {
    switch (hint) {
        case HINT_REFRESH_ALL: {
            if (hintObject) return;
            // The scroll position and the selection are taken before the model changes, so that
            // they can be put back on the new rows.
            int top = GetTopIndex();
            std::vector<int> selected = SelectedRows();
            if (m_pRowsModel->GetList() != List())
                m_pRowsModel->SetList(List());
            else
                m_pRowsModel->Rebuild();
            int count = GetItemCount();
            // The selection comes back by position, not by effect.
            selected.erase(std::remove_if(selected.begin(), selected.end(),
                                          [count](int row) { return row >= count; }),
                           selected.end());
            SelectItems(selected.data(), int(selected.size()));
            // Aims at the last row of the old page and not its first, so that scrolling down from
            // the top brings the whole page back. With top row 10 and 20 rows a page, row 29 is
            // asked for; if only 15 rows are left, row 14 is.
            if (count > 0) EnsureVisible(std::min(top + GetCountPerPage() - 1, count - 1));
            return;
        }
        case HINT_EFFECT_ROW:
            if (auto* h = dynamic_cast<CHintEffect*>(hintObject)) RedrawItem(h->m_nIndex);
            return;
        case HINT_EFFECT_DONE: {
            auto* h = dynamic_cast<CHintEffect*>(hintObject);
            if (!h) return;
            // Only a removal is announced by a sent message; the effect is
            // deleted right after it, so its row goes now. A finished
            // effect keeps its row, which shows its new state.
            if (plat::InSendMessage())
                m_pRowsModel->RemoveEffectRow(h->m_pEffect);
            else
                RedrawItem(m_pRowsModel->FindRow(h->m_pEffect));
            return;
        }
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Status bar

void CEffectsView::ShowStatusMessage(const std::string& text) {
    if (CEffectsFrm* frame = Frame(); frame && frame->m_wndStatusBar) frame->ShowStatusText(text);
    // The time is taken even when there is no status bar to show the text, and a new message
    // restarts the five seconds.
    m_lastStatusTime = plat::GetClock().Now64();
}

void CEffectsView::ExpireStatusMessage() {
    if (plat::GetClock().Now64() - m_lastStatusTime <= kStatusMessageMs) return;
    CEffectsFrm* frame = Frame();
    if (!frame || !frame->m_wndStatusBar) return;
    // The pane is compared first, so the idle text is not written again at every update once it
    // stands there.
    if (frame->m_wndStatusBar->GetPaneText(0) != kIdleText) frame->ShowStatusText(kIdleText);
}

// ---------------------------------------------------------------------------
// Printing

bool CEffectsView::OnPreparePrinting(plat::PrintInfo& info) {
    CListPrinting::SetUpPrintDialog(info, CPrintAttributes::kEffectsSection);
    return plat::DoPreparePrinting(info, this);
}

void CEffectsView::OnBeginPrinting(QPainter& painter, plat::PrintInfo& info) {
    // m_printing carries the job from here through each OnPrint call until OnEndPrinting ends it.
    if (CEffectsDoc* doc = GetDocument()) m_printing.BeginPrinting(painter, info, *doc);
}

void CEffectsView::OnPrint(QPainter& painter, plat::PrintInfo& info) {
    CEffectsDoc* doc = GetDocument();
    m_printing.PrintPage(painter, info, doc != nullptr ? doc->GetTitle() : std::string());
}

void CEffectsView::OnEndPrinting(plat::PrintInfo&) {
    m_printing.EndPrinting();
}

// ---------------------------------------------------------------------------
// Commands

void CEffectsView::AddCommands() {
    AddCommand(plat::ID_FILE_PRINT, [this] { plat::FilePrint(*this, false); });
    AddCommand(plat::ID_FILE_PRINT_DIRECT, [this] { plat::FilePrint(*this, true); });
    AddCommand(plat::ID_FILE_PRINT_PREVIEW, [this] {
        // The preview may call back after this view has been destroyed. The QPointer turns null in
        // that case, where a captured this would dangle.
        QPointer<CEffectsView> self = this;
        plat::FilePrintPreview(*this, [self] {
            if (self) plat::FilePrint(*self, false);
        });
    });
    auto desktop = [](plat::CmdUI* ui) { ui->Enable(IsEditDesktop()); };
    // Row 0 is a valid selection, hence the test for >= 0. Cut, copy and both delete commands
    // share this rule.
    auto withSelection = [this](plat::CmdUI* ui) {
        ui->Enable(IsEditDesktop() && GetFirstSelected() >= 0);
    };

    AddCommand(ID_EDIT_CUT, [this] { CopySelection(true); });
    AddCommand(ID_EDIT_COPY, [this] { CopySelection(false); });
    AddUpdate(ID_EDIT_CUT, withSelection);
    AddUpdate(ID_EDIT_COPY, withSelection);
    AddCommand(ID_EDIT_PASTE, [this] { PasteEffects(); });
    AddUpdate(ID_EDIT_PASTE, [](plat::CmdUI* ui) {
        CEffectPtrArray* buffer = CutBuffer();
        ui->Enable(IsEditDesktop() && buffer && buffer->HasItems());
    });
    for (plat::UINT id : {ID_EDIT_DELETE, ID_DELETE_EFFECT}) {
        AddCommand(id, [this] { DeleteSelectedEffects(); });
        AddUpdate(id, withSelection);
    }
    AddCommand(ID_EDIT_SELECT_ALL, [this] { SelectAll(); });
    AddUpdate(ID_EDIT_SELECT_ALL, desktop);

    const std::pair<plat::UINT, int> inserts[] = {{ID_INSERT_WAVE, EFFECT_WAVE},
                                                  {ID_INSERT_MIDI_SEQUENCE, EFFECT_MIDI_SEQUENCE},
                                                  {ID_INSERT_MIDI_COMMAND, EFFECT_MIDI_COMMAND},
                                                  {ID_INSERT_MCI, EFFECT_MCI},
                                                  {ID_INSERT_CD, EFFECT_CD},
                                                  {ID_INSERT_MSC, EFFECT_MSC}};
    for (auto [id, type] : inserts) {
        // Before C++20 a structured binding cannot be captured by its plain name, hence type =
        // type. The copy also outlives the loop variable, which is gone by the time the command
        // runs.
        AddCommand(id, [this, type = type] { InsertNewEffect(type); });
        AddUpdate(id, desktop);
    }
    AddPlugInInserts(ID_INSERT_PLUGIN_FIRST, ID_INSERT_PLUGIN_LAST,
                     [this](int type) { InsertNewEffect(type); });

    AddCommand(ID_PROPERTIES, [this] {
        int row = GetFirstSelected();
        CEffectsDoc* doc = GetDocument();
        if (row < 0 || !doc) return;
        doc->EditAttributes(row);
        RedrawItem(row);
    });
    AddUpdate(ID_PROPERTIES, [this](plat::CmdUI* ui) {
        // The command itself edits the first selected row, so it is offered only when that is the
        // sole one.
        ui->Enable(IsEditDesktop() && SelectedRows().size() == 1);
    });

    AddCommand(ID_PLAY_SAMPLE, [this] { PlaySample(); });
    AddUpdate(ID_PLAY_SAMPLE, [this](plat::CmdUI* ui) {
        CEffect* effect = SingleSelectedEffect();
        bool playing = effect && IsPlaying(effect);
        ui->Enable(IsEditDesktop() && effect && CanPlaySample(effect) && !playing);
        CEffectsFrm* frame = Frame();
        // The update handler also swaps the button, because a sample can start or end without the
        // tool bar being used. CommandToIndex is negative when the bar has no Stop button, so the
        // swap happens once and not at every update.
        if (playing && frame && frame->m_wndToolBar &&
            frame->m_wndToolBar->CommandToIndex(ID_STOP_SAMPLE) < 0)
            frame->ShowStopButton();
    });
    AddCommand(ID_STOP_SAMPLE, [this] { StopSample(); });
    AddUpdate(ID_STOP_SAMPLE, [this](plat::CmdUI* ui) {
        CEffect* effect = SingleSelectedEffect();
        bool playing = effect && IsPlaying(effect);
        ui->Enable(IsEditDesktop() && playing);
        CEffectsFrm* frame = Frame();
        // The counterpart of the swap above. With no effect or several selected, playing is false,
        // so the button goes back to Play.
        if (!playing && frame && frame->m_wndToolBar &&
            frame->m_wndToolBar->CommandToIndex(ID_PLAY_SAMPLE) < 0)
            frame->ShowPlayButton();
    });

    // With fewer than two effects there is nothing to sort; OnColumnClick applies the same rule to
    // clicks on the header.
    auto sortable = [this](plat::CmdUI* ui) {
        CEffectList* list = List();
        ui->Enable(IsEditDesktop() && list && list->GetCount() > 1);
    };
    AddCommand(ID_SORT_TYPE, [this] { SortByType(); });
    AddUpdate(ID_SORT_TYPE, sortable);
    AddCommand(ID_SORT_DESCRIPTION, [this] { SortByDescription(); });
    AddUpdate(ID_SORT_DESCRIPTION, sortable);

    AddCommand(ID_PLAY_SAMPLE_PATCH, [this] {
        if (CEffectsDoc* doc = GetDocument()) EditListPatch(*doc, this);
    });
    AddUpdate(ID_PLAY_SAMPLE_PATCH, desktop);
    AddCommand(ID_CHECK_INTEGRITY, [this] {
        std::string message;
        CheckIntegrity(&message);
        plat::MessageBox(message, "KIV", plat::MB_OK | plat::MB_ICONINFORMATION);
    });

    AddCommand(ID_EFFECTS_TOOLBAR, [this] {
        if (CEffectsFrm* frame = Frame(); frame && frame->m_wndToolBar) frame->ToggleToolBar();
    });
    AddUpdate(ID_EFFECTS_TOOLBAR, [this](plat::CmdUI* ui) {
        CEffectsFrm* frame = Frame();
        ui->Enable(IsEditDesktop() && frame && frame->m_wndToolBar);
        ui->SetCheck(frame && frame->m_wndToolBar && frame->m_wndToolBar->isVisible() ? 1 : 0);
    });
    AddCommand(ID_EFFECTS_STATUS_BAR, [this] {
        CEffectsFrm* frame = Frame();
        if (frame && frame->m_wndStatusBar)
            frame->ShowControlBar(frame->m_wndStatusBar, !frame->m_wndStatusBar->isVisible());
    });
    AddUpdate(ID_EFFECTS_STATUS_BAR, [this](plat::CmdUI* ui) {
        CEffectsFrm* frame = Frame();
        ui->Enable(frame && frame->m_wndStatusBar);
        ui->SetCheck(frame && frame->m_wndStatusBar && frame->m_wndStatusBar->isVisible() ? 1 : 0);
    });

    AddCommand(ID_TOOLBAR_INSERT, [this] { ShowPopupMenu(ID_TOOLBAR_INSERT); });
    AddCommand(ID_TOOLBAR_SORT, [this] { ShowPopupMenu(ID_TOOLBAR_SORT); });
    AddUpdate(ID_TOOLBAR_INSERT, [](plat::CmdUI* ui) { ui->Enable(true); });
    AddUpdate(ID_TOOLBAR_SORT, [](plat::CmdUI* ui) { ui->Enable(true); });

    // Status panes; on the play desktop each is filled once, then kept.
    AddUpdate(ID_INDICATOR_COUNT, [this](plat::CmdUI* ui) {
        // This pane's update also serves as the clock for status messages. It comes before the
        // early return below, so messages expire on the play desktop too.
        ExpireStatusMessage();
        ui->Enable(true);
        if (!IsEditDesktop() && m_bCountShown) return;
        CEffectList* list = List();
        ui->SetText(plat::Format("Effects: %d", list ? list->GetCount() : 0));
        // Stays false on the edit desktop, so the pane follows each change there. After a switch
        // to the play desktop the first update fills it once more and sets the flag, and later
        // ones return early.
        m_bCountShown = !IsEditDesktop();
    });
    AddUpdate(ID_INDICATOR_SELECTED, [this](plat::CmdUI* ui) {
        ui->Enable(true);
        if (!IsEditDesktop() && m_bSelectedShown) return;
        ui->SetText(plat::Format("Selected: %d", int(SelectedRows().size())));
        // Works as m_bCountShown does for the count pane, with a flag of its own because the two
        // panes are updated separately.
        m_bSelectedShown = !IsEditDesktop();
    });
}

// Any id other than ID_TOOLBAR_INSERT brings up the sort menu.
void CEffectsView::ShowPopupMenu(plat::UINT id) {
    std::vector<plat::MenuItem> items;
    if (id == ID_TOOLBAR_INSERT)
        items = {{ID_INSERT_WAVE, "&Wave File", {}},
                 {ID_INSERT_MIDI_SEQUENCE, "MIDI &Sequence", {}},
                 {ID_INSERT_MIDI_COMMAND, "MIDI &Command", {}},
                 {ID_INSERT_MCI, "MC&I Command", {}},
                 {ID_INSERT_CD, "C&D Track", {}},
                 {ID_INSERT_MSC, "MIDI Show C&ontrol", {}}};
    else
        items = {{ID_SORT_TYPE, "Effect &Type", {}}, {ID_SORT_DESCRIPTION, "&Description", {}}};
    QMenu menu(this);
    plat::BuildMenu(&menu, items, this);
    // Runs the update handlers on the new menu before it opens, so its items are enabled by the
    // same rules as the commands themselves.
    plat::UpdateMenu(&menu, this);
    // Without a tool bar the menu opens at the view's top left corner.
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (CEffectsFrm* frame = Frame(); frame && frame->m_wndToolBar) {
        // 0 and 4 are the positions of the insert and sort buttons in the list that
        // CEffectsFrm::CreateFrame passes to SetButtons. They have to change along with that list.
        plat::RECT r = frame->m_wndToolBar->GetItemRect(id == ID_TOOLBAR_INSERT ? 0 : 4);
        at = QPoint(r.left, r.bottom);
    }
    menu.exec(at);
}

// Returns a snapshot of row numbers. It goes stale as soon as rows are added or removed, which is
// why the removal code turns it into effect pointers first.
std::vector<int> CEffectsView::SelectedRows() const {
    std::vector<int> rows;
    for (int row = GetFirstSelected(); row >= 0; row = GetNextSelected(row)) rows.push_back(row);
    return rows;
}

// Null unless exactly one row is selected, so callers get "nothing" and "too many" as the same
// case.
CEffect* CEffectsView::SingleSelectedEffect() const {
    std::vector<int> rows = SelectedRows();
    if (rows.size() != 1) return nullptr;
    CEffectList* list = List();
    return list ? list->GetEffect(rows.front()) : nullptr;
}

bool CEffectsView::CanPlaySample(const CEffect* effect) const {
    switch (effect->GetType()) {
        case EFFECT_AUTOFOLLOW:
        case EFFECT_END:
        case EFFECT_FADE:
        case EFFECT_MEMO:
        case EFFECT_RESTART:
        case EFFECT_STOP:
        case EFFECT_WAIT:
            return false;
        // A type not named above counts as playable, so a new effect type without a sample has to
        // be added to the cases.
        default:
            return true;
    }
}

void CEffectsView::RefreshAll() {
    // The null sender leaves no view out, so this view's own OnUpdate runs as well and the callers
    // can read a fresh row count afterwards.
    if (CEffectsDoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

// ---------------------------------------------------------------------------
// Editing

int CEffectsView::InsertNewEffect(int type) {
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!doc || !list) return -1;
    int first = GetFirstSelected();
    // The new effect goes in at the first selected row, or at the end when nothing is selected.
    // With rows 2 and 5 selected the place is 2; with none selected in a list of 7 it is 7.
    int place = first >= 0 ? first : list->GetCount();
    int row = doc->AddEffect(place, type, "", "", true);
    if (row < 0) return -1;
    if (first < 0) SelectAndFocus(row);
    EnsureVisible(row);
    return row;
}

// The caller owns the clone; it is null when there is no list or no source. Paste and drop insert
// clones so that the clipboard's or the drag's own effects stay where they are and can be inserted
// again.
std::unique_ptr<CEffect> CEffectsView::CloneForList(const CEffect* source) const {
    CEffectList* list = List();
    std::unique_ptr<CEffect> clone = list && source ? list->CreateEffect(source) : nullptr;
    // The factory's copy clears the cue number; in an effects list it stays.
    if (clone) clone->m_strCueNumber = source->m_strCueNumber;
    return clone;
}

std::vector<std::unique_ptr<CEffect>> CEffectsView::CopySelectedEffects(
    std::vector<CEffect*>* originals) const {
    std::vector<std::unique_ptr<CEffect>> copies;
    CEffectList* list = List();
    if (!list) return copies;
    for (int row : SelectedRows()) {
        CEffect* effect = list->GetEffect(row);
        if (!effect) continue;
        std::unique_ptr<CEffect> copy = list->CreateEffect(effect);
        if (!copy) continue;
        copy->m_strCueNumber = effect->m_strCueNumber;
        copies.push_back(std::move(copy));
        // An original is added only together with its copy, so the same index means the same
        // effect in both vectors even when a row was skipped. The pointers still belong to the
        // list.
        if (originals) originals->push_back(effect);
    }
    return copies;
}

void CEffectsView::CopySelection(bool cut) {
    CEffectPtrArray* buffer = CutBuffer();
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!buffer || !doc || !list) return;
    int first = GetFirstSelected();
    if (first < 0) return;
    std::vector<CEffect*> originals;
    std::vector<std::unique_ptr<CEffect>> copies = CopySelectedEffects(&originals);
    // A cut the operator refuses copies nothing either.
    if (cut && !ConfirmRemoval(*list, originals, "Cutting", "these effects")) return;
    // The copies are made and stored before anything is removed, because the removal below
    // destroys the originals.
    buffer->Copy(std::move(copies));
    if (!cut) return;
    for (CEffect* effect : originals) {
        // Looked up by identity: removing one effect may take others along.
        int row = list->GetIndex(effect);
        if (row >= 0) doc->DeleteEffect(row);
        m_pRowsModel->RemoveEffectRow(effect);  // when the removal was not announced
    }
    RefreshAll();
    int count = GetItemCount();
    // Selects the row that moved up into the gap, or the new last row when the cut reached the
    // end. With first at 4, six remaining rows give row 4 and three give row 2.
    if (count > 0) SelectAndFocus(first < count ? first : count - 1);
}

void CEffectsView::PasteEffects() {
    CEffectPtrArray* buffer = CutBuffer();
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!buffer || !doc || !list) return;
    WaitCursor wait;
    // Read before ClearSelection, as an empty selection would turn every paste into an append.
    int first = GetFirstSelected();
    int place = first >= 0 ? first : list->GetCount();
    ClearSelection();
    std::vector<int> inserted;
    for (const auto& source : buffer->GetArray()) {
        int row = doc->InsertEffect(place, CloneForList(source.get()), false);
        // The place moves on only after a successful insert, so the pasted effects stay in order
        // without a gap. From place 3, if the second of three is refused, the others go in at 3
        // and 4.
        if (row < 0) continue;
        inserted.push_back(row);
        ++place;
    }
    RefreshAll();
    // Selected only after the refresh, when the model has the new rows.
    for (int row : inserted) SelectAndFocus(row);
}

CEffectsView::DeleteAnswer CEffectsView::AskDelete(const std::string& description, int count,
                                                   const std::vector<std::string>& alsoRemoves) {
    // A handler set in m_askDelete answers in place of the dialog.
    if (m_askDelete) return m_askDelete(description, count, alsoRemoves);
    std::string detail;
    if (!alsoRemoves.empty()) detail = "It also removes:" + RemovalLines(alsoRemoves);
    CDeleteDlg dialog(description, count, this, detail);
    switch (dialog.DoModal()) {
        case plat::IDOK:
            return DELETE_YES;
        case CDeleteDlg::ID_YES_TO_ALL:
            return DELETE_YES_TO_ALL;
        case CDeleteDlg::ID_NO:
            return DELETE_NO;
        // Any other way of closing the dialog counts as Cancel, which ends the whole deletion and
        // not just this effect.
        default:
            break;
    }
    return DELETE_CANCEL;
}

void CEffectsView::DeleteSelectedEffects() {
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!doc || !list) return;
    WaitCursor wait;
    plat::ItemView* control = GetListCtrl();
    // Drawing stays off until the matching call after the loop. The loop leaves by break or
    // continue only; a return in between would leave the list frozen.
    control->setUpdatesEnabled(false);
    int first = GetFirstSelected();
    // Pointers are gathered before the first removal, since each removal shifts the rows below it.
    std::vector<CEffect*> selected;
    for (int row : SelectedRows())
        if (CEffect* effect = list->GetEffect(row)) selected.push_back(effect);
    int count = int(selected.size());
    DeleteAnswer answer = DELETE_YES;
    for (CEffect* effect : selected) {
        // Cancel stops the remaining removals; effects already deleted stay deleted, and the
        // refresh below still runs.
        if (answer == DELETE_CANCEL) break;
        int row = list->GetIndex(effect);
        if (row < 0) continue;  // went with an effect removed before it
        // Yes to All covers the effects picked, not the rows they take along.
        std::vector<std::string> extras = ExtraRemovalNames(*list, {effect});
        DeleteAnswer asked = answer;
        if (answer != DELETE_YES_TO_ALL || !extras.empty())
            asked = AskDelete(effect->GetDescription(), count, extras);
        // Under Yes to All, the answer to a question about extra rows counts for that effect
        // alone, unless it is Cancel. Say A was answered Yes to All and B would take others along:
        // No keeps B, answer remains Yes to All, and C, which takes nothing along, is deleted
        // without a question.
        if (answer != DELETE_YES_TO_ALL || asked == DELETE_CANCEL) answer = asked;
        if (asked != DELETE_YES && asked != DELETE_YES_TO_ALL) continue;
        doc->DeleteEffect(row);
        m_pRowsModel->RemoveEffectRow(effect);
    }
    control->setUpdatesEnabled(true);
    RefreshAll();
    ClearSelection();
    int rows = GetItemCount();
    if (first >= 0 && rows > 0) SelectAndFocus(first < rows ? first : rows - 1);
}

void CEffectsView::SelectAll() {
    // A negative count is raised to 0 first, because converting it to size_t would ask for an
    // enormous vector.
    std::vector<int> rows(size_t(std::max(GetItemCount(), 0)));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = int(i);
    SelectItems(rows.data(), int(rows.size()));
}

void CEffectsView::PlaySample() {
    CEffectsDoc* doc = GetDocument();
    CEffect* effect = SingleSelectedEffect();
    if (!doc || !effect || !CanPlaySample(effect)) return;
    // SingleSelectedEffect has just found exactly one selected row, so the first selected row is
    // this effect's.
    int row = GetFirstSelected();
    doc->PlaySample(row);
    RedrawItem(row);
    CEffectsFrm* frame = Frame();
    // The state is checked after the call, so a sample that did not start leaves the Play button
    // in place.
    if (frame && frame->m_wndToolBar && IsPlaying(effect) &&
        frame->m_wndToolBar->CommandToIndex(ID_STOP_SAMPLE) < 0)
        frame->ShowStopButton();
}

void CEffectsView::StopSample() {
    CEffect* effect = SingleSelectedEffect();
    if (!effect) return;
    int row = GetFirstSelected();
    effect->Stop();
    RedrawItem(row);
    CEffectsFrm* frame = Frame();
    // The button changes only if the effect has really left the playing state. Otherwise the
    // update handler of ID_STOP_SAMPLE changes it later.
    if (frame && frame->m_wndToolBar && !IsPlaying(effect) &&
        frame->m_wndToolBar->CommandToIndex(ID_PLAY_SAMPLE) < 0)
        frame->ShowPlayButton();
}

void CEffectsView::SortByType() {
    CEffectsDoc* doc = GetDocument();
    if (!doc) return;
    // A refresh restores the selection by position, so after sorting it would fall on different
    // effects. Clearing it first prevents that.
    ClearSelection();
    doc->SortByType();
}

void CEffectsView::SortByDescription() {
    CEffectsDoc* doc = GetDocument();
    if (!doc) return;
    ClearSelection();
    doc->SortByDescription();
}

bool CEffectsView::CheckIntegrity(std::string* message) {
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    // With no document or list the check counts as passed, and message is left as it was.
    if (!doc || !list) return true;
    bool passed;
    {
        // The inner block ends the wait cursor before the result is reported.
        WaitCursor wait;
        passed = doc->CheckIntegrity() == plat::TRUE;
    }
    return ReportIntegrity(passed, message);
}

void CEffectsView::StartIntegrityCheck() {
    CEffectList* list = List();
    if (!list) return;
    // Each run keeps its own number. If run 2 starts while run 1 is still out, run 1 comes back to
    // find the counter at 2 and is dropped, and m_bCheckingIntegrity stays true until run 2
    // reports.
    const int run = ++m_nIntegrityRun;
    m_bCheckingIntegrity = true;
    RunIntegrityProbes(list->MakeIntegrityProbes(), this,
                       [this, run](const CEffectList::IntegrityProbes& probes) {
                           if (run != m_nIntegrityRun) return;  // a later check reports
                           m_bCheckingIntegrity = false;
                           // Fetched again and not captured, as the document or its list may have
                           // gone while the probes ran.
                           CEffectsDoc* doc = GetDocument();
                           CEffectList* list = List();
                           if (!doc || !list) return;
                           doc->RevalidateEffects();
                           const bool passed = list->IntegrityCheck(probes) == 1;
                           if (!ReportIntegrity(passed, nullptr)) ShowIntegrityFailure();
                       });
}

bool CEffectsView::ReportIntegrity(bool passed, std::string* message) {
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!doc || !list) return passed;
    std::string title = doc->GetTitle();
    std::string text;
    if (passed) {
        // A pass takes down the notice left by an earlier failure.
        if (m_pIntegrityNotice) delete m_pIntegrityNotice.data();
        text = plat::Format("%s has PASSED show integrity.", title.c_str());
    } else {
        text = plat::Format("%s has FAILED show integrity. Some effects are no longer valid.",
                            title.c_str());
    }
    RefreshAll();
    ShowStatusMessage(text);
    // The caller gets the full failure text, while the status bar has room only for the short one.
    // On a pass both are the same.
    if (message) *message = passed ? text : IntegrityFailureText(title, list, false);
    return passed;
}

void CEffectsView::ShowIntegrityFailure() {
    // The old notice goes before a new one is made, so at most one stands for this view.
    if (m_pIntegrityNotice) delete m_pIntegrityNotice.data();
    CEffectsDoc* doc = GetDocument();
    std::string title = doc ? doc->GetTitle() : std::string();
    m_pIntegrityNotice = new CIntegrityNoticeDlg("Integrity Check Failure",
                                                 IntegrityFailureText(title, List(), false), this);
}

// ---------------------------------------------------------------------------
// Mouse

void CEffectsView::OnColumnClick(int column) {
    CEffectList* list = List();
    // A header click does not pass through the commands' update handlers, so the conditions for
    // sorting are tested again here.
    if (!list || list->GetCount() <= 1 || !IsEditDesktop()) return;
    if (column == CEffectsViewModel::COL_TYPE) {
        ShowStatusMessage("Sorting by Type.");
        SortByType();
    } else if (column == CEffectsViewModel::COL_DESCRIPTION) {
        ShowStatusMessage("Sorting by Description.");
        SortByDescription();
    }
}

void CEffectsView::OnListMousePress(QMouseEvent* event) {
    // A left press is the drag gesture's (CListViewEx).
    int row = HitTestRow(event->position().toPoint());
    // Only a right press on a row goes on to edit the effect, and only while the RightMouseButton
    // setting is 0.
    if (event->button() != Qt::RightButton || m_bRightButtonGo || row < 0) return;
    CEffectsDoc* doc = GetDocument();
    if (!doc) return;
    // Several selected rows are reduced to the pressed one, since the edit applies to that effect
    // alone.
    if (SelectedRows().size() > 1) ClearSelection();
    SelectAndFocus(row);
    doc->EditAttributes(row);
    RedrawItem(row);
}

void CEffectsView::OnListMouseRelease(QMouseEvent*) {
    m_bDragging = false;
}

bool CEffectsView::eventFilter(QObject* watched, QEvent* event) {
    // Without a selection there is nothing to drag, so the event goes on to the base class. A true
    // return keeps a handled gesture from the list.
    if (IsDragGesture(watched, event) && IsEditDesktop() && GetFirstSelected() >= 0) {
        StartDrag();
        return true;
    }
    return CListViewEx::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Drag source

Qt::DropAction CEffectsView::StartDrag() {
    if (!IsEditDesktop()) return Qt::IgnoreAction;
    std::vector<CEffect*> dragged;
    std::vector<std::unique_ptr<CEffect>> copies = CopySelectedEffects(&dragged);
    if (copies.empty()) return Qt::IgnoreAction;
    std::vector<CEffect*> moved;
    // The copies are handed over to the drag while the originals stay in the list. moved comes
    // back with the originals that EndDrag is to take out.
    Qt::DropAction action = RunEffectDrag(std::move(copies), dragged, &m_bDragging, &moved);
    EndDrag(action, moved);
    return action;
}

void CEffectsView::EndDrag(Qt::DropAction action, const std::vector<CEffect*>& moved) {
    // After a copy or a refused drop the originals stay, so there is nothing to do.
    if (action != Qt::MoveAction) return;
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!doc || !list) return;
    // By identity: the pointer is compared, never followed, as the effect
    // may have gone during the drag.
    std::vector<CEffect*> leaving;
    for (CEffect* effect : moved)
        if (list->GetIndex(effect) >= 0) leaving.push_back(effect);
    // Refused, the move leaves the effects here as a copy would.
    if (!ConfirmRemoval(*list, leaving, "Moving", "these effects")) return;
    for (CEffect* effect : leaving) {
        int row = list->GetIndex(effect);
        if (row < 0) continue;  // went with an effect removed before it
        doc->DeleteEffect(row);
        m_pRowsModel->RemoveEffectRow(effect);
    }
    RefreshAll();
}

// ---------------------------------------------------------------------------
// Drop target

Qt::DropAction CEffectsView::DropActionFor(const QMimeData* data, Qt::KeyboardModifiers modifiers) {
    if (!IsEditDesktop()) return Qt::IgnoreAction;
    return EffectDropAction(data, modifiers, m_bDragging);
}

void CEffectsView::dragEnterEvent(QDragEnterEvent* event) {
    ReportPlayDesktopDrop();
    event->ignore();
}

void CEffectsView::ShowDropMessage(const std::string& text) {
    ShowStatusMessage(text);
}

bool CEffectsView::DoDrop(const QMimeData* data, int place) {
    CEffectsDoc* doc = GetDocument();
    CEffectList* list = List();
    if (!doc || !list || !data) return false;
    const CEffectDragData* drag = CEffectDragData::FromMime(data);

    if (drag && drag->HasEffects()) {
        // Cleared before the refresh, which would otherwise bring the old selection back beside
        // the dropped rows.
        ClearSelection();
        std::vector<const CEffect*> effects = drag->GetEffects();
        std::vector<int> inserted;
        for (size_t i = 0; i < effects.size(); ++i) {
            int row = doc->InsertEffect(place, CloneForList(effects[i]), false);
            if (row < 0) continue;
            // Marked only after a successful insert, and by the index in the drag data and not by
            // row, so an effect that was refused here is not reported as taken.
            drag->MarkTaken(i);
            inserted.push_back(row);
            ++place;
        }
        RefreshAll();
        for (int row : inserted) SelectAndFocus(row);
        // False when not one effect went in, although the data did hold effects.
        return !inserted.empty();
    }

    // Data from this program's own drags is not searched for files.
    std::vector<QString> files = drag ? std::vector<QString>() : DroppedFiles(data);
    if (!files.empty()) {
        std::vector<int> added;
        for (const QString& file : files) {
            int type = TypeOfDroppedFile(file);
            // A file that matches no effect type is passed over without using up a place, so the
            // files after it close up.
            if (type == EFFECT_NONE) continue;
            int row = doc->AddEffect(place, type, "", file.toStdString(), false);
            if (row < 0) continue;
            added.push_back(row);
            ++place;
        }
        RefreshAll();
        // Cleared after the refresh here, because the refresh has just restored the old selection
        // by position.
        ClearSelection();
        SelectItems(added.data(), int(added.size()));
        if (!added.empty()) EnsureVisible(added.back());
        // A file drop counts as handled even when none of the files could be added.
        return true;
    }

    if (drag && drag->GetCommand() != 0) {
        // The insert puts its new row at the selected drop place.
        ClearSelection();
        SelectAndFocus(place);
        RunCommandAfterDrop(drag->GetCommand());
        return true;
    }
    return false;
}
