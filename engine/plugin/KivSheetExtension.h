/*
 * The property-sheet extension interface of KIV: a library that adds a page
 * of its own to the effect property sheet. Plain C, fixed-width types.
 *
 * An extension is a shared library named *.ext (any case) in the folder of
 * the kiv program; libraries anywhere else (a document's folder, the working
 * folder) are never loaded. It exports
 *
 *     KivSheetPage* extRegister(int32_t effect_type, void* context);
 *
 * which the sheet calls each time it opens on a CD, MCI, MIDI sequence, MIDI
 * command, wave, MIDI Show Control or plug-in effect, after the sheet's own
 * pages. The context is the effect's file name (const char*, zero-ended) for
 * wave and MIDI sequence effects, its command text (const char*) for MIDI
 * command effects, the plug-in's instance for plug-in effects, and null for
 * the others; it lives while the sheet is open. Returning null adds nothing,
 * and the library is unloaded again at once.
 *
 * The returned page stays the extension's: the sheet shows its widget, calls
 * it back on Apply/OK and Cancel, and calls destroy once it is done with it,
 * before the library is unloaded. Every call comes on the program's
 * user-interface thread.
 */
#ifndef KIV_SHEET_EXTENSION_H
#define KIV_SHEET_EXTENSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes; a page of another version is
 * not added. */
#define KIV_SHEET_EXTENSION_VERSION 1

/* The export every extension library has. */
#define KIV_SHEET_EXTENSION_ENTRY_NAME "extRegister"

/* Sent to the sheet window (send_message below): the answer is the sheet
 * object (a CEffectProperty*). */
#define KIV_WM_GET_EFFECTPROPERTY (0x8000 + 999)

typedef struct KivSheetPage {
    /* Filled by the extension. */
    uint32_t version;        /* KIV_SHEET_EXTENSION_VERSION */
    const char* caption;     /* the tab's text, UTF-8 */
    uint32_t caption_length; /* bytes of caption */
    /* A QWidget* made with the program's own toolkit, shown as the page's
     * body; the sheet deletes it when it is done with the page. May be null. */
    void* widget;
    void* user; /* handed back to every callback */
    /* OK or Apply; 0 keeps the sheet open. May be null. */
    int32_t (*apply)(void* user);
    /* Cancel. May be null. */
    void (*cancel)(void* user);
    /* The sheet is done with the page (its widget is gone already). May be
     * null. */
    void (*destroy)(void* user);

    /* Filled by the sheet when it adds the page. */
    uint32_t sheet_window;
    intptr_t (*send_message)(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
} KivSheetPage;

typedef KivSheetPage* (*KivSheetExtensionRegister)(int32_t effect_type, void* context);

#ifdef __cplusplus
}
#endif

#endif /* KIV_SHEET_EXTENSION_H */
