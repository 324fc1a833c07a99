/*
 * Converts fonts to and from comma-separated text, cuts file extensions, opens addresses and reads
 * hexadecimal text. The two font functions are a pair: both use the same field order, numbers
 * first and the face name last, so a change to one needs the same change in the other. The number
 * readers do not report bad input; they give 0, a limit or a wrapped value instead.
 */
#include "lists/SharedFunctions.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/core/Files.h"

using plat::BYTE;
using plat::DWORD;
using plat::LOGFONT;
using plat::LONG;

void LogFontToString(std::string& text, const LOGFONT& lf) {
    // The numbers need at most 92 characters and the terminator: five of up to 11 and eight of up
    // to 3, each with its comma.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32
                  ",%u,%u,%u,%u,%u,%u,%u,%u,",
                  lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight,
                  unsigned(lf.lfItalic), unsigned(lf.lfUnderline), unsigned(lf.lfStrikeOut),
                  unsigned(lf.lfCharSet), unsigned(lf.lfOutPrecision), unsigned(lf.lfClipPrecision),
                  unsigned(lf.lfQuality), unsigned(lf.lfPitchAndFamily));
    text = numbers + plat::FaceNameOf(lf);
}

namespace {

// Reads like atol: leading blanks, a sign, then digits up to the first
// other character; no digits give 0. Saturates instead of overflowing.
int64_t ReadDecimal(const std::string& piece) {
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Stops once the value passes 32 bits, so the next multiplication cannot overflow. The
        // result is then still beyond the range of a LONG, and ReadLong holds it to the limit.
        if (value > std::numeric_limits<uint32_t>::max()) break;
    }
    return negative ? -value : value;
}

LONG ReadLong(const std::string& piece) {
    const int64_t value = ReadDecimal(piece);
    if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return LONG(value);
}

// A byte field takes the low byte of the number, as a C cast does.
BYTE ReadByte(const std::string& piece) {
    // Going through an unsigned type makes negative numbers wrap: -1 gives 255, and 300 gives 44.
    return BYTE(uint64_t(ReadDecimal(piece)) & 0xFF);
}

}  // namespace

void StringToLogFont(LOGFONT& lf, const std::string& text) {
    lf = LOGFONT{};
    std::vector<std::string> pieces;
    size_t start = 0;
    // At most fourteen pieces are taken, so text after a comma that ends the face name is ignored.
    // Empty text still gives one empty piece, which reads as 0.
    while (pieces.size() < 14) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    LONG* longs[] = {&lf.lfHeight, &lf.lfWidth, &lf.lfEscapement, &lf.lfOrientation, &lf.lfWeight};
    BYTE* bytes[] = {&lf.lfItalic,  &lf.lfUnderline,     &lf.lfStrikeOut,
                     &lf.lfCharSet, &lf.lfOutPrecision,  &lf.lfClipPrecision,
                     &lf.lfQuality, &lf.lfPitchAndFamily};
    size_t k = 0;
    for (LONG* field : longs) {
        if (k < pieces.size()) *field = ReadLong(pieces[k]);
        ++k;
    }
    for (BYTE* field : bytes) {
        if (k < pieces.size()) *field = ReadByte(pieces[k]);
        ++k;
    }
    if (k < pieces.size()) plat::CopyFaceName(lf, pieces[k]);
}

void StripExtension(std::string& out, const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t separator = path.find_last_of("/\\");
    // In "a.b/c" the dot at 1 comes before the separator at 3, so nothing is cut; "a/b.c" becomes
    // "a/b".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        out = path;
    else
        out = path.substr(0, dot);
}

std::string GetModuleDirectory() {
    return plat::ProgramFolder();
}

bool OpenURL(const std::string& address) {
    const QString text = QString::fromStdString(address).trimmed();
    if (text.isEmpty()) return false;
    // fromUserInput supplies a scheme when the text has none, so an address typed without one can
    // still open.
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

DWORD HexTextToInt(const std::string& text) {
    DWORD value = 0;
    DWORD power = 1;
    // Works from the last character: "1F" is 15 * 1 + 1 * 16 = 31. After eight digits power has
    // wrapped to 0, so further ones add nothing.
    for (auto it = text.rbegin(); it != text.rend(); ++it, power *= 16) {
        const char c = *it;
        DWORD digit = 0;
        if (c >= '0' && c <= '9')
            digit = DWORD(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = DWORD(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = DWORD(c - 'A' + 10);
        value += digit * power;
    }
    return value;
}
