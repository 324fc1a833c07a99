#pragma once
// The base of every effect: one cue row of a cue list or one entry of an
// effects list. It holds what every effect type shares, the run-time state
// the lists and the program watch, and the default behaviour of every
// operation, including the state messages posted to the document.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/ChannelMixer.h"
#include "engine/core/EffectMemory.h"
#include "engine/core/EffectRows.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/HotKey.h"
#include "engine/core/LoopEffect.h"
#include "platform/core/Archive.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/Window.h"

class CEffectList;

// What an effect's integrity check reads from files, read away from the
// user-interface thread: a show opening checks thousands of cues. Made by the
// effect on the user-interface thread, run on any thread (it touches no
// effect and no setting), then handed back to the effect's IntegrityCheckWith.
class CIntegrityProbe {
public:
    virtual ~CIntegrityProbe() = default;
    virtual void Run() = 0;
};

class CEffect {
public:
    // notifyWindow: the document's message window (0 when none yet).
    explicit CEffect(plat::HWND notifyWindow = 0);
    // For a stored record to be read into (see EffectForLoading): made apart,
    // the effect does not take the engine's master mixer (the record holds
    // every assignment of the current format).
    CEffect(plat::HWND notifyWindow, EffectForLoading how);
    // The factory's copy (see CEffectList::CreateEffect).
    CEffect(const CEffect& source);
    CEffect& operator=(const CEffect&) = delete;
    virtual ~CEffect();

    // Effects have memory of their own (see EffectMemory.h).
    static void* operator new(std::size_t size) { return TakeEffectMemory(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        GiveBackEffectMemory(block, size);
    }

    // Virtual operations, in the order the library exports them.
    virtual void SetDuration(int ms);
    virtual int SetGroupVolume(int group, int left, int right);
    virtual int Properties(plat::Window* parent);
    virtual void Serialize(plat::Archive& ar, CEffectRows* owner);
    // On the user-interface thread, once a record read apart is in its list:
    // what the constructor and Serialize left out apart (the triggers enter
    // their registries).
    virtual void CompleteReadApart();
    virtual int Cue();
    virtual int ApplyChanges();
    virtual int Play(int mode);
    virtual int Pause();
    virtual int Stop();
    virtual int StopInGroup(int group);
    virtual int Seek(int mode, int value);
    virtual int Goto(int ms, int keepRunning);
    virtual int Release(int reason);
    virtual void AdjustVolume(CChannelMixer& levels);
    virtual int IntegrityCheck();
    virtual std::string GetDescription() const;
    virtual std::string GetTypeName() const;
    virtual std::string GetListText() const;
    virtual void GetDetails(std::string& text) const;
    virtual void RefreshDescription();
    virtual int HasDuration() const;
    // A new object of the same class made by the copy constructor; the
    // factory's copy operation calls it.
    virtual std::unique_ptr<CEffect> Clone() const;

    // References to other effects (fade, stop, restart and trigger effects).
    enum TargetDrop { TARGET_NONE = 0, TARGET_GONE = 1, TARGET_KEPT = 2 };
    // The effect is about to be removed: TARGET_GONE when this effect loses its
    // purpose with it (and goes too), TARGET_KEPT when it dropped the reference
    // and stays, TARGET_NONE when it did not refer to it.
    virtual int DropTarget(CEffect* removed);
    // One effect replaces another in its row: refer to the replacement instead.
    virtual void ReplaceTarget(CEffect* old, CEffect* replacement);
    // After the whole list record is read: effects that name their target by
    // row find it now.
    virtual void ResolveTargetAfterLoad(CEffectList* list);
    // The action of a trigger effect; 0 for every other type.
    virtual int GetTriggerAction() const;
    // The file reading part of IntegrityCheck as a probe; nullptr for an
    // effect whose check reads no file.
    virtual std::unique_ptr<CIntegrityProbe> MakeIntegrityProbe();
    // IntegrityCheck with what `probe` (made by this effect, run since) read:
    // the same result and marks. A probe that no longer fits the effect (its
    // file was changed meanwhile) is left aside and the effect reads again.
    virtual int IntegrityCheckWith(const CIntegrityProbe& probe);

    void AdjustTime();
    // Where a scrub by `mode` (relative, percent of the length, absolute)
    // and `value` moves the position, held to 0..`upper`.
    int ScrubPosition(int mode, int value, long long upper) const;
    int GetPercent();
    void GetGroupVolume(int group, int& left, int& right) const;
    int GetChannels(int* groups) const;  // room for at least 9
    std::string GetKeyboardTriggerDescription();
    std::string GetMidiTriggerDescription() const;
    std::string GetCueNumber() const { return m_strCueNumber; }
    void Assign(const CEffect& old);
    // Re-enters the hot key and MIDI trigger in their registries by their flags.
    void ReloadTriggers();
    // Takes the clock's present time as the stamp (learning time code).
    void StampFromClock();

    int GetType() const { return m_nType; }
    int GetState() const { return m_nState.load(); }
    void SetState(int state) { m_nState.store(state); }
    int GetLength() const { return m_nLength.load(); }
    int GetPosition() const { return m_nPosition.load(); }
    CEffectList* GetOwnerList() const { return m_pOwnerList; }

    // Shared settings.
    CChannelMixer m_assignments;
    CChannelMixer m_liveLevels;
    int m_bTimeCode = 0;
    int m_nStampHours = 0;
    int m_nStampMinutes = 0;
    int m_nStampSeconds = 0;
    int m_nStampFrames = 0;
    int m_bHotKey = 0;
    CHotKey m_hotKey;
    int m_bHotMidi = 0;
    CHotMidi m_hotMidi;
    CLoopEffectList m_segments;
    int m_nType = EFFECT_NONE;
    std::string m_strTypeName = "???";
    std::atomic<int> m_bError{0};
    int m_nReserved = 0;
    std::string m_strDescription;
    std::string m_strFilePath;
    std::string m_strCueNumber;
    std::string m_strNotes;
    std::string m_strAct;
    std::string m_strScene;
    std::string m_strPage;

    // Run-time state: read by the program and by timer threads.
    std::atomic<int> m_nState{STATE_IDLE};
    std::atomic<int> m_nStateBeforeSeek{STATE_IDLE};
    std::atomic<int> m_nLength{0};
    std::atomic<int> m_nPosition{0};
    std::atomic<plat::DWORD> m_nLastTick{0};
    plat::HWND m_hNotifyWnd = 0;
    plat::HWND m_hListWnd = 0;
    CEffectList* m_pOwnerList = nullptr;
    int m_nChangeLevel = 0;
    double m_dSortKey = 0.0;
    int m_nPlayCount = 1;
    int m_nPlaysLeft = 0;
    int m_bCustomDescription = 0;
    int m_nId = 0;
    plat::CriticalSection m_lock;

protected:
    void Notify(plat::UINT message, plat::WPARAM wParam) const;
    // Properties of the effects edited on a working copy: a cued effect is
    // released first and cued again afterwards (its timer or buffers then
    // follow the edit); after OK an emptied description is rebuilt.
    int EditWithWorkingCopy(plat::Window* parent);
    // The form of Goto shared by media effects: cue, locate, play or pause.
    int MediaGoto(int ms, int keepRunning);
    // The end of a scrub for an effect whose own Play starts it from the
    // seeking state: back to the state it had when the scrub began.
    void ReturnFromScrub();
};

// The stamp's time in milliseconds; the fourth field counts as milliseconds.
plat::DWORD StampMilliseconds(const CEffect& effect);
