#include "engine/core/EffectSheet.h"

// The sheet and its pages are built with the property-page work; until they
// are, an edit can only be cancelled, which changes nothing.
int OpenEffectPropertySheet(plat::Window*, CEffect*, CEffect*) { return 2; }
