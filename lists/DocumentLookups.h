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

class CBaseDoc;
class CCuesDoc;
class CEffectsDoc;

// How many cue lists, effects lists and documents of every kind are open.
int CountCuesDocuments();
int CountEffectsDocuments();
int CountDocuments();
// The first open cue list, and the n-th counted from 1 (null for 0 or past
// the last).
CCuesDoc* GetFirstCuesDocument();
CCuesDoc* GetCuesDocument(int n);
// The document of the active document window when it is a cue list (an
// effects list), else null.
CCuesDoc* GetActiveCuesDocument();
CEffectsDoc* GetActiveEffectsDocument();
// Every open document is marked unmodified.
void ClearAllModifiedFlags();
// Every document describes its effects again, then every trigger effect.
void RefreshAllDocumentDescriptions();
// Settings: ShowIntegrity (default on).
bool IsShowIntegrityOn();
// Every cue list and effects list view checks its document's show
// integrity; a view whose check fails opens its failure notice.
void CheckIntegrityOfAllViews();
// Every document window marked to be activated (the workspace's active
// window) is unmarked and shown and activated.
void ActivateMarkedFrames();
