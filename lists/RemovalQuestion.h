#pragma once
// The question an edit asks before it removes more rows than the operator
// picked: removing a row takes the autofollow and wait rows after it along,
// and the cues (of any open list) that lose their target with it. The cue
// list view and the effects list view ask it alike. User-interface thread
// only.
#include <string>
#include <vector>

class CEffect;
class CEffectList;

// How the operator knows a row: "Q" + number + " " + description, or the
// description alone (the type name when there is none).
std::string RemovalRowName(const CEffect* effect);

// The rows that removing `picked` from `list` takes along besides them, each
// named once, in removal order; rows of another list say which.
std::vector<std::string> ExtraRemovalNames(const CEffectList& list,
                                           const std::vector<CEffect*>& picked);

// The names as indented lines, each on a line of its own.
std::string RemovalLines(const std::vector<std::string>& names);

// When removing `picked` takes other rows along, asks "<verb> <picked> also
// removes: ... Remove them too?"; `several` names more than one picked row
// ("these cues"). True when nothing else goes or the operator agreed.
bool ConfirmRemoval(const CEffectList& list, const std::vector<CEffect*>& picked, const char* verb,
                    const char* several);
