#pragma once
// The caption indicators of a child frame: texts such as "(Recovered)" that
// the frame's update handlers show, hide or fill, appended to its caption.
// It also holds the frame's kind name ("Cues", "Effects", ...), which the
// document template sets when it creates the frame. User-interface thread only.
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/CmdTarget.h"

namespace plat {
class FrameWnd;
}

class CTitleBar : public plat::CmdTarget {
public:
    struct Indicator {
        std::string text;
        plat::UINT id = 0;
        bool visible = true;
    };

    // One indicator per id, visible, with an empty text.
    bool SetIndicators(const std::vector<plat::UINT>& ids);
    // Asks the frame's update handlers about every indicator along the frame's
    // route and, only when the visible texts changed, rebuilds the frame's
    // caption: its own title, then the texts, then the suffix. An indicator
    // whose handler does not call Enable keeps its visibility; with
    // `disableIfNoHandler`, one nobody answers is hidden.
    void UpdateTitle(plat::FrameWnd* frame, bool disableIfNoHandler);

    const std::vector<Indicator>& GetIndicators() const { return m_indicators; }
    // The visible texts of the last update that changed the caption.
    const std::string& GetText() const { return m_strText; }

    void SetSuffix(const std::string& suffix) { m_strSuffix = suffix; }
    const std::string& GetSuffix() const { return m_strSuffix; }
    void SetKindName(const std::string& name) { m_strKindName = name; }
    const std::string& GetKindName() const { return m_strKindName; }

private:
    std::vector<Indicator> m_indicators;
    std::string m_strText;     // joined text of the last update
    std::string m_strNewText;  // joined text being built
    std::string m_strSuffix;
    std::string m_strKindName;
};

// The update request of one indicator while the frame's handler runs.
class CTitleBarCmdUI : public plat::CmdUI {
public:
    explicit CTitleBarCmdUI(CTitleBar::Indicator& indicator) : m_indicator(indicator) {
        m_nID = indicator.id;
    }
    void Enable(bool on = true) override;   // shows or hides the indicator
    void SetCheck(int check = 1) override;  // an indicator has no check
    void SetText(const std::string& text) override;

private:
    CTitleBar::Indicator& m_indicator;
};
