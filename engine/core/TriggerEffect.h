#pragma once
// A control row that performs one action when played: on a row or on the
// whole of a cue list found by its name among the open lists (so a trigger
// in one document drives another), on the engine, or on the time-code
// clock; then it ends at once, released as finished so that a following
// autofollow or wait goes on. The target row is remembered by its
// persistent id in the file and by pointer while the lists are open.
//
// User-interface thread only. The pointers to the target list and row are
// caches: they are compared with the open lists and rows before use and
// followed only once found among them.
#include <string>

#include "engine/core/Effect.h"

class CTriggerEffect : public CEffect {
public:
    explicit CTriggerEffect(plat::HWND notifyWindow = 0);
    CTriggerEffect(plat::HWND notifyWindow, EffectForLoading how);
    // List name, target row and index, action and time; no id, no cached list.
    CTriggerEffect(const CTriggerEffect& source);

    int Properties(plat::Window* parent) override;
    // Behind the effect's record: the target's id (not in lists of versions
    // 500 to 510), the list name, the action, the clock time, the target's
    // row in the target list.
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // Finds the target again, then the base cue.
    int Cue() override;
    // Acts, then releases itself as finished whatever happened. An effect
    // action whose row is gone fails and does nothing.
    int Play(int mode) override;
    int Pause() override;
    int IntegrityCheck() override;
    // "Play Effect: {A} Act Two "Q12 Door"", "Go List: {A} Act Two",
    // "Set Clock to 01:02:03.04" ...
    void RefreshDescription() override;
    std::unique_ptr<CEffect> Clone() const override;

    // Losing its target row leaves the trigger without purpose: it goes too.
    int DropTarget(CEffect* removed) override;
    // The replacement's id is taken at the next save.
    void ReplaceTarget(CEffect* old, CEffect* replacement) override;
    // Triggers of files without ids mark the document changed, so that it is
    // saved with them; then the target is found.
    void ResolveTargetAfterLoad(CEffectList* list) override;
    int GetTriggerAction() const override { return m_nAction; }

    // The open cue list of the trigger's list name; a cached list that got a
    // new name stays the target and lends the trigger its new name.
    CEffectList* FindTargetList();
    // Brings the target row up to date with the open lists: the cached row,
    // else the row of the target's id; only a trigger that never had an id
    // (lists saved before ids existed) goes by the stored row. A cached row
    // found in the list lends the trigger its id.
    void ResolveTarget();
    // The target row when it is in the target list, else null.
    CEffect* GetTargetEffect();
    void SetTarget(CEffect* effect) {
        m_pTargetEffect = effect;
        m_nTargetId = -1;
    }

    // The name shown for an action code; empty for codes without one.
    static std::string GetActionName(int action);

    std::string m_strListName;
    int m_nTargetIndex = -1;
    int m_nAction = ACTION_PLAY_EFFECT;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    int m_nFrames = 0;
    int m_nTargetId = -1;

private:
    int DoAction(CEffectList* list, int index);

    CEffect* m_pTargetEffect = nullptr;    // not owned
    CEffectList* m_pTargetList = nullptr;  // not owned
    // While the action runs: a chain of triggers that comes back here ends.
    bool m_bActing = false;
};
