#pragma once
// Colours as the stored settings hold them: COLORREF, 0x00BBGGRR. Pure
// value helpers, usable from any thread.
#include <QColor>

#include "platform/core/Types.h"

namespace plat {

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}

// The top byte (palette flags on the original platform) is ignored.
inline QColor ColorFromColorRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF ColorRefFromColor(const QColor& color) {
    return RGB(BYTE(color.red()), BYTE(color.green()), BYTE(color.blue()));
}

}  // namespace plat
