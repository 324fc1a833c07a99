#pragma once
// Rectangles and window placements in the stored layout of the workspace:
// 32-bit fields, right and bottom exclusive.
#include <QRect>

#include "platform/core/Types.h"

namespace plat {

struct POINT {
    LONG x = 0;
    LONG y = 0;
    bool operator==(const POINT&) const = default;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const RECT&) const = default;
};

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline RECT FromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Show commands of a placement.
constexpr UINT SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
               SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9;

// 44 bytes when stored: length, flags, show command, minimised and maximised
// positions, normal rectangle.
struct WINDOWPLACEMENT {
    UINT length = 44;
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
    bool operator==(const WINDOWPLACEMENT&) const = default;
};

// System commands a frame can refuse.
constexpr UINT SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
               SC_NEXTWINDOW = 0xF040, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120,
               SC_SCREENSAVE = 0xF140;

}  // namespace plat
