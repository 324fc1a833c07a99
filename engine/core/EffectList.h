#pragma once
// The ordered effects of one document (a cue list or an effects list) with
// its two output-group sets and list triggers. It is a hidden child window
// of the document's message window: effects post their releases to it and
// it chains autofollow and wait rows from them.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/HotKey.h"
#include "engine/core/SubMixer.h"
#include "platform/core/Window.h"

class CEffectEngine;
class CListRecord;

class CEffectList : public plat::Window, public CEffectRows {
public:
    enum Kind { LIST_CUES = 0, LIST_EFFECTS = 1 };
    static constexpr int kListTriggers = 6;

    // owner: the document's message window (may be null in an engine without
    // documents); isEffectsList: 0 cue list, 1 effects list.
    CEffectList(plat::Window* owner, int isEffectsList);
    ~CEffectList() override;

    // Factory and editing (indexes are 0-based rows). The factory's effects
    // belong to the caller until a list takes them.
    std::unique_ptr<CEffect> CreateEffect(int type);
    // An effect of `type` for a stored record to be read into (see
    // EffectForLoading); otherwise as CreateEffect.
    std::unique_ptr<CEffect> CreateEffectForLoading(int type);
    std::unique_ptr<CEffect> CreateEffect(const CEffect* source);
    std::unique_ptr<CEffect> CopyEffect(int index);
    // The list takes the effect; its row, or -1 when there was no effect.
    int InsertEffect(int index, std::unique_ptr<CEffect> effect);
    int NewEffect(int index, int type, const std::string& cueNumber);
    int NewEffect(int index, int type, const std::string& cueNumber, const std::string& path);
    // The list takes the replacement and destroys the effect it replaces; -1
    // (and the replacement destroyed) when the row or the replacement is missing.
    int ReplaceEffect(int index, std::unique_ptr<CEffect> replacement);
    int RemoveEffect(CEffect* effect);
    int RemoveEffect(int index);
    // What RemoveEffect(effect) would take, the effect first, then the
    // following autofollow and wait rows and the effects (of any open list)
    // that lose their purpose with it; nothing changes. Empty when the effect
    // is not a row of this list.
    std::vector<CEffect*> ListRemoval(const CEffect* effect) const;
    void RemoveAll();

    // Lookups. GetIndex answers from a table of rows by effect, built once
    // the rows stay unchanged for a few lookups (storing a show looks up every
    // fade, stop, restart and trigger target); -1 for anything that is not a
    // row, a pointer to an effect that has gone included (never followed).
    // User-interface thread only, like the rows themselves.
    CEffect* GetEffect(int index) const override;
    int GetIndex(const CEffect* effect) const override;
    int GetCount() const { return static_cast<int>(m_effects.size()); }
    int GetType(int index) const;
    int IsAutofollow(int index) const;
    int IsWait(int index) const;
    int FindIndexById(int id) const;
    CEffect* FindCueNumber(const std::string& cueNumber, int start) const;
    int GetChannels(int index, int* groups) const;
    std::string GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    void SetListLetter(const std::string& letter);
    std::string GetListLetter() const { return m_strLetter; }
    std::string GetListNumber() const { return m_strDigit; }
    void RefreshDescriptions();
    int AdjustVolume();
    int IntegrityCheck();
    // The same check in two steps, for one whose files are read on another
    // thread: the probes of the effects whose check reads files (made here,
    // on the user-interface thread), then, once they have run, the check of
    // every effect the list holds by then: with its probe when it has one.
    using IntegrityProbes = std::unordered_map<const CEffect*, std::unique_ptr<CIntegrityProbe>>;
    IntegrityProbes MakeIntegrityProbes();
    int IntegrityCheck(const IntegrityProbes& probes);
    int Attributes(int index);
    // The list's mixer sheet (groups and list triggers); 1 after OK.
    int Attributes(CEffectEngine* engine);
    int GetKind() const { return m_nKind; }
    plat::Window* GetOwnerWindow() const { return m_pOwner; }
    plat::HWND GetOwnerHwnd() const;

    // Play logic.
    int Cue(int index);
    int Play(int index, int mode);
    int PlaySample(int index);
    int Pause(int index);
    int Stop(int index);
    int Seek(int index, int mode, int value);
    void Panic();
    int ReleaseAll();
    int PauseAll();
    int ResumeAll();
    int Goto(plat::DWORD clockMs);
    void TimeCode(int on);

    // The list record. Loading an unknown effect type stops at that entry,
    // tells the operator and marks the list incomplete; a damaged record
    // does the same and the archive's exception goes on to the caller.
    void Serialize(plat::Archive& ar);
    // True after a load that did not bring every cue back; the document must
    // not save over its file without the operator's say.
    bool IsLoadIncomplete() const { return m_bLoadIncomplete; }
    void ClearLoadIncomplete() { m_bLoadIncomplete = false; }
    // Takes the rows and the list's fields of a record read apart, on the
    // user-interface thread, as Serialize would have read them from the same
    // bytes: the rows get the list's windows, owner and ids in their order,
    // enter their triggers, and the list is finished as after a load. The
    // record is left without rows. The list must be empty (RemoveAll).
    void AdoptRecord(CListRecord& record);

    // List triggers by trigger code (7, 8, 9, 13, 14, 15; others: slot 0 / nothing).
    CHotKey& GetHotKey(int code);
    void SetHotKey(int code, const CHotKey& key);
    CHotMidi& GetHotMidi(int code);
    void SetHotMidi(int code, const CHotMidi& trigger);
    void ReloadTriggers();

    void SortByTimeCode();
    void SortByCueNumber();
    void SortByDescription();
    void SortByType();

    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    CSubMixer m_waveGroups{8};
    CSubMixer m_midiGroups{8};
    int m_nCurrentIndex = 0;
    CHotKey m_listHotKeys[kListTriggers];
    CHotMidi m_listHotMidis[kListTriggers];
    int m_bKeyboardTriggers = 0;
    int m_bMidiTriggers = 0;
    int m_bMSC = 1;
    int m_bTimeCodeSchedule = 0;
    int m_bLearnTimeCode = 0;
    int m_nIdCounter = 0;

protected:
    void PostNcDestroy() override;

private:
    // An effect of `type` made by what `find` gives for it; the list's own.
    std::unique_ptr<CEffect> MakeEffect(int type, EffectCreator (*find)(int));
    // The effect's row pointer, now owned by the list; null when there was none.
    CEffect* Insert(int index, std::unique_ptr<CEffect> effect);
    void OnEffectReleased(int reason, CEffect* effect);
    // The effect if it is still in this list, else null: messages carry
    // pointers that may have gone meanwhile.
    CEffect* LiveEffect(plat::LPARAM lParam) const;
    void CollectRemoval(CEffect* effect, std::vector<CEffect*>& removal,
                        std::set<CEffectList*>& affected);
    void CollectFollowers(CEffect* effect, std::vector<CEffect*>& removal,
                          std::set<CEffectList*>& affected);
    void ForgetEffect(CEffect* effect);

    plat::Window* m_pOwner = nullptr;
    std::vector<CEffect*> m_effects;
    int m_nKind = LIST_CUES;
    std::string m_strName;
    std::string m_strLetter;
    std::string m_strDigit;
    CEffect* m_pPendingAutofollow = nullptr;
    bool m_bDestroying = false;
    bool m_bLoadIncomplete = false;

    // Counts every change of the rows (added, removed, replaced, moved), so a
    // walk over a snapshot knows when it must look again.
    unsigned m_nRowEdits = 0;

    // GetIndex's table: open addressing over the effects' addresses, valid
    // while m_nRowEdits is m_nIndexedEdits. Between edits that come one
    // after another (a removal looks its rows up as it goes) the rows are
    // searched instead, until as many lookups have been made as a rebuild
    // costs, so no pattern of edits pays more than twice the plain search.
    struct RowSlot {
        const CEffect* effect = nullptr;
        int row = -1;
    };
    mutable std::vector<RowSlot> m_rowTable;
    mutable unsigned m_nIndexedEdits = 0;
    mutable size_t m_nIndexedRows = 0;
    mutable bool m_bRowTableValid = false;
    mutable unsigned m_nLookupEdits = 0;  // the edit count the lookups below were made at
    mutable int m_nSearchesSinceEdit = 0;
    int SearchRows(const CEffect* effect) const;
    void BuildRowTable() const;

    // The next persistent id; never past the largest int.
    int NextId();
    void FinishLoading(int lastType);
    template <class Less>
    void SortBetweenEndRows(Less less);
    // Calls f for every row the list has now, skipping one that has left the
    // list by the time its turn comes: f may add and remove rows.
    template <class F>
    void ForEachRow(F f);
};
