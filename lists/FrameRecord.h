#pragma once
// A document window's layout as the workspace file stores it: for each
// desktop where the window stands normal and minimised, its placement and
// its bars' layout (our own record: Qt's saved window state), the window to
// activate after loading, and for the cue list and array windows whether
// they are shown on each desktop. Plain data; any thread.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/Geometry.h"

// One desktop's layout of a document window.
struct FrameDesktopLayout {
    plat::RECT reserved;  // always empty; kept for the file's layout
    plat::LONG iconic = 0;
    plat::WINDOWPLACEMENT placement;
    plat::RECT normal;                     // where the window stands when normal
    std::vector<uint8_t> normalDock;       // its bars' layout when normal
    plat::RECT minimised;                  // where its icon stands
    std::vector<uint8_t> minimisedDock;    // its bars' layout when minimised
    bool operator==(const FrameDesktopLayout&) const = default;
};

// The record of a document window's frame.
struct FrameRecord {
    std::array<FrameDesktopLayout, 2> desktops;  // edit, play
    plat::LONG active = 0;                       // the window to activate after loading
    // Cue list and array windows only: shown on the edit and play desktop.
    bool hasVisibility = false;
    std::array<plat::LONG, 2> visible{1, 1};
    bool operator==(const FrameRecord&) const = default;
};

