#pragma once
// The two MIDI pages of the Options sheet. "MIDI Command Control" chooses
// the MIDI input the triggers listen to and the channel they accept;
// "MIDI Show Control" chooses the show-control input and the device ids
// answered (7Fh always). Both keep their values in the engine, which the
// main window saves in its configuration file. User-interface thread only.
#include <vector>

#include "app/OptionsPage.h"

class CEffectEngine;
class QComboBox;
class QListWidget;

// Fills `box` with "None Selected" and the engine's MIDI inputs and selects
// the first item whose text begins with `current`, ignoring case; the first
// item when none does.
void FillMidiInputList(QComboBox* box, CEffectEngine* engine, const std::string& current);

class CPageMIDICommand : public COptionsPage {
    Q_OBJECT
public:
    explicit CPageMIDICommand(CEffectEngine* engine, QWidget* parent = nullptr);

    void LoadSettings() override {}
    bool SaveSettings() override;
    void OnInitDialog() override;

    CEffectEngine* m_pEngine;
    QComboBox* m_pDevice;
    QComboBox* m_pChannel;
};

class CPageMSC : public COptionsPage {
    Q_OBJECT
public:
    static constexpr int kIds = 128;
    static constexpr int kAllCall = 0x7F;

    explicit CPageMSC(CEffectEngine* engine, QWidget* parent = nullptr);

    // Copies the engine's device ids.
    void LoadDeviceIds();
    void LoadSettings() override { LoadDeviceIds(); }
    bool SaveSettings() override;
    void OnInitDialog() override;

    CEffectEngine* m_pEngine;
    std::vector<int> m_deviceIds;  // the page's copy while it is open
    QComboBox* m_pInput;
    QListWidget* m_pIds;

private:
    void OnIdsChanged();
    bool m_bFilling = false;
};
