/*
 * Paints a push button in its own colours, font and frame, with the caption placed by Win32 DT_
 * flags translated for Qt. DrawFace paints the face for both states: straight onto the widget when
 * the button is up, and into an image that is then inverted when it is down. A change to DrawFace
 * therefore shows in both.
 */
#include "lists/ColorButton.h"

#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

using plat::UINT;

// Left and top are the fallbacks. Vertical centring and bottom alignment count only together with
// DT_SINGLELINE, which also wins over DT_WORDBREAK.
int TextFlagsFromFormat(UINT format) {
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    // Inverted: an ampersand marks a mnemonic unless DT_NOPREFIX is given.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    return flags;
}

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent), m_logFont{} {
    m_crFace = plat::ColorRefFromColor(palette().color(QPalette::Button));
    m_crText = plat::ColorRefFromColor(palette().color(QPalette::ButtonText));
    plat::CopyFaceName(m_logFont, "Arial");
}

namespace {

void FrameRect(QPainter& painter, const QRect& r, const QColor& color) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
    // QRect's bottom() and right() are the last pixels inside, so the frame stays within r.
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

}  // namespace

void CColorButton::DrawFace(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, plat::ColorFromColorRef(m_crFace));
    if (m_bFrame) FrameRect(painter, rect, QColor(0x7F, 0x7F, 0x7F));
    if (m_strCaption.empty()) return;
    plat::LOGFONT lf = m_logFont;
    lf.lfHeight = m_nFontHeight;
    lf.lfWeight = plat::FW_BOLD;
    painter.save();
    QFont font = plat::FontFromLogFont(lf);
    if (m_nCharWidth > 0) {
        // The font stretched until its average character is as wide as asked.
        const qreal natural = QFontMetricsF(font).averageCharWidth();
        // Stretch is a percentage: a natural width of 8 with 12 asked gives 150. The test avoids
        // dividing by zero, and the clamp keeps to the range Qt accepts.
        if (natural > 0)
            font.setStretch(std::clamp(int(100.0 * m_nCharWidth / natural), 1, 4000));
    }
    painter.setFont(font);
    painter.setPen(plat::ColorFromColorRef(m_crText));
    painter.drawText(rect, TextFlagsFromFormat(m_nFormat), QString::fromStdString(m_strCaption));
    painter.restore();
}

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    if (!isDown()) {
        DrawFace(painter, r);
        return;
    }
    // Pressed: the face inverted, framed in white. The face is drawn into an
    // image first because not every paint engine can invert what is below.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: 100 by 30 at ratio 2 needs 200 by 60, while drawing stays in logical
    // units.
    QImage image(r.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    {
        QPainter face(&image);
        DrawFace(face, QRect(QPoint(0, 0), r.size()));
    }
    image.invertPixels();
    painter.drawImage(r.topLeft(), image);
    // Drawn after the inversion, which would have turned white into black.
    FrameRect(painter, r, Qt::white);
}
