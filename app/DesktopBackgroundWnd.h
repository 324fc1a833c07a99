#pragma once
// What the main window paints behind the document windows: a colour per
// desktop and, when chosen, an image centred, tiled or fitted over it. It
// paints the MDI area's viewport in place of the area's own background.
// User-interface thread only.
#include <QObject>
#include <QRect>
#include <array>
#include <string>
#include <vector>

#include "app/Dib.h"
#include "platform/ui/Color.h"

class QMdiArea;

// Where the image's pieces go: each a part of the image (`source`) and the
// place in the area it is drawn to (`dest`).
struct BackgroundPiece {
    QRect dest;
    QRect source;
    bool operator==(const BackgroundPiece&) const = default;
};

// Image modes of a desktop's background.
constexpr int BACKGROUND_CENTRE = 0, BACKGROUND_TILE = 1, BACKGROUND_FIT = 2;

// The pieces of an image of `image` size in an area of `area` size: centred
// (from the top left and cut when it is larger), tiled (the last row and
// column cut), or stretched over the whole area (any other mode).
std::vector<BackgroundPiece> BackgroundLayout(QSize area, QSize image, int mode);

class CDesktopBackgroundWnd : public QObject {
    Q_OBJECT
public:
    CDesktopBackgroundWnd();

    // Re-reads the colours, images and modes of both desktops.
    void LoadSettings();
    // Paints the area's viewport from now on.
    void SubclassWindow(QMdiArea* area);
    // Which desktop to paint.
    void SetDesktop(int desktop);

    std::array<plat::COLORREF, 2> m_crColor{0xFFFFFF, 0};  // edit, play
    std::array<int, 2> m_nMode{BACKGROUND_TILE, BACKGROUND_TILE};
    std::array<bool, 2> m_bShowImage{false, false};
    std::array<CDib, 2> m_image;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiArea* area_ = nullptr;
    int desktop_ = 0;
};
