#pragma once
// The effect's own triggers on the effect property sheet: a time-code time,
// a keyboard hot key and a MIDI message, with MIDI capture from the engine's
// trigger input. Also the pieces the list trigger page shares with it: the
// hot-key control, the edit with its spin, the MIDI command list and the
// capture.
//
// Threading: user-interface thread only. The capture reads the MIDI input's
// capture ring, which the input's driver thread writes; it never writes the
// ring's counter (see CMidiCapture).
#include <QLineEdit>
#include <QSpinBox>
#include <cstdint>
#include <functional>

#include "engine/core/HotKey.h"
#include "platform/core/Window.h"
#include "platform/ui/PropertySheet.h"

class CEffect;
class CEffectProperty;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// A keyboard hot key with Alt, Ctrl and Shift, typed into the control. A
// modifier alone shows but sets no key; Backspace alone clears it.
class CHotKeyCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CHotKeyCtrl(QWidget* parent = nullptr);
    void SetHotKey(int virtualKey, bool alt, bool ctrl, bool shift);
    int GetVirtualKey() const { return m_nVirtualKey; }
    bool IsAlt() const { return m_bAlt; }
    bool IsCtrl() const { return m_bCtrl; }
    bool IsShift() const { return m_bShift; }
    // "None", or the modifiers and the key's name joined by " + ".
    static QString Describe(int virtualKey, bool alt, bool ctrl, bool shift);

signals:
    void HotKeyChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Show(bool altHeld, bool ctrlHeld, bool shiftHeld);

    int m_nVirtualKey = 0;
    bool m_bAlt = false;
    bool m_bCtrl = false;
    bool m_bShift = false;
    bool m_bPartial = false;  // modifiers held, no key typed with them yet
};

// An edit with a spin: the arrows stay within the range, typing may go beyond
// it (up to four digits), so the page's range check can refuse the value.
class CSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    CSpinEdit(int low, int high, QWidget* parent = nullptr);
    int GetLow() const { return m_nLow; }
    int GetHigh() const { return m_nHigh; }
    // The range check of the framework; false keeps the page open.
    bool Check() { return plat::CheckRange(this, long(value()), long(m_nLow), long(m_nHigh)); }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_nLow;
    int m_nHigh;
};

// Waits, on a 25 ms window timer, for the first complete short message on
// the engine's MIDI channel that reaches the capture ring after Start.
// The ring's counter is shared with the MIDI input threads, which advance
// it under their own lock: a capture only reads it, and keeps its own read
// position, so starting never races with a message being written.
class CMidiCapture : public plat::Window {
public:
    using Found = std::function<void(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)>;
    explicit CMidiCapture(Found found);
    ~CMidiCapture() override;

    void Start();
    void End();
    bool IsCapturing() const { return m_bCapturing; }
    // One tick: reads what arrived since the last one. True when a message
    // was found; the capture has ended then and `found` was called.
    bool Poll();

    static constexpr plat::UINT kTimerMs = 25;

    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    Found m_found;
    bool m_bCapturing = false;
    int m_nRead = 0;
    int m_nHave = 0;  // bytes of the message being read
    std::uint8_t m_message[3] = {};
};

// "Capture from [%s], Channel %d" for the engine's trigger input and channel.
QString MidiCaptureText();

class CTriggerPage : public plat::PropertyPage {
    Q_OBJECT
public:
    // The page reads the working copy when it is shown (the effect when there
    // is none), writes edits into the copy and Apply into the effect.
    CTriggerPage(CEffect* effect, CEffect* workingCopy, QWidget* parent = nullptr);
    // On the effect property sheet: its effect and working copy.
    explicit CTriggerPage(CEffectProperty& sheet);
    ~CTriggerPage() override;

    // The MIDI command list: "None", "Capture", then the status kinds, each
    // with its status as the item's data.
    static void FillMidiCommandCombo(QComboBox* combo);
    // Selects the item of that status; any other status selects "None".
    static void SelectMidiCommand(QComboBox* combo, int status);
    // The first item whose text begins with the status kind in two hex digits.
    static void SelectCapturedCommand(QComboBox* combo, std::uint8_t status);
    static constexpr int kCaptureItem = 1;

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    // Controls, for the tests and the sheet's screenshots.
    QCheckBox* m_pTimeCodeCheck = nullptr;
    CSpinEdit* m_pHours = nullptr;
    CSpinEdit* m_pMinutes = nullptr;
    CSpinEdit* m_pSeconds = nullptr;
    CSpinEdit* m_pFrames = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QCheckBox* m_pMidiCheck = nullptr;
    QComboBox* m_pCommand = nullptr;
    CSpinEdit* m_pValue = nullptr;
    CSpinEdit* m_pVelocity = nullptr;
    QPushButton* m_pFinishButton = nullptr;
    QLabel* m_pPrompt = nullptr;
    QLabel* m_pCaptureText = nullptr;
    QCheckBox* m_pHotKeyCheck = nullptr;
    CHotKeyCtrl* m_pHotKey = nullptr;
    QRadioButton* m_pOnPress = nullptr;
    QRadioButton* m_pOnRelease = nullptr;

    CMidiCapture& GetCapture() { return m_capture; }

private:
    void UpdateEnabling();
    void Edited();
    void OnCommandChosen(int index);
    void OnCaptured(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void EndCapture();
    // Writes the controls into a trigger set (the working copy or the effect).
    void WriteTo(CEffect& effect) const;

    CEffect* m_pEffect;
    CEffect* m_pWorkingCopy;
    CMidiCapture m_capture;
    bool m_bFilling = false;
};
