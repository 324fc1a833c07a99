#pragma once
// The font description the stored settings use (the fourteen fields of the
// font text) and its translation to and from QFont. A face name that is not
// installed here ("MS Sans Serif", "Arial") is resolved to the installed
// family fontconfig picks for it; the LOGFONT itself keeps the name it was
// given. User-interface thread only (QFont and font metrics).
#include <QFont>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

namespace plat {

constexpr int LF_FACESIZE = 32;

// Weights, character sets, qualities and pitch-and-family bits as stored.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

struct LOGFONT {
    LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: default size
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;  // 0 default, 100..900
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // UTF-8, NUL-terminated
};

// Copies a face name into lf.lfFaceName, cut to at most 31 bytes but never
// inside a UTF-8 sequence, and cut at the first NUL.
void CopyFaceName(LOGFONT& lf, std::string_view name);
// The face name up to its terminator (or all 32 bytes when there is none).
std::string FaceNameOf(const LOGFONT& lf);

// The installed family fontconfig matches for a face name, with the pitch
// and family bits as hints; an installed face resolves to itself.
QString ResolveFontFamily(const QString& faceName, BYTE pitchAndFamily = 0);

// Width, escapement, orientation, character set and the precisions have no
// counterpart in QFont and are not used.
QFont FontFromLogFont(const LOGFONT& lf);
// The character height in pixels (negative lfHeight), the weight, style and
// the family name (cut to 31 bytes at a character boundary).
LOGFONT LogFontFromFont(const QFont& font);

}  // namespace plat
