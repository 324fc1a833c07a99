/*
 * Keeps two parallel vectors, views and effects, in step so that the same index in both is one
 * slot, with null as the mark of a free slot. Views are added and removed as whole slots, while
 * effects come and go in place, so a slot freed in the middle is filled before later free ones.
 * Lookups go by pointer, and the menu list takes its captions from the frames of the views.
 */
#include "lists/CueStatusSlots.h"

#include <algorithm>

#include "lists/CueStatusView.h"
#include "platform/ui/Frame.h"

void CCueStatusSlots::AddView(CCueStatusView* view) {
    m_views.push_back(view);
    m_effects.push_back(nullptr);
}

bool CCueStatusSlots::RemoveView(CCueStatusView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    // The position is taken before the erase, which invalidates the iterator. The effect at the
    // same position must go too, or every later view would be paired with its neighbour's effect.
    auto at = it - m_views.begin();
    m_views.erase(it);
    m_effects.erase(m_effects.begin() + at);
    return true;
}

int CCueStatusSlots::ClearAll() {
    int held = 0;
    for (CEffect*& e : m_effects) {
        if (e) ++held;
        e = nullptr;
    }
    return held;
}

int CCueStatusSlots::AssignFree(CEffect* effect) {
    for (size_t i = 0; i < m_effects.size(); ++i) {
        if (m_effects[i] == nullptr) {
            m_effects[i] = effect;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CCueStatusSlots::Remove(CEffect* effect) {
    if (!effect) return false;
    bool found = false;
    for (CEffect*& e : m_effects) {
        if (e == effect) {
            e = nullptr;
            found = true;
        }
    }
    return found;
}

bool CCueStatusSlots::ClearView(CCueStatusView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    m_effects[static_cast<size_t>(it - m_views.begin())] = nullptr;
    return true;
}

int CCueStatusSlots::Find(const CEffect* effect) const {
    // Null stands for a free slot, so a search for it would report an empty slot as one that shows
    // the effect.
    if (!effect) return -1;
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    return it == m_effects.end() ? -1 : static_cast<int>(it - m_effects.begin());
}

CEffect* CCueStatusSlots::GetEffect(const CCueStatusView* view) const {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    return it == m_views.end() ? nullptr : m_effects[static_cast<size_t>(it - m_views.begin())];
}

CCueStatusView* CCueStatusSlots::GetView(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_views[static_cast<size_t>(index)];
}

CEffect* CCueStatusSlots::GetEffectAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_effects[static_cast<size_t>(index)];
}

bool CCueStatusSlots::GetViewTitle(int index, std::string& text) const {
    CCueStatusView* view = GetView(index);
    if (!view) return false;
    plat::FrameWnd* frame = view->GetParentFrame();
    if (!frame) return false;
    text = frame->GetWindowText();
    return true;
}

std::vector<plat::RunTimeItem> CCueStatusSlots::MenuItems(plat::UINT firstId) const {
    std::vector<plat::RunTimeItem> items;
    for (int slot = 0; slot < GetSize() && slot < kMenuItems; ++slot) {
        std::string caption;
        // Stopping at the first missing caption, not skipping it, keeps each item tied to its
        // slot: with firstId 100, slot 2 has id 102 and the number 3.
        if (!GetViewTitle(slot, caption) || caption.empty()) break;
        plat::RunTimeItem item;
        item.id = firstId + plat::UINT(slot);
        item.text = plat::NumberedItemText(slot + 1, caption);
        items.push_back(std::move(item));
    }
    return items;
}

void CCueStatusSlots::BuildMenu(plat::CmdUI* ui, plat::UINT firstId) const {
    plat::FillRunTimeItems(ui, firstId, firstId + kMenuItems - 1, MenuItems(firstId));
}
