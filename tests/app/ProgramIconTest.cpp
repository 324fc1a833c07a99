// The program's icon: the sizes handed to the window system are drawn ahead
// on a thread, and they are the same pictures the icon's SVG gives; every
// other size still comes from the SVG.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "app/ProgramIcon.h"
#include "platform/ui/QtTestMain.h"

// The resources live in a static library: nothing else pulls them in.
static void InitProgramResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The largest difference of one channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            for (int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) -
                                                      int((q >> shift) & 0xff)));
        }
    return largest;
}

class ProgramIconTest : public kivtest::QtTest {};

TEST_F(ProgramIconTest, GivesTheSvgsPicturesAtEverySize) {
    InitProgramResources();
    const QIcon icon = ProgramIcon();
    const QIcon svg(QStringLiteral(":/icons/kiv.svg"));
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(svg.isNull());
    // What the window system takes: the four drawn ahead.
    EXPECT_EQ(icon.availableSizes(), ProgramIconSizes());
    QList<QSize> sizes = ProgramIconSizes();
    sizes << QSize(48, 48) << QSize(22, 22) << QSize(256, 256);
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        const QImage drawn = icon.pixmap(size).toImage();
        const QImage expected = svg.pixmap(size).toImage();
        ASSERT_EQ(drawn.size(), expected.size());
        // Not blank: the picture is there.
        EXPECT_NE(drawn.pixel(size.width() / 2, size.height() / 2), 0u);
        EXPECT_LE(LargestDifference(drawn, expected), 2);
    }
}

}  // namespace
