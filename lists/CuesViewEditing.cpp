// The cue list view's editing: new cues, the cut buffer, deletion, and drag
// and drop to, from and within the view.
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "engine/core/CueNumber.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/CuesViewModel.h"
#include "lists/Desktop.h"
#include "lists/EffectDragData.h"
#include "lists/EffectPtrArray.h"
#include "lists/EffectsView.h"
#include "lists/RemovalQuestion.h"
#include "lists/ViewHints.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Edits the cue list by menu, mouse and drag and drop while keeping the end-of-show row last.
// InitEditing must run before commands or drops can work, so both command routing and showing the
// view call it. Paste and effect drops test each place with CanPlaceCue, then insert a copy from
// CloneForPlace, which takes its number from MakeCueNumber. A drag runs from StartDrag to the
// target's drop, which marks what it took; StartDrag then deletes only those originals. Deletions
// find cues by pointer, because rows shift under them.
constexpr const char* kFollowerRefused = "Can not drop AUTOFOLLOW/WAIT at this location.";

using plat::WaitCursor;

// These two types are the ones CanPlaceCue restricts, and MakeCueNumber leaves them without a
// number unless followers are numbered.
bool IsFollowerType(int type) {
    return type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void CCuesView::InitEditing() {
    // Called for every command message and every showing, so the flag keeps the handlers from
    // being added twice. It is set before the calls below, so a nested call returns at once.
    if (m_bEditingReady) return;
    m_bEditingReady = true;
    AcceptEffectDrops();
    RegisterEditingHandlers();
    RegisterFromListHandlers();
}

// A command or update can arrive before the view is first shown; the handlers must exist before
// the base class looks for one.
bool CCuesView::OnCmdMsg(plat::UINT id, int code, plat::CmdUI* ui) {
    InitEditing();
    return CListViewEx::OnCmdMsg(id, code, ui);
}

void CCuesView::showEvent(QShowEvent* event) {
    InitEditing();
    CListViewEx::showEvent(event);
}

void CCuesView::RegisterEditingHandlers() {
    // The selection, else the end-of-show row: where a new cue goes.
    auto insertPlace = [this] {
        // Agrees with the place InsertNewCue picks, so the menu state is judged for the row the
        // new cue would really take. The end index is held at 0 or above.
        int selected = GetSelectedIndex();
        CCuesDoc* doc = GetCuesDoc();
        return selected >= 0 ? selected : doc ? std::max(doc->GetEndIndex(), 0) : 0;
    };
    // Shared by cut, copy and delete: the end-of-show row can be selected, but it is not a cue to
    // take away.
    auto cueSelected = [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        int selected = GetSelectedIndex();
        ui->Enable(IsEditDesktop() && doc && selected >= 0 && selected != doc->GetEndIndex());
    };

    AddCommand(ID_EDIT_CUT, [this] { CopySelection(true); });
    AddUpdate(ID_EDIT_CUT, cueSelected);
    AddCommand(ID_EDIT_COPY, [this] { CopySelection(false); });
    AddUpdate(ID_EDIT_COPY, cueSelected);
    AddCommand(ID_EDIT_PASTE, [this] { PasteCues(); });
    AddUpdate(ID_EDIT_PASTE, [this](plat::CmdUI* ui) {
        CEffectPtrArray* buffer = CEffectsView::CutBuffer();
        // The menu asks for a selected row, though PasteCues on its own would fall back to the
        // end-of-show row. That row counts as a selection here, so pasting at the end is possible.
        ui->Enable(IsEditDesktop() && GetSelectedIndex() >= 0 && buffer && buffer->HasItems());
    });
    for (plat::UINT id : {ID_EDIT_DELETE, ID_CUES_DELETE}) {
        AddCommand(id, [this] { DeleteSelectedCue(); });
        AddUpdate(id, cueSelected);
    }

    // Followers only where they mean something; fade, stop and restart need
    // a cue before them.
    for (auto [id, type] : {std::pair{ID_INSERT_AUTOFOLLOW, int(EFFECT_AUTOFOLLOW)},
                            std::pair{ID_INSERT_WAIT, int(EFFECT_WAIT)}}) {
        AddCommand(id, [this, type = type] { InsertNewCue(type); });
        // The place is worked out each time the menu state is asked for, so it follows the
        // selection.
        AddUpdate(id, [this, type = type, insertPlace](plat::CmdUI* ui) {
            ui->Enable(IsEditDesktop() && CanPlaceCue(type, insertPlace()));
        });
    }
    for (auto [id, type] :
         {std::pair{ID_INSERT_FADE, int(EFFECT_FADE)}, std::pair{ID_INSERT_STOP, int(EFFECT_STOP)},
          std::pair{ID_INSERT_RESTART, int(EFFECT_RESTART)}}) {
        AddCommand(id, [this, type = type] { InsertNewCue(type); });
        AddUpdate(id, [insertPlace](plat::CmdUI* ui) {
            // Place 0 has no row above it, so there would be no earlier cue to act on.
            ui->Enable(IsEditDesktop() && insertPlace() != 0);
        });
    }
    auto desktop = [](plat::CmdUI* ui) { ui->Enable(IsEditDesktop()); };
    for (auto [id, type] :
         {std::pair{ID_INSERT_MEMO, int(EFFECT_MEMO)},
          std::pair{ID_INSERT_TRIGGER, int(EFFECT_TRIGGER)},
          std::pair{ID_INSERT_WAVE, int(EFFECT_WAVE)},
          std::pair{ID_INSERT_MIDI_SEQUENCE, int(EFFECT_MIDI_SEQUENCE)},
          std::pair{ID_INSERT_MIDI_COMMAND, int(EFFECT_MIDI_COMMAND)},
          std::pair{ID_INSERT_MCI, int(EFFECT_MCI)}, std::pair{ID_INSERT_CD, int(EFFECT_CD)},
          std::pair{ID_INSERT_MSC, int(EFFECT_MSC)}}) {
        AddCommand(id, [this, type = type] { InsertNewCue(type); });
        AddUpdate(id, desktop);
    }
    // The plug-in types come from a run of ids; the type found for an id goes through the same
    // InsertNewCue as the built-in ones.
    AddPlugInInserts(ID_INSERT_PLUGIN_FIRST, ID_INSERT_PLUGIN_LAST,
                     [this](int type) { InsertNewCue(type); });
    AddUpdateRange(ID_INSERT_PLUGIN_FIRST, ID_INSERT_PLUGIN_LAST, desktop);

    // The document decides whether Properties is enabled.
    AddCommand(ID_CUES_PROPERTIES, [this] {
        // The conditions are tested here as well, because no update handler is set for this
        // command in this view.
        CCuesDoc* doc = GetCuesDoc();
        int selected = GetSelectedIndex();
        if (!doc || !IsEditDesktop() || selected < 0 || selected == doc->GetEndIndex()) return;
        doc->EditAttributes(selected);
        RedrawRow(selected);
    });
}

void CCuesView::RefreshAllViews() {
    if (CCuesDoc* doc = GetCuesDoc()) doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

// ---------------------------------------------------------------------------
// Numbers and placement

std::string CCuesView::MakeCueNumber(int type, int row) const {
    // Gives the number for a new cue of this type at this row, or an empty string when it should
    // have none. The number is that of a cue above plus a step, so the row must be the one the cue
    // is about to take, and the call must come before the insert.
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    // Only a cue that becomes the last before the end-of-show row is numbered.
    if (!list || !m_bAutoNumber || row != doc->GetEndIndex()) return std::string();
    // With followers unnumbered, autofollows, waits and memos get no number, and neither does a
    // cue right after an autofollow or wait unless m_bNumberFollowed is set.
    const bool numberFollowers = m_pCuesModel->GetNumberFollowers();
    if (!numberFollowers) {
        if (IsFollowerType(type) || type == EFFECT_MEMO) return std::string();
        if (IsFollowerType(list->GetType(row - 1)) && !m_bNumberFollowed) return std::string();
    }
    double base = 0;
    // Walks upwards to the cue to count from. With followers unnumbered it passes over
    // autofollows, waits, memos and cues without a number; otherwise the row directly above is
    // taken as it is. If nothing is found the base stays 0, so numbering starts with the first
    // step.
    for (int i = row - 1; i >= 0; --i) {
        const CEffect* effect = list->GetEffect(i);
        if (!numberFollowers &&
            (IsFollowerType(effect->GetType()) || effect->GetType() == EFFECT_MEMO ||
             effect->m_strCueNumber.empty()))
            continue;
        base = ParseCueNumber(effect->m_strCueNumber.c_str());
        break;
    }
    // A step of 1 or more drops the fraction first. After cue 12.5 a step of 1 gives 12 + 1,
    // written 13.00, while a step of 0.1 keeps the fraction and gives 12.60.
    if (m_dIncrement >= 1.0) base = static_cast<double>(static_cast<long long>(base));
    std::string text;
    // Number type 0 adds 1 whatever the increment is; the increment still decides above whether
    // the fraction is dropped.
    if (m_nNumberType == 0) {
        FormatCueNumber(base + 1, text);
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2lf", base + m_dIncrement);
        text = buffer;
    }
    return text;
}

// Tells whether a cue of this type may be inserted at this place, where the row now standing there
// moves down and becomes the next one. A wait may follow an autofollow directly, but two
// autofollows, two waits or an autofollow right after a wait are refused, and neither type may be
// the first row. With an autofollow at row 1 and a plain cue at row 2, place 2 accepts a wait and
// refuses an autofollow. Other types, except the end row, go anywhere.
bool CCuesView::CanPlaceCue(int type, int place) const {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list) return false;
    // The list has one end-of-show row, always last.
    if (type == EFFECT_END) return false;
    const int previous = list->GetType(place - 1);
    const int here = list->GetType(place);
    if (type == EFFECT_AUTOFOLLOW)
        return place > 0 && previous != EFFECT_AUTOFOLLOW && here != EFFECT_AUTOFOLLOW &&
               previous != EFFECT_WAIT;
    if (type == EFFECT_WAIT)
        return place > 0 && previous != EFFECT_WAIT && here != EFFECT_WAIT &&
               here != EFFECT_AUTOFOLLOW;
    return true;
}

// The caller owns the copy, which is null without a list or a source. The place must be the one
// then given to InsertEffect, since the number depends on it.
std::unique_ptr<CEffect> CCuesView::CloneForPlace(const CEffect* source, int place) const {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    std::unique_ptr<CEffect> clone = list && source ? list->CreateEffect(source) : nullptr;
    // Cloning clears the number; the cue takes the one its place gives it.
    if (clone) clone->m_strCueNumber = MakeCueNumber(clone->GetType(), place);
    return clone;
}

// ---------------------------------------------------------------------------
// Editing

int CCuesView::InsertNewCue(int type) {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc || !doc->GetList() || !IsEditDesktop()) return -1;
    WaitCursor wait;
    int selected = GetSelectedIndex();
    // Nothing selected: before the end-of-show row, never after it.
    int place = selected >= 0 ? selected : std::max(doc->GetEndIndex(), 0);
    // Number and insert use the same place. A negative row means nothing was added, and the
    // selection is then left alone.
    int row = doc->AddEffect(place, type, MakeCueNumber(type, place), "", true);
    if (row < 0) return -1;
    SelectItem(row);
    return row;
}

bool CCuesView::ConfirmRemoval(const std::vector<CEffect*>& picked, const char* verb) const {
    // With no list there is nothing to ask about, so the answer is yes. The leading :: is needed,
    // because this method's own name hides the free function inside the class.
    CCuesDoc* doc = GetCuesDoc();
    return !doc || !doc->GetList() || ::ConfirmRemoval(*doc->GetList(), picked, verb, "these cues");
}

// Takes pointers and not rows, because each deletion moves the later rows up. Of the cues at rows
// 2 and 4, the second stands at row 3 once the first is gone.
void CCuesView::DeleteCues(const std::vector<CEffect*>& effects) {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list) return;
    for (CEffect* effect : effects) {
        // By identity: an earlier removal may have taken this one along.
        int row = list->GetIndex(effect);
        if (row >= 0) doc->DeleteCue(row);
    }
}

// Fills the cut buffer with copies of the selected cues and, for a cut, then deletes the
// originals. Copies and originals are gathered in one pass, so a cue that could not be copied is
// not deleted either.
void CCuesView::CopySelection(bool cut) {
    CEffectPtrArray* buffer = CEffectsView::CutBuffer();
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!buffer || !list || !IsEditDesktop()) return;
    int first = GetSelectedIndex();
    if (first < 0) return;
    std::vector<CEffect*> picked;
    std::vector<std::unique_ptr<CEffect>> copies;
    for (int row = first; row >= 0; row = GetNextSelected(row)) {
        CEffect* effect = list->GetEffect(row);
        // The end-of-show row may be part of a multiple selection; it is neither copied nor cut.
        if (!effect || effect->GetType() == EFFECT_END) continue;
        std::unique_ptr<CEffect> copy = list->CreateEffect(effect);
        if (!copy) continue;
        // Kept for an effects list; a cue list gives pasted cues their own.
        copy->m_strCueNumber = effect->m_strCueNumber;
        copies.push_back(std::move(copy));
        picked.push_back(effect);
    }
    // Asked before the buffer is touched, so a refused cut keeps what was in it from before.
    if (cut && !ConfirmRemoval(picked, "Cutting")) return;
    if (copies.empty()) return;
    buffer->Copy(std::move(copies));
    if (!cut) return;
    DeleteCues(picked);
    RefreshAllViews();
    int count = GetItemCount();
    // Selects the row that moved up into the first gap, or the last row if the list is now
    // shorter. With 3 rows left and a cut that began at row 3, row 2 is selected.
    if (count > 0) SelectItem(std::min(first, count - 1));
}

// Inserts copies of the buffer's cues before the selected row, or before the end-of-show row if
// nothing is selected. The buffer itself is only read, so the same cues can be pasted again.
void CCuesView::PasteCues() {
    CEffectPtrArray* buffer = CEffectsView::CutBuffer();
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!buffer || !list || !IsEditDesktop()) return;
    WaitCursor wait;
    const int end = std::max(doc->GetEndIndex(), 0);
    int selected = GetSelectedIndex();
    int place = selected >= 0 ? std::min(selected, end) : end;
    ClearSelection();
    int select = place;
    for (const auto& source : buffer->GetArray()) {
        // A follower that would stand where it means nothing stays out.
        if (!source || !CanPlaceCue(source->GetType(), place)) {
            // A refused cue does not use up the place; the next one is tested for the same row.
            select = place;
            continue;
        }
        int row = doc->InsertEffect(place, CloneForPlace(source.get(), place), false);
        if (row < 0) continue;
        select = row;
        // Moving on by one keeps the buffer's order. It also lets a paste at the end number its
        // cues in turn: the end row moves down with each insert, so the place equals the end index
        // again when MakeCueNumber looks.
        ++place;
    }
    RefreshAllViews();
    SelectItem(select);
}

void CCuesView::DeleteSelectedCue() {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list || !IsEditDesktop()) return;
    int row = GetSelectedIndex();
    CEffect* effect = list->GetEffect(row);
    if (!effect || row == doc->GetEndIndex()) return;
    std::string text =
        plat::Format("Are you sure you want to delete %s?", RemovalRowName(effect).c_str());
    // Deleting one cue can take others along; the operator sees their names before agreeing.
    std::vector<std::string> extras = ExtraRemovalNames(*list, {effect});
    if (!extras.empty()) text += "\n\nIt also removes:" + RemovalLines(extras);
    if (plat::MessageBox(text, "KIV", plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    doc->DeleteCue(row);
}

void CCuesView::RenumberAllCues(bool numbers, double increment) {
    // Followers are treated by the same two settings that MakeCueNumber uses, so renumbered cues
    // and new ones agree on which cues carry a number.
    if (CCuesDoc* doc = GetCuesDoc())
        doc->Renumber(numbers, m_pCuesModel->GetNumberFollowers(), m_bNumberFollowed, increment);
}

// ---------------------------------------------------------------------------
// Mouse

void CCuesView::OnListMousePress(QMouseEvent* event) {
    // A left press is the drag gesture's (CListViewEx).
    int row = HitTestRow(event->position().toPoint());
    // The click only has to hit a row; the cue that Properties opens for is the selected one. With
    // m_bRightMouseGo set, the right button is left alone here.
    if (event->button() != Qt::RightButton || m_bRightMouseGo || row < 0) return;
    CCuesDoc* doc = GetCuesDoc();
    if (!doc || !IsEditDesktop() || GetSelectedIndex() < 0 ||
        GetSelectedIndex() == doc->GetEndIndex())
        return;
    // Sent as a command, so a click and the menu run the same handler.
    OnCmdMsg(ID_CUES_PROPERTIES, plat::CN_COMMAND, nullptr);
}

void CCuesView::OnListMouseRelease(QMouseEvent*) {
    m_bDragging = false;
}

bool CCuesView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the list from handling the event that began the drag. Outside the edit
    // desktop the event goes on to the base class as usual.
    if (IsDragGesture(watched, event) && IsEditDesktop()) {
        StartDrag();
        return true;
    }
    return CListViewEx::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Drag source

Qt::DropAction CCuesView::StartDrag() {
    // Runs a whole drag from this view: copies the selected cues, offers them, and after a move
    // deletes the originals that the target took. Returns the action of the drop, also when no
    // original is deleted in the end.
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list || !IsEditDesktop()) return Qt::IgnoreAction;
    int row = GetSelectedIndex();
    // With nothing selected, the focused row is selected and dragged.
    if (row < 0 && GetFocusedIndex() >= 0) row = SelectItem(GetFocusedIndex());
    // The end-of-show row never moves.
    if (row < 0 || row == doc->GetEndIndex()) return Qt::IgnoreAction;

    std::vector<CEffect*> dragged;
    std::vector<std::unique_ptr<CEffect>> copies;
    for (int r = row; r >= 0; r = GetNextSelected(r)) {
        CEffect* effect = list->GetEffect(r);
        if (!effect || effect->GetType() == EFFECT_END) continue;
        std::unique_ptr<CEffect> copy = list->CreateEffect(effect);
        if (!copy) continue;
        // The number travels with the copy for targets that keep it; a drop on a cue list gives
        // the cue a number by its place instead.
        copy->m_strCueNumber = effect->m_strCueNumber;
        copies.push_back(std::move(copy));
        // Kept in step with the copies, so an index the target marks as taken points to the
        // matching original.
        dragged.push_back(effect);
    }
    if (copies.empty()) return Qt::IgnoreAction;
    std::vector<CEffect*> taken;
    Qt::DropAction action = RunEffectDrag(std::move(copies), dragged, &m_bDragging, &taken);
    // After a copy or a cancelled drag, the originals stay untouched.
    if (action != Qt::MoveAction) return action;

    // Only the cues the target took leave this list, and only those the
    // operator agreed to lose along with what they take.
    std::vector<CEffect*> moved;
    for (CEffect* effect : taken)
        if (list->GetIndex(effect) >= 0) moved.push_back(effect);
    // Declining here keeps the originals, while the copies already dropped stay with the target.
    if (moved.empty() || !ConfirmRemoval(moved, "Moving")) return action;
    // After a drop within this view the new copy is selected, and deleting originals above it
    // shifts its row. So the cue is remembered by pointer: dragged from row 1 to place 4, the copy
    // lands at row 4 and is found again at row 3. If the remembered cue was itself deleted, the
    // old row is used, kept inside the list.
    int first = GetSelectedIndex();
    CEffect* noted = list->GetEffect(first);
    DeleteCues(moved);
    RefreshAllViews();
    int again = noted ? list->GetIndex(noted) : -1;
    if (again < 0) again = std::min(std::max(first, 0), GetItemCount() - 1);
    SelectItem(again);
    return action;
}

// ---------------------------------------------------------------------------
// Drop target

Qt::DropAction CCuesView::DropActionFor(const QMimeData* data, Qt::KeyboardModifiers modifiers) {
    if (ReportPlayDesktopDrop()) return Qt::IgnoreAction;
    return EffectDropAction(data, modifiers, m_bDragging);
}

// With six rows, a drop below them gives 5, the row of the end-of-show entry, so the new cue comes
// just above it.
int CCuesView::DropPlace(int row) const {
    // Below the rows is the end-of-show row's place.
    return row >= 0 ? row : std::max(GetItemCount() - 1, 0);
}

void CCuesView::ShowDropMessage(const std::string& text) {
    ShowStatusMessage(text);
}

// Tries three kinds of content in turn: dragged effects, files, and a command from the drag data.
// Returns false when the data holds none of them or when no dragged effect could be placed.
bool CCuesView::DoDrop(const QMimeData* data, int place) {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list || !data || !IsEditDesktop()) return false;
    // Nothing lands after the end-of-show row.
    place = std::clamp(place, 0, std::max(doc->GetEndIndex(), 0));
    // Null when the data is not an effect drag; only then is it searched for files.
    const CEffectDragData* drag = CEffectDragData::FromMime(data);

    if (drag && drag->HasEffects()) {
        ClearSelection();
        std::vector<const CEffect*> effects = drag->GetEffects();
        int remembered = place;
        bool any = false;
        for (size_t i = 0; i < effects.size(); ++i) {
            if (!CanPlaceCue(effects[i]->GetType(), place)) {
                ShowStatusMessage(kFollowerRefused);
                continue;
            }
            int row = doc->InsertEffect(place, CloneForPlace(effects[i], place), false);
            if (row < 0) continue;
            // Marked by its index in the drag data, and only after the insert worked. StartDrag
            // deletes only what is marked, so a refused effect stays in its source list.
            drag->MarkTaken(i);
            remembered = row;
            any = true;
            ++place;
        }
        RefreshAllViews();
        SelectItem(remembered);
        return any;
    }

    std::vector<QString> files = drag ? std::vector<QString>() : DroppedFiles(data);
    if (!files.empty()) {
        int last = -1;
        for (const QString& file : files) {
            int type = TypeOfDroppedFile(file);
            // Files of an unknown type are skipped without using up a place.
            if (type == EFFECT_NONE) continue;
            int row =
                doc->AddEffect(place, type, MakeCueNumber(type, place), file.toStdString(), false);
            if (row < 0) continue;
            last = row;
            ++place;
        }
        RefreshAllViews();
        // With the end row at 5, two files take rows 5 and 6 and the end row moves to 7. As 6 + 1
        // equals 7, row 7 is selected, and the next insert continues after the files.
        if (last >= 0) {
            // Files dropped at the end leave the end-of-show row selected.
            int end = doc->GetEndIndex();
            SelectItem(last + 1 == end ? end : last);
        }
        return true;
    }

    if (drag && drag->GetCommand() != 0) {
        // The insert puts its new cue at the selected drop place.
        SelectItem(place);
        RunCommandAfterDrop(drag->GetCommand());
        return true;
    }
    return false;
}
