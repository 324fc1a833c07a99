/*
 * Edits the three ways an effect can be triggered and supplies the controls for it. CTriggerPage
 * loads its controls in OnInitDialog; later changes reach Edited, which writes the whole set into
 * the working copy, while OnApply checks the ranges and writes the effect. Choosing "Capture"
 * starts CMidiCapture, whose timer calls Poll until a message fits; the result comes back through
 * OnCaptured, which sets the controls as if the user had. m_bFilling keeps loading from counting
 * as editing, and EndCapture is the common way out of a capture, whether it is found, finished,
 * switched off or cancelled.
 */
#include "engine/sheets/TriggerPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/devices/MidiInput.h"
#include "engine/sheets/EffectProperty.h"
#include "platform/core/Keys.h"

// ---------------------------------------------------------------------------
// Hot-key control

CHotKeyCtrl::CHotKeyCtrl(QWidget* parent) : QLineEdit(parent) {
    // Read-only keeps typed characters out of the text, while key events still arrive and are
    // turned into a hot key.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    Show(false, false, false);
}

// Ctrl, Alt and Shift appear in that order, whatever order they were pressed in and despite the
// order of the parameters. Alt and Ctrl with a key give "Ctrl + Alt + " and the key's name.
QString CHotKeyCtrl::Describe(int virtualKey, bool alt, bool ctrl, bool shift) {
    QStringList parts;
    if (ctrl) parts << "Ctrl";
    if (alt) parts << "Alt";
    if (shift) parts << "Shift";
    if (virtualKey != 0) parts << QString::fromStdString(GetKeyName(virtualKey));
    return parts.isEmpty() ? QStringLiteral("None") : parts.join(" + ");
}

// Keeps the rule that without a key no modifier is set. It does not send HotKeyChanged;
// keyPressEvent does that itself, so loading a stored key does not look like an edit.
void CHotKeyCtrl::SetHotKey(int virtualKey, bool alt, bool ctrl, bool shift) {
    m_nVirtualKey = virtualKey;
    m_bAlt = virtualKey != 0 && alt;
    m_bCtrl = virtualKey != 0 && ctrl;
    m_bShift = virtualKey != 0 && shift;
    Show(false, false, false);
}

void CHotKeyCtrl::Show(bool altHeld, bool ctrlHeld, bool shiftHeld) {
    if (altHeld || ctrlHeld || shiftHeld) {
        // A combination being typed: the modifiers so far, no key yet.
        setText(Describe(0, altHeld, ctrlHeld, shiftHeld) + " + ");
        return;
    }
    // With nothing held the stored hot key is shown, so giving up a half-typed combination brings
    // the old one back.
    setText(Describe(m_nVirtualKey, m_bAlt, m_bCtrl, m_bShift));
}

// Tab and Backtab would otherwise move the focus before keyPressEvent.
bool CHotKeyCtrl::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Only Tab with Ctrl or Alt is taken as a hot key. Plain Tab and Shift+Tab go on to
        // QLineEdit, so the user can still leave the control with the keyboard.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(e);
}

namespace {

// The modifiers held after the event: the event's own, with the key itself
// pressed or released.
void HeldModifiers(const QKeyEvent* e, bool down, bool& alt, bool& ctrl, bool& shift) {
    const Qt::KeyboardModifiers m = e->modifiers();
    alt = m.testFlag(Qt::AltModifier);
    ctrl = m.testFlag(Qt::ControlModifier);
    shift = m.testFlag(Qt::ShiftModifier);
    // An event for a modifier key may or may not count that key in its own flags. Setting it from
    // down makes a press of Ctrl give ctrl = true and its release false in either case.
    switch (e->key()) {
        case Qt::Key_Alt:
            alt = down;
            break;
        case Qt::Key_Control:
            ctrl = down;
            break;
        case Qt::Key_Shift:
            shift = down;
            break;
        default:
            break;
    }
}

}  // namespace

void CHotKeyCtrl::keyPressEvent(QKeyEvent* e) {
    const unsigned modifiers = static_cast<unsigned>(e->modifiers());
    const plat::KeyStroke stroke =
        plat::TranslateToolkitKey(e->key(), modifiers, false, e->isAutoRepeat());
    bool alt = false, ctrl = false, shift = false;
    HeldModifiers(e, true, alt, ctrl, shift);
    const bool modifierKey = stroke.virtualKey == plat::vk::SHIFT ||
                             stroke.virtualKey == plat::vk::CONTROL ||
                             stroke.virtualKey == plat::vk::MENU;
    // Accepted before the early return too, so that no key typed here travels on to the parent
    // widgets.
    e->accept();
    // A modifier, or a key with no virtual key code, only changes the text; the stored hot key
    // stays until a real key arrives.
    if (modifierKey || stroke.virtualKey == 0) {
        m_bPartial = true;
        Show(alt, ctrl, shift);
        return;
    }
    m_bPartial = false;
    // Backspace clears the hot key only when typed alone; with a modifier it is stored like other
    // keys.
    if (stroke.virtualKey == plat::vk::BACK && !alt && !ctrl && !shift)
        SetHotKey(0, false, false, false);
    else
        SetHotKey(static_cast<int>(stroke.virtualKey), alt, ctrl, shift);
    emit HotKeyChanged();
}

void CHotKeyCtrl::keyReleaseEvent(QKeyEvent* e) {
    bool alt = false, ctrl = false, shift = false;
    HeldModifiers(e, false, alt, ctrl, shift);
    // Once a key came with them, letting go of the modifiers keeps the
    // combination shown.
    if (!m_bPartial) return;
    // Ctrl then Shift shows "Ctrl + Shift + "; letting go of Shift leaves "Ctrl + ", and letting
    // go of Ctrl ends the attempt and shows the stored hot key again.
    if (!alt && !ctrl && !shift) m_bPartial = false;
    Show(alt, ctrl, shift);
    e->accept();
}

// ---------------------------------------------------------------------------
// Edit with spin

namespace {
constexpr int kTypedMax = 9999;
}

CSpinEdit::CSpinEdit(int low, int high, QWidget* parent)
    : QSpinBox(parent), m_nLow(low), m_nHigh(high) {
    // The spin box itself accepts more than low to high, as it would otherwise correct typed
    // values before Check sees them. For hours, 0 to 23, a typed 75 stays 75 and can be refused.
    // The range is set before the value because setValue is limited by it.
    setRange(std::min(low, 0), std::max(high, kTypedMax));
    setValue(low);
    setAccelerated(false);
}

void CSpinEdit::stepBy(int steps) {
    // Limited to the real range, not the wider typed one: in an hours field, one step down from a
    // typed 75 lands on 23.
    setValue(std::clamp(value() + steps, m_nLow, m_nHigh));
    selectAll();
}

// The base class would go by the wide typed range and leave the up arrow active at 23 hours.
QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (value() < m_nHigh) enabled |= StepUpEnabled;
    if (value() > m_nLow) enabled |= StepDownEnabled;
    return enabled;
}

// ---------------------------------------------------------------------------
// MIDI capture

CMidiCapture::CMidiCapture(Found found) : m_found(std::move(found)) {}

CMidiCapture::~CMidiCapture() {
    // The timer is stopped while its window still exists, and the window goes before the callback
    // and buffer that its messages use.
    End();
    DestroyWindow();
}

void CMidiCapture::Start() {
    // The timer needs a window. It is made on the first Start and kept for later ones; starting
    // again drops a half-read message and begins from the present position.
    if (!GetSafeHwnd()) Create("MidiCapture", nullptr, 0);
    // From what arrives after now; the ring's counter stays the input's.
    m_nRead = GetMidiCaptureCounter();
    m_nHave = 0;
    m_bCapturing = true;
    SetTimer(1, kTimerMs);
}

void CMidiCapture::End() {
    // May be called when no capture runs or none ever did, in which case there is no window and no
    // timer to stop.
    if (GetSafeHwnd()) KillTimer(1);
    m_bCapturing = false;
    m_nHave = 0;
}

bool CMidiCapture::Poll() {
    if (!m_bCapturing) return false;
    const CEffectEngine* engine = GetEffectEngine();
    const int channel = engine ? engine->GetMidiChannel() : 0;
    // Taken once, so the loop has a fixed end; bytes that arrive meanwhile wait for the next tick.
    const int counter = GetMidiCaptureCounter();
    while (m_nRead != counter) {
        const std::uint8_t byte = GetMidiCaptureByte(m_nRead);
        m_nRead = (m_nRead + 1) % kMidiCaptureSize;
        // In MIDI a set top bit marks a status byte and a clear one marks data. A new status byte
        // always restarts the message, even in the middle of another.
        if (byte & 0x80) {
            // A channel message starts; system messages (and the
            // system-exclusive data the ring also holds) are passed over.
            m_nHave = byte < 0xF0 ? 1 : 0;
            m_message[0] = byte;
            continue;
        }
        // Data without a channel status before it is skipped, including what follows a system
        // message.
        if (m_nHave == 0) continue;
        m_message[m_nHave++] = byte;
        if (m_nHave < 3) continue;
        m_nHave = 0;
        // The low four bits of the status are the channel. On channel 0 the bytes 91 3C 40 90 3C
        // 64 (hex) drop the first message, as 91 is channel 1, and report 90 3C 64.
        if ((m_message[0] & 0x0F) != channel) continue;
        // Ended before the callback, so the callback may start a new capture without having it
        // stopped here. End leaves m_message alone, so the bytes are still valid.
        End();
        m_found(m_message[0], m_message[1], m_message[2]);
        return true;
    }
    return false;
}

plat::LRESULT CMidiCapture::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg == plat::WM_TIMER && wParam == 1) {
        Poll();
        return 0;
    }
    return plat::Window::OnMessage(msg, wParam, lParam);
}

QString MidiCaptureText() {
    const CEffectEngine* engine = GetEffectEngine();
    QString input = engine && !engine->m_strMidiInput.empty()
                        ? QString::fromStdString(engine->m_strMidiInput)
                        : QStringLiteral("None Selected");
    const int channel = engine ? engine->GetMidiChannel() : 0;
    // Channels count from 0 inside the engine and from 1 on screen, so channel 0 reads "Channel
    // 1".
    return QStringLiteral("Capture from [%1], Channel %2").arg(input).arg(channel + 1);
}

// ---------------------------------------------------------------------------
// The page

void CTriggerPage::FillMidiCommandCombo(QComboBox* combo) {
    // "Capture" must stay at kCaptureItem, and each status text must begin with its two hex digits
    // in capitals, because SelectCapturedCommand searches by text. The data holds the status with
    // channel bits of 0.
    static const struct {
        const char* text;
        int status;
    } items[] = {{"None", 0},
                 {"Capture", 0},
                 {"80h Note Off", 0x80},
                 {"90h Note On", 0x90},
                 {"A0h Key Pressure", 0xA0},
                 {"B0h Control Change", 0xB0},
                 {"C0h Program Change", 0xC0},
                 {"D0h Channel Pressure", 0xD0},
                 {"E0h Pitch Bend", 0xE0}};
    combo->clear();
    for (const auto& item : items) combo->addItem(item.text, item.status);
}

void CTriggerPage::SelectMidiCommand(QComboBox* combo, int status) {
    int index = 0;
    // Starts after "Capture" because both first items carry 0: from the top, status 0 would end on
    // "Capture" and not on "None". Status 0x90 selects item 3.
    for (int i = kCaptureItem + 1; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == status) index = i;
    combo->setCurrentIndex(index);
}

void CTriggerPage::SelectCapturedCommand(QComboBox* combo, std::uint8_t status) {
    // The channel bits are masked off, so 0x93 looks for "90" and finds "90h Note On". If no item
    // matches, the selection stays as it was.
    const QString prefix = QString::asprintf("%02X", status & 0xF0);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(prefix)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

CTriggerPage::CTriggerPage(CEffect* effect, CEffect* workingCopy, QWidget* parent)
    : plat::PropertyPage("Trigger", parent),
      m_pEffect(effect),
      m_pWorkingCopy(workingCopy),
      m_capture(
          [this](std::uint8_t s, std::uint8_t d1, std::uint8_t d2) { OnCaptured(s, d1, d2); }) {
    auto* layout = new QVBoxLayout(this);

    auto* timeBox = new QGroupBox(this);
    auto* timeLayout = new QVBoxLayout(timeBox);
    m_pTimeCodeCheck =
        new QCheckBox("Trigger by MIDI &Time Code (Hours:Minutes:Seconds.Frames)", timeBox);
    timeLayout->addWidget(m_pTimeCodeCheck);
    auto* timeRow = new QHBoxLayout;
    m_pHours = new CSpinEdit(0, 23, timeBox);
    m_pMinutes = new CSpinEdit(0, 59, timeBox);
    m_pSeconds = new CSpinEdit(0, 59, timeBox);
    m_pFrames = new CSpinEdit(0, 29, timeBox);
    const char* separators[] = {":", ":", ".", ""};
    CSpinEdit* fields[] = {m_pHours, m_pMinutes, m_pSeconds, m_pFrames};
    for (int i = 0; i < 4; ++i) {
        timeRow->addWidget(fields[i]);
        if (*separators[i]) timeRow->addWidget(new QLabel(separators[i], timeBox));
        connect(fields[i], &QSpinBox::valueChanged, this, [this] { Edited(); });
    }
    m_pResetButton = new QPushButton("Reset", timeBox);
    timeRow->addSpacing(12);
    timeRow->addWidget(m_pResetButton);
    timeRow->addStretch(1);
    timeLayout->addLayout(timeRow);
    layout->addWidget(timeBox);

    auto* midiBox = new QGroupBox(this);
    auto* midiLayout = new QGridLayout(midiBox);
    m_pMidiCheck = new QCheckBox("Triggered by MIDI &Command", midiBox);
    midiLayout->addWidget(m_pMidiCheck, 0, 0, 1, 4);
    midiLayout->addWidget(new QLabel("Command", midiBox), 1, 0);
    midiLayout->addWidget(new QLabel("Value", midiBox), 1, 1);
    midiLayout->addWidget(new QLabel("Velocity", midiBox), 1, 2);
    m_pCommand = new QComboBox(midiBox);
    FillMidiCommandCombo(m_pCommand);
    m_pValue = new CSpinEdit(0, 127, midiBox);
    m_pVelocity = new CSpinEdit(0, 127, midiBox);
    midiLayout->addWidget(m_pCommand, 2, 0);
    midiLayout->addWidget(m_pValue, 2, 1);
    midiLayout->addWidget(m_pVelocity, 2, 2);
    m_pFinishButton = new QPushButton("&Finish!", midiBox);
    midiLayout->addWidget(m_pFinishButton, 2, 3);
    m_pPrompt = new QLabel("Send MIDI Command now.", midiBox);
    midiLayout->addWidget(m_pPrompt, 3, 0, 1, 4);
    m_pCaptureText = new QLabel(midiBox);
    midiLayout->addWidget(m_pCaptureText, 4, 0, 1, 4);
    midiLayout->setColumnStretch(4, 1);
    layout->addWidget(midiBox);

    auto* keyBox = new QGroupBox(this);
    auto* keyLayout = new QGridLayout(keyBox);
    m_pHotKeyCheck = new QCheckBox("Triggered by &Keyboard", keyBox);
    keyLayout->addWidget(m_pHotKeyCheck, 0, 0, 1, 3);
    m_pHotKey = new CHotKeyCtrl(keyBox);
    keyLayout->addWidget(m_pHotKey, 1, 0);
    m_pOnPress = new QRadioButton("On Press", keyBox);
    m_pOnRelease = new QRadioButton("On Release", keyBox);
    keyLayout->addWidget(m_pOnPress, 1, 1);
    keyLayout->addWidget(m_pOnRelease, 1, 2);
    keyLayout->setColumnStretch(3, 1);
    layout->addWidget(keyBox);
    layout->addStretch(1);

    m_pFinishButton->hide();
    m_pPrompt->hide();

    for (QCheckBox* box : {m_pTimeCodeCheck, m_pMidiCheck, m_pHotKeyCheck})
        connect(box, &QCheckBox::toggled, this, [this] {
            // Switching MIDI off also ends a running capture. This comes before Edited, so the
            // command box has left "Capture" when the controls are written.
            if (!m_pMidiCheck->isChecked()) EndCapture();
            UpdateEnabling();
            Edited();
        });
    connect(m_pResetButton, &QPushButton::clicked, this, [this] {
        if (!m_pTimeCodeCheck->isChecked()) return;
        // Each field that really changes sends valueChanged, which carries the zero to the working
        // copy through Edited.
        for (CSpinEdit* field : {m_pHours, m_pMinutes, m_pSeconds, m_pFrames}) field->setValue(0);
    });
    connect(m_pCommand, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnCommandChosen(index); });
    for (CSpinEdit* field : {m_pValue, m_pVelocity})
        connect(field, &QSpinBox::valueChanged, this, [this] { Edited(); });
    connect(m_pFinishButton, &QPushButton::clicked, this, [this] { EndCapture(); });
    connect(m_pHotKey, &CHotKeyCtrl::HotKeyChanged, this, [this] { Edited(); });
    // One button is enough: the two share a group box and exclude each other, so choosing either
    // one toggles On Press.
    connect(m_pOnPress, &QRadioButton::toggled, this, [this] { Edited(); });
}

CTriggerPage::CTriggerPage(CEffectProperty& sheet)
    : CTriggerPage(sheet.GetEffect(), sheet.GetWorkingCopy()) {}

CTriggerPage::~CTriggerPage() = default;

void CTriggerPage::OnInitDialog() {
    // The copy is preferred because it holds edits not yet applied.
    const CEffect* source = m_pWorkingCopy ? m_pWorkingCopy : m_pEffect;
    if (!source) return;
    // Without this the first setChecked could run Edited, which would write the still unfilled
    // controls over the very copy being read.
    m_bFilling = true;
    m_pTimeCodeCheck->setChecked(source->m_bTimeCode != 0);
    m_pHours->setValue(source->m_nStampHours);
    m_pMinutes->setValue(source->m_nStampMinutes);
    m_pSeconds->setValue(source->m_nStampSeconds);
    m_pFrames->setValue(source->m_nStampFrames);
    m_pHotKeyCheck->setChecked(source->m_bHotKey != 0);
    const CHotKey& key = source->m_hotKey;
    m_pHotKey->SetHotKey(key.m_nVirtualKey, key.m_bAlt != 0, key.m_bCtrl != 0, key.m_bShift != 0);
    (key.m_bOnKeyDown ? m_pOnPress : m_pOnRelease)->setChecked(true);
    m_pMidiCheck->setChecked(source->m_bHotMidi != 0);
    SelectMidiCommand(m_pCommand, source->m_hotMidi.m_nStatus);
    m_pValue->setValue(source->m_hotMidi.m_nData1);
    m_pVelocity->setValue(source->m_hotMidi.m_nData2);
    m_pCaptureText->setText(MidiCaptureText());
    // Called directly since a check box that stays unticked sends no toggled signal, and its
    // controls would remain enabled.
    UpdateEnabling();
    m_bFilling = false;
}

void CTriggerPage::UpdateEnabling() {
    const bool timeCode = m_pTimeCodeCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pHours), static_cast<QWidget*>(m_pMinutes),
                       static_cast<QWidget*>(m_pSeconds), static_cast<QWidget*>(m_pFrames),
                       static_cast<QWidget*>(m_pResetButton)})
        w->setEnabled(timeCode);
    const bool midi = m_pMidiCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pCommand), static_cast<QWidget*>(m_pValue),
                       static_cast<QWidget*>(m_pVelocity), static_cast<QWidget*>(m_pCaptureText)})
        w->setEnabled(midi);
    const bool keys = m_pHotKeyCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pHotKey), static_cast<QWidget*>(m_pOnPress),
                       static_cast<QWidget*>(m_pOnRelease)})
        w->setEnabled(keys);
}

void CTriggerPage::Edited() {
    // Loading sends the same signals as typing. Past this point all controls are written to the
    // copy, not only the changed one; the effect itself waits for OnApply.
    if (m_bFilling) return;
    SetModified(true);
    if (!m_pWorkingCopy) return;
    WriteTo(*m_pWorkingCopy);
    m_pWorkingCopy->m_nChangeLevel = std::max(m_pWorkingCopy->m_nChangeLevel, 1);
}

void CTriggerPage::OnCommandChosen(int index) {
    if (m_bFilling) return;
    // "Capture" is a request and not a command, so nothing is written to the copy yet; that
    // follows when a message is found or the capture ends.
    if (index == kCaptureItem) {
        SetModified(true);
        m_pFinishButton->show();
        m_pPrompt->show();
        m_capture.Start();
        return;
    }
    Edited();
}

void CTriggerPage::OnCaptured(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    // Selected first, because EndCapture sets the box to "None" if it still stands on "Capture",
    // which would lose the captured command.
    SelectCapturedCommand(m_pCommand, status);
    m_pValue->setValue(data1);
    m_pVelocity->setValue(data2);
    EndCapture();
    Edited();
}

void CTriggerPage::EndCapture() {
    m_capture.End();
    m_pFinishButton->hide();
    m_pPrompt->hide();
    // Outside of loading, this change passes through OnCommandChosen to Edited, so a capture ended
    // without a message stores status 0 in the copy.
    if (m_pCommand->currentIndex() == kCaptureItem) m_pCommand->setCurrentIndex(0);
}

// Values are stored even when their check box is off, so the settings are there again when the
// trigger is switched back on.
void CTriggerPage::WriteTo(CEffect& effect) const {
    effect.m_bTimeCode = m_pTimeCodeCheck->isChecked() ? 1 : 0;
    effect.m_nStampHours = m_pHours->value();
    effect.m_nStampMinutes = m_pMinutes->value();
    effect.m_nStampSeconds = m_pSeconds->value();
    effect.m_nStampFrames = m_pFrames->value();
    effect.m_bHotKey = m_pHotKeyCheck->isChecked() ? 1 : 0;
    CHotKey& key = effect.m_hotKey;
    key.m_bOnKeyDown = m_pOnPress->isChecked() ? 1 : 0;
    key.m_nVirtualKey = m_pHotKey->GetVirtualKey();
    key.m_bAlt = m_pHotKey->IsAlt() ? 1 : 0;
    key.m_bCtrl = m_pHotKey->IsCtrl() ? 1 : 0;
    key.m_bShift = m_pHotKey->IsShift() ? 1 : 0;
    effect.m_bHotMidi = m_pMidiCheck->isChecked() ? 1 : 0;
    CHotMidi& midi = effect.m_hotMidi;
    // "None" and "Capture" both carry 0, so neither stores a status.
    midi.m_nStatus = static_cast<plat::BYTE>(m_pCommand->currentData().toInt());
    // A byte holds 0 to 255, so 300 would become 44; OnApply therefore checks the ranges before it
    // writes the effect.
    midi.m_nData1 = static_cast<plat::BYTE>(m_pValue->value());
    midi.m_nData2 = static_cast<plat::BYTE>(m_pVelocity->value());
}

bool CTriggerPage::OnKillActive() {
    // Out-of-range values would become a time that never comes or a
    // truncated MIDI byte.
    for (CSpinEdit* field : {m_pHours, m_pMinutes, m_pSeconds, m_pFrames, m_pValue, m_pVelocity})
        if (!field->Check()) return false;
    return true;
}

bool CTriggerPage::OnApply() {
    if (!m_pEffect) return true;
    if (!OnKillActive()) return false;
    WriteTo(*m_pEffect);
    SetModified(false);
    // The level is raised to at least 1 and a higher one is kept. It must be set, like the fields,
    // before ApplyChanges runs.
    m_pEffect->m_nChangeLevel = std::max(m_pEffect->m_nChangeLevel, 1);
    m_pEffect->ApplyChanges();
    return true;
}

void CTriggerPage::OnCancel() {
    // Must come first: leaving "Capture" can run Edited, which raises the copy's change level
    // again after it had been cleared.
    EndCapture();
    if (m_pWorkingCopy) {
        // The copy is dropped with the sheet: nothing of it may reach the list.
        m_pWorkingCopy->m_nChangeLevel = 0;
        m_pWorkingCopy->ApplyChanges();
    }
}
