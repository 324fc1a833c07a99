/*
 * Keeps one QImage, filled by Load or Attach and emptied by DeleteObject, and paints parts of it
 * with the caller's painter.
 */
#include "app/Dib.h"

#include <QPainter>

bool CDib::Load(const std::string& path) {
    // Loaded into a local image because a failed QImage::load clears the image it is called on.
    QImage image;
    if (!image.load(QString::fromStdString(path))) return false;
    return Attach(image);
}

bool CDib::Attach(const QImage& image) {
    if (image.isNull()) return false;
    m_image = image;
    return true;
}

bool CDib::Draw(QPainter& painter, std::optional<QRect> dest, std::optional<QRect> src) const {
    if (IsEmpty() || !painter.isActive()) return false;
    QRect from = src.value_or(m_image.rect());
    QRect to = dest.value_or(from);
    // Keeps the hint change below from reaching the caller's later drawing.
    painter.save();
    // Colour-on-colour stretching: nearest pixels, no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (to.size() == from.size())
        painter.drawImage(to.topLeft(), m_image, from);
    else
        painter.drawImage(to, m_image, from);
    painter.restore();
    return true;
}

void CDib::DeleteObject() {
    m_image = QImage();
}
