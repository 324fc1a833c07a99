#pragma once
// The one door to the effect property sheet, which every effect type opens
// from its Properties.
namespace plat {
class Window;
}
class CEffect;

// Opens the sheet modally on `effect`; `workingCopy` (may be null) takes every
// edit at once so descriptions and previews follow. Returns 1 (OK) or 2 (cancel).
int OpenEffectPropertySheet(plat::Window* parent, CEffect* effect, CEffect* workingCopy);
