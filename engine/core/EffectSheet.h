#pragma once
// The one door to the effect property sheet, which every effect type opens
// from its Properties. The sheet itself lives with the program's windows
// (engine/sheets), outside the engine library, so the program installs the
// opener at start-up; without one an edit can only be cancelled. Both calls
// are for the user-interface thread.
namespace plat {
class Window;
}
class CEffect;
class CEffectEngine;
class CEffectList;

// Opens the sheet modally on `effect`; `workingCopy` (may be null) takes every
// edit at once so descriptions and previews follow. Returns 1 (OK) or 2 (cancel).
int OpenEffectPropertySheet(plat::Window* parent, CEffect* effect, CEffect* workingCopy);

using EffectSheetOpener = int (*)(plat::Window* parent, CEffect* effect, CEffect* workingCopy);
// Installs the opener behind the door; null restores the one that cancels.
// Returns the previous opener (null when none was installed).
EffectSheetOpener SetEffectSheetOpener(EffectSheetOpener opener);

// The list's mixer sheet: its wave and MIDI groups and its list triggers.
// Returns 1 (OK) or 2 (cancel; also without an installed opener).
int OpenListMixerSheet(CEffectEngine* engine, CEffectList* list);

using ListMixerSheetOpener = int (*)(CEffectEngine* engine, CEffectList* list);
ListMixerSheetOpener SetListMixerSheetOpener(ListMixerSheetOpener opener);
