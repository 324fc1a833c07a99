/*
 * Maps toolkit key events to virtual-key codes and runs the keyboard hooks that may swallow them.
 * TranslateToolkitKey looks up the code and copies the modifiers into a KeyStroke, which
 * KeyFlagsOf packs into a flags word of the form hooks take. The hook functions share a list and
 * an id counter without a lock, so they must stay on one thread.
 */
#include "platform/core/Keys.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace plat {

namespace {

// Modifier words are tested directly against the header's plain numbers, so a mismatch with Qt
// must stop the build, not lose Alt or Ctrl.
static_assert(unsigned(MOD_SHIFT) == unsigned(Qt::ShiftModifier) &&
              unsigned(MOD_CONTROL) == unsigned(Qt::ControlModifier) &&
              unsigned(MOD_ALT) == unsigned(Qt::AltModifier) &&
              unsigned(MOD_META) == unsigned(Qt::MetaModifier) &&
              unsigned(MOD_KEYPAD) == unsigned(Qt::KeypadModifier));

// Several toolkit keys may share one code: Key_Semicolon and Key_Colon both give OEM_1, so Shift
// does not change the hot key's code.
struct KeyPair {
    int toolkit;
    UINT virtualKey;
};

// Keys whose code is not simply a letter, digit or function-key range.
constexpr KeyPair kSpecialKeys[] = {
    {Qt::Key_Backspace, vk::BACK},    {Qt::Key_Tab, vk::TAB},
    {Qt::Key_Backtab, vk::TAB},       {Qt::Key_Clear, vk::CLEAR},
    {Qt::Key_Return, vk::RETURN},     {Qt::Key_Enter, vk::RETURN},
    {Qt::Key_Shift, vk::SHIFT},       {Qt::Key_Control, vk::CONTROL},
    {Qt::Key_Alt, vk::MENU},          {Qt::Key_AltGr, vk::MENU},
    {Qt::Key_Pause, vk::PAUSE},       {Qt::Key_CapsLock, vk::CAPITAL},
    {Qt::Key_Escape, vk::ESCAPE},     {Qt::Key_Space, vk::SPACE},
    {Qt::Key_PageUp, vk::PRIOR},      {Qt::Key_PageDown, vk::NEXT},
    {Qt::Key_End, vk::END},           {Qt::Key_Home, vk::HOME},
    {Qt::Key_Left, vk::LEFT},         {Qt::Key_Up, vk::UP},
    {Qt::Key_Right, vk::RIGHT},       {Qt::Key_Down, vk::DOWN},
    {Qt::Key_Select, vk::SELECT},     {Qt::Key_Printer, vk::PRINT},
    {Qt::Key_Execute, vk::EXECUTE},   {Qt::Key_Print, vk::SNAPSHOT},
    {Qt::Key_Insert, vk::INSERT},     {Qt::Key_Delete, vk::DELETE_},
    {Qt::Key_Help, vk::HELP},         {Qt::Key_Super_L, vk::LWIN},
    {Qt::Key_Super_R, vk::RWIN},      {Qt::Key_Meta, vk::LWIN},
    {Qt::Key_Menu, vk::APPS},         {Qt::Key_NumLock, vk::NUMLOCK},
    {Qt::Key_ScrollLock, vk::SCROLL}, {Qt::Key_Semicolon, vk::OEM_1},
    {Qt::Key_Colon, vk::OEM_1},       {Qt::Key_Equal, vk::OEM_PLUS},
    {Qt::Key_Plus, vk::OEM_PLUS},     {Qt::Key_Comma, vk::OEM_COMMA},
    {Qt::Key_Less, vk::OEM_COMMA},    {Qt::Key_Minus, vk::OEM_MINUS},
    {Qt::Key_Underscore, vk::OEM_MINUS}, {Qt::Key_Period, vk::OEM_PERIOD},
    {Qt::Key_Greater, vk::OEM_PERIOD}, {Qt::Key_Slash, vk::OEM_2},
    {Qt::Key_Question, vk::OEM_2},    {Qt::Key_QuoteLeft, vk::OEM_3},
    {Qt::Key_AsciiTilde, vk::OEM_3},  {Qt::Key_BracketLeft, vk::OEM_4},
    {Qt::Key_BraceLeft, vk::OEM_4},   {Qt::Key_Backslash, vk::OEM_5},
    {Qt::Key_Bar, vk::OEM_5},         {Qt::Key_BracketRight, vk::OEM_6},
    {Qt::Key_BraceRight, vk::OEM_6},  {Qt::Key_Apostrophe, vk::OEM_7},
    {Qt::Key_QuoteDbl, vk::OEM_7},
};

// Shifted digits on a US layout arrive as their symbols; the hot key is the digit key.
constexpr KeyPair kShiftedDigits[] = {
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},   {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// Returns 0 for a key without a keypad code, which sends VirtualKeyOf on to the general tables:
// Key_5 gives 0x60 + 5 = 0x65, but Key_Home gives 0 here and HOME there.
UINT KeypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::NUMPAD0 + UINT(key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Asterisk: return vk::MULTIPLY;
        case Qt::Key_Plus: return vk::ADD;
        case Qt::Key_Minus: return vk::SUBTRACT;
        case Qt::Key_Period: return vk::DECIMAL;
        case Qt::Key_Comma: return vk::DECIMAL;
        case Qt::Key_Slash: return vk::DIVIDE;
        case Qt::Key_Enter: return vk::RETURN;
        default: return 0;
    }
}

UINT VirtualKeyOf(int key, bool keypad) {
    // The keypad is asked first because its keys share toolkit codes with the main block: Asterisk
    // is MULTIPLY with the flag, but the digit key '8' without it.
    if (keypad) {
        if (UINT code = KeypadKey(key)) return code;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + UINT(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + UINT(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::F1 + UINT(key - Qt::Key_F1);
    for (const auto& pair : kSpecialKeys)
        if (pair.toolkit == key) return pair.virtualKey;
    for (const auto& pair : kShiftedDigits)
        if (pair.toolkit == key) return pair.virtualKey;
    return 0;
}

}  // namespace

// A key without a code still yields a stroke, with virtualKey 0 and its flags filled in. Meta is
// not carried over, and the keypad bit only affects the choice of code.
KeyStroke TranslateToolkitKey(int toolkitKey, unsigned modifiers, bool keyUp, bool autoRepeat) {
    KeyStroke stroke;
    stroke.virtualKey = VirtualKeyOf(toolkitKey, (modifiers & MOD_KEYPAD) != 0);
    stroke.alt = (modifiers & MOD_ALT) != 0;
    stroke.ctrl = (modifiers & MOD_CONTROL) != 0;
    stroke.shift = (modifiers & MOD_SHIFT) != 0;
    stroke.keyUp = keyUp;
    stroke.autoRepeat = autoRepeat;
    return stroke;
}

LPARAM KeyFlagsOf(const KeyStroke& stroke) {
    DWORD flags = 1;
    if (stroke.alt) flags |= 1u << 29;
    // A released key was down before, so key-up sets bit 30 as well: releasing a key with Alt held
    // gives 0xE0000001.
    if (stroke.autoRepeat || stroke.keyUp) flags |= 1u << 30;
    if (stroke.keyUp) flags |= 1u << 31;
    return static_cast<LPARAM>(flags);
}

namespace {
std::vector<std::pair<int, KeyboardHookProc>> g_hooks;
// Starts at 1 because 0 means a refused hook; ids count up, so a removed hook's id is not handed
// to the next one.
int g_nextHookId = 1;
}  // namespace

int InstallKeyboardHook(KeyboardHookProc proc) {
    if (!proc) return 0;
    int id = g_nextHookId++;
    g_hooks.emplace_back(id, proc);
    return id;
}

bool RemoveKeyboardHook(int id) {
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                           [id](const auto& hook) { return hook.first == id; });
    if (it == g_hooks.end()) return false;
    // Erasing keeps the remaining hooks in order of installation, which the newest-first walk
    // relies on.
    g_hooks.erase(it);
    return true;
}

bool RunKeyboardHooks(UINT virtualKey, LPARAM flags) {
    // A hook may remove itself while it runs: walk a copy.
    auto hooks = g_hooks;
    // With hooks 1, 2 and 3 installed, a non-zero answer from 2 means 1 is not called. Hooks added
    // or removed during the walk count from the next call.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (it->second(0, virtualKey, flags) != 0) return true;
    return false;
}

}  // namespace plat
