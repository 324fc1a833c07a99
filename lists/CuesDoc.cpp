/*
 * Runs, selects, edits and numbers the cues of one list and passes news between the engine and the
 * views. Operator commands work on the current cue, which is read from the list view; a GO cues
 * and plays it, offers it to a free cue status slot and is followed by Advance, which moves the
 * selection. Notifications look up the effect's row, since views may read only effects of this
 * list, free slots and send hints. A cue must leave its slot before the list drops it, because
 * slots hold bare pointers.
 */
#include "lists/CuesDoc.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/CueNumber.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/DocumentLookups.h"
#include "lists/Hints.h"
#include "lists/MessageWnd.h"
#include "lists/PatchSheets.h"
#include "lists/ViewHints.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/WaitCursor.h"

namespace {

using plat::WaitCursor;

// "%.2lf", with a decimal point whatever the user's locale.
std::string TwoDecimals(double value) {
    char buffer[64];
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    // to_chars writes no terminating zero, so the string is made from the range.
    return std::string(buffer, end);
}

bool IsFollower(int type) {
    return type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT;
}

}  // namespace

CCuesDoc::CCuesDoc() {
    m_strHeader = "KIV Cues";
    m_pList = new CEffectList(m_pMessageWnd, CEffectList::LIST_CUES);
    RegisterHandlers();
}

CCuesDoc::~CCuesDoc() {
    if (m_pList) m_pList->Panic();
    m_slots.ClearAll();
}

// ---------------------------------------------------------------------------
// Current cue and selection

CCuesView* CCuesDoc::GetFirstCuesView() const {
    for (plat::View* v : GetViews())
        if (auto* view = dynamic_cast<CCuesView*>(v)) return view;
    return nullptr;
}

CArrayView* CCuesDoc::GetFirstArrayView() const {
    for (plat::View* v : GetViews())
        if (auto* view = dynamic_cast<CArrayView*>(v)) return view;
    return nullptr;
}

int CCuesDoc::GetEndIndex() const {
    // The last row, or -1 for an empty list. It is treated as the end-of-show row: loops that
    // renumber or update cues stop before it, and Go, Advance and SeekCue leave it alone.
    return m_pList ? m_pList->GetCount() - 1 : -1;
}

// Only the list view is asked: its selected row, or else the row with the focus. Without a list
// view the result is -1, whatever the array view has selected.
int CCuesDoc::GetCurrentCue() const {
    CCuesView* view = GetFirstCuesView();
    if (!view) return -1;
    int index = view->GetSelectedIndex();
    return index != -1 ? index : view->GetFocusedIndex();
}

CEffect* CCuesDoc::GetCurrentEffect() const {
    return m_pList ? m_pList->GetEffect(GetCurrentCue()) : nullptr;
}

// The list view's answer wins and the array view's counts only when the list view gave -1. The
// engine's current index is set to what was really selected, not to the row asked for, and falls
// back on the current cue when neither view took it.
int CCuesDoc::SelectCue(int index) {
    int selected = -1;
    if (CCuesView* view = GetFirstCuesView()) selected = view->SelectItem(index);
    if (CArrayView* view = GetFirstArrayView()) {
        int inArray = view->SelectCue(index);
        if (selected == -1) selected = inArray;
    }
    m_pList->m_nCurrentIndex = selected != -1 ? selected : GetCurrentCue();
    return selected;
}

int CCuesDoc::SelectCueInListView(int index) {
    int selected = -1;
    if (CCuesView* view = GetFirstCuesView()) selected = view->SelectItem(index);
    m_pList->m_nCurrentIndex = selected != -1 ? selected : GetCurrentCue();
    return selected;
}

int CCuesDoc::SelectCueInArrayView(int index) {
    int selected = -1;
    if (CArrayView* view = GetFirstArrayView()) selected = view->SelectCue(index);
    m_pList->m_nCurrentIndex = selected != -1 ? selected : GetCurrentCue();
    return selected;
}

void CCuesDoc::RedrawCueRow(int index) {
    if (CCuesView* view = GetFirstCuesView()) view->RedrawRow(index);
    if (CArrayView* view = GetFirstArrayView()) view->RedrawRow(index);
}

void CCuesDoc::ShowStatusMessage(const std::string& text) {
    if (CCuesView* view = GetFirstCuesView()) view->ShowStatusMessage(text);
}

// ---------------------------------------------------------------------------
// Running cues

plat::BOOL CCuesDoc::CueOnly(int index) {
    if (index == -1) return 0;
    // The end row and a memo have nothing to cue and count as success; an index of -1 is a failure
    // here but not in Go.
    if (index == GetEndIndex() || m_pList->GetType(index) == EFFECT_MEMO) return 1;
    int result = m_pList->Cue(index);
    if (!result) RedrawCueRow(index);
    return result;
}

plat::BOOL CCuesDoc::Go(int index) {
    if (index == -1 || index == GetEndIndex()) return 1;
    // Play decides the result; that of Cue is not looked at. The cue is offered to the status
    // slots only afterwards, since a slot takes it only in the cued or playing state.
    m_pList->Cue(index);
    int result = m_pList->Play(index, PLAY_MANUAL);
    PutInCueStatusByIndex(index);
    if (!result) RedrawCueRow(index);
    return result;
}

plat::BOOL CCuesDoc::GoCurrent() {
    return Go(GetCurrentCue());
}

// Moves one row on, or two when the next cue is a wait or autofollow: from row 4 with a follower
// in row 5, row 6 is selected and row 5 is offered to a status slot. Only one follower is stepped
// over, even if row 6 is another. With no current cue in a filled list, the next row is row 0.
void CCuesDoc::Advance() {
    int current = GetCurrentCue();
    if (current == GetEndIndex()) return;
    int next = current + 1;
    if (IsFollower(m_pList->GetType(next))) {
        SelectCue(current + 2);
        PutInCueStatusByIndex(next);
    } else {
        SelectCue(next);
    }
}

void CCuesDoc::Panic() {
    m_pList->Panic();
    m_slots.ClearAll();
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    ShowStatusMessage("PANIC - stopping and uncueing effects");
}

plat::BOOL CCuesDoc::GoCueNumber(const std::string& text) {
    if (text.empty()) {
        GoCurrent();
        Advance();
        return 1;
    }
    // Only a cue that carries this number is GOne: the next higher cue (or
    // the end of the show) would start a cue the operator did not ask for.
    CEffect* cue = FindCueByNumber(text);
    if (!cue) {
        ShowStatusMessage("GO - No cue is numbered " + text + ".");
        return 0;
    }
    int index = m_pList->GetIndex(cue);
    // Selected before the GO, because Advance counts from the current cue.
    SelectCue(index);
    Go(index);
    Advance();
    return 1;
}

void CCuesDoc::SeekCue(int index, int ms) {
    if (index == GetEndIndex()) return;
    if (CEffect* effect = m_pList->GetEffect(index)) effect->Goto(ms, 0);
}

int CallEffectCue(CEffect* effect) {
    return effect ? effect->Cue() : 0;
}

int CallEffectRestart(CEffect* effect) {
    if (!effect) return 0;
    effect->Cue();
    return effect->Play(PLAY_MANUAL);
}

int CallEffectPause(CEffect* effect) {
    return effect ? effect->Pause() : 0;
}

int CallEffectStop(CEffect* effect) {
    return effect ? effect->Stop() : 0;
}

// ---------------------------------------------------------------------------
// Cue status

void CCuesDoc::AddCueStatusView(CCueStatusView* view) {
    if (!view) return;
    m_slots.AddView(view);
    // A new window can bring the current cue up at once, if that has a duration, is cued or
    // playing and is not in a slot already; an earlier window that is free gets it first.
    int current = GetCurrentCue();
    if (current != -1 && current != GetEndIndex()) PutInCueStatusByIndex(current);
}

void CCuesDoc::OnChangedViewList() {
    const std::vector<plat::View*>& views = GetViews();
    // Runs from the back, because RemoveView shifts the later slots down. The view pointer is only
    // compared, never followed, as the view may be gone.
    for (int i = m_slots.GetSize() - 1; i >= 0; --i) {
        CCueStatusView* view = m_slots.GetView(i);
        if (std::find(views.begin(), views.end(), view) == views.end()) m_slots.RemoveView(view);
    }
    // Last: a document without views may close here.
    CBaseDoc::OnChangedViewList();
}

// The result is the slot newly given, so -1 also means that the effect is in a slot already; this
// keeps an effect to one slot. The slot is filled before ShowEffect because the frame reads it for
// its caption.
int CCuesDoc::PutInCueStatus(CEffect* effect) {
    if (!effect || !effect->HasDuration()) return -1;
    int state = effect->GetState();
    if (state != STATE_CUED && state != STATE_PLAYING) return -1;
    if (m_slots.Find(effect) != -1) return -1;
    int slot = m_slots.AssignFree(effect);
    if (slot != -1)
        if (CCueStatusView* view = m_slots.GetView(slot)) view->ShowEffect(effect);
    return slot;
}

int CCuesDoc::PutInCueStatusByIndex(int index) {
    return PutInCueStatus(m_pList->GetEffect(index));
}

void CCuesDoc::RaiseCueStatus(CEffect* effect) {
    if (m_bPrinting) return;
    // The hint lives on the stack: a view must take what it needs during the update and not keep
    // the pointer.
    CHintCueStatus hint(effect);
    UpdateAllViews(nullptr, HINT_CUE_STATUS, &hint);
}

void CCuesDoc::UpdatePlayingStatus() {
    if (m_bPrinting) return;
    // Views may change rows while they update: the count is read each time.
    for (int i = 0; i < GetEndIndex(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        int state = effect->GetState();
        if (state == STATE_PLAYING || state == STATE_SEEKING) RaiseCueStatus(effect);
    }
}

void CCuesDoc::UpdateEffectStatus(CEffect* effect) {
    // Only an effect of this list: a view may read it.
    if (m_pList->GetIndex(effect) != -1) RaiseCueStatus(effect);
}

plat::BOOL CCuesDoc::AddToCueStatus(CEffect* effect) {
    return PutInCueStatus(effect) != -1;
}

// ---------------------------------------------------------------------------
// Engine notifications

plat::BOOL CCuesDoc::RedrawEffect(CEffect* effect) {
    int index = m_pList->GetIndex(effect);
    if (index == -1) return 0;
    RedrawCueRow(index);
    return 1;
}

plat::BOOL CCuesDoc::OnEffectAutoStarted(int, CEffect* effect) {
    int index = m_pList->GetIndex(effect);
    if (index == -1) return 0;
    // Only when the cue that started by itself is the current one does the selection move;
    // otherwise the operator's place in the list stays.
    if (index == GetCurrentCue()) Advance();
    return 1;
}

plat::BOOL CCuesDoc::OnEffectFinished(CEffect* effect) {
    int index = m_pList->GetIndex(effect);
    if (index == -1) return 0;
    CHintEffect hint(index, effect);
    UpdateAllViews(nullptr, HINT_EFFECT_DONE, &hint);
    // The slot is freed between the two hints, so the views still find the effect there during the
    // first, and the second makes the now empty window go blank.
    m_slots.Remove(effect);
    RaiseCueStatus(effect);
    return 1;
}

plat::BOOL CCuesDoc::OnEffectReleased(CEffect* effect) {
    // Done for any effect, even one that is no longer a row of this list, so no slot is left with
    // a pointer to it.
    m_slots.Remove(effect);
    // A view may read the effect of the hint: only one of this list's.
    if (RedrawEffect(effect)) RaiseCueStatus(effect);
    return 1;
}

void CCuesDoc::OnRestartCue(int cueIndex) {
    // The row number alone would not do: cues may be inserted or deleted before OnRestart runs, so
    // the effect and its id are remembered as well. A negative row counts as row 0.
    m_nRestartCue = cueIndex < 0 ? 0 : cueIndex;
    m_pRestartTarget = m_pList->GetEffect(m_nRestartCue);
    m_nRestartId = m_pRestartTarget ? m_pRestartTarget->m_nId : 0;
    SelectCue(m_nRestartCue);
}

void CCuesDoc::OnRestart() {
    // The cue named when the restart began, wherever its row is now; a cue
    // removed meanwhile is not replaced by whatever took its row.
    // The pointer is only followed while it is a row of the list, and the
    // id tells it from a new cue that took the address of a deleted one.
    int index = m_pRestartTarget ? m_pList->GetIndex(m_pRestartTarget) : -1;
    CEffect* target = m_pList->GetEffect(index);
    if (!target || target->m_nId != m_nRestartId) return;
    m_nRestartCue = index;
    if (target->m_bTimeCode) {
        ShowStatusMessage("RESTART - Cue is triggered by time code.");
        return;
    }
    ShowStatusMessage("RESTART - Triggering first cue.");
    Go(index);
    Advance();
}

plat::BOOL CCuesDoc::OnListCue() {
    return CueOnly(GetCurrentCue());
}

plat::BOOL CCuesDoc::OnListGo() {
    GoCurrent();
    Advance();
    return 1;
}

plat::BOOL CCuesDoc::OnListPause() {
    return m_pList->Pause(GetCurrentCue());
}

plat::BOOL CCuesDoc::OnListStop() {
    return m_pList->Stop(GetCurrentCue());
}

plat::BOOL CCuesDoc::OnListSelect(int cueIndex) {
    return SelectCue(cueIndex) != -1;
}

plat::BOOL CCuesDoc::OnListSelectNext() {
    int current = GetCurrentCue();
    // The end row itself can be selected. With no current cue the first row is taken; in an empty
    // list both sides are -1 and nothing happens.
    if (current >= GetEndIndex()) return 0;
    SelectCue(current + 1);
    return 1;
}

plat::BOOL CCuesDoc::OnListSelectPrevious() {
    int current = GetCurrentCue();
    if (current <= 0) return 0;
    SelectCue(current - 1);
    return 1;
}

plat::BOOL CCuesDoc::OnListAdvance() {
    Advance();
    return 1;
}

// ---------------------------------------------------------------------------
// Editing and queries

plat::BOOL CCuesDoc::DeleteCue(int index) {
    CEffect* effect = m_pList->GetEffect(index);
    if (!effect) return 0;
    // Out of the slots before the list removes it, or a status window would keep a pointer to a
    // cue the list no longer has.
    m_slots.Remove(effect);
    int result = m_pList->RemoveEffect(index);
    if (result) {
        SelectCue(index);
        SetModifiedFlag();
        UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    }
    return result;
}

int CCuesDoc::ReplaceOrAppend(int index, std::unique_ptr<CEffect> owned) {
    CEffect* effect = owned.get();
    int result;
    if (index == -1) {
        // The end-of-show row stays last.
        int end = GetEndIndex();
        // With the end row at 9, a new cue goes in at 9 and the end row moves to 10; without an
        // end row it goes in at the count, after the last row.
        bool endLast = end >= 0 && m_pList->GetType(end) == EFFECT_END;
        result = m_pList->InsertEffect(endLast ? end : m_pList->GetCount(), std::move(owned));
    } else {
        CEffect* old = m_pList->GetEffect(index);
        m_slots.Remove(old);
        // Compared before the call, while the old cue is still in place. Null must not match,
        // since the restart target is null as well when there is none.
        bool wasRestartTarget = old && old == m_pRestartTarget;
        result = m_pList->ReplaceEffect(index, std::move(owned));
        // The replacement takes the old cue's place in a waiting restart too.
        if (wasRestartTarget && result != -1) {
            m_pRestartTarget = effect;
            m_nRestartId = effect->m_nId;
        }
    }
    RefreshEngineDescription();
    SetModifiedFlag();
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return result;
}

void CCuesDoc::ClearTimeCode() {
    for (int i = 0; i < GetEndIndex(); ++i) m_pList->GetEffect(i)->m_bTimeCode = 0;
    SetModifiedFlag();
}

void CCuesDoc::ClearFollowerCueNumbers() {
    for (int i = 0; i < GetEndIndex(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        int type = effect->GetType();
        if (IsFollower(type) || type == EFFECT_MEMO) effect->m_strCueNumber.clear();
    }
}

// A row left out gets an empty number and does not use one up. With both options off and an
// increment of 1, wave, autofollow, wave, wave become 1.00, blank, blank and 2.00: the autofollow
// is skipped for its type and the cue after it for following one.
void CCuesDoc::Renumber(bool numbers, bool numberWaitAuto, bool numberFollowed, double increment) {
    // Every cue would come out as "0.00".
    if (numbers && !(std::fabs(increment) >= 0.005)) {
        plat::MessageBox("The increment must be at least 0.01.", "KIV", plat::MB_ICONEXCLAMATION);
        return;
    }
    {
        WaitCursor wait;
        int numbered = 0;
        int previousType = EFFECT_NONE;
        for (int i = 0; i < GetEndIndex(); ++i) {
            CEffect* effect = m_pList->GetEffect(i);
            int type = effect->GetType();
            bool skip = (!numberWaitAuto && (IsFollower(type) || type == EFFECT_MEMO)) ||
                        (!numberFollowed && IsFollower(previousType));
            std::string text;
            if (!skip) {
                ++numbered;
                // Multiplied, not summed: no drift over a long show.
                if (numbers)
                    text = TwoDecimals(increment * numbered);
                else
                    FormatCueNumber(numbered, text);
            }
            effect->m_strCueNumber = text;
            previousType = type;
        }
    }
    RefreshEngineDescription();
    SetModifiedFlag();
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    // Cue status windows do not react to the refresh hint; the title hint makes them show the new
    // numbers.
    UpdateAllViews(nullptr, HINT_TITLE);
    RevalidateEffectsInAllDocuments();
}

// Finds the first numbered row at or above the number; blank numbers are passed over. For rows 1,
// 2, blank, 5, a target of 3 gives index 3, and 2 gives index 1, in front of its equal. Above
// every number the result is the last row, so that an insertion lands before the end-of-show row;
// an empty list gives -1. The rows are expected in ascending order.
int CCuesDoc::FindInsertIndex(const std::string& text) const {
    const double target = ParseCueNumber(text.c_str());
    const int count = m_pList->GetCount();
    for (int i = 0; i < count; ++i) {
        const std::string& number = m_pList->GetEffect(i)->m_strCueNumber;
        if (!number.empty() && ParseCueNumber(number.c_str()) >= target) return i;
    }
    return count - 1;
}

int CCuesDoc::GotoCueNumber(const std::string& text) {
    int index;
    {
        WaitCursor wait;
        index = FindInsertIndex(text);
    }
    SelectCue(index);
    return index;
}

CEffect* CCuesDoc::FindCueByNumber(const std::string& text) const {
    const double target = ParseCueNumber(text.c_str());
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        const std::string& number = effect->m_strCueNumber;
        // Parsed values are compared, not texts, so the spelling need not be the same; with
        // duplicates the first row wins.
        if (!number.empty() && ParseCueNumber(number.c_str()) == target) return effect;
    }
    return nullptr;
}

plat::BOOL CCuesDoc::CopyCueToNumber(const std::string& from, const std::string& to) {
    CEffect* source = FindCueByNumber(from);
    if (!source) return 0;
    std::unique_ptr<CEffect> copy = m_pList->CreateEffect(source);
    if (!copy) return 0;
    int index = FindInsertIndex(to);
    std::string number = to;
    // Brings the usual forms to two decimals: "12" becomes "12.00" and "12.5" becomes "12.50";
    // "12.25" stays as it is.
    auto point = number.find('.');
    if (point == std::string::npos)
        number += ".00";
    else if (number.size() - point - 1 < 2)
        number += "0";
    copy->m_strCueNumber = number;
    int inserted = InsertEffect(index, std::move(copy), true);
    if (inserted == -1) return 0;
    SelectCue(inserted);
    SetModifiedFlag();
    return 1;
}

std::string CCuesDoc::GetCueNumber(int index) const {
    CEffect* effect = m_pList->GetEffect(index);
    return effect ? effect->m_strCueNumber : std::string();
}

std::string CCuesDoc::GetAct(int index) const {
    CEffect* effect = m_pList->GetEffect(index);
    return effect ? effect->m_strAct : std::string();
}

std::string CCuesDoc::GetScene(int index) const {
    CEffect* effect = m_pList->GetEffect(index);
    return effect ? effect->m_strScene : std::string();
}

std::string CCuesDoc::GetPage(int index) const {
    CEffect* effect = m_pList->GetEffect(index);
    return effect ? effect->m_strPage : std::string();
}

plat::BOOL CCuesDoc::IsMemo(int index) const {
    return m_pList->GetType(index) == EFFECT_MEMO;
}

std::string CCuesDoc::GetPatchText(int index) const {
    // Types outside this list give an empty text, which differs from "Not Patched" for a type that
    // could have groups but has none.
    switch (m_pList->GetType(index)) {
        case EFFECT_CD:
        case EFFECT_FADE:
        case EFFECT_MIDI_SEQUENCE:
        case EFFECT_MIDI_COMMAND:
        case EFFECT_WAVE:
        case EFFECT_MSC:
            break;
        default:
            return std::string();
    }
    int groups[16] = {};
    int count = m_pList->GetChannels(index, groups);
    if (count <= 0) return "Not Patched";
    std::string text = "Grp ";
    // Four groups at most are written out: 1, 2, 3, 4 and 5 give "Grp 1,2,3,4...".
    for (int i = 0; i < count && i < 4; ++i) {
        if (i) text += ",";
        text += std::to_string(groups[i]);
    }
    if (count > 4) text += "...";
    return text;
}

void CCuesDoc::SetNotes(const std::string& text) {
    if (CEffect* effect = GetCurrentEffect()) effect->m_strNotes = text;
}

void CCuesDoc::SetScriptInfo(const std::string& act, const std::string& scene,
                             const std::string& page) {
    CEffect* effect = GetCurrentEffect();
    if (!effect) return;
    effect->m_strAct = act;
    effect->m_strScene = scene;
    effect->m_strPage = page;
}

void CCuesDoc::ShowScriptInfo() {
    CEffect* effect = GetCurrentEffect();
    if (!effect) return;
    CHintScriptInfo hint(effect->m_strAct, effect->m_strScene, effect->m_strPage);
    UpdateAllViews(nullptr, HINT_SCRIPT_INFO, &hint);
}

void CCuesDoc::ShowNotes() {
    CEffect* effect = GetCurrentEffect();
    if (!effect) return;
    CHintNotes hint(effect->m_strNotes);
    UpdateAllViews(nullptr, HINT_NOTES, &hint);
}

// ---------------------------------------------------------------------------
// Frames and commands

void CCuesDoc::ShowFrameOf(plat::View* view, bool show) {
    if (!view) return;
    plat::FrameWnd* frame = view->GetParentFrame();
    if (!frame) return;
    // An MDI child is shown through its activation, any other frame directly. The choice is then
    // recorded for the current desktop, if the frame keeps such flags.
    if (auto* child = dynamic_cast<plat::MDIChildWnd*>(frame)) {
        if (show)
            child->ActivateFrame(plat::SW_SHOW);
        else
            child->ShowWindow(plat::SW_HIDE);
    } else {
        frame->setVisible(show);
    }
    if (auto* flags = dynamic_cast<CDesktopVisibility*>(frame))
        flags->SetVisibleOnDesktop(GetCurrentDesktop(), show);
}

void CCuesDoc::ShowListFrame(bool show) {
    ShowFrameOf(GetFirstCuesView(), show);
}

void CCuesDoc::ShowArrayFrame(bool show) {
    ShowFrameOf(GetFirstArrayView(), show);
}

namespace {

bool IsFrameOfViewVisible(plat::View* view) {
    plat::FrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    if (!frame) return false;
    if (auto* child = dynamic_cast<plat::MDIChildWnd*>(frame)) return child->IsWindowVisible();
    return frame->isVisible();
}

}  // namespace

bool CCuesDoc::IsListFrameVisible() const {
    return IsFrameOfViewVisible(GetFirstCuesView());
}

bool CCuesDoc::IsArrayFrameVisible() const {
    return IsFrameOfViewVisible(GetFirstArrayView());
}

bool CCuesDoc::IsListOrArrayFrame(plat::FrameWnd* frame) const {
    if (!frame) return false;
    for (plat::View* v : GetViews())
        if (v->GetParentFrame() == frame &&
            (dynamic_cast<CCuesView*>(v) || dynamic_cast<CArrayView*>(v)))
            return true;
    return false;
}

bool CCuesDoc::CanCloseFrame(plat::FrameWnd* frame) {
    // Only the list and array frames go through the base class's check; other frames, such as a
    // cue status window, may close at once.
    if (!IsListOrArrayFrame(frame)) return true;
    return CBaseDoc::CanCloseFrame(frame);
}

void CCuesDoc::RegisterHandlers() {
    AddCommand(ID_VIEW_LIST, [this] {
        ShowListFrame(true);
        ShowArrayFrame(false);
    });
    AddCommand(ID_VIEW_ARRAY, [this] {
        ShowListFrame(false);
        ShowArrayFrame(true);
    });
    AddCommand(ID_VIEW_BOTH, [this] {
        ShowListFrame(true);
        ShowArrayFrame(true);
    });

    auto moreThanEnd = [this](plat::CmdUI* ui) { ui->Enable(m_pList->GetCount() > 1); };
    AddUpdate(ID_CUES_GOTO, moreThanEnd);
    AddUpdate(ID_CUES_INTEGRITY, moreThanEnd);
    auto editAndMoreThanEnd = [this](plat::CmdUI* ui) {
        ui->Enable(IsEditDesktop() && m_pList->GetCount() > 1);
    };
    AddUpdate(ID_CUES_RENUMBER, editAndMoreThanEnd);
    AddUpdate(ID_CUES_SORT_NUMBER, editAndMoreThanEnd);
    AddUpdate(ID_CUES_SORT_TIMECODE, editAndMoreThanEnd);
    AddUpdate(ID_CUES_PROPERTIES, [this](plat::CmdUI* ui) {
        int current = GetCurrentCue();
        ui->Enable(current != -1 && IsEditDesktop() && current != GetEndIndex());
    });
    AddUpdate(ID_CUES_SEEK, [this](plat::CmdUI* ui) {
        int current = GetCurrentCue();
        ui->Enable(current != -1 && current != GetEndIndex());
    });
    auto editOnly = [](plat::CmdUI* ui) { ui->Enable(IsEditDesktop()); };
    AddUpdate(ID_CUES_PATCH, editOnly);
    AddUpdate(ID_CUES_SHOWCONTROL, editOnly);
    // The cue list and array windows both open them on this list.
    AddCommand(ID_CUES_PATCH, [this] { EditListPatch(*this, QApplication::activeWindow()); });
    AddCommand(ID_CUES_SHOWCONTROL,
               [this] { EditListControl(*this, QApplication::activeWindow()); });
    // ID_VIEW_ARRAY must lie between the two other ids for the range to reach it; with both frames
    // visible the combined choice is marked.
    AddUpdateRange(ID_VIEW_LIST, ID_VIEW_BOTH, [this](plat::CmdUI* ui) {
        bool list = IsListFrameVisible();
        bool array = IsArrayFrameVisible();
        plat::UINT marked = list && array ? ID_VIEW_BOTH : list ? ID_VIEW_LIST : ID_VIEW_ARRAY;
        ui->Enable(true);
        ui->SetRadio(ui->m_nID == marked);
    });
}

plat::BOOL CCuesDoc::Autosave() {
    return CBaseDoc::Autosave("KIV v5.20 Autosave Cues file", "~q");
}
