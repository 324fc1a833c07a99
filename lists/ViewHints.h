#pragma once

// The lHint values of UpdateAllViews for the cue list and effects list
// documents. The hint objects that go with them live in lists/Hints.h.
//
// Threading: plain values, usable anywhere.

enum ViewHint : long {
    HINT_REFRESH_ALL = 0,   // the list changed as a whole
    HINT_EFFECT_ROW = 1,    // understood by the views, never raised
    HINT_SCRIPT_INFO = 2,   // act, scene and page of the current cue
    HINT_NOTES = 4,         // notes of the current cue
    HINT_CUE_STATUS = 8,    // an effect's time or state changed
    HINT_EFFECT_DONE = 16,  // an effect finished or is being removed
    HINT_TITLE = 32,        // frame titles are to be rebuilt
};
