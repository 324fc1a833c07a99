/*
 * Translates between the stored LOGFONT record and QFont. FontFromLogFont takes the face name, has
 * ResolveFontFamily turn it into an installed family through fontconfig, then maps weight, styles,
 * pitch, family bits, quality and height. LogFontFromFont reads those properties back and stores
 * the name through CopyFaceName. The two are not exact inverses: a font made from a LOGFONT
 * carries the resolved family, so converting it back stores that family and not the name first
 * given. Resolved names stay in one cache for the life of the process.
 */
#include "platform/ui/LogFont.h"

#include <fontconfig/fontconfig.h>

#include <QFontMetrics>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plat {

// The name must not be a view of lf's own lfFaceName, which is zeroed before the copy.
void CopyFaceName(LOGFONT& lf, std::string_view name) {
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    // One byte is kept for the terminator. With 30 ASCII bytes followed by a two-byte character, n
    // starts at 31, name[31] is a continuation byte, and the cut moves back to 30.
    size_t n = std::min(name.size(), size_t(LF_FACESIZE - 1));
    // Back off to the start of a character when the cut falls inside one.
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    // Zeroing the whole field supplies the terminator, since n is at most 31.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, name.data(), n);
}

std::string FaceNameOf(const LOGFONT& lf) {
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
}

namespace {

const char* GenericFamily(BYTE pitchAndFamily) {
    // Pitch is tested before family, so FF_ROMAN with FIXED_PITCH (0x11) gives monospace and not
    // serif.
    if ((pitchAndFamily & 0x03) == FIXED_PITCH) return "monospace";
    switch (pitchAndFamily & 0xF0) {
        case FF_ROMAN:
            return "serif";
        case FF_SWISS:
            return "sans-serif";
        case FF_MODERN:
            return "monospace";
        case FF_SCRIPT:
            return "cursive";
        case FF_DECORATIVE:
            return "fantasy";
        default:
            // No hint: MatchFamily then adds no generic name to the pattern.
            return nullptr;
    }
}

// Every failure falls back to the name as given, so the caller gets a family string even when
// fontconfig cannot start or finds nothing.
QString MatchFamily(const QString& faceName, BYTE pitchAndFamily) {
    if (!FcInit()) return faceName;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return faceName;
    const QByteArray face = faceName.toUtf8();
    if (!face.isEmpty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.constData()));
    // The generic family comes second: it only counts when the face is missing.
    if (const char* generic = GenericFamily(pitchAndFamily))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if ((pitchAndFamily & 0x03) == FIXED_PITCH) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Fontconfig expects both substitutions before FcFontMatch: the first applies the configured
    // aliases, the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    QString family;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        // The string belongs to the match, so it is copied into a QString before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family.isEmpty() ? faceName : family;
}

}  // namespace

QString ResolveFontFamily(const QString& faceName, BYTE pitchAndFamily) {
    // Buttons resolve their font on every paint: remember the answers.
    static QHash<QString, QString> cache;
    // The NUL keeps name and number apart: without it "Face1" with 2 and "Face" with 12 would
    // share a key.
    const QString key = faceName + QChar(0) + QString::number(pitchAndFamily);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QString family = MatchFamily(faceName, pitchAndFamily);
    // Fallback answers are kept too, so a font installed later is not noticed for a name already
    // asked for.
    cache.insert(key, family);
    return family;
}

QFont FontFromLogFont(const LOGFONT& lf) {
    QFont font;
    font.setFamily(ResolveFontFamily(QString::fromStdString(FaceNameOf(lf)), lf.lfPitchAndFamily));
    // Weight 0 leaves QFont's default; other positive values are held to 1..1000, the range QFont
    // accepts.
    if (lf.lfWeight > 0) font.setWeight(QFont::Weight(std::clamp<LONG>(lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH) font.setFixedPitch(true);
    switch (lf.lfPitchAndFamily & 0xF0) {
        case FF_ROMAN:
            font.setStyleHint(QFont::Serif);
            break;
        case FF_SWISS:
            font.setStyleHint(QFont::SansSerif);
            break;
        case FF_MODERN:
            font.setStyleHint(QFont::Monospace);
            break;
        case FF_SCRIPT:
            font.setStyleHint(QFont::Cursive);
            break;
        case FF_DECORATIVE:
            font.setStyleHint(QFont::Decorative);
            break;
        default:
            break;
    }
    if (lf.lfQuality == ANTIALIASED_QUALITY) font.setStyleStrategy(QFont::PreferAntialias);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);

    if (lf.lfHeight < 0) {
        // Clamped so that a damaged setting cannot ask for a giant font.
        font.setPixelSize(int(std::min<int64_t>(-int64_t(lf.lfHeight), 4096)));
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent + descent): scale the
        // pixel size by what the metrics of that size give.
        const int cell = std::min<LONG>(lf.lfHeight, 4096);
        font.setPixelSize(cell);
        // For a cell height of 16 whose 16-pixel font measures 19, the size becomes 16 * 16 / 19 =
        // 13.5, rounded to 13. A height of 0 skips both branches and keeps the default size.
        const int measured = QFontMetrics(font).height();
        if (measured > 0 && measured != cell)
            font.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / measured))));
    }
    return font;
}

LOGFONT LogFontFromFont(const QFont& font) {
    LOGFONT lf{};
    // A QFont sized in points reports a pixel size of -1. Points are converted at 96 dots per
    // inch, so 12 points give 12 * 96 / 72 = 16 and lfHeight becomes -16.
    if (font.pixelSize() > 0)
        lf.lfHeight = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        lf.lfHeight = -LONG(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf.lfWeight = LONG(font.weight());
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (font.styleStrategy() & QFont::PreferAntialias) lf.lfQuality = ANTIALIASED_QUALITY;
    // Tested last, so NoAntialias wins if both flags are set.
    if (font.styleStrategy() & QFont::NoAntialias) lf.lfQuality = NONANTIALIASED_QUALITY;
    BYTE family = FF_DONTCARE;
    switch (font.styleHint()) {
        case QFont::Serif:
            family = FF_ROMAN;
            break;
        case QFont::SansSerif:
            family = FF_SWISS;
            break;
        case QFont::Monospace:
        case QFont::TypeWriter:
            family = FF_MODERN;
            break;
        case QFont::Cursive:
            family = FF_SCRIPT;
            break;
        case QFont::Decorative:
        case QFont::Fantasy:
            family = FF_DECORATIVE;
            break;
        default:
            break;
    }
    // Pitch sits in the low two bits and family in the high four, so they combine without overlap:
    // a fixed Monospace font gives 0x31.
    lf.lfPitchAndFamily = BYTE((font.fixedPitch() ? FIXED_PITCH : VARIABLE_PITCH) | family);
    CopyFaceName(lf, font.family().toStdString());
    return lf;
}

}  // namespace plat
