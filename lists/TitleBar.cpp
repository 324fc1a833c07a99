/*
 * Rebuilds a frame's caption from indicator texts: UpdateTitle sends each indicator through the
 * frame's handlers in a CTitleBarCmdUI, which writes their answers straight into the indicator,
 * then joins the visible texts and compares them with the last ones.
 */
#include "lists/TitleBar.h"

#include "platform/ui/Frame.h"

void CTitleBarCmdUI::Enable(bool on) {
    plat::CmdUI::Enable(on);
    m_indicator.visible = on;
}

void CTitleBarCmdUI::SetCheck(int) {}

void CTitleBarCmdUI::SetText(const std::string& text) {
    plat::CmdUI::SetText(text);
    m_indicator.text = text;
}

bool CTitleBar::SetIndicators(const std::vector<plat::UINT>& ids) {
    m_indicators.clear();
    m_indicators.reserve(ids.size());
    for (plat::UINT id : ids) m_indicators.push_back(Indicator{std::string(), id, true});
    return true;
}

void CTitleBar::UpdateTitle(plat::FrameWnd* frame, bool disableIfNoHandler) {
    if (frame == nullptr) return;
    m_strNewText.clear();
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        CTitleBarCmdUI ui(m_indicators[i]);
        ui.m_nIndex = plat::UINT(i);
        ui.DoUpdate(frame, disableIfNoHandler);
        if (m_indicators[i].visible) m_strNewText += m_indicators[i].text;
    }
    if (m_strNewText == m_strText) return;  // the caption stays untouched
    // Sets the frame's own title again first; otherwise the new texts would be added behind the
    // old ones.
    frame->OnUpdateFrameTitle(true);
    frame->SetWindowText(frame->GetWindowText() + m_strNewText + m_strSuffix);
    m_strText = m_strNewText;
}
