#pragma once
// Workspace files written by hand, field by field, from the documented
// layout: the tests and the fuzz seeds share them.
#include <cstring>
#include <string>

#include "support/ByteFixture.h"

namespace kivtest {

struct Ws : ByteFixture<Ws> {
    Ws& Str(const std::string& s) { return U8(uint8_t(s.size())).Raw(s); }
    Ws& Double(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        for (uint8_t x : b) U8(x);
        return *this;
    }
    Ws& Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return I32(l).I32(t).I32(r).I32(b); }
    // Our own layout record: a byte count, then the bytes.
    Ws& Block(const std::string& s) { return U32(uint32_t(s.size())).Raw(s); }
    // One desktop of a frame record.
    Ws& Desktop(int32_t iconic, int32_t x, int32_t y) {
        Rect(0, 0, 0, 0).I32(iconic);
        // WINDOWPLACEMENT: length, flags, show command, min and max points, normal rectangle.
        I32(44).I32(0).I32(iconic ? 2 : 1).I32(-1).I32(-1).I32(-1).I32(-1).Rect(x, y, x + 300,
                                                                                   y + 200);
        Rect(x, y, x + 300, y + 200).Block("dock-normal");
        return Rect(0, 400, 160, 424).Block("");
    }
    Ws& Frame(bool visibility, int32_t active = 0) {
        Desktop(0, 8, 16).Desktop(1, 40, 48).I32(active);
        if (visibility) I32(1).I32(0);
        return *this;
    }
};

// A workspace of `version` with an effects list (one window), a titled cue
// list (cue list, array, GO, notes and cue status windows) and an untitled
// cue list, in the layout of that version.
inline Bytes WorkspaceFixture(double version) {
    Ws w;
    w.Str("KIV Workspace").U8(0x2C).Double(version).U8(0x1A);
    w.I32(1).I32(4);                          // play desktop, EBU 25
    w.Str("MTC In").Str("");                  // time-code input, output
    w.I32(0).I32(1).I32(1).I32(0);            // views locked, triggers per desktop
    if (version >= 5.1) w.I32(1).Rect(10, 20, 410, 220).I32(0).Rect(0, 0, 0, 0);
    w.I32(1).I32(0);                          // Tool Box, reserved
    w.Str("SMPTE EBU (25)");                  // time-code bar
    w.Block("main-dock");
    w.I32(3);
    // Effects list.
    w.I32(0).Str("/shows/Sounds.sou");
    w.I32(0).I32(120).I32(120).I32(300).I32(1).Frame(false, 1);
    w.I32(0xFFFF);
    // Cue list with every window kind.
    w.I32(1).Str("/shows/Act1.kiv");
    w.I32(1).I32(1).I32(0).I32(1).I32(2).I32(40).I32(-1).I32(60).I32(-1).I32(250).Frame(true);
    w.I32(2).I32(1).I32(0).I32(2).I32(1);
    if (version >= 5.02) w.I32(0);
    w.Frame(true);
    w.I32(3).Frame(false);
    w.I32(4).U32(5).Raw("Scene").Frame(false);
    w.I32(5).Frame(false);
    w.I32(0xFFFF);
    // Untitled cue list.
    w.I32(1).Str("").I32(0xFFFF);
    // Plug-in block: id 245 with four bytes of data.
    if (version >= 5.11) w.I32(245).U32(4).Raw("PLUG");
    return w.bytes;
}

}  // namespace kivtest
