/*
 * Lets the user pick the engine's MIDI command input and channel, and its show-control input and
 * device ids. Both pages follow one path: OnInitDialog copies the engine's current values into the
 * controls, user changes mark the page modified, and SaveSettings hands the controls' values back
 * to the engine. FillMidiInputList builds the input list for both. A null engine is allowed: the
 * pages then show defaults, and SaveSettings succeeds without passing anything on.
 */
#include "app/PageMidiControl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/EffectEngine.h"

// The match is by prefix and the first one wins: with `current` "usb" and the items "None
// Selected", "Synth", "USB 1", "USB 2", index 2 is chosen. An empty `current` is excluded because
// every string starts with the empty one, which would pick the first real input instead of "None
// Selected".
void FillMidiInputList(QComboBox* box, CEffectEngine* engine, const std::string& current) {
    std::vector<std::string> names{"None Selected"};
    if (engine != nullptr) engine->GetTimeCodeInputs(names);
    QSignalBlocker block(box);
    box->clear();
    int chosen = 0;
    const QString wanted = QString::fromStdString(current);
    for (size_t i = 0; i < names.size(); ++i) {
        const QString name = QString::fromStdString(names[i]);
        box->addItem(name);
        if (chosen == 0 && i > 0 && name.startsWith(wanted, Qt::CaseInsensitive) &&
            !wanted.isEmpty())
            chosen = int(i);
    }
    // "None Selected" itself is the first item anyway.
    box->setCurrentIndex(chosen);
}

// -------------------------------------------------------------- CPageMIDICommand

CPageMIDICommand::CPageMIDICommand(CEffectEngine* engine, QWidget* parent)
    : COptionsPage("MIDI Command Control", parent), m_pEngine(engine) {
    m_pDevice = new QComboBox(this);
    m_pDevice->setMinimumContentsLength(28);
    m_pChannel = new QComboBox(this);
    char text[8];
    // The item index is the channel counted from 0: "01" is index 0 and "16" index 15.
    // OnInitDialog and SaveSettings exchange that index with the engine, not the number shown.
    for (int channel = 1; channel <= 16; ++channel) {
        std::snprintf(text, sizeof text, "%02d", channel);
        m_pChannel->addItem(text);
    }
    auto* deviceLabel = new QLabel("&Incoming MIDI Command Device:", this);
    deviceLabel->setBuddy(m_pDevice);
    auto* channelLabel = new QLabel("MIDI &channel to accept commands on:", this);
    channelLabel->setBuddy(m_pChannel);
    auto* grid = new QGridLayout;
    grid->addWidget(deviceLabel, 0, 0, 1, 3);
    grid->addWidget(m_pDevice, 1, 0, 1, 3);
    grid->addWidget(channelLabel, 2, 0);
    grid->addWidget(m_pChannel, 2, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    // activated fires for a user's choice and not for setCurrentIndex, so filling the boxes does
    // not mark the page modified.
    connect(m_pDevice, &QComboBox::activated, this, [this] { SetModified(); });
    connect(m_pChannel, &QComboBox::activated, this, [this] { SetModified(); });
}

void CPageMIDICommand::OnInitDialog() {
    FillMidiInputList(m_pDevice, m_pEngine, m_pEngine ? m_pEngine->m_strMidiInput : "");
    const int channel = m_pEngine ? m_pEngine->GetMidiChannel() : 0;
    QSignalBlocker block(m_pChannel);
    // A channel outside 0 to 15 shows as "01"; channel 9 shows as "10".
    m_pChannel->setCurrentIndex(channel >= 0 && channel < 16 ? channel : 0);
}

bool CPageMIDICommand::SaveSettings() {
    if (!m_bVisited) return true;
    if (m_pEngine != nullptr) {
        // "None Selected" names no input: then none is the trigger input.
        m_pEngine->SetMidiInput(m_pDevice->currentText().toStdString());
        m_pEngine->SetMidiChannel(std::max(0, m_pChannel->currentIndex()));
    }
    SetModified(false);
    return true;
}

// ---------------------------------------------------------------------- CPageMSC

CPageMSC::CPageMSC(CEffectEngine* engine, QWidget* parent)
    : COptionsPage("MIDI Show Control", parent), m_pEngine(engine) {
    m_pInput = new QComboBox(this);
    m_pInput->setMinimumContentsLength(28);
    auto* inputLabel = new QLabel("&Incoming Show Control:", this);
    inputLabel->setBuddy(m_pInput);
    m_pIds = new QListWidget(this);
    m_pIds->setSelectionMode(QAbstractItemView::MultiSelection);
    char text[8];
    // The row number equals the device id, which the rest of the class relies on when it calls
    // item(id): id 10 is row 10, shown as "0Ah".
    for (int id = 0; id < kIds; ++id) {
        std::snprintf(text, sizeof text, "%02Xh", id);
        m_pIds->addItem(text);
    }
    m_pIds->setMaximumWidth(110);
    auto* idsLabel = new QLabel("&Device IDs:", this);
    idsLabel->setBuddy(m_pIds);

    auto* formats = new QGroupBox("KIV monitors the Command Formats of:", this);
    auto* formatLayout = new QVBoxLayout(formats);
    formatLayout->addWidget(new QLabel("Command Formats:", formats));
    for (const char* format :
         {"10h - Sound (General)", "17h - Audio Effects Devices", "7Fh - All-types"})
        formatLayout->addWidget(new QLabel(format, formats));

    auto* idsText = new QVBoxLayout;
    idsText->addWidget(new QLabel("Select the Device ID(s) that KIV will monitor:", this));
    idsText->addWidget(new QLabel("You may select one or more.", this));
    idsText->addWidget(new QLabel("Device ID 7Fh is always monitored.", this));
    idsText->addStretch();

    auto* grid = new QGridLayout(this);
    grid->addWidget(inputLabel, 0, 0, 1, 2);
    grid->addWidget(m_pInput, 1, 0, 1, 2);
    grid->addWidget(formats, 2, 0, 1, 2);
    grid->addWidget(idsLabel, 3, 0);
    grid->addWidget(m_pIds, 4, 0);
    grid->addLayout(idsText, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    connect(m_pInput, &QComboBox::activated, this, [this] { SetModified(); });
    // Unlike activated, itemSelectionChanged also fires for selections made in code, hence the
    // m_bFilling guard in OnIdsChanged.
    connect(m_pIds, &QListWidget::itemSelectionChanged, this, [this] { OnIdsChanged(); });
}

void CPageMSC::LoadDeviceIds() {
    m_deviceIds.clear();
    if (m_pEngine == nullptr) return;
    // The clamp keeps the index below kMscDeviceIds and turns a negative count into an empty list.
    const int count = std::clamp(m_pEngine->m_nMscDeviceIdCount, 0, kMscDeviceIds);
    for (int i = 0; i < count; ++i) m_deviceIds.push_back(m_pEngine->m_mscDeviceIds[i]);
}

void CPageMSC::OnInitDialog() {
    LoadDeviceIds();
    FillMidiInputList(m_pInput, m_pEngine, m_pEngine ? m_pEngine->m_strMscInput : "");
    m_bFilling = true;
    m_pIds->clearSelection();
    // An id outside 0 to 127 has no row, and item would return null for it.
    for (int id : m_deviceIds)
        if (id >= 0 && id < kIds) m_pIds->item(id)->setSelected(true);
    m_pIds->item(kAllCall)->setSelected(true);
    m_pIds->scrollToTop();
    m_bFilling = false;
}

void CPageMSC::OnIdsChanged() {
    if (m_bFilling) return;
    // 7Fh is always answered: it cannot be unselected.
    if (!m_pIds->item(kAllCall)->isSelected()) {
        // Selecting the row again emits itemSelectionChanged while this handler is still running;
        // the flag makes that nested call return at once.
        m_bFilling = true;
        m_pIds->item(kAllCall)->setSelected(true);
        m_bFilling = false;
    }
    SetModified();
}

bool CPageMSC::SaveSettings() {
    if (!m_bVisited) return true;
    std::vector<int> ids;
    for (int id = 0; id < kIds; ++id)
        if (m_pIds->item(id)->isSelected()) ids.push_back(id);
    m_deviceIds = ids;
    if (m_pEngine != nullptr) {
        // With no id selected the engine keeps the ids it has. Otherwise they go over in ascending
        // order, at most kMscDeviceIds of them, and are in place before SetMSCInput is called.
        if (!ids.empty()) {
            const int count = std::min<int>(int(ids.size()), kMscDeviceIds);
            for (int i = 0; i < count; ++i) m_pEngine->m_mscDeviceIds[i] = ids[size_t(i)];
            m_pEngine->m_nMscDeviceIdCount = count;
        }
        m_pEngine->SetMSCInput(m_pInput->currentText().toStdString());
    }
    SetModified(false);
    return true;
}
