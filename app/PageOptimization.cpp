/*
 * Edits the wave playback settings kept in the profile's DSWave section. OnInitDialog reads them
 * into the members and ShowValues copies the members to the controls; SaveSettings goes the other
 * way once CheckControls has passed. User changes go through MarkChanged, which sets the page's
 * modified state and m_bChanged, and SaveSettings stores the latter as DlgChange. m_bFilling keeps
 * the page's own updates of the controls from counting as changes.
 */
#include "app/PageOptimization.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/sheets/TriggerPage.h"
#include "platform/core/Profile.h"

namespace {
// SaveSettings turns the chosen text back into a number, so the entries must be plain digits.
// 44100 has to stay in the list because ShowValues falls back to it.
const char* const kRates[] = {"11025", "22050", "44100", "48000"};
}

CPageOptimization::CPageOptimization(QWidget* parent) : COptionsPage("Optimization", parent) {
    auto* group = new QGroupBox("&Wave Playback", this);
    auto* warning = new QLabel(
        "Warning: Settings in this dialog box should not be changed unless you completely "
        "understand what you are doing!",
        group);
    warning->setWordWrap(true);
    m_pSamples = new QComboBox(group);
    for (const char* rate : kRates) m_pSamples->addItem(rate);
    m_pMono = new QRadioButton("1", group);
    m_pStereo = new QRadioButton("2", group);
    m_pBits8 = new QRadioButton("8", group);
    m_pBits16 = new QRadioButton("16", group);
    // The four radio buttons share one parent and would otherwise form a single exclusive set,
    // where choosing 16 bits would clear the channel choice. One group per pair keeps the two
    // choices independent.
    auto* channels = new QButtonGroup(this);
    channels->addButton(m_pMono);
    channels->addButton(m_pStereo);
    auto* bits = new QButtonGroup(this);
    bits->addButton(m_pBits8);
    bits->addButton(m_pBits16);
    m_pBuffers = new CSpinEdit(1, 16, group);
    m_pBufferSize = new CSpinEdit(1, 1024, group);
    m_pTimer = new CSpinEdit(1, 5000, group);
    m_pRestore = new QPushButton("&Restore Defaults", group);

    auto* grid = new QGridLayout;
    auto label = [&](int row, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, group);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
    };
    label(0, "&Samples:", m_pSamples);
    grid->addWidget(m_pSamples, 0, 1);
    label(1, "&Channels:", m_pMono);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(m_pMono);
    channelRow->addWidget(m_pStereo);
    channelRow->addStretch();
    grid->addLayout(channelRow, 1, 1);
    label(2, "&Bits:", m_pBits8);
    auto* bitsRow = new QHBoxLayout;
    bitsRow->addWidget(m_pBits8);
    bitsRow->addWidget(m_pBits16);
    bitsRow->addStretch();
    grid->addLayout(bitsRow, 2, 1);
    label(3, "B&uffer size (seconds):", m_pBuffers);
    grid->addWidget(m_pBuffers, 3, 1);
    label(4, "&File cache (kilobytes):", m_pBufferSize);
    grid->addWidget(m_pBufferSize, 4, 1);
    label(5, "&Timer (milliseconds):", m_pTimer);
    grid->addWidget(m_pTimer, 5, 1);
    grid->setColumnStretch(2, 1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(warning);
    groupLayout->addLayout(grid);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pRestore);
    groupLayout->addLayout(buttonRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // The flag matters for the spin boxes: valueChanged also fires when ShowValues calls setValue,
    // while activated and clicked do not fire for setCurrentIndex and setChecked.
    auto changed = [this] {
        if (!m_bFilling) MarkChanged(true);
    };
    connect(m_pSamples, &QComboBox::activated, this, changed);
    for (QRadioButton* b : {m_pMono, m_pStereo, m_pBits8, m_pBits16})
        connect(b, &QRadioButton::clicked, this, changed);
    for (CSpinEdit* s : {m_pBuffers, m_pBufferSize, m_pTimer})
        connect(s, &QSpinBox::valueChanged, this, changed);
    connect(m_pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
}

void CPageOptimization::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    m_nSamples = p.GetProfileInt("DSWave", "Samples", 44100);
    m_nBuffers = p.GetProfileInt("DSWave", "Buffers", 1);
    m_nTimer = p.GetProfileInt("DSWave", "Timer", 250);
    m_nBufferSize = p.GetProfileInt("DSWave", "BufferSize", 256);
    // Any value other than 1 counts as 2 channels, and on the next line any other than 8 as 16
    // bits, so one button of each pair fits: Channels 6 becomes 2, Bits 24 becomes 16.
    m_nChannels = p.GetProfileInt("DSWave", "Channels", 2) == 1 ? 1 : 2;
    m_nBits = p.GetProfileInt("DSWave", "Bits", 16) == 8 ? 8 : 16;
}

void CPageOptimization::ShowValues() {
    m_bFilling = true;
    // The first rate whose text begins with the stored one, else 44100.
    const QString stored = QString::number(m_nSamples);
    // Row 2 is the fallback. A stored 48 picks "48000"; a stored 96000 matches nothing and shows
    // 44100.
    int rate = m_pSamples->findText("44100");
    for (int i = 0; i < m_pSamples->count(); ++i)
        if (m_pSamples->itemText(i).startsWith(stored)) {
            rate = i;
            break;
        }
    m_pSamples->setCurrentIndex(rate);
    m_pMono->setChecked(m_nChannels == 1);
    m_pStereo->setChecked(m_nChannels != 1);
    m_pBits8->setChecked(m_nBits == 8);
    m_pBits16->setChecked(m_nBits != 8);
    m_pBuffers->setValue(m_nBuffers);
    m_pBufferSize->setValue(m_nBufferSize);
    m_pTimer->setValue(m_nTimer);
    m_bFilling = false;
}

void CPageOptimization::OnInitDialog() {
    LoadSettings();
    ShowValues();
    m_bInitialised = true;
}

void CPageOptimization::MarkChanged(bool changed) {
    SetModified(changed);
    // Until OnInitDialog has finished, a change touches the modified state but not m_bChanged, so
    // a page that was never opened stores DlgChange as 0.
    if (m_bInitialised) m_bChanged = changed;
}

// Fills the members and controls; the profile changes at the next successful SaveSettings.
// MarkChanged is called directly because ShowValues suppresses the controls' own change reports.
// The numbers repeat the defaults in LoadSettings, so change both together.
void CPageOptimization::OnRestoreDefaults() {
    MarkChanged(true);
    m_nBuffers = 1;
    m_nTimer = 250;
    m_nBufferSize = 256;
    m_nChannels = 2;
    m_nBits = 16;
    m_nSamples = 44100;
    ShowValues();
}

bool CPageOptimization::CheckControls() {
    return m_pBuffers->Check() && m_pBufferSize->Check() && m_pTimer->Check();
}

bool CPageOptimization::SaveSettings() {
    plat::Profile& p = plat::GetProfile();
    // Whether the engine has values to take over, visited or not.
    p.WriteProfileInt("DSWave", "DlgChange", m_bChanged ? 1 : 0);
    if (!m_bVisited) return true;
    // The spin boxes are checked before the first value is stored, so a failed check leaves the
    // previous playback values in the profile.
    if (!CheckControls()) return false;
    m_nSamples = m_pSamples->currentText().toInt();
    m_nBuffers = m_pBuffers->value();
    m_nTimer = m_pTimer->value();
    m_nBufferSize = m_pBufferSize->value();
    m_nChannels = m_pStereo->isChecked() ? 2 : 1;
    m_nBits = m_pBits16->isChecked() ? 16 : 8;
    p.WriteProfileInt("DSWave", "Samples", m_nSamples);
    p.WriteProfileInt("DSWave", "Buffers", m_nBuffers);
    p.WriteProfileInt("DSWave", "Timer", m_nTimer);
    p.WriteProfileInt("DSWave", "BufferSize", m_nBufferSize);
    p.WriteProfileInt("DSWave", "Channels", m_nChannels);
    p.WriteProfileInt("DSWave", "Bits", m_nBits);
    // Clears m_bChanged too, so another save without further changes writes DlgChange as 0.
    MarkChanged(false);
    return true;
}
