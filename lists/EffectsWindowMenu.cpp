/*
 * Gathers one view from each open document that holds effects and words a menu entry for it. Build
 * fills a vector of view pointers; MenuItems and GetView then read it by the same position, so a
 * chosen id less firstId is the index to pass to GetView. The pointers are borrowed and go stale
 * once a view is destroyed, so Build has to run again before each use.
 */
#include "lists/EffectsWindowMenu.h"

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "platform/ui/App.h"
#include "platform/ui/DocTemplate.h"

namespace {

constexpr size_t kDescriptionChars = 25;

// The first `count` characters of a UTF-8 text: a character is never cut.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Tested before counting, so the cut falls on the first byte of the next character:
            // with a count of 25, where the 26th starts. A text of exactly 25 characters leaves
            // the loop and is returned whole.
            if (chars == count) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

}  // namespace

void CEffectsWindowMenu::Build() {
    Clear();
    plat::WinApp* app = plat::GetApp();
    if (!app) return;
    for (const auto& docTemplate : app->GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments()) {
            auto* effects = dynamic_cast<CEffectsDoc*>(doc.get());
            // dynamic_cast yields null for documents of other kinds, which are passed over here
            // together with empty lists.
            if (!effects || !effects->GetList() || effects->GetList()->GetCount() < 1) continue;
            for (plat::View* view : effects->GetViews())
                if (auto* first = dynamic_cast<CEffectsView*>(view)) {
                    m_views.push_back(first);
                    // One entry per document, even when several views show the same list.
                    break;
                }
        }
}

CEffectsView* CEffectsWindowMenu::GetView(int index) const {
    return index >= 0 && index < GetCount() ? m_views[size_t(index)] : nullptr;
}

std::string CEffectsWindowMenu::EntryText(const std::string& title,
                                          const std::vector<std::string>& selected) {
    std::string text = title + " - ";
    if (selected.empty()) return text + "[Nothing Selected]";
    if (selected.size() > 1) return text + "[Multiple Selections]";
    return text + FirstCharacters(selected.front(), kDescriptionChars);
}

std::string CEffectsWindowMenu::EntryText(const CEffectsView* view) {
    CEffectsDoc* doc = view ? view->GetDocument() : nullptr;
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list) return {};
    std::vector<std::string> selected;
    for (int row : view->SelectedRows())
        if (CEffect* effect = list->GetEffect(row)) selected.push_back(effect->GetDescription());
    return EntryText(doc->GetTitle(), selected);
}

std::vector<plat::RunTimeItem> CEffectsWindowMenu::MenuItems(plat::UINT firstId,
                                                             bool enabled) const {
    std::vector<plat::RunTimeItem> items;
    for (int i = 0; i < GetCount() && i < kMaxEntries; ++i) {
        plat::RunTimeItem item;
        // Ids follow the position: with firstId 100 the third entry gets 102 and belongs to
        // GetView(2).
        item.id = firstId + plat::UINT(i);
        item.text = plat::NumberedItemText(i + 1, EntryText(m_views[size_t(i)]));
        item.enabled = enabled;
        items.push_back(std::move(item));
    }
    return items;
}
