#include "engine/core/EffectSheet.h"

namespace {
EffectSheetOpener g_opener = nullptr;
}  // namespace

// Until the program installs the sheet (engine tests never do), an edit can
// only be cancelled, which changes nothing.
int OpenEffectPropertySheet(plat::Window* parent, CEffect* effect, CEffect* workingCopy) {
    if (!g_opener) return 2;
    return g_opener(parent, effect, workingCopy) == 1 ? 1 : 2;
}

EffectSheetOpener SetEffectSheetOpener(EffectSheetOpener opener) {
    EffectSheetOpener previous = g_opener;
    g_opener = opener;
    return previous;
}
