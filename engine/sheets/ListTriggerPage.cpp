/*
 * Shows a cue list's six actions as rows of hot key and MIDI fields and writes them back on Apply.
 * Edits stay in the controls until then, and OnApply goes from action code to row through RowOf.
 * Choosing the capture item in a command combo starts a wait for one MIDI message, and a message,
 * the Finish button, unticking the MIDI box and Cancel all end it through EndCapture. Because the
 * combos and spin edits also signal when code sets them, m_bFilling tells such changes from the
 * operator's.
 */
#include "engine/sheets/ListTriggerPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/core/EffectList.h"

// kNames runs parallel to this table, and the constructor puts rows 0 to 2 on the left and 3 to 5
// on the right. Reorder both tables together.
const int CListTriggerPage::kCodes[kRows] = {ACTION_GO_LIST,    ACTION_NEXT,
                                             ACTION_PREVIOUS,   ACTION_RESUME_LIST,
                                             ACTION_PAUSE_LIST, ACTION_STOP_LIST};
const char* const CListTriggerPage::kNames[kRows] = {"Go", "Next", "Prev", "Play", "Pause", "Stop"};

// Gives -1 for a code outside the table. OnApply uses the result as an index without a test, so
// its code lists may hold only codes found in kCodes.
int CListTriggerPage::RowOf(int code) {
    for (int row = 0; row < kRows; ++row)
        if (kCodes[row] == code) return row;
    return -1;
}

CListTriggerPage::CListTriggerPage(CEffectList* list, QWidget* parent)
    : plat::PropertyPage("Trigger", parent),
      m_pList(list),
      m_capture(
          [this](std::uint8_t s, std::uint8_t d1, std::uint8_t d2) { OnCaptured(s, d1, d2); }) {
    auto* layout = new QVBoxLayout(this);
    m_pMscCheck = new QCheckBox("Use MIDI Show Control.", this);
    layout->addWidget(m_pMscCheck);

    auto* midiBox = new QGroupBox(this);
    auto* midiLayout = new QGridLayout(midiBox);
    m_pMidiCheck = new QCheckBox("Trigger by MIDI commands.", midiBox);
    midiLayout->addWidget(m_pMidiCheck, 0, 0, 1, 8);
    // Go, Next, Prev in the left column, Play, Pause, Stop in the right.
    for (int half = 0; half < 2; ++half) {
        // Each half takes four grid columns: name, command, value, velocity. Pause, row 4, has
        // half 1 and i 1, so it lies in grid row 3, columns 4 to 7.
        const int column = half * 4;
        midiLayout->addWidget(new QLabel("Command", midiBox), 1, column + 1);
        midiLayout->addWidget(new QLabel("Value", midiBox), 1, column + 2);
        midiLayout->addWidget(new QLabel("Velocity", midiBox), 1, column + 3);
        for (int i = 0; i < 3; ++i) {
            const int row = half * 3 + i;
            MidiRow& r = m_midi[row];
            r.command = new QComboBox(midiBox);
            // The combo is filled before its signal is connected, so the index change caused by
            // adding the first item does not count as an edit.
            CTriggerPage::FillMidiCommandCombo(r.command);
            r.value = new CSpinEdit(0, 127, midiBox);
            r.velocity = new CSpinEdit(0, 127, midiBox);
            midiLayout->addWidget(new QLabel(kNames[row], midiBox), 2 + i, column);
            midiLayout->addWidget(r.command, 2 + i, column + 1);
            midiLayout->addWidget(r.value, 2 + i, column + 2);
            midiLayout->addWidget(r.velocity, 2 + i, column + 3);
            // currentIndexChanged fires for changes made by code as well, which is why
            // OnCommandChosen tests m_bFilling first.
            connect(r.command, &QComboBox::currentIndexChanged, this,
                    [this, row](int index) { OnCommandChosen(row, index); });
            for (CSpinEdit* field : {r.value, r.velocity})
                connect(field, &QSpinBox::valueChanged, this, [this] { Edited(); });
        }
    }
    m_pFinishButton = new QPushButton("&Finish!", midiBox);
    m_pPrompt = new QLabel("Send MIDI Command now.", midiBox);
    m_pCaptureText = new QLabel(midiBox);
    midiLayout->addWidget(m_pCaptureText, 5, 0, 1, 4);
    midiLayout->addWidget(m_pPrompt, 5, 4, 1, 3);
    midiLayout->addWidget(m_pFinishButton, 5, 7);
    layout->addWidget(midiBox);

    auto* keyBox = new QGroupBox(this);
    auto* keyLayout = new QGridLayout(keyBox);
    m_pKeyboardCheck = new QCheckBox("Trigger by Keyboard commands.", keyBox);
    keyLayout->addWidget(m_pKeyboardCheck, 0, 0, 1, 4);
    for (int row = 0; row < kRows; ++row) {
        // Integer division picks the half and the remainder the line: row 4 gives column 2 and
        // grid row 2.
        const int column = (row / 3) * 2;
        keyLayout->addWidget(new QLabel(kNames[row], keyBox), 1 + row % 3, column);
        m_pHotKeys[row] = new CHotKeyCtrl(keyBox);
        keyLayout->addWidget(m_pHotKeys[row], 1 + row % 3, column + 1);
        connect(m_pHotKeys[row], &CHotKeyCtrl::HotKeyChanged, this, [this] { Edited(); });
    }
    layout->addWidget(keyBox);
    layout->addStretch(1);

    // These two are visible only while a capture waits: OnCommandChosen shows them and EndCapture
    // hides them.
    m_pFinishButton->hide();
    m_pPrompt->hide();

    connect(m_pMscCheck, &QCheckBox::toggled, this, [this] { Edited(); });
    connect(m_pKeyboardCheck, &QCheckBox::toggled, this, [this] {
        UpdateEnabling();
        Edited();
    });
    connect(m_pMidiCheck, &QCheckBox::toggled, this, [this] {
        // A waiting capture must not outlive the MIDI switch, or a later message would still fill
        // a row that is now disabled.
        if (!m_pMidiCheck->isChecked()) EndCapture();
        UpdateEnabling();
        Edited();
    });
    connect(m_pFinishButton, &QPushButton::clicked, this, [this] { EndCapture(); });
}

CListTriggerPage::~CListTriggerPage() = default;

void CListTriggerPage::OnInitDialog() {
    if (!m_pList) return;
    // While this is set, Edited does not mark the page and OnCommandChosen returns before it could
    // start a capture.
    m_bFilling = true;
    m_pMscCheck->setChecked(m_pList->m_bMSC != 0);
    m_pKeyboardCheck->setChecked(m_pList->m_bKeyboardTriggers != 0);
    m_pMidiCheck->setChecked(m_pList->m_bMidiTriggers != 0);
    for (int row = 0; row < kRows; ++row) {
        const CHotKey& key = m_pList->GetHotKey(kCodes[row]);
        m_pHotKeys[row]->SetHotKey(key.m_nVirtualKey, key.m_bAlt != 0, key.m_bCtrl != 0,
                                   key.m_bShift != 0);
        const CHotMidi& midi = m_pList->GetHotMidi(kCodes[row]);
        CTriggerPage::SelectMidiCommand(m_midi[row].command, midi.m_nStatus);
        m_midi[row].value->setValue(midi.m_nData1);
        m_midi[row].velocity->setValue(midi.m_nData2);
    }
    m_pCaptureText->setText(MidiCaptureText());
    // Needed although the check boxes call it too: toggled fires only on a change, so a list with
    // both switches off would leave freshly built fields enabled.
    UpdateEnabling();
    m_bFilling = false;
}

// Disabling leaves the values in the fields, and OnApply writes them whether or not their switch
// is ticked, so turning a switch off does not lose its assignments.
void CListTriggerPage::UpdateEnabling() {
    const bool midi = m_pMidiCheck->isChecked();
    for (MidiRow& r : m_midi)
        for (QWidget* w : {static_cast<QWidget*>(r.command), static_cast<QWidget*>(r.value),
                           static_cast<QWidget*>(r.velocity)})
            w->setEnabled(midi);
    m_pCaptureText->setEnabled(midi);
    const bool keys = m_pKeyboardCheck->isChecked();
    for (CHotKeyCtrl* key : m_pHotKeys) key->setEnabled(keys);
}

void CListTriggerPage::Edited() {
    if (!m_bFilling) SetModified(true);
}

void CListTriggerPage::OnCommandChosen(int row, int index) {
    if (m_bFilling) return;
    SetModified(true);
    if (index != CTriggerPage::kCaptureItem) return;
    // One capture row at a time: another row waiting goes back to "None".
    m_bFilling = true;
    // Resetting another combo emits currentIndexChanged and enters this method again for that row;
    // the flag makes the nested call return at once.
    for (int other = 0; other < kRows; ++other)
        if (other != row && m_midi[other].command->currentIndex() == CTriggerPage::kCaptureItem)
            m_midi[other].command->setCurrentIndex(0);
    m_bFilling = false;
    // The row is noted before the capture starts, so an arriving message finds where it belongs.
    m_nCaptureRow = row;
    m_pFinishButton->show();
    m_pPrompt->show();
    m_capture.Start();
}

// The bytes 0x90, 60, 100 offer status 0x90 to the row's combo and put 60 in value and 100 in
// velocity. m_bFilling is clear here, so the changes mark the page modified like typed ones. The
// command is set before EndCapture runs, because that resets any combo still on the capture item.
// Without a waiting row the bytes are dropped.
void CListTriggerPage::OnCaptured(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (m_nCaptureRow >= 0) {
        MidiRow& r = m_midi[m_nCaptureRow];
        CTriggerPage::SelectCapturedCommand(r.command, status);
        r.value->setValue(data1);
        r.velocity->setValue(data2);
    }
    EndCapture();
}

// Also reached when nothing waits, from Cancel or from unticking the MIDI box; the loop then finds
// no combo to reset. A row whose capture got no message falls back to item 0, so the capture item
// does not remain as its command.
void CListTriggerPage::EndCapture() {
    m_capture.End();
    m_nCaptureRow = -1;
    m_pFinishButton->hide();
    m_pPrompt->hide();
    m_bFilling = true;
    for (MidiRow& r : m_midi)
        if (r.command->currentIndex() == CTriggerPage::kCaptureItem) r.command->setCurrentIndex(0);
    m_bFilling = false;
}

bool CListTriggerPage::OnKillActive() {
    // A value beyond a data byte would be stored truncated.
    for (MidiRow& r : m_midi)
        if (!r.value->Check() || !r.velocity->Check()) return false;
    return true;
}

bool CListTriggerPage::OnApply() {
    if (!m_pList) return true;
    // All value and velocity fields are checked before the first write, so a refused Apply leaves
    // the list untouched.
    if (!OnKillActive()) return false;
    m_pList->m_bMSC = m_pMscCheck->isChecked() ? 1 : 0;
    m_pList->m_bKeyboardTriggers = m_pKeyboardCheck->isChecked() ? 1 : 0;
    // This is the order of the writes, not of the rows; RowOf finds the controls, for example row
    // 1 for ACTION_NEXT.
    for (int code : {ACTION_NEXT, ACTION_GO_LIST, ACTION_PAUSE_LIST, ACTION_STOP_LIST,
                     ACTION_PREVIOUS, ACTION_RESUME_LIST}) {
        const CHotKeyCtrl* control = m_pHotKeys[RowOf(code)];
        // The action and the on-key-down flag stay as the list has them.
        CHotKey key = m_pList->GetHotKey(code);
        key.m_nVirtualKey = control->GetVirtualKey();
        key.m_bAlt = control->IsAlt() ? 1 : 0;
        key.m_bCtrl = control->IsCtrl() ? 1 : 0;
        key.m_bShift = control->IsShift() ? 1 : 0;
        m_pList->SetHotKey(code, key);
    }
    m_pList->m_bMidiTriggers = m_pMidiCheck->isChecked() ? 1 : 0;
    for (int code : {ACTION_STOP_LIST, ACTION_PREVIOUS, ACTION_NEXT, ACTION_PAUSE_LIST,
                     ACTION_GO_LIST, ACTION_RESUME_LIST}) {
        const MidiRow& r = m_midi[RowOf(code)];
        // Starting from the list's own entry carries over anything it holds besides the three
        // bytes set below.
        CHotMidi midi = m_pList->GetHotMidi(code);
        midi.m_nData1 = static_cast<plat::BYTE>(r.value->value());
        midi.m_nData2 = static_cast<plat::BYTE>(r.velocity->value());
        // The status byte is the chosen item's data, not its position; an item without integer
        // data would give 0.
        midi.m_nStatus = static_cast<plat::BYTE>(r.command->currentData().toInt());
        m_pList->SetHotMidi(code, midi);
    }
    // Comes last, so the triggers are registered from the new switches, keys and MIDI entries
    // together.
    m_pList->ReloadTriggers();
    SetModified(false);
    return true;
}

// The list is written only by Apply, so a running capture is all there is to undo.
void CListTriggerPage::OnCancel() {
    EndCapture();
}
