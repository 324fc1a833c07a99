// Finds where a colour is on the X screen, for a script that clicks a
// program's button as an operator would: prints "X Y", the middle of the
// largest run of rows holding pixels of exactly that colour, in screen
// coordinates; exits 1 when no pixel has it.
// Usage: find_colour RRGGBB
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RRGGBB\n", argv[0]);
        return 2;
    }
    const QRgb wanted = 0xFF000000u | QRgb(std::strtoul(argv[1], nullptr, 16));
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1;
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // Rows holding the colour, grouped into runs of neighbouring rows: the
    // largest run is the widget; its columns are those of its widest row.
    int bestTop = -1, bestBottom = -1, top = -1;
    int left = image.width(), right = -1, bestLeft = 0, bestRight = 0;
    for (int y = 0; y <= image.height(); ++y) {
        int rowLeft = image.width(), rowRight = -1;
        if (y < image.height()) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == wanted) {
                    rowLeft = std::min(rowLeft, x);
                    rowRight = x;
                }
        }
        if (rowRight >= 0) {
            if (top < 0) top = y, left = image.width(), right = -1;
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            continue;
        }
        if (top >= 0 && (y - top) > (bestBottom - bestTop)) {
            bestTop = top;
            bestBottom = y;
            bestLeft = left;
            bestRight = right;
        }
        top = -1;
    }
    if (bestTop < 0) return 1;
    std::printf("%d %d\n", (bestLeft + bestRight) / 2, (bestTop + bestBottom) / 2);
    return 0;
}
