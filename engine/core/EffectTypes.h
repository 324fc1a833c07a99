#pragma once
// Codes shared by the engine and the program: effect types, states, play,
// release and seek modes, trigger actions and the window messages.
#include "platform/core/Types.h"

enum EffectType : int {
    EFFECT_NONE = 0,
    EFFECT_AUTOFOLLOW = 16,
    EFFECT_CD = 32,
    EFFECT_END = 48,
    EFFECT_FADE = 64,
    EFFECT_TRIGGER = 69,
    EFFECT_MCI = 80,
    EFFECT_MEMO = 96,
    EFFECT_MIDI_SEQUENCE = 112,
    EFFECT_MIDI_COMMAND = 144,
    EFFECT_RESTART = 160,
    EFFECT_STOP = 176,
    EFFECT_WAIT = 192,
    EFFECT_WAVE = 208,
    EFFECT_MSC = 224,
    EFFECT_PLUGIN = 240,  // 240 to 255
};

// The tag of the constructors that make an effect for a stored record to be
// read into: the record gives every field that a new effect takes from the
// settings, so such a constructor reads none. A show of thousands of cues
// would otherwise read the same settings once per cue. `apart`: the record
// is read on a thread of its own, before any list exists (see CListRecord):
// the constructor then touches nothing outside the effect either (no engine,
// no setting, no window, no registry); what it leaves out is done on the
// user-interface thread by CEffect::CompleteReadApart.
struct EffectForLoading {
    bool apart = false;
};

inline bool IsPlugInType(int type) { return (type & 0xF0) == 0xF0; }

enum EffectState : int {
    STATE_IDLE = 0,
    STATE_PLAYING = 1,
    STATE_PAUSED = 2,
    STATE_STOPPED = 3,
    STATE_CUED = 4,
    STATE_SEEKING = 5,
};

enum PlayMode : int {
    PLAY_MANUAL = 0,
    PLAY_BY_AUTOFOLLOW = 16,
    PLAY_BY_WAIT = 192,
    PLAY_BY_TIMECODE = 0x835D,
};

enum ReleaseReason : int {
    RELEASE_STOPPED = 0,   // stop, panic, a re-cue after editing: chains nothing
    RELEASE_FINISHED = 1,  // ran to its end
    RELEASE_QUIET = 2,     // no message
};

enum SeekMode : int {
    SEEK_RELATIVE = 0,
    SEEK_PERCENT = 1,
    SEEK_ABSOLUTE = 2,
    SEEK_BEGIN = 3,
    SEEK_END_SCRUB = 4,  // ends a scrub; the C library already owns the name SEEK_END
};

enum TriggerAction : int {
    ACTION_PLAY_EFFECT = 1,
    ACTION_CUE_EFFECT = 2,
    ACTION_PAUSE_EFFECT = 3,
    ACTION_STOP_EFFECT = 4,
    ACTION_GOTO_EFFECT_TRIGGER = 5,  // trigger effects only
    ACTION_CUE_LIST = 6,
    ACTION_GO_LIST = 7,
    ACTION_PAUSE_LIST = 8,
    ACTION_STOP_LIST = 9,
    ACTION_PANIC_LIST = 10,
    ACTION_GOTO_EFFECT = 11,
    ACTION_PANIC_ALL = 12,
    ACTION_NEXT = 13,
    ACTION_PREVIOUS = 14,
    ACTION_RESUME_LIST = 15,
    ACTION_SET_CLOCK = 16,
    ACTION_START_CLOCK = 17,
    ACTION_STOP_CLOCK = 18,
};

// Engine to program, and inside the engine.
constexpr plat::UINT WM_EFFECT_CUED = 0x8355;
constexpr plat::UINT WM_EFFECT_PLAYING = 0x8356;
constexpr plat::UINT WM_EFFECT_PAUSED = 0x8357;
constexpr plat::UINT WM_EFFECT_SEEKING = 0x8358;
constexpr plat::UINT WM_EFFECT_STOPPED = 0x8359;
constexpr plat::UINT WM_EFFECT_RELEASED = 0x835A;
constexpr plat::UINT WM_EFFECT_RESTART = 0x835B;
constexpr plat::UINT WM_EFFECT_CHANGED = 0x835C;
constexpr plat::UINT WM_TIMECODE_STATE = 0x835D;
constexpr plat::UINT WM_LIST_CUE = 0x835E;
constexpr plat::UINT WM_LIST_GO = 0x835F;
constexpr plat::UINT WM_LIST_PAUSE = 0x8360;
constexpr plat::UINT WM_LIST_STOP = 0x8361;
constexpr plat::UINT WM_LIST_SELECT = 0x8362;
constexpr plat::UINT WM_LIST_SELECT_NEXT = 0x8363;
constexpr plat::UINT WM_LIST_SELECT_PREVIOUS = 0x8364;
constexpr plat::UINT WM_LIST_ADVANCE = 0x8365;
constexpr plat::UINT WM_LIST_CHANGED = 0x8366;
constexpr plat::UINT WM_EFFECT_REMOVING = 0x8367;
constexpr plat::UINT WM_TIMECODE_EVENT = 0x83B8;
constexpr plat::UINT WM_HOTKEY_FIRED = 0x83B9;
constexpr plat::UINT WM_HOTMIDI_FIRED = 0x83BA;
constexpr plat::UINT WM_MIDI_SYSEX = 0x83BB;
constexpr plat::UINT WM_TIMECODE_CHASE = 0x83C1;
constexpr plat::UINT WM_ENGINE_SETVALUE = 0x83CA;
constexpr plat::UINT WM_ENGINE_GETVALUE = 0x83CB;
// A restart's wait ran out (posted from the timer thread to its list window).
constexpr plat::UINT WM_RESTART_WAIT_OVER = 0x83D0;
constexpr plat::UINT WM_MIDITRACK_DONE = 0x83F3;
constexpr plat::UINT WM_WAVE_DONE = 8001;
constexpr plat::UINT WM_WAVE_DONE_ALT = 8002;
constexpr plat::UINT MM_MOM_DONE = 0x3C9;

// The format version of list records written now.
constexpr int LIST_FORMAT_VERSION = 520;
