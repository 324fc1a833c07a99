#pragma once
// The cue status slots of a cue list: one slot per registered cue status
// view, each holding the effect that view shows or nothing (a free slot).
// Slot i is (view i, effect i). The slots own neither views nor effects: a
// view leaves when it is destroyed, an effect when it finishes, is released
// or removed, or the list panics.
// User-interface thread only.
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/Menu.h"

class CEffect;
class CCueStatusView;
namespace plat {
class CmdUI;
}

class CCueStatusSlots {
public:
    // How many items the Cue Status window list of a menu may take.
    static constexpr int kMenuItems = 16;

    // Appends the view with a free slot.
    void AddView(CCueStatusView* view);
    // Removes the slot of the view (the first match); true when found.
    bool RemoveView(CCueStatusView* view);
    // Frees every slot; how many held an effect.
    int ClearAll();
    // The first free slot takes the effect: its index, -1 when none is free.
    int AssignFree(CEffect* effect);
    // Frees every slot holding the effect; true when any did.
    bool Remove(CEffect* effect);
    // Frees the view's slot; true when the view has one.
    bool ClearView(CCueStatusView* view);
    // The first slot holding the effect, -1.
    int Find(const CEffect* effect) const;
    // The effect in the view's slot, null.
    CEffect* GetEffect(const CCueStatusView* view) const;
    // The caption of the frame of the slot's view; false when there is no
    // such view (or it has no frame).
    bool GetViewTitle(int index, std::string& text) const;

    // The Cue Status window list of a menu: one item per view in slot order,
    // as long as its frame has a caption, "&1 caption", ..., "&0 ..." for the
    // tenth (the caption's ampersands doubled), with ids from firstId on;
    // at most kMenuItems.
    std::vector<plat::RunTimeItem> MenuItems(plat::UINT firstId) const;
    // Puts those items in place of the list's items in the menu whose
    // placeholder (firstId) `ui` updates; the placeholder shows, disabled,
    // when there are none.
    void BuildMenu(plat::CmdUI* ui, plat::UINT firstId) const;

    int GetSize() const { return static_cast<int>(m_views.size()); }
    CCueStatusView* GetView(int index) const;
    CEffect* GetEffectAt(int index) const;

private:
    std::vector<CCueStatusView*> m_views;
    std::vector<CEffect*> m_effects;
};
