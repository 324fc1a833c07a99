/*
 * Supplies an icon whose four usual sizes are drawn ahead on another thread. ProgramIcon starts
 * the drawing and hands its future to the engine, which waits for it only when one of those sizes
 * is asked for in the normal state, and otherwise draws from the SVG.
 */
#include "app/ProgramIcon.h"

#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <future>
#include <system_error>
#include <vector>

namespace {

const char* const kPicture = ":/icons/kiv.svg";

// Makes QImage and not QPixmap, because this normally runs off the GUI thread. A picture that
// fails to load stays in the list as a null image, so positions still match ProgramIconSizes.
std::vector<QImage> DrawSizes() {
    std::vector<QImage> pictures;
    for (const QSize& size : ProgramIconSizes()) {
        QImageReader reader(QString::fromLatin1(kPicture), "svg");
        reader.setScaledSize(size);
        pictures.push_back(reader.read());
    }
    return pictures;
}

using Pictures = std::shared_future<std::vector<QImage>>;

class ProgramIconEngine : public QIconEngine {
public:
    explicit ProgramIconEngine(Pictures pictures) : pictures_(std::move(pictures)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Scalable().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Normal && state == QIcon::Off) {
            const QList<QSize> sizes = ProgramIconSizes();
            const qsizetype at = sizes.indexOf(size);
            // get() blocks until the drawing is done. A size of 32 by 32 is found at index 1; 48
            // by 48 is not found, and a null picture is passed over, so both come from the SVG.
            if (at >= 0 && size_t(at) < pictures_.get().size() && !pictures_.get()[size_t(at)].isNull())
                return QPixmap::fromImage(pictures_.get()[size_t(at)]);
        }
        return Scalable().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale == 1.0) return pixmap(size, mode, state);
        return Scalable().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Scalable().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Normal && state == QIcon::Off) return ProgramIconSizes();
        return {};
    }
    // Answered without get(), so a test for null does not wait for the drawing.
    bool isNull() override { return false; }
    // The copy shares the same pictures through the shared future; nothing is drawn again.
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("KIVProgramIcon"); }

private:
    // The SVG itself, for every other size; made when first needed.
    const QIcon& Scalable() {
        if (scalable_.isNull()) scalable_ = QIcon(QString::fromLatin1(kPicture));
        return scalable_;
    }
    Pictures pictures_;
    QIcon scalable_;
};

}  // namespace

QList<QSize> ProgramIconSizes() {
    // The sizes the X11 window system takes of a scalable icon.
    return {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)};
}

QIcon ProgramIcon() {
    Pictures pictures;
    try {
        // This throws std::system_error when no thread can be started. The deferred form below
        // then draws inside the first get().
        pictures = std::async(std::launch::async, DrawSizes).share();
    } catch (const std::system_error&) {
        // No thread: drawn here when first shown.
        pictures = std::async(std::launch::deferred, DrawSizes).share();
    }
    return QIcon(new ProgramIconEngine(pictures));
}
