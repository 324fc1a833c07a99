/*
 * Shows a single button filling the view and starts the cue list's current cue when it is clicked
 * or ID_GO_BUTTON arrives. Colour and font come from the profile in OnInitialUpdate; after that
 * each resize refits the button and its caption through FitButtonFont.
 */
#include "lists/GoButtonView.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <algorithm>

#include "lists/ColorButton.h"
#include "lists/CuesDoc.h"
#include "lists/SharedFunctions.h"
#include "platform/core/Profile.h"

CGoButtonView::CGoButtonView(QWidget* parent) : plat::View(parent) {
    m_pButton = new CColorButton(this);
    m_pButton->setFocusPolicy(Qt::NoFocus);
    m_pButton->m_strCaption = "GO!";
    m_pButton->m_nFormat = DT_CENTER | DT_VCENTER;
    connect(m_pButton, &QPushButton::clicked, this, &CGoButtonView::OnGo);
    AddCommand(ID_GO_BUTTON, [this] { OnGo(); });
    resize(177, 102);
}

void CGoButtonView::OnGo() {
    // The cue list window's GO: the current cue starts and the selection
    // moves on.
    if (auto* doc = dynamic_cast<CCuesDoc*>(GetDocument())) {
        // GoCurrent comes before Advance, since advancing first would start the following cue
        // instead.
        doc->GoCurrent();
        doc->Advance();
    }
}

void CGoButtonView::LoadButtonColor() {
    m_crText = plat::COLORREF(plat::GetProfile().GetProfileInt("Options", "ColorGoButton", 0));
}

void CGoButtonView::LoadButtonFont() {
    StringToLogFont(m_logFont, plat::GetProfile().GetProfileString(
                                   "Options", "FontGoButton", "-13,0,0,0,400,0,0,0,0,1,2,1,34,Arial"));
    FitButtonFont();
}

void CGoButtonView::FitButtonFont() {
    const int w = m_pButton->width(), h = m_pButton->height();
    // Works on a copy, so the loaded font keeps its own size and only the button's is fitted. At
    // 177 by 102 the height becomes 102 and the character width 44, the division dropping the
    // remainder.
    plat::LOGFONT lf = m_logFont;
    lf.lfHeight = h;
    lf.lfWidth = w / 4;
    m_pButton->m_nFormat = DT_CENTER | DT_BOTTOM;
    m_pButton->m_crText = m_crText;
    m_pButton->SetLogFont(lf);
    m_pButton->m_nFontHeight = h;
    m_pButton->m_nCharWidth = w / 4;
    m_pButton->repaint();
}

void CGoButtonView::OnInitialUpdate() {
    LoadButtonColor();
    m_pButton->m_strCaption = "GO!";
    m_pButton->m_crText = m_crText;
    m_pButton->m_nFormat = DT_CENTER | DT_VCENTER;
    // The geometry and the colour must be set before LoadButtonFont, because the fitting it ends
    // with reads the button's size and m_crText.
    m_pButton->setGeometry(rect());
    LoadButtonFont();
    m_bInitializing = false;
}

void CGoButtonView::resizeEvent(QResizeEvent* event) {
    plat::View::resizeEvent(event);
    // Until OnInitialUpdate has loaded the font there is nothing to fit; it sizes the button
    // itself.
    if (m_bInitializing) return;
    m_pButton->setGeometry(rect());
    FitButtonFont();
}
