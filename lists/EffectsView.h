#pragma once
// The view of an effects list: one row per effect (type and description),
// several rows selectable, samples auditioned from the view, editing through
// the cut buffer, and drags to and from cue lists and other effects lists.
// The view takes part in editing only: on the play desktop it is disabled
// and refuses drops.
//
// The rows follow the engine: a playing or stopped sample updates its own
// row's cells; only a change of the list as a whole rebuilds the rows; the
// row of an effect being removed goes while the removal is still being
// announced, before the effect is deleted.
//
// Drags carry a CEffectDragData that owns copies of the dragged effects;
// dropped effects are cloned, keeping their cue numbers. Files dropped from
// a file manager are always copied, never moved.
//
// Threading: user-interface thread only.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lists/ListPrinting.h"
#include "lists/ListViewEx.h"
#include "platform/ui/Printing.h"

namespace plat {
class Archive;
}  // namespace plat
class CEffect;
class CEffectList;
class CEffectPtrArray;
class CEffectsDoc;
class CEffectsFrm;
class CEffectsViewModel;
class QMessageBox;
class CIntegrityNoticeDlg;
class QMimeData;

// Command ids of the effects list view.
namespace effects_cmd {
constexpr plat::UINT ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637,
                     ID_EDIT_SELECT_ALL = 57642, ID_EDIT_DELETE = 32865, ID_DELETE_EFFECT = 32873,
                     ID_PLAY_SAMPLE = 32874, ID_STOP_SAMPLE = 32875, ID_SORT_TYPE = 32876,
                     ID_SORT_DESCRIPTION = 32877, ID_CHECK_INTEGRITY = 32878,
                     ID_EFFECTS_TOOLBAR = 32880, ID_EFFECTS_STATUS_BAR = 32881,
                     ID_INSERT_WAVE = 32882, ID_INSERT_MIDI_SEQUENCE = 32883, ID_INSERT_CD = 32884,
                     ID_INSERT_MIDI_COMMAND = 32885, ID_INSERT_MCI = 32886, ID_INSERT_MSC = 32993,
                     ID_PROPERTIES = 32906, ID_INSERT_PLUGIN_FIRST = 33005,
                     ID_INSERT_PLUGIN_LAST = 33020, ID_TOOLBAR_INSERT = 1094,
                     ID_TOOLBAR_SORT = 1095, ID_INDICATOR_COUNT = 32862,
                     ID_INDICATOR_SELECTED = 32995, ID_PLAY_SAMPLE_PATCH = 32996;
}  // namespace effects_cmd

class CEffectsView : public CListViewEx, public plat::Printable {
    Q_OBJECT
public:
    // The list's font when Options holds no FontEffects entry.
    static constexpr const char* kDefaultFontText = "-16,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif";

    explicit CEffectsView(QWidget* parent = nullptr);
    ~CEffectsView() override;

    // What the document asks of its views.
    // The selected row, else the focused row; -1 when there is none.
    virtual int GetCurrentIndex() const;
    // The effect's row shows its present state again (its cells only).
    virtual void RedrawItem(int index);
    // A transient message in pane 0 of the frame's status bar.
    virtual void ShowStatusText(const std::string& text);

    CEffectsDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(plat::View* sender, plat::LPARAM hint, plat::Object* hintObject) override;

    // Settings and layout.
    void LoadSettings();
    void SetEffectsFont();
    // The list is enabled on the edit desktop, disabled on the play desktop.
    void EnableForDesktop();
    void InsertColumns();
    void SaveColumnWidths();
    void ResetColumns();
    int GetColumnWidth(int column) const { return m_columnWidths[size_t(column)]; }
    void SetColumnWidths(int typeWidth, int descriptionWidth);
    plat::COLORREF GetColumnColor(int column) const override;

    // The view's record in a workspace file: the Type width twice, the
    // Description width, 1.
    std::vector<int> GetViewState();
    void SetViewState(const std::vector<int>& fields);
    // The same record as four 32-bit little-endian integers; the workspace
    // reader calls ResetColumns after loading.
    void SerializeState(plat::Archive& ar);

    // The status bar.
    void ShowStatusMessage(const std::string& text);
    // Puts the idle text back once a message is older than 5 seconds.
    void ExpireStatusMessage();

    // Editing.
    int InsertNewEffect(int type);
    void CopySelection(bool cut);
    void PasteEffects();
    void DeleteSelectedEffects();
    void SelectAll();
    void PlaySample();
    void StopSample();
    void SortByType();
    void SortByDescription();
    // Checks every effect; the result's text goes to pane 0. True when passed.
    bool CheckIntegrity(std::string* message = nullptr);
    // The same check at open, with the wave files read on a pooled thread
    // (see CCuesView::StartIntegrityCheck).
    void StartIntegrityCheck();
    bool IsCheckingIntegrity() const { return m_bCheckingIntegrity; }
    void ShowIntegrityFailure();

    // Printing: Print (with the print dialog and its Options), Print Direct
    // and Print Preview, as the cue list prints, with the effects list's
    // print options.
    bool OnPreparePrinting(plat::PrintInfo& info) override;
    void OnBeginPrinting(QPainter& painter, plat::PrintInfo& info) override;
    void OnPrint(QPainter& painter, plat::PrintInfo& info) override;
    void OnEndPrinting(plat::PrintInfo& info) override;
    QWidget* GetPrintOwner() override { return this; }
    const CListPrinting& GetPrinting() const { return m_printing; }

    // Drag and drop.
    // Copies of the selected effects with their cue numbers; the effects
    // themselves in `originals` when given.
    std::vector<std::unique_ptr<CEffect>> CopySelectedEffects(
        std::vector<CEffect*>* originals = nullptr) const;
    // Drags the selected effects; returns the drop's action.
    Qt::DropAction StartDrag();
    // Inserts what the data carries at `place`; true when it did.
    bool DoDrop(const QMimeData* data, int place) override;
    // What a drag over the view would do: Qt::IgnoreAction when refused.
    Qt::DropAction DropActionFor(const QMimeData* data, Qt::KeyboardModifiers modifiers) override;
    bool IsDragging() const { return m_bDragging; }

    // The answer to the Delete question of one effect. `alsoRemoves` names
    // the rows its removal takes along (autofollow and wait rows, cues that
    // lose their target); an effect that takes any is asked about even after
    // Yes to All.
    enum DeleteAnswer { DELETE_YES, DELETE_YES_TO_ALL, DELETE_NO, DELETE_CANCEL };
    using DeleteQuestion = std::function<DeleteAnswer(const std::string& description, int count,
                                                      const std::vector<std::string>& alsoRemoves)>;
    // Replaces the Delete question (tests answer it); empty restores the dialog.
    void SetDeleteQuestion(DeleteQuestion question) { m_askDelete = std::move(question); }

    // The internal cut buffer: the application's, null without one.
    static CEffectPtrArray* CutBuffer();

    // The selected rows in order.
    std::vector<int> SelectedRows() const;

protected:
    void OnColumnClick(int column) override;
    void OnListMousePress(QMouseEvent* event) override;
    void OnListMouseRelease(QMouseEvent* event) override;
    void ShowDropMessage(const std::string& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    // The end of an integrity check: the rows, pane 0 and `message`.
    bool ReportIntegrity(bool passed, std::string* message);
    void AddCommands();
    CEffectList* List() const;
    CEffectsFrm* Frame() const;
    // The selected effect when exactly one row is selected, else null.
    CEffect* SingleSelectedEffect() const;
    bool CanPlaySample(const CEffect* effect) const;
    void ShowPopupMenu(plat::UINT id);
    void RefreshAll();
    void EndDrag(Qt::DropAction action, const std::vector<CEffect*>& dragged);
    // A clone of `source` for this list, with its cue number; null on failure.
    std::unique_ptr<CEffect> CloneForList(const CEffect* source) const;
    DeleteAnswer AskDelete(const std::string& description, int count,
                           const std::vector<std::string>& alsoRemoves);

    CEffectsViewModel* m_pRowsModel = nullptr;
    CListPrinting m_printing;
    QPointer<CIntegrityNoticeDlg> m_pIntegrityNotice;
    int m_nIntegrityRun = 0;  // the check whose result is awaited
    bool m_bCheckingIntegrity = false;
    bool m_bDragging = false;
    uint64_t m_lastStatusTime = 0;
    std::vector<int> m_columnWidths{-1, -1};
    bool m_bRightButtonGo = false;
    plat::COLORREF m_crType = 0xA4A0A0;
    plat::COLORREF m_crDescription = 0x000080;
    // Play-desktop panes are filled once.
    bool m_bCountShown = false;
    bool m_bSelectedShown = false;
    DeleteQuestion m_askDelete;
};
