#pragma once
// The document of a cue list: the show as the operator runs it. Its list is
// in cue mode and always ends with the end-of-show row. The document decides
// which cue is current (the selected, else focused, row of its first cue
// list view; never stored), what GO does and how the selection steps past
// autofollow and wait rows, which playing cues the cue status windows show,
// how the engine's notifications reach the views, renumbering, going to a
// cue by its number and copying a cue to a new number.
//
// A restart remembers the cue it will start as that cue (and its persistent
// id), not as its row: rows inserted or removed while the restart waits do
// not make it start another cue.
//
// Threading: user-interface thread only; the engine reaches it through the
// message window's queue.
#include <memory>
#include <string>

#include "lists/BaseDoc.h"
#include "lists/CueStatusSlots.h"

class CArrayView;
class CCuesView;
class CCueStatusView;
namespace plat {
class FrameWnd;
}

// Commands of the cue list and array windows that the document answers.
constexpr plat::UINT ID_VIEW_LIST = 32889;
constexpr plat::UINT ID_VIEW_ARRAY = 32890;
constexpr plat::UINT ID_VIEW_BOTH = 32891;
constexpr plat::UINT ID_CUES_PROPERTIES = 32906;
constexpr plat::UINT ID_CUES_GOTO = 32907;
constexpr plat::UINT ID_CUES_RENUMBER = 32908;
constexpr plat::UINT ID_CUES_INTEGRITY = 32910;
constexpr plat::UINT ID_CUES_PATCH = 32942;
constexpr plat::UINT ID_CUES_SHOWCONTROL = 32994;
constexpr plat::UINT ID_CUES_SORT_NUMBER = 33003;
constexpr plat::UINT ID_CUES_SORT_TIMECODE = 33004;
constexpr plat::UINT ID_CUES_SEEK = 33137;

class CCuesDoc : public CBaseDoc {
public:
    CCuesDoc();
    ~CCuesDoc() override;

    // Current cue and selection. The index the view selected is also the
    // list's current index (the hot keys' Next and Previous start there).
    int GetCurrentCue() const;
    CEffect* GetCurrentEffect() const;
    // In the first cue list view and the first array view; the index the
    // cue list view (else the array view) selected, -1 when none did.
    int SelectCue(int index);
    int SelectCueInListView(int index);
    int SelectCueInArrayView(int index);
    void RedrawCueRow(int index);
    void ShowStatusMessage(const std::string& text) override;
    // The autosave copy with this kind's header and file-name prefix.
    plat::BOOL Autosave() override;

    // Running cues. The end-of-show row is never cued, played or sought.
    plat::BOOL CueOnly(int index);
    plat::BOOL Go(int index);
    plat::BOOL GoCurrent();
    // Selects the next cue, stepping over one autofollow or wait after the
    // current cue (which then goes to a cue status window).
    void Advance();
    void Panic();
    // The command interface's GO: an empty text GOes the current cue.
    plat::BOOL GoCueNumber(const std::string& text);
    void SeekCue(int index, int ms);

    // Cue status windows.
    void AddCueStatusView(CCueStatusView* view);
    // A cue status window that left the document gives up its slot (a
    // closing frame takes its view out of the document before deleting it).
    void OnChangedViewList() override;
    // The slot that now shows the effect, -1 when it does not qualify (no
    // duration, neither cued nor playing), already shows or no slot is free.
    int PutInCueStatus(CEffect* effect);
    int PutInCueStatusByIndex(int index);
    // The once-a-second refresh of what plays.
    void UpdatePlayingStatus();

    // Editing and queries.
    plat::BOOL DeleteCue(int index);
    // Index -1 adds the effect as the last cue (before the end-of-show row);
    // any other index replaces the cue there. The list's result.
    int ReplaceOrAppend(int index, std::unique_ptr<CEffect> effect);
    void ClearTimeCode();
    void ClearFollowerCueNumbers();
    // numbers: decimal numbers stepping by `increment`, else letters A, B,
    // C, ... An increment that formats as 0.00 is refused with a message.
    void Renumber(bool numbers, bool numberWaitAuto, bool numberFollowed, double increment);
    // Selects and returns the first cue numbered at or after the number, the
    // end-of-show row when there is none.
    int GotoCueNumber(const std::string& text);
    CEffect* FindCueByNumber(const std::string& text) const;
    int FindInsertIndex(const std::string& text) const;
    plat::BOOL CopyCueToNumber(const std::string& from, const std::string& to);
    std::string GetCueNumber(int index) const;
    std::string GetAct(int index) const;
    std::string GetScene(int index) const;
    std::string GetPage(int index) const;
    plat::BOOL IsMemo(int index) const;
    // "Grp 1,2" for media and fade cues, "Not Patched" without groups, "" else.
    std::string GetPatchText(int index) const;
    void SetNotes(const std::string& text);
    void SetScriptInfo(const std::string& act, const std::string& scene, const std::string& page);
    void ShowScriptInfo();
    void ShowNotes();
    void ShowListFrame(bool show);
    void ShowArrayFrame(bool show);

    // Engine notifications, through the message window.
    plat::BOOL RedrawEffect(CEffect* effect) override;
    plat::BOOL OnEffectAutoStarted(int playMode, CEffect* effect) override;
    void OnRestartCue(int cueIndex) override;
    void OnRestart() override;
    plat::BOOL OnEffectFinished(CEffect* effect) override;
    plat::BOOL OnEffectReleased(CEffect* effect) override;
    void UpdateEffectStatus(CEffect* effect) override;
    plat::BOOL AddToCueStatus(CEffect* effect) override;
    plat::BOOL OnListCue() override;
    plat::BOOL OnListGo() override;
    plat::BOOL OnListPause() override;
    plat::BOOL OnListStop() override;
    plat::BOOL OnListSelect(int cueIndex) override;
    plat::BOOL OnListSelectNext() override;
    plat::BOOL OnListSelectPrevious() override;
    plat::BOOL OnListAdvance() override;

    // Only the cue list and array frames ask the save question.
    bool CanCloseFrame(plat::FrameWnd* frame) override;

    CCuesView* GetFirstCuesView() const;
    CArrayView* GetFirstArrayView() const;
    // The row of the end-of-show marker (the last row), -1 for an empty list.
    int GetEndIndex() const;

    CCueStatusSlots m_slots;
    // The row the last restart named (0 for none); the cue itself is kept
    // below, and this row follows it when the restart ends.
    int m_nRestartCue = 0;

private:
    void RaiseCueStatus(CEffect* effect);
    void RegisterHandlers();
    bool IsListOrArrayFrame(plat::FrameWnd* frame) const;
    bool IsListFrameVisible() const;
    bool IsArrayFrameVisible() const;
    void ShowFrameOf(plat::View* view, bool show);

    // The cue the waiting restart will start, and its persistent id; the
    // pointer is never followed unless it is still a row of the list.
    CEffect* m_pRestartTarget = nullptr;
    int m_nRestartId = 0;
};

// The command interface's operations on one effect; each does nothing and
// returns 0 for a null effect.
int CallEffectCue(CEffect* effect);
int CallEffectRestart(CEffect* effect);
int CallEffectPause(CEffect* effect);
int CallEffectStop(CEffect* effect);
