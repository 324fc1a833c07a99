#pragma once
// What the program's own settings pages share: a visited mark set when the
// page is first shown, and storing only when it is set, so a page that was
// never shown writes nothing and keeps whatever the settings or the engine
// hold. OK and Apply store through SaveSettings; a control that fails its
// check keeps the page open and stores nothing more. Also the text form of
// the real-number settings. User-interface thread only.
#include <string>

#include "platform/ui/PropertySheet.h"

class COptionsPage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit COptionsPage(const std::string& caption, QWidget* parent = nullptr)
        : plat::PropertyPage(caption, parent) {}

    bool IsVisited() const { return m_bVisited; }

    // Fills the page's values from where they are kept (at initialisation).
    virtual void LoadSettings() = 0;
    // Stores the values when the page was shown; false when a control failed
    // its check (its message was shown, the control has the focus).
    virtual bool SaveSettings() = 0;
    // The checks of the controls, without storing.
    virtual bool CheckControls() { return true; }

    void OnInitDialog() override { LoadSettings(); }
    bool OnSetActive() override {
        m_bVisited = true;
        return true;
    }
    bool OnKillActive() override { return CheckControls(); }
    bool OnApply() override { return SaveSettings(); }

protected:
    bool m_bVisited = false;
};

// A real number as the settings keep it: "%0.3lf" whatever the locale.
std::string FormatSettingReal(double value);
// The standard text-to-real conversion: the number at the start of the
// text, 0 when there is none; never depends on the locale.
double ParseSettingReal(const std::string& text);
