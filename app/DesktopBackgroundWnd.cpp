/*
 * Takes over the painting of the MDI viewport by filtering its paint events. The profile settings
 * are kept per desktop, index 0 for edit and 1 for play, and a paint event fills the colour, then
 * draws the pieces BackgroundLayout works out for the viewport's current size. LoadSettings and
 * SetDesktop change this state and ask for a repaint; before SubclassWindow has supplied the area
 * they change only the state.
 */
#include "app/DesktopBackgroundWnd.h"

#include <QEvent>
#include <QMdiArea>
#include <QPainter>

#include "platform/core/Profile.h"

std::vector<BackgroundPiece> BackgroundLayout(QSize area, QSize image, int mode) {
    std::vector<BackgroundPiece> pieces;
    const int aw = area.width(), ah = area.height(), w = image.width(), h = image.height();
    // Besides giving no pieces for an empty area or image, this keeps the tile divisions below
    // from dividing by zero.
    if (aw <= 0 || ah <= 0 || w <= 0 || h <= 0) return pieces;
    if (mode == BACKGROUND_TILE) {
        // Rounded up so that a part tile fills the remainder: an area 250 wide and an image 100
        // wide give (250 + 99) / 100 = 3 columns, the last cut to 50.
        const int rows = (ah + h - 1) / h, columns = (aw + w - 1) / w;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int x = c * w, y = r * h;
                const int cw = std::min(w, aw - x), ch = std::min(h, ah - y);
                pieces.push_back({QRect(x, y, cw, ch), QRect(0, 0, cw, ch)});
            }
    } else if (mode == BACKGROUND_CENTRE) {
        const int x = w < aw ? (aw - w) / 2 : 0, y = h < ah ? (ah - h) / 2 : 0;
        const int cw = std::min(w, aw - x), ch = std::min(h, ah - y);
        pieces.push_back({QRect(x, y, cw, ch), QRect(0, 0, cw, ch)});
    } else {
        pieces.push_back({QRect(0, 0, aw, ah), QRect(0, 0, w, h)});
    }
    return pieces;
}

CDesktopBackgroundWnd::CDesktopBackgroundWnd() {
    LoadSettings();
}

void CDesktopBackgroundWnd::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    m_crColor[1] = plat::COLORREF(p.GetProfileInt("Options", "ColorPlayDesktop", 0));
    m_crColor[0] = plat::COLORREF(p.GetProfileInt("Options", "ColorEditDesktop", 0xFFFFFF));
    // Both are dropped first because a failed CDib::Load keeps the bitmap it held, which would
    // then still be painted.
    for (CDib& image : m_image) image.DeleteObject();
    m_bShowImage[0] = p.GetProfileInt("Options", "ShowImageEdit", 0) != 0;
    m_bShowImage[1] = p.GetProfileInt("Options", "ShowImagePlay", 0) != 0;
    const char* modes[2] = {"TileEdit", "TilePlay"};
    const char* files[2] = {"ImageEdit", "ImagePlay"};
    for (size_t d = 0; d < 2; ++d) {
        if (!m_bShowImage[d]) continue;
        m_nMode[d] = p.GetProfileInt("Options", modes[d], BACKGROUND_TILE);
        std::string file = p.GetProfileString("Options", files[d], "");
        // An image that does not load leaves the plain colour.
        if (!file.empty()) m_image[d].Load(file);
    }
    if (area_ != nullptr) area_->viewport()->update();
}

void CDesktopBackgroundWnd::SubclassWindow(QMdiArea* area) {
    area_ = area;
    area_->viewport()->installEventFilter(this);
    area_->viewport()->update();
}

void CDesktopBackgroundWnd::SetDesktop(int desktop) {
    // Keeps the lowest bit, so the value is a valid index (0 or 1) into the per-desktop arrays.
    desktop_ = desktop & 1;
    if (area_ != nullptr) area_->viewport()->update();
}

bool CDesktopBackgroundWnd::eventFilter(QObject* watched, QEvent* event) {
    if (area_ == nullptr || watched != area_->viewport() || event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    QWidget* viewport = area_->viewport();
    QPainter painter(viewport);
    const size_t d = size_t(desktop_);
    const CDib& image = m_image[d];
    painter.fillRect(viewport->rect(), plat::ColorFromColorRef(m_crColor[d]));
    if (m_bShowImage[d] && !image.IsEmpty())
        for (const BackgroundPiece& piece : BackgroundLayout(viewport->size(), image.GetSize(), m_nMode[d]))
            image.Draw(painter, piece.dest, piece.source);
    // Stops the event here; passed on, the viewport's own painting would follow.
    return true;
}
