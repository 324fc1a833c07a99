// The cue list view's Insert and Replace from an open effects list: their
// menus, built as they open, and the two commands.
#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/EffectsWindowMenu.h"
#include "lists/ViewHints.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Lets the cue view take the selected effects of an open effects list, either as new cues or in
// place of the selected one. The update handlers fill the two menus when asked through their
// placeholder, and otherwise enable a single item. An id minus the first id of its range is the
// index of a list in CEffectsWindowMenu, which menu and command each build anew, so both must see
// the lists in the same order. Effects are copied, so the source list stays as it was.
constexpr const char* kReplaceQuestion = "Are you sure you want to replace\n\n%s\n\n\twith\n\n%s?";
constexpr const char* kFollowerRefused = "Can not drop AUTOFOLLOW/WAIT at this location.";

// The selected effects of an effects list view, in row order.
std::vector<const CEffect*> SelectedEffects(const CEffectsView* view) {
    // The pointers still belong to the effects list; callers copy an effect before putting it
    // among the cues. The result is empty without a view, a document or a selection.
    std::vector<const CEffect*> effects;
    CEffectsDoc* doc = view ? view->GetDocument() : nullptr;
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list) return effects;
    for (int row : view->SelectedRows())
        if (const CEffect* effect = list->GetEffect(row)) effects.push_back(effect);
    return effects;
}

}  // namespace

void CCuesView::RegisterFromListHandlers() {
    AddCommandRange(ID_INSERT_FROM_LIST_FIRST, ID_INSERT_FROM_LIST_LAST,
                    [this](plat::UINT id) { InsertFromEffectsList(id); });
    AddUpdateRange(ID_INSERT_FROM_LIST_FIRST, ID_INSERT_FROM_LIST_LAST,
                   [this](plat::CmdUI* ui) { OnUpdateInsertFromList(ui); });
    AddCommandRange(ID_REPLACE_FROM_LIST_FIRST, ID_REPLACE_FROM_LIST_LAST,
                    [this](plat::UINT id) { ReplaceFromEffectsList(id); });
    AddUpdateRange(ID_REPLACE_FROM_LIST_FIRST, ID_REPLACE_FROM_LIST_LAST,
                   [this](plat::CmdUI* ui) { OnUpdateReplaceFromList(ui); });
}

// Replacing needs a real cue as its target, so the end-of-show row does not count.
bool CCuesView::CanReplaceFromList() const {
    CCuesDoc* doc = GetCuesDoc();
    int selected = GetSelectedIndex();
    return doc && selected >= 0 && selected != doc->GetEndIndex();
}

void CCuesView::OnUpdateInsertFromList(plat::CmdUI* ui) {
    CEffectsWindowMenu model;
    model.Build();
    // The placeholder stands for the whole menu, so all items are filled in at once; later calls
    // ask about one item by its id.
    if (plat::PlaceholderMenu(ui)) {
        plat::FillRunTimeItems(ui, ID_INSERT_FROM_LIST_FIRST, ID_INSERT_FROM_LIST_LAST,
                               model.MenuItems(ID_INSERT_FROM_LIST_FIRST, IsEditDesktop()));
        return;
    }
    ui->Enable(IsEditDesktop() && model.GetView(int(ui->m_nID - ID_INSERT_FROM_LIST_FIRST)));
}

void CCuesView::OnUpdateReplaceFromList(plat::CmdUI* ui) {
    // The lists are gathered only when there is a cue to replace.
    CEffectsWindowMenu model;
    if (CanReplaceFromList()) model.Build();
    if (plat::PlaceholderMenu(ui)) {
        // Item i must stand for view i, because the loop below disables items by that index.
        std::vector<plat::RunTimeItem> items =
            model.MenuItems(ID_REPLACE_FROM_LIST_FIRST, IsEditDesktop());
        // A list with nothing selected has nothing to replace with.
        for (size_t i = 0; i < items.size(); ++i)
            if (SelectedEffects(model.GetView(int(i))).empty()) items[i].enabled = false;
        plat::FillRunTimeItems(ui, ID_REPLACE_FROM_LIST_FIRST, ID_REPLACE_FROM_LIST_LAST, items);
        return;
    }
    CEffectsView* view = model.GetView(int(ui->m_nID - ID_REPLACE_FROM_LIST_FIRST));
    ui->Enable(IsEditDesktop() && view && !SelectedEffects(view).empty());
}

// Inserts copies of the selected effects and returns the row left selected, or -1 if the command
// could not start. A refused effect is passed over and reported once at the end.
int CCuesView::InsertFromEffectsList(plat::UINT id) {
    CCuesDoc* doc = GetCuesDoc();
    if (!doc || !doc->GetList() || !IsEditDesktop()) return -1;
    plat::WaitCursor wait;
    CEffectsWindowMenu model;
    model.Build();
    CEffectsView* source = model.GetView(int(id - ID_INSERT_FROM_LIST_FIRST));
    // The list behind the id may be gone by the time the command runs.
    if (!source) return -1;
    std::vector<const CEffect*> effects = SelectedEffects(source);
    const int selected = GetSelectedIndex();
    int place = selected >= 0 ? std::min(selected, doc->GetEndIndex())
                              : std::max(doc->GetEndIndex(), 0);
    bool refused = false;
    for (size_t i = 0; i < effects.size(); ++i) {
        const CEffect* effect = effects[i];
        // An autofollow or wait goes only where it means something.
        if (!CanPlaceCue(effect->GetType(), place)) {
            refused = true;
            continue;
        }
        int row = doc->InsertEffect(place, CloneForPlace(effect, place), false);
        if (row < 0) continue;
        place = row;
        // Steps on between effects, and after the last one only if it stands just above the end
        // row. With the end row at 5, two effects take rows 5 and 6 and row 7, the end, is
        // selected, ready for more. Inserted at row 2 instead, they take rows 2 and 3, and row 3
        // stays selected.
        if (i + 1 < effects.size() || place + 1 == doc->GetEndIndex()) ++place;
    }
    RefreshAllViews();
    SelectItem(place);
    if (refused) ShowStatusMessage(kFollowerRefused);
    return place;
}

// Puts the first selected effect in place of the selected cue and the others after it. Returns
// false if nothing was replaced; refused followers among the others do not change a true result.
bool CCuesView::ReplaceFromEffectsList(plat::UINT id) {
    CCuesDoc* doc = GetCuesDoc();
    CEffectList* list = doc ? doc->GetList() : nullptr;
    if (!list || !IsEditDesktop() || !CanReplaceFromList()) return false;
    CEffectsWindowMenu model;
    model.Build();
    std::vector<const CEffect*> effects =
        SelectedEffects(model.GetView(int(id - ID_REPLACE_FROM_LIST_FIRST)));
    if (effects.empty()) return false;
    const int row = GetSelectedIndex();
    // The replacement stands between the rows around the replaced cue, so
    // an autofollow or wait must mean something there.
    auto fits = [&](const CEffect* effect, int at, bool replacing) {
        // Refuses the same neighbours as CanPlaceCue, which only knows inserting. When replacing,
        // the row itself goes away and the next one is at + 1: a wait cannot replace row 1 if row
        // 2 is an autofollow, whatever row 1 holds.
        const int type = effect->GetType();
        if (type != EFFECT_AUTOFOLLOW && type != EFFECT_WAIT) return true;
        const int previous = list->GetType(at - 1);
        const int next = list->GetType(replacing ? at + 1 : at);
        if (at <= 0 || previous == EFFECT_WAIT || previous == type) return false;
        return next != type && next != EFFECT_AUTOFOLLOW;
    };
    // Tested before the question, so the operator is not asked about a replacement that cannot be
    // made.
    if (!fits(effects.front(), row, true)) {
        ShowStatusMessage(kFollowerRefused);
        return false;
    }
    CEffect* current = list->GetEffect(row);
    // Copied before the question, because the text shows the copy's description.
    std::unique_ptr<CEffect> copy = list->CreateEffect(effects.front());
    if (!current || !copy) return false;
    std::string cue = plat::Format("Q%s %s", current->m_strCueNumber.c_str(),
                                   current->GetDescription().c_str());
    std::string with = effects.size() > 1 ? "[Multiple Selections]" : copy->GetDescription();
    if (plat::MessageBox(plat::Format(kReplaceQuestion, cue.c_str(), with.c_str()), "KIV",
                         plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) {
        copy->Release(RELEASE_QUIET);
        return false;
    }
    // Remembered so that the rows in view before the change can be brought back after the new
    // selection is made.
    const int top = GetTopIndex();
    int last = doc->ReplaceOrAppend(row, std::move(copy));
    if (last < 0) return false;
    bool refused = false;
    // The first effect has already replaced the cue. Each other goes right after the last one that
    // landed: from row 3, three effects take rows 3, 4 and 5, and if the second is refused the
    // third takes row 4.
    for (size_t i = 1; i < effects.size(); ++i) {
        if (!fits(effects[i], last + 1, false)) {
            refused = true;
            continue;
        }
        int inserted = doc->InsertEffect(last + 1, CloneForPlace(effects[i], last + 1), false);
        if (inserted < 0) continue;
        last = inserted;
    }
    if (effects.size() > 1) RefreshAllViews();
    SelectItem(last);
    if (top >= 0) EnsureVisible(top);
    if (refused) ShowStatusMessage(kFollowerRefused);
    return true;
}
