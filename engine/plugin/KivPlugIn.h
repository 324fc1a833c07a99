/*
 * The plug-in interface of KIV, for plug-in writers. Plain C, fixed-width
 * types, nothing else from KIV needed to build against it.
 *
 * A plug-in is a shared library named *.plg or *.oem (any case) in the folder
 * of the kiv program; libraries anywhere else are never loaded. It exports
 *
 *     int32_t Entry(KivPlugInCall* call);
 *
 * The host calls Entry with a fresh KivPlugInCall for every command: the
 * command code, its arguments and the fields the plug-in gave at
 * PLUGIN_REGISTER. The plug-in answers through the return value and through
 * the answer fields of that same structure. The structure lives only for the
 * call: keep nothing that points into it.
 *
 * Threads: every command comes on the program's user-interface thread, one at
 * a time, except PLUGIN_MIDI_MESSAGE, which comes on the MIDI drivers'
 * threads and may arrive while another command runs. Each call has its own
 * structure, so the two never see each other's arguments, but a plug-in that
 * shares its own state between them must guard it.
 *
 * Text is UTF-8 with an explicit length; it need not end in a zero byte.
 */
#ifndef KIV_PLUGIN_H
#define KIV_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes. A plug-in built for another
 * version is left out when it loads. */
#define KIV_PLUGIN_VERSION 1

/* The name of the entry point every plug-in library exports. */
#define KIV_PLUGIN_ENTRY_NAME "Entry"

/* Plug-ins with this id receive PLUGIN_MIDI_MESSAGE. */
#define KIV_PLUGIN_MIDI_TAP_ID 33807

/* Effect types 240 to 255 are played by the plug-in whose id is the type. */
#define KIV_PLUGIN_FIRST_EFFECT_TYPE 240
#define KIV_PLUGIN_LAST_EFFECT_TYPE 255

/* Command codes; 11 and 17 are not used. */
enum KivPlugInCommand {
    PLUGIN_REGISTER = 0,         /* answer: 0 refuses; fill id, name, user, bitmap, flags */
    PLUGIN_CREATE = 1,           /* answer new_instance */
    PLUGIN_DESTROY = 2,          /* instance */
    PLUGIN_UNLOAD = 3,           /* the library is closed afterwards */
    PLUGIN_SHOW = 4,             /* argument2 = 0 hide, 5 show; the result goes to the caller */
    PLUGIN_IS_VISIBLE = 5,       /* result: non-zero while the plug-in's window shows */
    PLUGIN_CLONE = 6,            /* instance = the one to copy; answer new_instance */
    PLUGIN_SERIALIZE_EFFECT = 7, /* instance, archive: the plug-in's part of an effect record */
    PLUGIN_VALIDATE = 8,         /* instance; result 1 = the effect can play */
    PLUGIN_PREPARE_TEXT = 9,     /* instance, text = the effect's list text */
    PLUGIN_PREPARE = 10,         /* instance, list, effect; non-zero = cued; answer length */
    PLUGIN_PLAY = 12,            /* instance, effect; non-zero = playing */
    PLUGIN_PAUSE = 13,           /* instance; non-zero = paused */
    PLUGIN_STOP = 14,            /* instance; non-zero = stopping */
    PLUGIN_CLOSE = 15,           /* instance, argument2 = release reason */
    PLUGIN_SEEK = 16,            /* instance, argument1 = seek mode, argument2 = position in ms */
    PLUGIN_PROPERTY_PAGE = 18,   /* instance; answer page (a KivSheetPage*), or leave it 0 */
    PLUGIN_GROUP_LEVEL = 19,     /* instance, argument2 = level, argument3 = channel 1 to 16 */
    PLUGIN_ALL_LEVELS = 20,      /* instance, levels; result 0 asks for PLUGIN_GROUP_LEVEL */
    PLUGIN_REDRAW = 21,
    PLUGIN_DESKTOP = 22,     /* argument1 = 0 edit desktop, 1 play desktop */
    PLUGIN_SERIALIZE = 23,   /* archive: the plug-in's block of the workspace file */
    PLUGIN_MIDI_MESSAGE = 24 /* argument2 = packed short message (status in the low byte) */
};

/* Seek modes (argument1 of PLUGIN_SEEK). */
enum KivPlugInSeekMode {
    KIV_SEEK_RELATIVE = 0,
    KIV_SEEK_PERCENT = 1,
    KIV_SEEK_ABSOLUTE = 2,
    KIV_SEEK_BEGIN = 3, /* a scrub starts */
    KIV_SEEK_END = 4    /* a scrub ends */
};

/* Release reasons (argument2 of PLUGIN_CLOSE). */
enum KivPlugInReleaseReason {
    KIV_RELEASE_STOPPED = 0,
    KIV_RELEASE_FINISHED = 1,
    KIV_RELEASE_QUIET = 2
};

/*
 * The plug-in's data in a file. While storing, write; while loading, read.
 * Every function returns 1 on success and 0 when the data ends (loading) or
 * cannot be written; after a 0, give up and return from the command.
 *
 * The plug-in's data always begins with a 32-bit count of the bytes that
 * follow it, so that a program without the plug-in can skip or keep it.
 * While loading, the archive holds exactly that count and those bytes.
 */
typedef struct KivArchive {
    void* context; /* the host's; pass it to every function */
    int32_t storing;
    int32_t (*write_bytes)(void* context, const void* data, uint32_t size);
    int32_t (*read_bytes)(void* context, void* data, uint32_t size);
    int32_t (*write_int32)(void* context, int32_t value); /* little-endian */
    int32_t (*read_int32)(void* context, int32_t* value);
    uint32_t (*bytes_left)(void* context); /* loading: bytes not yet read */
} KivArchive;

/* What the host offers a plug-in, valid from PLUGIN_REGISTER to PLUGIN_UNLOAD. */
typedef struct KivHost {
    void* context; /* the host's; pass it to every function */
    /* The effect (the `effect` handle of PLUGIN_PREPARE and PLUGIN_PLAY) has
     * played to its end. Any thread; the host releases the effect as
     * finished on its own thread later, so the list goes on to what follows. */
    void (*effect_finished)(void* context, void* effect);
} KivHost;

typedef struct KivPlugInCall {
    /* These two keep their place in every version. */
    uint32_t version;        /* host: KIV_PLUGIN_VERSION of the host */
    uint32_t plugin_version; /* plug-in, at PLUGIN_REGISTER: KIV_PLUGIN_VERSION it was built with */

    uint32_t size;    /* host: sizeof(KivPlugInCall) */
    int32_t command;  /* KivPlugInCommand */
    int32_t id;       /* plug-in at PLUGIN_REGISTER; handed back on every later call */
    int32_t argument1;
    int32_t argument2;
    int32_t argument3;

    /* Plug-in, at PLUGIN_REGISTER: the display name (menus, lookups); the host copies it. */
    const char* name;
    uint32_t name_length;
    /* Plug-in, at PLUGIN_REGISTER: a Tool Box image as the bytes of a PNG or
     * BMP file (0 and 0 for none); it must stay valid until PLUGIN_UNLOAD. */
    uint32_t bitmap_size;
    const uint8_t* bitmap;
    /* Plug-in, at PLUGIN_REGISTER: its own pointer, handed back on every call. */
    void* user;

    void* instance;     /* host: the effect instance the command is about */
    void* new_instance; /* plug-in: answer of PLUGIN_CREATE and PLUGIN_CLONE */
    int32_t length;     /* plug-in: answer of PLUGIN_PREPARE, the effect's length in ms */
    /* Plug-in, at any command on the user-interface thread; the host keeps
     * the last value given. has_duration: the effect has a length of its own.
     * handles_volume: level commands (19, 20) are wanted. */
    int32_t has_duration;
    int32_t handles_volume;

    /* PLUGIN_PREPARE_TEXT: the effect's list text. */
    const char* text;
    uint32_t text_length;
    /* PLUGIN_ALL_LEVELS: 16 pairs (assign flag, level 0..10000) for channels 1 to 16. */
    const int32_t* levels;

    /* Handles of the host's own objects: compare and hand back, never look inside. */
    void* list;   /* PLUGIN_PREPARE: the effect's list */
    void* effect; /* PLUGIN_PREPARE, PLUGIN_PLAY: the effect */
    void* engine; /* every call */

    KivArchive* archive; /* PLUGIN_SERIALIZE_EFFECT, PLUGIN_SERIALIZE */
    const KivHost* host; /* every call */
    /* Plug-in: answer of PLUGIN_PROPERTY_PAGE, the effect's own page in its
     * property sheet, before the sheet's pages: a KivSheetPage
     * (KivSheetExtension.h) that stays the plug-in's, as an extension's
     * does; its apply callback takes the operator's changes into the
     * instance the command named. */
    void* page;
} KivPlugInCall;

typedef int32_t (*KivPlugInEntry)(KivPlugInCall* call);

#ifdef __cplusplus
}
#endif

#endif /* KIV_PLUGIN_H */
