// Bitmap drawing: plain copies, stretched copies, source rectangles, empty
// bitmaps and files that do not load.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <optional>

#include "app/Dib.h"
#include "platform/ui/QtTestMain.h"

namespace {

// Adds nothing to QtTest; it only gives the tests below their suite name.
class Dib : public kivtest::QtTest {};

// All colours carry alpha ff because QImage::pixel returns RGB32 pixels fully opaque; any other
// alpha here would make each comparison fail.
constexpr QRgb kBack = 0xff000000;
constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// 2 x 2: red green / blue white.
QImage Quad() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, kRed);
    image.setPixel(1, 0, kGreen);
    image.setPixel(0, 1, kBlue);
    image.setPixel(1, 1, kWhite);
    return image;
}

// Draws onto a fresh 4 by 4 black image, so a pixel that is still kBack was either left alone or
// painted black. Absent rectangles are passed on as they are, which leaves the choice of defaults
// to Draw.
QImage DrawOnto(const CDib& dib, std::optional<QRect> dest, std::optional<QRect> src,
                bool* drawn = nullptr) {
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(kBack);
    QPainter painter(&target);
    bool ok = dib.Draw(painter, dest, src);
    // Painting has to end before the image is returned, since a QImage should not be copied while
    // a painter is active on it.
    painter.end();
    if (drawn != nullptr) *drawn = ok;
    return target;
}

TEST_F(Dib, DrawsCopiedOrStretchedPixelForPixel) {
    CDib dib;
    ASSERT_TRUE(dib.Attach(Quad()));
    EXPECT_EQ(dib.GetSize(), QSize(2, 2));
    const QRgb _ = kBack, R = kRed, G = kGreen, B = kBlue, W = kWhite;
    struct Case {
        const char* what;
        std::optional<QRect> dest, src;
        QRgb expected[4][4];  // [y][x]
    };
    // The stretched column shows how to read the grids: source x 1, width 1, height 2 is green
    // above white. Drawn 3 wide and 2 high from row 1, it gives G G G in row 1 and W W W in row 2,
    // with column 3 still black.
    const Case cases[] = {
        {"no rectangles: the whole bitmap at 0, 0",
         {},
         {},
         {{R, G, _, _}, {B, W, _, _}, {_, _, _, _}, {_, _, _, _}}},
        {"same size: a plain copy at the destination",
         QRect(1, 2, 2, 2),
         {},
         {{_, _, _, _}, {_, _, _, _}, {_, R, G, _}, {_, B, W, _}}},
        {"doubled: each pixel a 2 by 2 block, nothing blended",
         QRect(0, 0, 4, 4),
         {},
         {{R, R, G, G}, {R, R, G, G}, {B, B, W, W}, {B, B, W, W}}},
        {"a source column stretched across",
         QRect(0, 1, 3, 2),
         QRect(1, 0, 1, 2),
         {{_, _, _, _}, {G, G, G, _}, {W, W, W, _}, {_, _, _, _}}},
        {"a source rectangle without destination lands where it was",
         {},
         QRect(1, 1, 1, 1),
         {{_, _, _, _}, {_, W, _, _}, {_, _, _, _}, {_, _, _, _}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of what is expected, so the true can only come from Draw.
        bool drawn = false;
        QImage out = DrawOnto(dib, c.dest, c.src, &drawn);
        EXPECT_TRUE(drawn);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(out.pixel(x, y), c.expected[y][x]) << "at " << x << ", " << y;
    }
}

TEST_F(Dib, AnEmptyBitmapDrawsNothing) {
    CDib dib;
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
    // A null image is refused, and the bitmap stays empty.
    EXPECT_FALSE(dib.Attach(QImage()));
    EXPECT_TRUE(dib.IsEmpty());

    ASSERT_TRUE(dib.Attach(Quad()));
    dib.DeleteObject();
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
    // Starts true here, so the false below has to come from Draw.
    bool drawn = true;
    QImage out = DrawOnto(dib, QRect(0, 0, 4, 4), {}, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(out.pixel(0, 0), kBack);
}

TEST_F(Dib, LoadsAFileAndKeepsItsBitmapWhenOneDoesNotLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("quad.png");
    // PNG is lossless, so the white pixel can be compared exactly after loading.
    ASSERT_TRUE(Quad().save(good));
    const QString bad = dir.filePath("bad.bmp");
    {
        // The inner scope closes the file, which puts its bytes on disk before Load reads them.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Starts with the BMP signature but has no valid header after it, so the content fails and
        // not just the file type.
        f.write("BM not a bitmap");
    }

    CDib dib;
    ASSERT_TRUE(dib.Load(good.toStdString()));
    EXPECT_EQ(dib.GetSize(), QSize(2, 2));
    EXPECT_FALSE(dib.Load(bad.toStdString()));
    EXPECT_FALSE(dib.Load(dir.filePath("missing.png").toStdString()));
    // Neither the damaged file nor the missing one replaced the bitmap loaded first.
    EXPECT_EQ(dib.GetSize(), QSize(2, 2));
    EXPECT_EQ(DrawOnto(dib, {}, {}).pixel(1, 1), kWhite);
}

}  // namespace
