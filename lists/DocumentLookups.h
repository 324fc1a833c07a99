#pragma once
// Walks over every open list document of the application.
//
// Threading: user-interface thread only.

// Rebuilds the descriptions of trigger effects in every open document and
// redraws them: they name lists and cues that may have changed.
void RevalidateEffectsInAllDocuments();

// Lets the engine describe the effects of every registered list again.
// Nothing without an engine.
void RefreshEngineDescription();

// Every open list document writes its autosave copy (cue lists and effects
// lists each with their own header and prefix).
void AutosaveAllDocuments();
