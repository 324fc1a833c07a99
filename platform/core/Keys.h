#pragma once
// Hot keys are stored as Windows virtual-key codes with Alt, Ctrl and Shift
// flags, so documents move between systems. This maps toolkit key events
// onto those codes.
#include "platform/core/Types.h"

namespace plat {

namespace vk {
constexpr UINT BACK = 0x08, TAB = 0x09, CLEAR = 0x0C, RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11,
               MENU = 0x12, PAUSE = 0x13, CAPITAL = 0x14, ESCAPE = 0x1B, SPACE = 0x20,
               PRIOR = 0x21, NEXT = 0x22, END = 0x23, HOME = 0x24, LEFT = 0x25, UP = 0x26,
               RIGHT = 0x27, DOWN = 0x28, SELECT = 0x29, PRINT = 0x2A, EXECUTE = 0x2B,
               SNAPSHOT = 0x2C, INSERT = 0x2D, DELETE_ = 0x2E, HELP = 0x2F, LWIN = 0x5B,
               RWIN = 0x5C, APPS = 0x5D, NUMPAD0 = 0x60, MULTIPLY = 0x6A, ADD = 0x6B,
               SEPARATOR = 0x6C, SUBTRACT = 0x6D, DECIMAL = 0x6E, DIVIDE = 0x6F, F1 = 0x70,
               F24 = 0x87, NUMLOCK = 0x90, SCROLL = 0x91, OEM_1 = 0xBA, OEM_PLUS = 0xBB,
               OEM_COMMA = 0xBC, OEM_MINUS = 0xBD, OEM_PERIOD = 0xBE, OEM_2 = 0xBF,
               OEM_3 = 0xC0, OEM_4 = 0xDB, OEM_5 = 0xDC, OEM_6 = 0xDD, OEM_7 = 0xDE;
}  // namespace vk

struct KeyStroke {
    UINT virtualKey = 0;  // 0 when the toolkit key has no virtual-key code
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool keyUp = false;
    bool autoRepeat = false;
};

// Modifier bits as the toolkit reports them.
enum KeyModifier : unsigned {
    MOD_SHIFT = 0x02000000,
    MOD_CONTROL = 0x04000000,
    MOD_ALT = 0x08000000,
    MOD_META = 0x10000000,
    MOD_KEYPAD = 0x20000000,
};

KeyStroke TranslateToolkitKey(int toolkitKey, unsigned modifiers, bool keyUp, bool autoRepeat);

// The key-message flags word of a keystroke: bit 31 key up, bit 30 the key
// was already down (repeat), bit 29 Alt held, repeat count 1 in the low word.
LPARAM KeyFlagsOf(const KeyStroke& stroke);

// Application-wide keyboard hooks. The program's key filter hands every
// keystroke (but text typed into a text field) to RunKeyboardHooks before
// the focused widget sees it; a hook
// returns non-zero to swallow the keystroke, 0 to pass it on.
using KeyboardHookProc = LRESULT (*)(int code, WPARAM virtualKey, LPARAM flags);
// Returns a non-zero hook id.
int InstallKeyboardHook(KeyboardHookProc proc);
bool RemoveKeyboardHook(int id);
// Newest hook first; true when a hook swallowed the keystroke. User-interface thread only.
bool RunKeyboardHooks(UINT virtualKey, LPARAM flags);

}  // namespace plat
