#pragma once
// The menu model of the open effects lists, for the cue list view's Insert
// and Replace from an effects list: one entry per effects list that holds at
// least one effect (its first view), in template and document order, at
// most 16 in a menu. Each entry names the list and what is selected in it.
// Built afresh for each menu opening or command, never kept.
//
// Threading: user-interface thread only.
#include <string>
#include <vector>

#include "platform/ui/Menu.h"

class CEffectsView;

class CEffectsWindowMenu {
public:
    static constexpr int kMaxEntries = 16;

    CEffectsWindowMenu() = default;
    ~CEffectsWindowMenu() { Clear(); }

    // Every open effects list with an effect, in order.
    void Build();
    void Clear() { m_views.clear(); }
    int GetCount() const { return int(m_views.size()); }
    // The entry of a number from 0; null past the end.
    CEffectsView* GetView(int index) const;

    // An entry's text: the list's title, " - ", and the one selected
    // effect's description cut to 25 characters, "[Nothing Selected]" or
    // "[Multiple Selections]".
    static std::string EntryText(const std::string& title,
                                 const std::vector<std::string>& selectedDescriptions);
    static std::string EntryText(const CEffectsView* view);
    // The menu items for the entries, with ids from `firstId`, numbered
    // 1 to 9, then 0, 1 and so on, at most 16; enabled as asked.
    std::vector<plat::RunTimeItem> MenuItems(plat::UINT firstId, bool enabled) const;

private:
    std::vector<CEffectsView*> m_views;
};
