/*
 * Builds the message for a list that failed its integrity check. IntegrityFailureText puts the
 * rows from IntegrityFailureRows between a fixed opening and a closing hint; both use the cues
 * flag to choose their wording.
 */
#include "lists/IntegrityNotice.h"

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "platform/core/Strings.h"

std::string IntegrityFailureRows(CEffectList* list, bool cues) {
    if (list == nullptr) return {};
    std::string rows;
    int named = 0, rest = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CEffect* effect = list->GetEffect(i);
        // Skipped entries still advance i, so "Row 5" is the fifth place in the list, not the
        // fifth failure.
        if (effect == nullptr || !effect->m_bError.load()) continue;
        // Past the limit, failures are only counted: 14 of them give 12 named rows and "and 2
        // more."
        if (named == kMaxIntegrityRows) {
            ++rest;
            continue;
        }
        ++named;
        std::string row = cues && !effect->m_strCueNumber.empty()
                              ? "Cue " + effect->m_strCueNumber
                              : plat::Format("Row %d", i + 1);
        rows += row + ": " + effect->GetDescription() + "\n";
    }
    if (rest > 0) rows += plat::Format("and %d more.\n", rest);
    return rows;
}

std::string IntegrityFailureText(const std::string& title, CEffectList* list, bool cues) {
    const char* kind = cues ? "cues" : "effects";
    std::string text = plat::Format(
        "%s has FAILED show integrity. Some %s are no longer valid and are marked with black "
        "Xs. Please verify them.",
        title.c_str(), kind);
    const std::string rows = IntegrityFailureRows(list, cues);
    // Rows end in a line break and the hint begins with one, which leaves a blank line between
    // them.
    if (!rows.empty()) text += "\n\n" + rows;
    text += plat::Format(
        "\nYou may also attempt to locate missing wave and MIDI files with Locate Files... in the "
        "%s menu of this list's window.",
        cues ? "Cues" : "Effects");
    return text;
}
