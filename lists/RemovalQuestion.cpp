/*
 * Works out which unpicked rows a removal would take along and asks the operator to agree.
 * ConfirmRemoval collects their names through ExtraRemovalNames, which relies on the list's
 * ListRemoval, and puts up a question only when there are some.
 */
#include "lists/RemovalQuestion.h"

#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

// Leading spaces are dropped and a blank description gives way to the type name: number "12" with
// "  Rain" gives "Q12 Rain".
std::string RemovalRowName(const CEffect* effect) {
    std::string number = effect->GetCueNumber();
    std::string description = effect->GetDescription();
    size_t first = description.find_first_not_of(' ');
    description = first == std::string::npos ? effect->GetTypeName() : description.substr(first);
    return number.empty() ? description : "Q" + number + " " + description;
}

std::vector<std::string> ExtraRemovalNames(const CEffectList& list,
                                           const std::vector<CEffect*>& picked) {
    // Two picked rows may take the same third row along, so a row is added only if it is neither
    // picked nor already collected. The vector keeps the order in which rows were found.
    std::vector<CEffect*> extras;
    for (CEffect* effect : picked)
        for (CEffect* going : list.ListRemoval(effect))
            if (std::find(picked.begin(), picked.end(), going) == picked.end() &&
                std::find(extras.begin(), extras.end(), going) == extras.end())
                extras.push_back(going);
    std::vector<std::string> names;
    for (CEffect* effect : extras) {
        std::string name = RemovalRowName(effect);
        // The list name is added only for a row with a known owner other than this list.
        const CEffectList* owner = effect->m_pOwnerList;
        if (owner && owner != &list) name += " (in " + owner->GetName() + ")";
        names.push_back(name);
    }
    return names;
}

std::string RemovalLines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "\n    " + name;
    return text;
}

bool ConfirmRemoval(const CEffectList& list, const std::vector<CEffect*>& picked, const char* verb,
                    const char* several) {
    if (picked.empty()) return true;
    std::vector<std::string> extras = ExtraRemovalNames(list, picked);
    if (extras.empty()) return true;
    // A single picked row is named itself; more than one goes by the caller's phrase.
    std::string what = picked.size() == 1 ? RemovalRowName(picked.front()) : several;
    std::string text = plat::Format("%s %s also removes:%s\n\nRemove them too?", verb, what.c_str(),
                                    RemovalLines(extras).c_str());
    // Any answer other than Yes counts as a refusal.
    return plat::MessageBox(text, "KIV", plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
}
