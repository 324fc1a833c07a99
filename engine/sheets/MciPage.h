#pragma once
// The MCI cue's page of the effect property sheet: its six scripts (cue,
// play, pause, stop, resume, close), one tab each, edited in the working
// copy, with a test that runs the script shown on a device of its own.
// Apply writes the scripts into the cue. User-interface thread only.
#include <string>

#include "engine/sheets/EffectProperty.h"

class CMCIEffect;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

class CMCIPage : public plat::PropertyPage {
    Q_OBJECT
public:
    enum Script { kCue, kPlay, kPause, kStop, kResume, kClose, kScripts };

    explicit CMCIPage(CEffectProperty& sheet);

    void OnInitDialog() override;
    bool OnApply() override;

    void OnTest();

    QTabBar* Tabs() const { return m_pTabs; }
    QPlainTextEdit* ScriptEdit() const { return m_pScript; }
    QPushButton* TestButton() const { return m_pTest; }
    QLabel* ResultText() const { return m_pResult; }

    // The script of that tab in a cue.
    static std::string& ScriptOf(CMCIEffect& effect, int tab);

private:
    CMCIEffect* Effect() const;
    CMCIEffect* Copy() const;
    void LoadScript();
    void StoreScript();
    void OnSelChangeTab();
    void OnChangeScript();

    CEffectProperty* m_pSheet = nullptr;
    QTabBar* m_pTabs = nullptr;
    QPlainTextEdit* m_pScript = nullptr;
    QPushButton* m_pTest = nullptr;
    QLabel* m_pResult = nullptr;
    int m_nTab = 0;  // the tab the edit shows
    bool m_bFilling = false;
};
