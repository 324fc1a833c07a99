// The cue list view's menu commands beyond editing: the frame's bars, the
// optional columns, running the current cue, going to a cue by number,
// sorting and the time-code stamps of the list.
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/GoToCueDlg.h"
#include "lists/RenumberCuesDlg.h"
#include "lists/SeekToTimeDlg.h"
#include "lists/ViewHints.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Dialogs.h"

namespace {

// Ties menu ids to actions of the cue view, its frame and its document. RegisterMenuHandlers pairs
// most commands with an update handler that works out the enabled and checked state afresh from
// the document, the frame and the desktop. The handlers below it follow one pattern: fetch the
// document, stop if there is none, ask the operator where a question is needed, then let the
// document or its list do the work. Sorting and clearing time codes end by refreshing the views,
// while a seek redraws only its own row.
constexpr const char* kClearTimeCodeQuestion =
    "This will clear all Time Code triggers in the current Cues list.";

}  // namespace

void CCuesView::RegisterMenuHandlers() {
    // The frame's bars: the Cues tool bar is an editing tool.
    auto frame = [this] { return dynamic_cast<CCuesFrm*>(GetParentFrame()); };
    // One row of the table below: the command id, which also names the bar to IsBarVisible,
    // whether the bar belongs to the edit desktop only, and the frame method that toggles it.
    struct Bar {
        plat::UINT id;
        bool editOnly;
        bool (CCuesFrm::*toggle)();
    };
    const Bar bars[] = {
        {ID_CUES_TOOLBAR, true, &CCuesFrm::ToggleCuesToolBar},
        {ID_GO_TOOLBAR, false, &CCuesFrm::ToggleGoToolBar},
        {ID_CUES_STATUS_BAR, false, &CCuesFrm::ToggleStatusBar},
    };
    for (const Bar& bar : bars) {
        // The lambdas outlive this method, so they hold copies of the table's values and not
        // references to it. The frame is looked up on each call and may be null.
        AddCommand(bar.id, [frame, toggle = bar.toggle] {
            if (CCuesFrm* f = frame()) (f->*toggle)();
        });
        AddUpdate(bar.id, [frame, bar](plat::CmdUI* ui) {
            CCuesFrm* f = frame();
            ui->Enable(f != nullptr && (!bar.editOnly || IsEditDesktop()));
            ui->SetCheck(f != nullptr && f->IsBarVisible(bar.id) ? 1 : 0);
        });
    }

    // The optional columns, toggled and checked while shown.
    const std::pair<plat::UINT, int> columns[] = {{ID_CUES_STATUS_COLUMN, COLUMN_STATUS},
                                                  {ID_CUES_TYPE_COLUMN, COLUMN_TYPE},
                                                  {ID_CUES_TIMECODE_COLUMN, COLUMN_TIMECODE}};
    for (auto [id, column] : columns) {
        // The column is copied into the lambda by name, since a structured binding is not an
        // ordinary variable that every compiler can capture directly.
        AddCommand(id, [this, column = column] {
            switch (column) {
                case COLUMN_STATUS:
                    SetStatusColumn(2);
                    break;
                case COLUMN_TYPE:
                    SetTypeColumn(2);
                    break;
                default:
                    SetTimeCodeColumn(2);
                    break;
            }
        });
        AddUpdate(id, [this, column = column](plat::CmdUI* ui) {
            ui->Enable(true);
            ui->SetCheck(IsColumnShown(column) ? 1 : 0);
        });
    }

    // The current cue: pause and stop need one that is not the end of the show.
    auto currentCue = [this](plat::CmdUI* ui) {
        // Without a document the current cue counts as -1, and the test for -1 comes first, so the
        // document is not touched when it is null.
        CCuesDoc* doc = GetCuesDoc();
        int current = doc ? doc->GetCurrentCue() : -1;
        ui->Enable(current != -1 && current != doc->GetEndIndex());
    };
    AddCommand(ID_CUES_PAUSE, [this] { OnPause(); });
    AddUpdate(ID_CUES_PAUSE, currentCue);
    AddCommand(ID_CUES_STOP, [this] { OnStop(); });
    AddUpdate(ID_CUES_STOP, currentCue);
    AddCommand(ID_CUES_NEXT, [this] { OnNext(); });
    AddUpdate(ID_CUES_NEXT, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        // Holds also while no cue is current, because -1 lies below the end row. With the end row
        // at 5, a current cue of 4 still allows Next and 5 does not.
        ui->Enable(doc && doc->GetCurrentCue() < doc->GetEndIndex());
    });
    AddCommand(ID_CUES_PREVIOUS, [this] { OnPrevious(); });
    AddUpdate(ID_CUES_PREVIOUS, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        // Row 0 has nothing before it, and -1 means that no cue is current; both disable the
        // command.
        ui->Enable(doc && doc->GetCurrentCue() > 0);
    });

    // The document decides when these are enabled.
    AddCommand(ID_CUES_GOTO, [this] { OnGoToCue(); });
    AddCommand(ID_CUES_SORT_NUMBER, [this] { SortCues(false); });
    AddCommand(ID_CUES_SORT_TIMECODE, [this] { SortCues(true); });
    AddCommand(ID_CUES_RENUMBER, [this] { OnRenumberCues(); });
    AddCommand(ID_CUES_SEEK, [this] { OnSeekCueToTime(); });

    auto editAndCues = [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        // The end-of-show row is counted too, so a count of 1 means a list without cues.
        ui->Enable(IsEditDesktop() && doc && doc->GetList()->GetCount() > 1);
    };
    AddCommand(ID_CUES_CLEAR_TIMECODE, [this] { OnClearTimeCode(); });
    AddUpdate(ID_CUES_CLEAR_TIMECODE, editAndCues);
    AddCommand(ID_CUES_LEARN_TIMECODE, [this] {
        CCuesDoc* doc = GetCuesDoc();
        if (!doc) return;
        CEffectList* list = doc->GetList();
        list->m_bLearnTimeCode = list->m_bLearnTimeCode != 0 ? 0 : 1;
        doc->UpdateAllViews(nullptr, HINT_TITLE);
    });
    AddUpdate(ID_CUES_LEARN_TIMECODE, [this, editAndCues](plat::CmdUI* ui) {
        // The shared rule sets the enabled state; the check mark is added on its own, so it shows
        // learning even while the command is disabled.
        editAndCues(ui);
        CCuesDoc* doc = GetCuesDoc();
        ui->SetCheck(doc && doc->GetList()->m_bLearnTimeCode != 0 ? 1 : 0);
    });
}

void CCuesView::OnGoToCue() {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    CGoToCueDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The number is passed on as the text the operator typed; finding the cue is left to the
    // document.
    doc->GotoCueNumber(dialog.m_strCueNumber);
}

void CCuesView::OnRenumberCues() {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    CRenumberCuesDlg dialog(this);
    if (plat::ExecModal(dialog) != QDialog::Accepted) return;
    RenumberAllCues(dialog.m_nNumberType == 1, dialog.m_dIncrement);
}

void CCuesView::OnSeekCueToTime() {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    // Taken before the dialog opens, so the seek goes to the row that was current when the command
    // was given. It is tested again afterwards with >=, because a list that has become shorter can
    // leave this row beyond the end row.
    const int row = doc->GetCurrentCue();
    if (row < 0 || row == doc->GetEndIndex()) return;
    CSeekToTimeDlg dialog(this);
    if (plat::ExecModal(dialog) != QDialog::Accepted) return;
    // The list may have changed while the dialog was open.
    if (row >= doc->GetEndIndex()) return;
    doc->SeekCue(row, dialog.m_nMilliseconds);
    RedrawRow(row);
}

void CCuesView::SortCues(bool byTimeCode) {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    if (byTimeCode)
        doc->GetList()->SortByTimeCode();
    else
        doc->GetList()->SortByCueNumber();
    // The new order is the operator's show: it is saved like any other edit.
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

void CCuesView::OnClearTimeCode() {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc) return;
    // Any answer but OK leaves the time codes as they are.
    if (plat::MessageBox(kClearTimeCodeQuestion, "KIV",
                         plat::MB_OKCANCEL | plat::MB_ICONINFORMATION) != plat::IDOK)
        return;
    doc->ClearTimeCode();
    doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}
