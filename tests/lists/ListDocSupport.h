#pragma once
// Shared pieces of the document tests: hand-written document files and a
// minimal cue-list document on the common base.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/BaseDoc.h"
#include "lists/MessageWnd.h"
#include "support/ByteFixture.h"

namespace listtest {

using kivtest::Bytes;

struct Record : kivtest::ByteFixture<Record> {
    // Length byte below 255; else 0xFF and a 16-bit length.
    Record& Text(const std::string& s) {
        if (s.size() < 255)
            U8(uint8_t(s.size()));
        else
            U8(0xFF).U16(uint16_t(s.size()));
        return Raw(s);
    }
    Record& ClassRef(uint16_t index) { return U16(uint16_t(0x8000 | index)); }
    Record& Double(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);  // the machines built for are little-endian
        for (uint8_t x : b) U8(x);
        return *this;
    }
    // Header text, 0x2C, version, 0x1A.
    Record& Preamble(const std::string& header, double version = 5.2) {
        return Text(header).U8(0x2C).Double(version).U8(0x1A);
    }
    // What an autosave file carries in front of the document.
    Record& AutosavePreamble(const std::string& title) {
        return Text("KIV v5.20 Autosave Effects file").U8(0x1A).Text(title);
    }
    // The list record up to its effect count: header, name, version, the two
    // output-group sets (class "CSub" is index 1, the wave groups objects 2
    // to 10, the MIDI groups 11 to 19), three flags, six list hot keys and
    // six list MIDI triggers.
    Record& ListHeader(const std::string& name, int32_t count) {
        static const int32_t kCodes[6] = {7, 8, 9, 13, 14, 15};
        Text("KIV Engine Version 520").Text(name).I32(520);
        U16(9);
        for (int g = 0; g < 9; ++g) {
            if (g == 0)
                NewClass("CSub");
            else
                ClassRef(1);
            I32(0).I32(g == 1 ? 1 : 0);
        }
        U16(9);
        for (int g = 0; g < 9; ++g) ClassRef(1).I32(0).I32(g == 1 ? 1 : 0);
        I32(0).I32(0).I32(1);
        for (int32_t code : kCodes) I32(0).I32(0).I32(0).I32(0).I32(1).I32(code);
        for (int32_t code : kCodes) U8(0).U8(0).U8(0).I32(code);
        return I32(count);
    }
    // A memo entry (type 96), whose record is the effect base alone. The
    // first entry of a file names "CChannel" (index 20, its objects 21 to
    // 29); later ones refer to index 20.
    Record& Memo(int32_t id, const std::string& description, bool firstEntry) {
        I32(EFFECT_MEMO).I32(id).I32(0).U16(0).I32(1);
        Text("").Text(description).Text("").Text("").Text("").Text("").Text("");
        I32(0).I32(0);
        for (int i = 0; i < 4; ++i) I32(0);
        I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);
        I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);
        I32(0);
        U16(9);
        for (int ch = 0; ch <= 8; ++ch) {
            if (ch == 0 && firstEntry)
                NewClass("CChannel");
            else
                ClassRef(20);
            if (ch == 1)
                I32(1).I32(1).I32(9500).I32(9500);
            else
                I32(0).I32(0).I32(0).I32(0);
        }
        return I32(0);
    }
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cue-list kind of document as far as the base makes it: its header and
// a list in cue mode.
class PlainCuesDoc : public CBaseDoc {
public:
    PlainCuesDoc() {
        m_strHeader = "KIV Cues";
        m_pList = new CEffectList(m_pMessageWnd, CEffectList::LIST_CUES);
        m_bAutoDelete = false;
    }
};

}  // namespace listtest
