#pragma once
// The MIDI command's page of the effect property sheet: the message as
// hexadecimal text, a test that sends it, and a capture that types what the
// MIDI inputs receive. The text goes to the sheet's working copy when the
// edit loses the focus; Apply writes the effect itself. The test plays the
// working copy, whose notifications come to the page while the sheet is
// open. User-interface thread only.
#include <QString>
#include <memory>
#include <string>

#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/LentCopy.h"

class CMidiCommandEffect;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CMidiCommandPage : public plat::PropertyPage {
    Q_OBJECT
public:
    static constexpr plat::UINT kCaptureTimer = 1;
    static constexpr plat::UINT kCaptureMs = 25;

    explicit CMidiCommandPage(CEffectProperty& sheet);
    ~CMidiCommandPage() override;

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    QPlainTextEdit* CommandEdit() const { return m_pCommand; }
    QPushButton* PlayButton() const { return m_pPlay; }
    QPushButton* CaptureButton() const { return m_pCapture; }
    QPushButton* FinishButton() const { return m_pFinish; }
    QLabel* StatusLine() const { return m_pStatus; }
    bool IsCapturing() const { return m_bCapturing; }

    // The edit's text as the effect keeps it (CR LF between lines), and back.
    static std::string CommandOf(const QString& shown);
    static QString ShownOf(const std::string& command);

    // What the edit does when it loses the focus: strips every character
    // but 0-9, A-F and line breaks (saying so) and gives the text to the copy.
    void OnKillFocusCommand();
    void OnPlay();
    void OnCapture();
    void OnFinish();
    // One capture tick: what reached the ring since the last one.
    void OnTimer();

private:
    class Window;

    CMidiCommandEffect* Effect() const;
    CMidiCommandEffect* Copy() const;
    void ShowCommand(const std::string& command);
    void OnChangeCommand();
    // Gives the edit's text to the copy; with `warn`, a message when
    // characters had to be removed.
    void TakeText(bool warn);
    void OnCopyReleased(plat::WPARAM reason);
    void OnTrackDone();
    // Stops a test still sending and gives the copy its own windows back.
    void EndTest();
    void StopCapture();

    CEffectProperty* m_pSheet = nullptr;
    QPlainTextEdit* m_pCommand = nullptr;
    QPushButton* m_pPlay = nullptr;
    QPushButton* m_pCapture = nullptr;
    QPushButton* m_pFinish = nullptr;
    QLabel* m_pStatus = nullptr;
    QObject* m_pFocusFilter = nullptr;
    std::unique_ptr<Window> m_pWindow;
    CLentCopy<CMidiCommandEffect> m_tested;  // the copy while it has our windows
    bool m_bFilling = false;
    bool m_bTaking = false;
    bool m_bCommandChanged = false;
    bool m_bCapturing = false;
    int m_nRead = 0;
    int m_nCaptured = 0;
};
