#pragma once
// A cue list's own triggers: Go, Next, Prev, Play, Pause and Stop by keyboard
// and by MIDI (with capture from the engine's trigger input), and the list's
// MIDI Show Control switch. Any property sheet may hold it; Apply writes the
// list and registers its triggers again. User-interface thread only.
#include <cstdint>

#include "engine/sheets/TriggerPage.h"

class CEffectList;

class CListTriggerPage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CListTriggerPage(CEffectList* list, QWidget* parent = nullptr);
    ~CListTriggerPage() override;

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnApply() override;
    void OnCancel() override;

    // The rows in the order shown: Go, Next, Prev (left), Play, Pause, Stop.
    static constexpr int kRows = 6;
    static const int kCodes[kRows];
    static const char* const kNames[kRows];

    struct MidiRow {
        QComboBox* command = nullptr;
        CSpinEdit* value = nullptr;
        CSpinEdit* velocity = nullptr;
    };

    // Controls, for the tests and the screenshots.
    QCheckBox* m_pMscCheck = nullptr;
    QCheckBox* m_pMidiCheck = nullptr;
    QCheckBox* m_pKeyboardCheck = nullptr;
    MidiRow m_midi[kRows];
    CHotKeyCtrl* m_pHotKeys[kRows] = {};
    QPushButton* m_pFinishButton = nullptr;
    QLabel* m_pPrompt = nullptr;
    QLabel* m_pCaptureText = nullptr;

    CMidiCapture& GetCapture() { return m_capture; }
    // The row a capture fills, -1 when none.
    int GetCaptureRow() const { return m_nCaptureRow; }

private:
    static int RowOf(int code);
    void UpdateEnabling();
    void Edited();
    void OnCommandChosen(int row, int index);
    void OnCaptured(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void EndCapture();

    CEffectList* m_pList;
    CMidiCapture m_capture;
    int m_nCaptureRow = -1;
    bool m_bFilling = false;
};
