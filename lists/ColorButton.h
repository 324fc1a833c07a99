#pragma once
// A push button that draws itself in chosen colours and font: the GO button,
// the array window's buttons, the desktop page. The users set the fields
// directly and call update(). User-interface thread only.
#include <QPushButton>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/Color.h"
#include "platform/ui/LogFont.h"

// Text drawing flags of m_nFormat.
constexpr plat::UINT DT_TOP = 0x0000;
constexpr plat::UINT DT_LEFT = 0x0000;
constexpr plat::UINT DT_CENTER = 0x0001;
constexpr plat::UINT DT_RIGHT = 0x0002;
constexpr plat::UINT DT_VCENTER = 0x0004;
constexpr plat::UINT DT_BOTTOM = 0x0008;
constexpr plat::UINT DT_WORDBREAK = 0x0010;
constexpr plat::UINT DT_SINGLELINE = 0x0020;
constexpr plat::UINT DT_EXPANDTABS = 0x0040;
constexpr plat::UINT DT_NOCLIP = 0x0100;
constexpr plat::UINT DT_NOPREFIX = 0x0800;

// The Qt text flags for drawing flags: horizontal alignment, vertical
// alignment (DT_VCENTER and DT_BOTTOM count with DT_SINGLELINE only), word
// wrap, tabs, clipping and "&" as a mnemonic marker unless DT_NOPREFIX.
int TextFlagsFromFormat(plat::UINT format);

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    void SetLogFont(const plat::LOGFONT& lf) { m_logFont = lf; }

    plat::BOOL m_bFrame = plat::TRUE;  // grey frame around the face
    plat::COLORREF m_crFace = 0;       // the palette's button face at construction
    plat::COLORREF m_crText = 0;       // the palette's button text at construction
    std::string m_strCaption;          // UTF-8
    plat::UINT m_nFormat = DT_WORDBREAK | DT_NOPREFIX;
    int m_nFontHeight = 14;   // cell height in pixels, as a positive lfHeight
    int m_nCharWidth = 0;     // average character width in pixels; 0 the font's own
    plat::LOGFONT m_logFont;  // all 0, face "Arial"

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFace(QPainter& painter, const QRect& rect);
};
