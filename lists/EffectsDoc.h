#pragma once
// The document of an effects list: a library of effects the operator
// auditions and drags into cue lists. Its list has no end marker, no
// current-cue logic and no list triggers; the engine's list notifications
// reach the base operations, which do nothing.
//
// Threading: user-interface thread only.
#include <string>

#include "lists/BaseDoc.h"

class CEffectsView;

// Command id of Check Effects Integrity.
constexpr plat::UINT ID_CHECK_EFFECTS_INTEGRITY = 32878;

class CEffectsDoc : public CBaseDoc {
public:
    CEffectsDoc();
    ~CEffectsDoc() override;

    // Every effects list view shows the text in its frame's status bar.
    void ShowStatusMessage(const std::string& text) override;
    // The autosave copy with this kind's header and file-name prefix.
    plat::BOOL Autosave() override;
    // Redraws the effect's row in every effects list view; FALSE when the
    // effect is not in the list.
    plat::BOOL RedrawEffect(CEffect* effect) override;
    // The views hear of a finished or departing effect at once
    // (HINT_EFFECT_DONE), before a removed effect is deleted.
    plat::BOOL OnEffectFinished(CEffect* effect) override;

    // The current row of the first effects list view, -1 without one.
    int GetCurrentIndex() const;
    // Removes the effect at `index`; the caller refreshes its views.
    plat::BOOL DeleteEffect(int index);
    // Cues and plays the effect from its start to audition it.
    void PlaySample(int index);
    void SortByType();
    void SortByDescription();

private:
    CEffectsView* FirstEffectsView() const;
};
