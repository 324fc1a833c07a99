#pragma once
// Process-wide engine state that one test must not hand on to the next: the
// time-code clock with its trigger table, and the keyboard hook's modifier
// keys. Header-only, as it needs the engine.
#include "engine/core/EffectEngine.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Keys.h"

namespace kivtest {

// The time code as a fresh process has it: the clock stopped at 0 in 30 fps
// non-drop, no trigger entries.
inline void ResetTimeCode() {
    ClearTimeCodeTriggers();
    SetTimeCodeMode(TIMECODE_STOPPED);
    SetTimeCodeFormat(TIMECODE_30_NONDROP);
    SetTimeCodeTime(0);
}

// Lets go of Shift, Ctrl and Alt, so that a hot key is not read with a
// modifier an earlier test left down.
inline void ReleaseModifierKeys() {
    plat::KeyStroke up;
    up.keyUp = true;
    for (plat::UINT vk : {plat::vk::SHIFT, plat::vk::CONTROL, plat::vk::MENU})
        KeyboardHookProc(0, vk, plat::KeyFlagsOf(up));
}

// The time code at rest when a test starts and again when it ends. Make it
// before the engine, so that the engine starts on it and goes first.
class TimeCodeAtRest {
public:
    TimeCodeAtRest() { ResetTimeCode(); }
    ~TimeCodeAtRest() { ResetTimeCode(); }
    TimeCodeAtRest(const TimeCodeAtRest&) = delete;
    TimeCodeAtRest& operator=(const TimeCodeAtRest&) = delete;
};

// The same with the modifier keys up at the start, for tests of hot keys.
class EngineAtRest : public TimeCodeAtRest {
public:
    EngineAtRest() { ReleaseModifierKeys(); }
};

}  // namespace kivtest
