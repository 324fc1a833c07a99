#pragma once
// The cue list view: one row per cue of a cue list document, in list order,
// the end-of-show row last. It decides the columns (Q#, Status, Type, Time
// Code, Description; the middle three can be hidden), what each cell says
// and the row image that shows each cue's state, which row is selected, and
// how the view follows the document's hints. It feeds the cue list frame's
// status panes, shows transient messages there and lays the list out on
// printed pages.
//
// The rows are a model over the document's engine list (CCuesViewModel):
// a playing cue's Status cell and state image are read from the effect when
// they are painted, and a status or state change repaints only that row's
// cells; only a change of the list as a whole rebuilds the rows. The row of
// an effect being removed goes while the engine announces the removal,
// before the effect is deleted.
//
// Selecting a row, by the operator or the program, makes it the list's
// current cue and cues it (never plays it). GO, pause, stop, next and
// previous act on the current cue through the document.
//
// Threading: user-interface thread only.
#include <QMessageBox>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "lists/ListPrinting.h"
#include "lists/ListViewEx.h"
#include "lists/PrintPageLayout.h"
#include "platform/ui/Printing.h"

class CIntegrityNoticeDlg;
class CEffectDragData;
class CCuesDoc;
class CCuesViewModel;
class CEffect;
namespace plat {
class Archive;
class StatusBar;
}  // namespace plat

// Commands the cue list view answers.
constexpr plat::UINT ID_CUES_GO = 33000;
constexpr plat::UINT ID_CUES_PANIC = 32909;
constexpr plat::UINT ID_STATUS_ELAPSED = 32916;
constexpr plat::UINT ID_STATUS_REMAINING = 32917;
constexpr plat::UINT ID_STATUS_PERCENT = 32918;
constexpr plat::UINT ID_CUES_STATUS_COLUMN = 32911;
constexpr plat::UINT ID_CUES_TYPE_COLUMN = 32912;
constexpr plat::UINT ID_CUES_TIMECODE_COLUMN = 32913;
constexpr plat::UINT ID_CUES_PAUSE = 32937;
constexpr plat::UINT ID_CUES_STOP = 32938;
constexpr plat::UINT ID_CUES_NEXT = 32939;
constexpr plat::UINT ID_CUES_PREVIOUS = 32992;
constexpr plat::UINT ID_CUES_CLEAR_TIMECODE = 33138;
constexpr plat::UINT ID_CUES_LEARN_TIMECODE = 33139;
// Status panes of the cue list frame.
constexpr plat::UINT ID_INDICATOR_CUE_NUMBER = 32858;
constexpr plat::UINT ID_INDICATOR_SCRIPT = 32860;
constexpr plat::UINT ID_INDICATOR_PATCH = 32859;

class CCuesView : public CListViewEx, public plat::Printable {
    Q_OBJECT
public:
    enum CueColumn : int {
        COLUMN_NUMBER = 0,
        COLUMN_STATUS = 1,
        COLUMN_TYPE = 2,
        COLUMN_TIMECODE = 3,
        COLUMN_DESCRIPTION = 4,
        COLUMN_COUNT = 5,
    };
    // There is no help system here, so the idle text offers none.
    static constexpr const char* kIdleMessage = "Ready";
    // The list's font when Options holds no FontCues entry.
    static constexpr const char* kDefaultFontText = "-19,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif";

    explicit CCuesView(QWidget* parent = nullptr);
    ~CCuesView() override;

    CCuesDoc* GetCuesDoc() const;
    CCuesViewModel* GetCuesModel() const { return m_pCuesModel; }

    // What the document asks of its first cue list view.
    // The selected row, -1 when none.
    virtual int GetSelectedIndex() const;
    // The row with the focus, -1 when none.
    virtual int GetFocusedIndex() const;
    // Selects the row alone, focuses it, scrolls it toward the middle of
    // the page and makes it the list's current cue; the row now selected,
    // -1 when there is no such row.
    virtual int SelectItem(int index);
    // Every cell of the row is read again (state image, times).
    virtual void RedrawRow(int index);
    // Shown in pane 0 of the frame's status bar; the idle text comes back
    // 5 seconds later (ExpireStatusMessage).
    virtual void ShowStatusMessage(const std::string& text);

    // Selects and focuses the row without telling the document; -1 does nothing.
    int SelectRow(int index);
    // Scrolls so that a row below the middle of the page comes to the middle.
    void ScrollToItem(int index, bool partialOk);
    void ExpireStatusMessage();

    void OnInitialUpdate() override;
    void OnUpdate(plat::View* sender, plat::LPARAM hint, plat::Object* hintObject) override;

    // Settings (section Settings and Options of the profile).
    void LoadSettings();
    // The settings again after the options changed; which optional columns
    // this view shows stays as it is.
    void ReloadSettings();
    void SetCuesFont();
    void ClearFollowerCueNumbers();

    // Columns, by logical column.
    void InsertColumns();
    void SaveColumnWidths();
    void ResetColumns();
    // mode 0 hides, 1 shows, 2 toggles; the choice is stored in the profile.
    void SetStatusColumn(int mode);
    void SetTypeColumn(int mode);
    void SetTimeCodeColumn(int mode);
    bool IsColumnShown(int column) const;
    // The logical column of a visible column number, -1 when there is none.
    int GetLogicalColumn(int visible) const;
    // The width the column gets when next inserted (-1: its sample's width + 15).
    int GetSavedColumnWidth(int column) const;
    plat::COLORREF GetColumnColor(int column) const override;
    // Copies which optional columns are shown (a new view keeps the old one's columns).
    void CopyColumnFlags(const CCuesView& other);

    // Status format: 0 elapsed, 1 remaining, 2 percent.
    void SetStatusFormat(int format);
    int GetStatusFormat() const;
    std::string GetStatusText(CEffect* effect) const;

    // Running the show from the view, on the current cue.
    void OnGo();
    void OnPause();
    void OnStop();
    void OnNext();
    void OnPrevious();
    void OnPanic();
    // The Go To Cue dialog; on OK the first cue numbered at least as entered is selected.
    void OnGoToCue();
    // The Renumber Cues dialog; on OK every cue is renumbered.
    void OnRenumberCues();
    // The Seek To Time dialog; on OK the current cue moves to the time entered.
    void OnSeekCueToTime();
    // Sorts the list by cue number or by time-code stamp.
    void SortCues(bool byTimeCode);
    // Asks, then clears every cue's time-code stamp.
    void OnClearTimeCode();

    // Show integrity: checks every cue, refreshes the views and reports in
    // pane 0; true when the show passed. `message` receives the report.
    bool CheckIntegrity(std::string* message = nullptr);
    // The same check at open, with the wave files read on a pooled thread:
    // the rows' marks, the report in pane 0 and the notice of a failure
    // follow once the files are read. A check started later replaces it.
    void StartIntegrityCheck();
    // The check at open: StartIntegrityCheck once the rows have been painted
    // (or at once when the view is not shown); checking from now on.
    void StartIntegrityCheckWhenShown();
    bool IsCheckingIntegrity() const { return m_bCheckingIntegrity; }
    // The modeless "Integrity Check Failure" notice, replacing an open one.
    void ShowIntegrityFailure();

    // The view state in the workspace: three column flags, the status
    // format and the five widths, 4 bytes each, little-endian.
    void Serialize(plat::Archive& ar);

    // Printing: Print (with the print dialog and its Options), Print Direct
    // and Print Preview. The document raises no cue status hints while a
    // job or a preview is open.
    bool OnPreparePrinting(plat::PrintInfo& info) override;
    void OnBeginPrinting(QPainter& painter, plat::PrintInfo& info) override;
    void OnPrint(QPainter& painter, plat::PrintInfo& info) override;
    void OnEndPrinting(plat::PrintInfo& info) override;
    QWidget* GetPrintOwner() override { return this; }
    const CListPrinting& GetPrinting() const { return m_printing; }

    // Page layout of the printed list, for pages of `charsPerLine` by
    // `linesPerPage`; and the header line of a page.
    CPrintPageLayout LayoutPages(int charsPerLine, int linesPerPage) const;
    std::string GetPageHeader(int page, int lastPage) const;
    // The printed text of a cue.
    std::string GetEffectPrintText(int index) const;

    // Settings the editing commands use.
    bool m_bRightMouseGo = false;
    bool m_bAutoNumber = true;
    bool m_bNumberFollowed = false;
    int m_nNumberType = 1;
    double m_dIncrement = 1.0;
    bool m_bDragging = false;

protected:
    void OnColumnClick(int column) override;

private:
    void RegisterHandlers();
    void RegisterMenuHandlers();  // CuesViewCommands.cpp
    void CurrentCueChanged();
    void SetColumnShown(int column, int mode, const char* setting);
    plat::StatusBar* StatusBar() const;
    // The end of an integrity check: the views, pane 0 and `message`.
    bool ReportIntegrity(bool passed, std::string* message);

    CCuesViewModel* m_pCuesModel = nullptr;
    CListPrinting m_printing;
    QPointer<CIntegrityNoticeDlg> m_pIntegrityNotice;
    int m_nIntegrityRun = 0;  // the check whose result is awaited
    bool m_bCheckingIntegrity = false;
    std::array<bool, COLUMN_COUNT> m_bShown{true, false, false, false, true};
    std::array<int, COLUMN_COUNT> m_nWidths{-1, -1, -1, -1, -1};
    std::array<plat::COLORREF, COLUMN_COUNT> m_colors{};
    uint64_t m_nLastStatusTime = 0;
    bool m_bStatusShown = false;
    // The row last made the current cue; -1 after the rows or the selection
    // went, so that selecting the row again cues it again.
    int m_nLastCurrent = -1;
    bool m_bInitialUpdateDone = false;

    // Editing, clipboard, drag and drop (CuesViewEditing.cpp). All editing
    // is for the edit desktop; on the play desktop the commands are disabled
    // and drops refused. Drags carry a CEffectDragData; a move removes from
    // this list only what the target took, and asks first when removing a
    // cue would take other rows along.
public:
    static constexpr plat::UINT ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637,
                                ID_EDIT_DELETE = 32865, ID_CUES_DELETE = 32905,
                                ID_INSERT_AUTOFOLLOW = 32900, ID_INSERT_WAIT = 32901,
                                ID_INSERT_FADE = 32902, ID_INSERT_STOP = 32903,
                                ID_INSERT_RESTART = 32904, ID_INSERT_MEMO = 32941,
                                ID_INSERT_TRIGGER = 32943, ID_INSERT_WAVE = 32882,
                                ID_INSERT_MIDI_SEQUENCE = 32883, ID_INSERT_CD = 32884,
                                ID_INSERT_MIDI_COMMAND = 32885, ID_INSERT_MCI = 32886,
                                ID_INSERT_MSC = 32993, ID_INSERT_PLUGIN_FIRST = 33005,
                                ID_INSERT_PLUGIN_LAST = 33020;
    // Insert and Replace from the open effects lists: one id per list,
    // the first on the menus' "None" placeholder.
    static constexpr plat::UINT ID_INSERT_FROM_LIST_FIRST = 32801, ID_INSERT_FROM_LIST_LAST = 32816,
                                ID_REPLACE_FROM_LIST_FIRST = 32817,
                                ID_REPLACE_FROM_LIST_LAST = 32832;

    // Registers the editing commands and takes drops; later calls do nothing.
    void InitEditing();
    bool OnCmdMsg(plat::UINT id, int code, plat::CmdUI* ui) override;

    // A new cue of the type at the selection, else before the end-of-show
    // row; its row (selected), -1 when none was added.
    int InsertNewCue(int type);
    // The number a new cue of the type gets at `row`; empty for none.
    std::string MakeCueNumber(int type, int row) const;
    // Whether a cue of the type may go to `place`: autofollow and wait rows
    // never stand first, after a wait, or next to a follower they would pair
    // with meaninglessly.
    bool CanPlaceCue(int type, int place) const;
    void CopySelection(bool cut);
    void PasteCues();
    void DeleteSelectedCue();
    // Copies the effects selected in the effects list of menu entry `id`
    // to the selection (autofollow and wait cues only where they may
    // stand); the row selected afterwards, -1 when nothing was done.
    int InsertFromEffectsList(plat::UINT id);
    // Asks, then replaces the selected cue with the first effect selected
    // in the effects list of menu entry `id` and puts the others after it.
    bool ReplaceFromEffectsList(plat::UINT id);
    // Renumbers every cue with this view's follower settings.
    void RenumberAllCues(bool numbers, double increment);

    // Drags the selected cue; returns the drop's action.
    Qt::DropAction StartDrag();
    // Inserts what the data carries at `place`; true when it did.
    bool DoDrop(const QMimeData* data, int place) override;
    // What a drag over the view would do: Qt::IgnoreAction when refused.
    Qt::DropAction DropActionFor(const QMimeData* data, Qt::KeyboardModifiers modifiers) override;

protected:
    void OnListMousePress(QMouseEvent* event) override;
    void OnListMouseRelease(QMouseEvent* event) override;
    int DropPlace(int row) const override;
    void ShowDropMessage(const std::string& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RegisterEditingHandlers();
    void RegisterFromListHandlers();  // CuesViewFromLists.cpp
    void OnUpdateInsertFromList(plat::CmdUI* ui);
    void OnUpdateReplaceFromList(plat::CmdUI* ui);
    bool CanReplaceFromList() const;
    // A clone of `source` numbered for `place`; null when the list cannot make one.
    std::unique_ptr<CEffect> CloneForPlace(const CEffect* source, int place) const;
    // Removing `picked` also takes the rows the engine removes with them;
    // when there are such rows the operator is asked, naming them. True to go on.
    bool ConfirmRemoval(const std::vector<CEffect*>& picked, const char* verb) const;
    // Deletes the effects that are still rows of the list.
    void DeleteCues(const std::vector<CEffect*>& effects);
    void RefreshAllViews();

    bool m_bEditingReady = false;
};
