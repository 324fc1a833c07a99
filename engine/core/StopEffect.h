#pragma once
// A control row that stops a set of other rows of its list when it is
// played, then ends at once (released as finished, so that a following
// autofollow or wait goes on). It never shows as playing.
#include <vector>

#include "engine/core/Effect.h"

class CStopEffect : public CEffect {
public:
    explicit CStopEffect(plat::HWND notifyWindow = 0);
    CStopEffect(plat::HWND notifyWindow, EffectForLoading how);
    // A copy starts with no targets: they are chosen for the row it becomes.
    CStopEffect(const CStopEffect& source);

    // Targets in the order they were chosen. An entry may be null after
    // loading (a stored row that named no effect); it counts in the record
    // but not as a target.
    void AddTarget(CEffect* effect);
    // 1 when the effect was among the targets (every entry of it goes).
    int RemoveTarget(CEffect* effect);
    int HasTarget(CEffect* effect) const;
    void RemoveAllTargets();
    // 1 when no entry names an effect.
    int IsEmpty() const;
    int GetEntryCount() const { return static_cast<int>(m_targets.size()); }
    // Null for a null entry or an index out of range.
    CEffect* GetEntry(int index) const;

    int Properties(plat::Window* parent) override;
    // Behind the effect's record: the entry count, then each entry's row
    // (-1 for a null entry or an effect not in the list).
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // Only from cued: stops every target, then releases itself as finished.
    // 0 (and the error flag) when it has no target.
    int Play(int mode) override;
    int Pause() override;
    int IntegrityCheck() override;
    // "STOP", "STOP Q12 <description>" or "STOP Q1, Q2, Q?". A lone null
    // entry adds nothing; a null first entry among several reads "Q?".
    void RefreshDescription() override;
    std::unique_ptr<CEffect> Clone() const override;

    // Losing the last target leaves the stop without purpose: it goes too.
    int DropTarget(CEffect* removed) override;
    // The replacement becomes the last target.
    void ReplaceTarget(CEffect* old, CEffect* replacement) override;

private:
    std::vector<CEffect*> m_targets;  // not owned
};
