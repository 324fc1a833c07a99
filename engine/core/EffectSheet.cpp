#include "engine/core/EffectSheet.h"

namespace {
EffectSheetOpener g_opener = nullptr;
ListMixerSheetOpener g_mixerOpener = nullptr;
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

int OpenListMixerSheet(CEffectEngine* engine, CEffectList* list) {
    if (!g_mixerOpener || list == nullptr) return 2;
    return g_mixerOpener(engine, list) == 1 ? 1 : 2;
}

ListMixerSheetOpener SetListMixerSheetOpener(ListMixerSheetOpener opener) {
    ListMixerSheetOpener previous = g_mixerOpener;
    g_mixerOpener = opener;
    return previous;
}
