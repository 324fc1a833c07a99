/*
 * Edits a MIDI Show Control message field by field and shows the bytes it makes. OnInitDialog
 * loads the cue's message into m_message and the controls; from then on each change goes back from
 * the controls through BuildFromControls to m_message and ShowBytes. While editing, the working
 * copy receives just a new description; it gets the message when OnPlay tests it, and the cue gets
 * it in OnApply after the range, size and validity checks. m_bReady keeps the change handlers
 * quiet while the controls are being filled.
 */
#include "engine/sheets/MscPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectTypes.h"
#include "engine/devices/MscEffect.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/core/Window.h"

// Takes the tested copy's notifications, so they reach neither the list nor
// the document (the copy is no row of theirs).
class CMSCPage::Window : public plat::Window {
public:
    explicit Window(CMSCPage* page) : page_(page) { Create("MscPage", nullptr, 0); }
    ~Window() override { DestroyWindow(); }
    // Release and track-done messages are consumed here in either case, and acted on when they
    // name the copy under test.
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        const bool tested =
            page_->m_tested.Names(lParam);
        if (msg == WM_EFFECT_RELEASED) {
            if (tested) page_->OnCopyReleased(wParam);
            return 0;
        }
        if (msg == WM_MIDITRACK_DONE) {
            if (tested) page_->OnTrackDone();
            return 0;
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    CMSCPage* page_;
};

namespace {

// Largest value of each time field, in the order of m_time. The spin steps and CheckRanges share
// it, so both keep the same limits.
constexpr int kTimeMax[CMSCPage::kTimeFields] = {23, 59, 59, 29, 99};
// MIDI data bytes have the top bit clear, which leaves 0 to 7F.
constexpr int kHexMax = 0x7F;

// Keeps the low byte and pads it to two digits: 5 gives "05" and 0x1FF gives "FF".
QString Hex2(int value) {
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// A hexadecimal field's value; -1 when the text is none.
int HexValue(const QString& text) {
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 16);
    // Values above FFFF count as unreadable: "FFFF" gives 65535, while "10000" gives -1, as an
    // empty text does.
    return ok && value <= 0xFFFF ? int(value) : -1;
}

int DecimalValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // A negative number is returned as it is; like the -1 for unreadable text, it lies below the
    // lower limit of CheckRanges.
    return ok ? value : -1;
}

}  // namespace

CMSCPage::CMSCPage(CEffectProperty& sheet)
    : plat::PropertyPage("MIDI Show Control"),
      m_pSheet(&sheet),
      m_pWindow(std::make_unique<Window>(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    layout->addLayout(top);
    auto addRow = [&](int row, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        top->addWidget(label, row, 0);
        top->addWidget(control, row, 1);
    };
    m_pCommand = new QComboBox(this);
    m_pCommand->setEditable(true);
    // Packs two values into the item data: the kind above bit 16 and the command byte below. Kind
    // 2 with command 1 is stored as 0x20001; CommandKind shifts it down to 2 and BuildFromControls
    // masks it to 1.
    for (const MSCCommandEntry& entry : g_MSCCommands)
        m_pCommand->addItem(QString::fromLatin1(entry.name),
                            (int(entry.kind) << 16) + entry.command);
    addRow(0, QStringLiteral("&Command:"), m_pCommand);
    m_pFormat = new QComboBox(this);
    m_pFormat->setEditable(true);
    m_pFormat->lineEdit()->setMaxLength(45);
    // SelectFormat finds an entry by the start of its text, and BuildFromControls reads the format
    // from its first two characters, so each name has to begin with the two hexadecimal digits.
    for (const MSCFormatEntry& entry : g_MSCFormats)
        m_pFormat->addItem(QString::fromLatin1(entry.name), int(entry.format));
    addRow(1, QStringLiteral("&Command Format:"), m_pFormat);
    for (auto*& edit : m_hex) {
        // Assigned before the lambda below is made, because the lambda copies the pointer as it
        // stands then.
        edit = new CSheetSpinEdit(this);
        edit->onStep = [edit](int step) {
            // An unreadable or empty field counts as 0, so one step up gives "01". The clamp holds
            // the result at 7F when stepping further.
            const int value = std::clamp(std::max(HexValue(edit->text()), 0) + step, 0, kHexMax);
            edit->SetText(Hex2(value));
        };
        edit->onTextChanged = [this] { OnChange(); };
    }
    addRow(2, QStringLiteral("&Device ID:"), m_hex[kDeviceId]);

    // Puts a caption and its controls into one box, so that ShowGroups can switch them together.
    // ShowGroups touches the box of every Group index, so a new Group value needs a call of this
    // too. The first control becomes the caption's buddy and takes its shortcut.
    auto group = [&](Group g, const QString& caption, std::initializer_list<QWidget*> controls) {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption, box);
        row->addWidget(label);
        for (QWidget* control : controls) {
            control->setParent(box);
            row->addWidget(control);
        }
        if (controls.size() > 0) label->setBuddy(*controls.begin());
        layout->addWidget(box);
        m_groups[g] = box;
    };
    auto textEdit = [this](int maxLength) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(maxLength);
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChange(); });
        return edit;
    };
    m_pQNumber = textEdit(int(CMSCMessage::kMaxText));
    m_pQList = textEdit(int(CMSCMessage::kMaxText));
    m_pQPath = textEdit(int(CMSCMessage::kMaxText));
    m_pData = textEdit(256);
    for (int i = 0; i < kTimeFields; ++i) {
        auto* edit = m_time[i] = new CSheetSpinEdit(this);
        const int max = kTimeMax[i];
        edit->onStep = [edit, max](int step) {
            // Steps like the hexadecimal fields, but in decimal and up to the field's own limit:
            // hours stop at 23.
            const int value = std::clamp(std::max(DecimalValue(edit->text()), 0) + step, 0, max);
            edit->SetText(QString::number(value));
        };
        edit->onTextChanged = [this] { OnChange(); };
    }
    group(kQNumber, QStringLiteral("Q &Number:"), {m_pQNumber});
    group(kQList, QStringLiteral("Q &List:"), {m_pQList});
    group(kQPath, QStringLiteral("Q &Path:"), {m_pQPath});
    group(
        kTimeCode, QStringLiteral("&Time Code:"),
        {m_time[kHours], m_time[kMinutes], m_time[kSeconds], m_time[kFrames], m_time[kFractions]});
    group(kControl, QStringLiteral("Control &Number / Value:"),
          {m_hex[kNumberLow], m_hex[kNumberHigh], m_hex[kValueLow], m_hex[kValueHigh]});
    group(kMacroGroup, QStringLiteral("&Macro Number:"), {m_hex[kMacro]});
    group(kData, QStringLiteral("&Data:"), {m_pData});

    m_pBytes = new QLineEdit(this);
    m_pBytes->setReadOnly(true);
    layout->addWidget(m_pBytes);
    m_pPlay = new QPushButton(QStringLiteral("&Play"), this);
    layout->addWidget(m_pPlay, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Typing and picking from the list are both covered. Picking can raise both signals, so
    // OnCommandEdited must stand being run twice for one choice.
    connect(m_pCommand, &QComboBox::editTextChanged, this, [this] { OnCommandEdited(); });
    connect(m_pCommand, &QComboBox::currentIndexChanged, this, [this] { OnCommandEdited(); });
    connect(m_pFormat, &QComboBox::editTextChanged, this, [this] { OnFormatEdited(); });
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, [this] { OnFormatEdited(); });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
}

CMSCPage::~CMSCPage() {
    // From here on the change handlers return at once. EndTest then gives the copy back while
    // m_pWindow still exists.
    m_bReady = false;
    EndTest();
}

CMSCEffect* CMSCPage::Effect() const {
    return m_pSheet ? dynamic_cast<CMSCEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CMSCEffect* CMSCPage::Copy() const {
    return m_pSheet ? dynamic_cast<CMSCEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

void CMSCPage::OnInitDialog() {
    // ShowMessage reads m_message while it sets the controls one after another. With the handlers
    // active, the first change would rebuild m_message from half-filled controls and overwrite the
    // values not yet shown.
    m_bReady = false;
    EndTest();
    if (CMSCEffect* effect = Effect()) m_message = effect->m_message;
    ShowMessage();
    m_bReady = true;
    // Makes the bytes shown agree with the controls. It is called directly and not through
    // OnChange, so opening the page does not mark it modified.
    BuildFromControls();
    ShowBytes();
}

void CMSCPage::ShowMessage() {
    const CMSCMessage& m = m_message;
    QString command;
    // A message that was never built has no command to show; the empty text then makes
    // SelectCommand take its default entry.
    const bool none = m.m_length == 0 && !m.m_valid && m.m_command == 0;
    if (!none) {
        // The hexadecimal form stays when no entry of the table has this command byte.
        command = Hex2(m.m_command);
        for (const MSCCommandEntry& entry : g_MSCCommands)
            if (entry.command == m.m_command) command = QString::fromLatin1(entry.name);
    }
    SelectCommand(command);
    SelectFormat(Hex2(m.m_commandFormat));
    m_hex[kDeviceId]->SetText(Hex2(m.m_deviceId));
    m_hex[kNumberLow]->SetText(Hex2(m.m_controlNumber[0]));
    m_hex[kNumberHigh]->SetText(Hex2(m.m_controlNumber[1]));
    m_hex[kValueLow]->SetText(Hex2(m.m_controlValue[0]));
    m_hex[kValueHigh]->SetText(Hex2(m.m_controlValue[1]));
    m_hex[kMacro]->SetText(Hex2(m.m_macro));
    for (int i = 0; i < kTimeFields; ++i) m_time[i]->SetText(QString::number(m.m_timeCode[i]));
    m_pQNumber->setText(QString::fromStdString(m.m_qNumber));
    m_pQList->setText(QString::fromStdString(m.m_qList));
    m_pQPath->setText(QString::fromStdString(m.m_qPath));
    m_pData->setText(QString::fromStdString(m.m_data));
    ShowGroups();
}

void CMSCPage::SelectCommand(const QString& text) {
    // An empty text picks the entry at index 1.
    int index = text.isEmpty() ? 1 : -1;
    for (int i = 0; index < 0 && i < m_pCommand->count(); ++i)
        if (m_pCommand->itemText(i).contains(text)) index = i;
    if (index < 0) {
        // A command found in no entry is added as one with raw hexadecimal data, so that it
        // survives being shown and built again: "2F" gets the command byte 0x2F in the low part of
        // its item data.
        m_pCommand->addItem(text, (int(MSC_DATA_HEX) << 16) + (HexValue(text.left(2)) & 0xFF));
        index = m_pCommand->count() - 1;
    }
    m_pCommand->setCurrentIndex(index);
    m_pCommand->setEditText(m_pCommand->itemText(index));
}

void CMSCPage::SelectFormat(const QString& text) {
    int index = -1;
    for (int i = 0; index < 0 && i < m_pFormat->count(); ++i)
        if (m_pFormat->itemText(i).startsWith(text)) index = i;
    if (index < 0) {
        // An unknown format is added to the list, so that the cue's own value is shown and read
        // back unchanged.
        m_pFormat->addItem(text, HexValue(text) & 0xFF);
        index = m_pFormat->count() - 1;
    }
    m_pFormat->setCurrentIndex(index);
    m_pFormat->setEditText(m_pFormat->itemText(index));
}

// Goes by the text and not by the current index, since typing can leave the two apart. Text that
// matches no entry counts as a command with raw hexadecimal data.
int CMSCPage::CommandKind() const {
    const QString text = m_pCommand->currentText();
    const int index = m_pCommand->findText(text, Qt::MatchExactly);
    if (index >= 0) return m_pCommand->itemData(index).toInt() >> 16;
    return MSC_DATA_HEX;
}

// Hidden fields keep their text, and BuildFromControls still reads them, so changing the command
// and going back loses nothing. The cases must agree with the kinds tested in CheckRanges.
void CMSCPage::ShowGroups() {
    bool shown[kGroups] = {};
    switch (CommandKind()) {
        case MSC_DATA_CUE:
            shown[kQNumber] = shown[kQList] = shown[kQPath] = true;
            break;
        case MSC_DATA_TIMED_CUE:
            shown[kQNumber] = shown[kQList] = shown[kQPath] = shown[kTimeCode] = true;
            break;
        case MSC_DATA_LIST:
            shown[kQList] = true;
            break;
        case MSC_DATA_CLOCK:
            shown[kQList] = shown[kTimeCode] = true;
            break;
        case MSC_DATA_PATH:
            shown[kQPath] = true;
            break;
        case MSC_DATA_SET:
            shown[kTimeCode] = shown[kControl] = true;
            break;
        case MSC_DATA_MACRO:
            shown[kMacroGroup] = true;
            break;
        case MSC_DATA_HEX:
            shown[kData] = true;
            break;
        default:
            break;
    }
    for (int g = 0; g < kGroups; ++g) {
        m_groups[g]->setVisible(shown[g]);
        m_groups[g]->setEnabled(shown[g]);
    }
}

// Reads all fields, shown or not, into m_message and returns the result of Build, which callers
// compare with kMaxSendBytes.
int CMSCPage::BuildFromControls() {
    CMSCMessage& m = m_message;
    const QString command = m_pCommand->currentText();
    const int index = m_pCommand->findText(command, Qt::MatchExactly);
    // A listed command takes the byte from its item data; other text is read from its first two
    // characters, so "1A test" gives 0x1A and unreadable text gives 0.
    m.m_command = uint8_t(index >= 0 ? m_pCommand->itemData(index).toInt() & 0xFF
                                     : std::max(HexValue(command.left(2)), 0));
    m.m_commandFormat = uint8_t(std::max(HexValue(m_pFormat->currentText().left(2).toUpper()), 0));
    // Unreadable text becomes 0 and larger values lose their high bits, "1FF" giving FF. For that
    // reason CheckRanges looks at the texts and not at m_message.
    auto hex = [this](HexField f) { return uint8_t(std::max(HexValue(m_hex[f]->text()), 0)); };
    m.m_deviceId = hex(kDeviceId);
    m.m_controlNumber[0] = hex(kNumberLow);
    m.m_controlNumber[1] = hex(kNumberHigh);
    m.m_controlValue[0] = hex(kValueLow);
    m.m_controlValue[1] = hex(kValueHigh);
    m.m_macro = hex(kMacro);
    // Unlike the hexadecimal fields, an unreadable time field goes in as -1.
    for (int i = 0; i < kTimeFields; ++i) m.m_timeCode[i] = DecimalValue(m_time[i]->text());
    m.m_qNumber = m_pQNumber->text().toStdString();
    m.m_qList = m_pQList->text().toStdString();
    m.m_qPath = m_pQPath->text().toStdString();
    m.m_data = m_pData->text().toStdString();
    return m.Build();
}

void CMSCPage::ShowBytes() {
    QString text;
    // Two digits and a space for each byte, as in "F0 7F ".
    for (int i = 0; i < m_message.m_length; ++i) text += Hex2(m_message.m_bytes[size_t(i)]) + ' ';
    m_pBytes->setText(text);
}

void CMSCPage::OnChange() {
    // Stops here while OnInitDialog fills the controls, so filling neither rebuilds the message
    // nor marks the page.
    if (!m_bReady) return;
    BuildFromControls();
    ShowBytes();
    SetModified();
    if (CMSCEffect* copy = Copy()) {
        // GetDescription works on a copy, so m_message stays as built. An invalid message leaves
        // the last description in place.
        CMSCMessage described = m_message;
        std::string text;
        if (described.m_valid && described.GetDescription(text)) copy->m_strDescription = text;
    }
}

void CMSCPage::OnCommandEdited() {
    if (!m_bReady) return;
    const QString text = m_pCommand->currentText();
    const int index = m_pCommand->findText(text, Qt::MatchExactly);
    // When typed text matches another entry exactly, that entry becomes the current one. Signals
    // are blocked meanwhile, since the new index would call this handler again from inside itself.
    if (text.size() >= 2 && index >= 0 && index != m_pCommand->currentIndex()) {
        const QSignalBlocker quiet(m_pCommand);
        m_pCommand->setCurrentIndex(index);
    }
    ShowGroups();
    OnChange();
}

// Works as for the command, but the groups stay as they are: the format does not decide which
// fields are shown.
void CMSCPage::OnFormatEdited() {
    if (!m_bReady) return;
    const QString text = m_pFormat->currentText();
    const int index = m_pFormat->findText(text, Qt::MatchExactly);
    if (text.size() >= 2 && index >= 0 && index != m_pFormat->currentIndex()) {
        const QSignalBlocker quiet(m_pFormat);
        m_pFormat->setCurrentIndex(index);
    }
    OnChange();
}

bool CMSCPage::CheckRanges() {
    // Only the fields the command carries: the hidden ones do not go out.
    const int kind = CommandKind();
    // The device ID belongs to every command. Unreadable text arrives as -1 and fails the lower
    // limit; "80" is 128 and fails the upper one, 127.
    if (!plat::CheckRange(m_hex[kDeviceId], long(HexValue(m_hex[kDeviceId]->text())), 0L,
                          long(kHexMax)))
        return false;
    if (kind == MSC_DATA_SET) {
        for (HexField f : {kNumberLow, kNumberHigh, kValueLow, kValueHigh})
            if (!plat::CheckRange(m_hex[f], long(HexValue(m_hex[f]->text())), 0L, long(kHexMax)))
                return false;
    }
    if (kind == MSC_DATA_MACRO &&
        !plat::CheckRange(m_hex[kMacro], long(HexValue(m_hex[kMacro]->text())), 0L, long(kHexMax)))
        return false;
    // These are the kinds for which ShowGroups shows the time code.
    if (kind == MSC_DATA_SET || kind == MSC_DATA_CLOCK || kind == MSC_DATA_TIMED_CUE) {
        for (int i = 0; i < kTimeFields; ++i)
            if (!plat::CheckRange(m_time[i], long(DecimalValue(m_time[i]->text())), 0L,
                                  long(kTimeMax[i])))
                return false;
    }
    return true;
}

void CMSCPage::OnPlay() {
    CMSCEffect* copy = Copy();
    if (!copy || m_tested) return;
    const int length = BuildFromControls();
    ShowBytes();
    // A message that is too long or invalid is not sent, and no box says so here; OnApply is where
    // these are reported.
    if (length > kMaxSendBytes || !m_message.m_valid) return;
    copy->m_message = m_message;
    // Lent before Cue, so that the copy's notifications already come to this page. Play is tried
    // only after Cue has returned 1.
    m_tested.Lend(copy, m_pWindow->GetSafeHwnd());
    if (copy->Cue() != 1 || copy->Play(0) != 1) {
        // Nothing went out (no group with a MIDI port): nothing to wait for.
        EndTest();
        return;
    }
    m_pPlay->setEnabled(false);
}

// Releasing the copy leaves it lent; EndTest follows once the release is reported with a nonzero
// reason.
void CMSCPage::OnTrackDone() {
    // The list does this for its rows; the copy is none of them.
    if (m_tested) m_tested.Get()->Release(RELEASE_FINISHED);
}

void CMSCPage::OnCopyReleased(plat::WPARAM reason) {
    if (reason != 0) EndTest();
}

// Also called with no test running, from OnInitDialog, OnCancel and the destructor.
void CMSCPage::EndTest() {
    m_tested.Return();
    m_pPlay->setEnabled(true);
}

bool CMSCPage::OnApply() {
    CMSCEffect* effect = Effect();
    if (!effect) return true;
    // Comes before anything is written: each return of false below leaves the cue as it was.
    if (!CheckRanges()) return false;
    const int length = BuildFromControls();
    ShowBytes();
    if (length > kMaxSendBytes) {
        plat::MessageBox(plat::Format("MSC message is larger than 128 bytes: %d bytes.", length),
                         "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    if (!m_message.m_valid) {
        plat::MessageBox("MSC message holds a character or value above 7F.", "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    // Only a new message needs the cue built again.
    const bool changed =
        effect->m_message.m_length != m_message.m_length ||
        !std::equal(m_message.m_bytes.begin(), m_message.m_bytes.begin() + m_message.m_length,
                    effect->m_message.m_bytes.begin());
    // Lengths are compared before bytes, so the byte comparison covers two messages of equal
    // length. Different bytes raise the level to 3, equal ones to 1, and a higher level already
    // pending is kept.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, changed ? 3 : 1);
    effect->m_message = m_message;
    // The description was kept up to date in the copy by OnChange and moves to the cue here.
    if (CMSCEffect* copy = Copy(); copy && copy != effect)
        effect->m_strDescription = copy->m_strDescription;
    effect->ApplyChanges();
    SetModified(false);
    return true;
}

// Edits so far live in m_message and the copy, so the cue needs no restoring.
void CMSCPage::OnCancel() {
    EndTest();
}
