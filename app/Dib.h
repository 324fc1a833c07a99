#pragma once
// A bitmap that draws itself into a rectangle: the splash picture and the
// desktop background image. Held as a QImage; the display has no palette, so
// nothing is realised and every image draws in its own colours.
// User-interface thread only (drawing), any one thread otherwise.
#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>

class QPainter;

class CDib {
public:
    // Reads an image file (any format Qt reads); false when it does not load,
    // and the bitmap held before stays.
    bool Load(const std::string& path);
    // Takes `image`; false for a null image, and the bitmap held before stays.
    bool Attach(const QImage& image);

    // Draws `src` of the bitmap (the whole bitmap when none) into `dest` (the
    // source rectangle when none): a plain copy when both have the same size,
    // else a stretched copy that keeps or drops whole pixels, never blends.
    // False at once when the bitmap is empty.
    bool Draw(QPainter& painter, std::optional<QRect> dest = std::nullopt,
              std::optional<QRect> src = std::nullopt) const;

    void DeleteObject();
    bool IsEmpty() const { return m_image.width() == 0 && m_image.height() == 0; }
    // Width and height, or 0, 0 when empty.
    QSize GetSize() const { return IsEmpty() ? QSize(0, 0) : m_image.size(); }
    const QImage& GetImage() const { return m_image; }

private:
    QImage m_image;
};
