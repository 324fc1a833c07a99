/*
 * Fills, checks and stores one page of settings. Values travel from the profile into the members
 * in LoadSettings, on into the controls in ShowValues, and back through ReadControls into the
 * members and the profile when SaveSettings runs. While ShowValues writes the controls, m_bFilling
 * is set, so the change signals it causes do not mark the page modified. The real-number edit lets
 * typed numbers leave its working range, and a field that fails CheckControls stops a save before
 * anything is written.
 */
#include "app/PagePreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "engine/sheets/TriggerPage.h"
#include "platform/core/Profile.h"

// ---------------------------------------------------------------- CRealSpinEdit

namespace {
// Far above the 100 and 300 that the page's real edits allow, so that Qt's own range does not
// clamp a typed or stored number before Check can judge it. A field of 0 to 300 can hold 400 until
// then.
constexpr double kTypedLimit = 1e6;
}

CRealSpinEdit::CRealSpinEdit(double low, double high, bool keepFraction, QWidget* parent)
    : QDoubleSpinBox(parent), m_low(low), m_high(high), m_bKeepFraction(keepFraction) {
    // The decimals come first, since Qt rounds the range and the value to them.
    setDecimals(6);
    setRange(-kTypedLimit, kTypedLimit);
    setAccelerated(false);
    setKeyboardTracking(true);
    setValue(low);
}

bool CRealSpinEdit::Check() {
    return plat::CheckRange(this, value(), m_low, m_high);
}

// Steps from the whole part of the number. With the fraction kept, 1.5 goes up to 2.5; without it,
// 1.5 goes up to 2 and down to 0. The clamp uses the working range, so 99.5 in a field up to 100
// stops at 100, and a typed 400 in a field up to 300 comes down to 300 in one step.
void CRealSpinEdit::stepBy(int steps) {
    const double current = value();
    const double whole = std::trunc(current);
    double next = (m_bKeepFraction ? current - whole : 0.0) + whole + steps;
    next = std::clamp(next, m_low, m_high);
    setValue(next);
    selectAll();
}

// Qt's default looks at its own range, here a million either way, and would leave both arrows live
// at the ends. At 300 of 300 only the down arrow works, and likewise at a typed 400.
QAbstractSpinBox::StepEnabled CRealSpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (value() < m_high) enabled |= StepUpEnabled;
    if (value() > m_low) enabled |= StepDownEnabled;
    return enabled;
}

QString CRealSpinEdit::textFromValue(double value) const {
    // As the number was typed: 5, 1.5, 2.75; never the locale's comma.
    return QString::number(value, 'g', 10);
}

// Reads a decimal point whatever the locale is, to match textFromValue. Text that is no number
// gives 0.
double CRealSpinEdit::valueFromText(const QString& text) const {
    return text.trimmed().toDouble();
}

// Numbers beyond low and high are accepted, because refusing the keystroke would leave Check
// nothing to find: 400 passes in a field up to 300, while 2000000 is refused.
QValidator::State CRealSpinEdit::validate(QString& text, int&) const {
    const QString t = text.trimmed();
    // These are beginnings of a number. Were they invalid, the field could not be emptied, nor a
    // minus sign or a leading point typed.
    if (t.isEmpty() || t == "-" || t == "." || t == "-.") return QValidator::Intermediate;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return QValidator::Invalid;
    // The words nan and inf convert as well, but fail this comparison and are refused.
    return std::abs(v) <= kTypedLimit ? QValidator::Acceptable : QValidator::Invalid;
}

// ------------------------------------------------------------- CPagePreferences

CPagePreferences::CPagePreferences(QWidget* parent) : COptionsPage("Preferences", parent) {
    auto box = [this](const char* text) { return new QCheckBox(QString::fromUtf8(text), this); };
    m_pIntegrity = box("&Perform Integrity Check on file open");
    m_pBackup = box("Automatically &backup files every");
    m_pMinutes = new CSpinEdit(1, 45, this);
    m_pLoadWorkspace = box("&Load last used workspace");
    m_pSaveWorkspace = box("Automatically save workspace on close or e&xit");
    m_pRightMouse = box("&Right mouse button is GO! for Cues view:");
    m_pMouseList = new QComboBox(this);
    // The letters stand in order from index 0 and the stored number is the index plus 1: C is
    // index 2 and is stored as 3.
    for (char c = 'A'; c <= 'Z'; ++c) m_pMouseList->addItem(QString(QChar(c)));
    m_pMouseUp = new QRadioButton("Mouse Button &Up", this);
    m_pMouseDown = new QRadioButton("Mouse Button &Down", this);
    m_pFlashNotes = box("&Flash Notes caption when new notes appear");
    m_pSeekSpeed = new QScrollBar(Qt::Horizontal, this);
    // The same bounds appear in LoadSettings, in the valueChanged handler below and in
    // ReadControls, and must change together with these.
    m_pSeekSpeed->setRange(1, 10000);
    m_pSeekSpeed->setSingleStep(200);
    m_pSeekSpeed->setPageStep(600);
    m_pSeekSpeed->setMinimumWidth(160);
    m_pAutoNumber = box("&Automatically number cues by");
    m_pLetter = new QRadioButton("&Letter", this);
    m_pNumber = new QRadioButton("&Number", this);
    m_pIncrement = new CRealSpinEdit(0, 100, true, this);
    m_pHideDecimal = box("&Hide decimal in cue numbers");
    m_pNumberWaitAuto = box("&Cue numbers for AUTOFOLLOWs, WAITs, and MEMOs");
    m_pNumberFollowed = box("Cue &numbers for cues following AUTOFOLLOWs/WAITs");
    m_pPromptWaitRestart = box("&Prompt when inserting WAITs and RESTARTs");
    m_pCueStatus = new CSpinEdit(0, 16, this);
    m_pWaitSeconds = new CRealSpinEdit(0, 300, false, this);
    m_pFadeSeconds = new CRealSpinEdit(0, 300, false, this);

    // The two radio pairs are groups of their own.
    auto* mouseGroup = new QWidget(this);
    // The buttons were made as children of the page; adding them to this layout moves them under
    // mouseGroup. Radio buttons exclude each other among siblings, so if all four stayed on the
    // page, choosing Letter would uncheck the mouse button choice.
    auto* mouseRow = new QHBoxLayout(mouseGroup);
    mouseRow->setContentsMargins(20, 0, 0, 0);
    mouseRow->addWidget(m_pMouseUp);
    mouseRow->addWidget(m_pMouseDown);
    mouseRow->addStretch();
    auto* numberGroup = new QWidget(this);
    auto* numberRow = new QHBoxLayout(numberGroup);
    numberRow->setContentsMargins(20, 0, 0, 0);
    numberRow->addWidget(m_pLetter);
    numberRow->addWidget(m_pNumber);
    auto* incrementLabel = new QLabel("(&increment:", this);
    incrementLabel->setBuddy(m_pIncrement);
    numberRow->addWidget(incrementLabel);
    numberRow->addWidget(m_pIncrement);
    numberRow->addWidget(new QLabel(")", this));
    numberRow->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(m_pIntegrity);
    auto* backupRow = new QHBoxLayout;
    backupRow->addWidget(m_pBackup);
    backupRow->addWidget(m_pMinutes);
    backupRow->addWidget(new QLabel("minutes", this));
    backupRow->addStretch();
    left->addLayout(backupRow);
    left->addWidget(m_pLoadWorkspace);
    left->addWidget(m_pSaveWorkspace);
    left->addWidget(m_pFlashNotes);
    auto* mouseTop = new QHBoxLayout;
    mouseTop->addWidget(m_pRightMouse);
    mouseTop->addWidget(m_pMouseList);
    mouseTop->addStretch();
    left->addLayout(mouseTop);
    left->addWidget(mouseGroup);
    auto* seekLabel = new QLabel("See&k speed", this);
    seekLabel->setBuddy(m_pSeekSpeed);
    left->addWidget(seekLabel);
    auto* seekRow = new QHBoxLayout;
    seekRow->addWidget(new QLabel("Slow", this));
    seekRow->addWidget(m_pSeekSpeed, 1);
    seekRow->addWidget(new QLabel("Fast", this));
    left->addLayout(seekRow);
    left->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(m_pAutoNumber);
    right->addWidget(numberGroup);
    right->addWidget(m_pHideDecimal);
    right->addWidget(m_pNumberWaitAuto);
    right->addWidget(m_pNumberFollowed);
    right->addWidget(m_pPromptWaitRestart);
    auto* defaults = new QGridLayout;
    auto addDefault = [&](int row, const char* text, QWidget* edit) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(edit);
        defaults->addWidget(label, row, 0);
        defaults->addWidget(edit, row, 1);
    };
    addDefault(0, "Default Cue S&tatus views:", m_pCueStatus);
    addDefault(1, "Default &WAIT seconds:", m_pWaitSeconds);
    addDefault(2, "Default &FADE seconds:", m_pFadeSeconds);
    defaults->setColumnStretch(2, 1);
    right->addLayout(defaults);
    right->addStretch();

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);

    // valueChanged also fires when the program sets a value; without the test, showing the stored
    // settings would mark the page modified.
    auto modified = [this] {
        if (!m_bFilling) SetModified();
    };
    // For the buttons whose state decides what else is enabled. Letter belongs here because
    // checking it unchecks Number, which greys the increment.
    auto enabling = [this] {
        if (m_bFilling) return;
        EnableControls();
        SetModified();
    };
    for (QCheckBox* b : {m_pBackup, m_pAutoNumber, m_pRightMouse})
        connect(b, &QCheckBox::clicked, this, enabling);
    for (QRadioButton* b : {m_pLetter, m_pNumber}) connect(b, &QRadioButton::clicked, this, enabling);
    for (QCheckBox* b : {m_pIntegrity, m_pLoadWorkspace, m_pSaveWorkspace, m_pFlashNotes,
                         m_pHideDecimal, m_pNumberWaitAuto, m_pNumberFollowed, m_pPromptWaitRestart})
        connect(b, &QCheckBox::clicked, this, modified);
    for (QRadioButton* b : {m_pMouseUp, m_pMouseDown})
        connect(b, &QRadioButton::clicked, this, modified);
    connect(m_pMouseList, &QComboBox::activated, this, modified);
    for (CSpinEdit* s : {m_pMinutes, m_pCueStatus})
        connect(s, &QSpinBox::valueChanged, this, modified);
    for (CRealSpinEdit* s : {m_pIncrement, m_pWaitSeconds, m_pFadeSeconds})
        connect(s, &QDoubleSpinBox::valueChanged, this, modified);
    // This value follows the bar at once, while the others wait for ReadControls. The assignment
    // stands outside the test, so it also runs while ShowValues fills.
    connect(m_pSeekSpeed, &QScrollBar::valueChanged, this, [this](int position) {
        m_nSeekSpeed = std::clamp(position, 1, 10000);
        if (!m_bFilling) SetModified();
    });
}

// Sets the members and leaves the controls alone. The defaults passed here repeat the members'
// initial values in the class, so a changed default belongs in both places. Flags take any nonzero
// number as true.
void CPagePreferences::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    m_bShowIntegrity = p.GetProfileInt("Settings", "ShowIntegrity", 1) != 0;
    m_bAutosaveOn = p.GetProfileInt("Settings", "AutosaveOn", 1) != 0;
    m_nAutosaveMinutes = unsigned(p.GetProfileInt("Settings", "AutosaveMinutes", 3));
    m_bLoadMRUWorkspace = p.GetProfileInt("Environment", "LoadMRUWorkspace", 1) != 0;
    m_bAutosaveWorkspace = p.GetProfileInt("Environment", "AutosaveWorkspace", 1) != 0;
    m_bRightMouseButton = p.GetProfileInt("Settings", "RightMouseButton", 0) != 0;
    m_nMouseList = p.GetProfileInt("Settings", "MouseList", 1);
    // A letter outside A to Z shows as the default, A, and is stored so.
    if (m_nMouseList < 1 || m_nMouseList > 26) m_nMouseList = 1;
    m_nRightMouseState = p.GetProfileInt("Settings", "RightMouseState", 0) != 0 ? 1 : 0;
    m_bFlashNotes = p.GetProfileInt("Settings", "FlashNotes", 1) != 0;
    m_nSeekSpeed = p.GetProfileInt("Settings", "SeekSpeed", 2000);
    if (m_nSeekSpeed < 1 || m_nSeekSpeed > 10000) m_nSeekSpeed = 5000;
    m_bAutoNumber = p.GetProfileInt("Settings", "AutomaticallyNumberCues", 1) != 0;
    // Folding to 0 or 1 matters to ShowValues, which checks a radio button only on an exact match;
    // a stored 7 counts as Number.
    m_nAutoNumberType = p.GetProfileInt("Settings", "AutoNumberType", 1) != 0 ? 1 : 0;
    // Real settings are kept as text. Their range is tested in the controls and not here, so a
    // stored wait of 400 is shown as 400 and then fails the check.
    m_dIncrement = ParseSettingReal(p.GetProfileString("Settings", "Increment", "1.0"));
    m_bHideDecimal = p.GetProfileInt("Settings", "HideDecimal", 0) != 0;
    m_bNumberWaitAuto = p.GetProfileInt("Settings", "NumberWaitAuto", 0) != 0;
    m_bNumberFollowed = p.GetProfileInt("Settings", "NumberFollowed", 0) != 0;
    m_bPromptWaitRestart = p.GetProfileInt("Settings", "PromptWaitRestart", 1) != 0;
    m_nDefaultCueStatus = p.GetProfileInt("Settings", "DefaultCueStatus", 2);
    m_dWaitSeconds = ParseSettingReal(p.GetProfileString("Settings", "WaitSeconds", "5.0"));
    m_dFadeSeconds = ParseSettingReal(p.GetProfileString("Settings", "FadeSeconds", "5.0"));
}

void CPagePreferences::ShowValues() {
    m_bFilling = true;
    m_pIntegrity->setChecked(m_bShowIntegrity);
    m_pBackup->setChecked(m_bAutosaveOn);
    // A stored -1 has become 4294967295, which as an int would turn negative again. The cap makes
    // it 99999, still well over the limit of 45.
    m_pMinutes->setValue(int(std::min<unsigned>(m_nAutosaveMinutes, 99999)));
    m_pLoadWorkspace->setChecked(m_bLoadMRUWorkspace);
    m_pSaveWorkspace->setChecked(m_bAutosaveWorkspace);
    m_pRightMouse->setChecked(m_bRightMouseButton);
    m_pMouseList->setCurrentIndex(m_nMouseList - 1);
    // Qt ignores setChecked(false) on the checked button of an exclusive pair. Going from Up to
    // Down, the first call does nothing and the second, by checking Down, clears Up.
    m_pMouseUp->setChecked(m_nRightMouseState == 0);
    m_pMouseDown->setChecked(m_nRightMouseState == 1);
    m_pFlashNotes->setChecked(m_bFlashNotes);
    m_pSeekSpeed->setValue(m_nSeekSpeed);
    m_pAutoNumber->setChecked(m_bAutoNumber);
    m_pLetter->setChecked(m_nAutoNumberType == 0);
    m_pNumber->setChecked(m_nAutoNumberType == 1);
    m_pIncrement->setValue(m_dIncrement);
    m_pHideDecimal->setChecked(m_bHideDecimal);
    m_pNumberWaitAuto->setChecked(m_bNumberWaitAuto);
    m_pNumberFollowed->setChecked(m_bNumberFollowed);
    m_pPromptWaitRestart->setChecked(m_bPromptWaitRestart);
    m_pCueStatus->setValue(m_nDefaultCueStatus);
    m_pWaitSeconds->setValue(m_dWaitSeconds);
    m_pFadeSeconds->setValue(m_dFadeSeconds);
    m_bFilling = false;
}

void CPagePreferences::OnInitDialog() {
    // The order matters: ShowValues needs loaded members, and EnableControls reads the check boxes
    // ShowValues has just set.
    LoadSettings();
    ShowValues();
    EnableControls();
    // A stored value out of its range is pointed out as soon as the page
    // shows, as it would be on leaving it.
    CheckControls();
}

// Works from the controls, not the members, so it is right in the middle of an edit. Greyed
// controls keep their values, and ReadControls still takes them.
void CPagePreferences::EnableControls() {
    const bool numbering = m_pAutoNumber->isChecked();
    m_pLetter->setEnabled(numbering);
    m_pNumber->setEnabled(numbering);
    m_pIncrement->setEnabled(numbering && m_pNumber->isChecked());
    m_pMinutes->setEnabled(m_pBackup->isChecked());
    const bool mouse = m_pRightMouse->isChecked();
    m_pMouseUp->setEnabled(mouse);
    m_pMouseDown->setEnabled(mouse);
    m_pMouseList->setEnabled(mouse);
}

// The && stops at the first field that fails, so one call deals with at most one bad field.
bool CPagePreferences::CheckControls() {
    return m_pMinutes->Check() && m_pIncrement->Check() && m_pCueStatus->Check() &&
           m_pWaitSeconds->Check() && m_pFadeSeconds->Check();
}

bool CPagePreferences::ReadControls() {
    // The check comes before the first assignment, so a failure leaves the members as they were
    // instead of half replaced.
    if (!CheckControls()) return false;
    m_bShowIntegrity = m_pIntegrity->isChecked();
    m_bAutosaveOn = m_pBackup->isChecked();
    m_nAutosaveMinutes = unsigned(m_pMinutes->value());
    m_bLoadMRUWorkspace = m_pLoadWorkspace->isChecked();
    m_bAutosaveWorkspace = m_pSaveWorkspace->isChecked();
    m_bRightMouseButton = m_pRightMouse->isChecked();
    // With no letter chosen the index is -1, which becomes 0 and is stored as 1, the letter A.
    m_nMouseList = std::max(0, m_pMouseList->currentIndex()) + 1;
    m_nRightMouseState = m_pMouseDown->isChecked() ? 1 : 0;
    m_bFlashNotes = m_pFlashNotes->isChecked();
    m_nSeekSpeed = std::clamp(m_pSeekSpeed->value(), 1, 10000);
    m_bAutoNumber = m_pAutoNumber->isChecked();
    m_nAutoNumberType = m_pNumber->isChecked() ? 1 : 0;
    m_dIncrement = m_pIncrement->value();
    m_bHideDecimal = m_pHideDecimal->isChecked();
    m_bNumberWaitAuto = m_pNumberWaitAuto->isChecked();
    m_bNumberFollowed = m_pNumberFollowed->isChecked();
    m_bPromptWaitRestart = m_pPromptWaitRestart->isChecked();
    m_nDefaultCueStatus = m_pCueStatus->value();
    m_dWaitSeconds = m_pWaitSeconds->value();
    m_dFadeSeconds = m_pFadeSeconds->value();
    return true;
}

// False means a field failed its check and nothing was written. A page never visited answers true
// without writing. Sections and keys must match those in LoadSettings, where two of them sit in
// Environment.
bool CPagePreferences::SaveSettings() {
    if (!m_bVisited) return true;
    if (!ReadControls()) return false;
    plat::Profile& p = plat::GetProfile();
    p.WriteProfileInt("Settings", "ShowIntegrity", m_bShowIntegrity ? 1 : 0);
    p.WriteProfileInt("Settings", "AutosaveOn", m_bAutosaveOn ? 1 : 0);
    p.WriteProfileInt("Settings", "AutosaveMinutes", int(m_nAutosaveMinutes));
    p.WriteProfileInt("Environment", "LoadMRUWorkspace", m_bLoadMRUWorkspace ? 1 : 0);
    p.WriteProfileInt("Environment", "AutosaveWorkspace", m_bAutosaveWorkspace ? 1 : 0);
    p.WriteProfileInt("Settings", "RightMouseButton", m_bRightMouseButton ? 1 : 0);
    p.WriteProfileInt("Settings", "MouseList", m_nMouseList);
    p.WriteProfileInt("Settings", "RightMouseState", m_nRightMouseState);
    p.WriteProfileInt("Settings", "FlashNotes", m_bFlashNotes ? 1 : 0);
    p.WriteProfileInt("Settings", "SeekSpeed", m_nSeekSpeed);
    p.WriteProfileInt("Settings", "AutomaticallyNumberCues", m_bAutoNumber ? 1 : 0);
    p.WriteProfileInt("Settings", "AutoNumberType", m_nAutoNumberType);
    p.WriteProfileString("Settings", "Increment", FormatSettingReal(m_dIncrement));
    p.WriteProfileInt("Settings", "HideDecimal", m_bHideDecimal ? 1 : 0);
    p.WriteProfileInt("Settings", "NumberWaitAuto", m_bNumberWaitAuto ? 1 : 0);
    p.WriteProfileInt("Settings", "NumberFollowed", m_bNumberFollowed ? 1 : 0);
    p.WriteProfileInt("Settings", "PromptWaitRestart", m_bPromptWaitRestart ? 1 : 0);
    p.WriteProfileInt("Settings", "DefaultCueStatus", m_nDefaultCueStatus);
    p.WriteProfileString("Settings", "WaitSeconds", FormatSettingReal(m_dWaitSeconds));
    p.WriteProfileString("Settings", "FadeSeconds", FormatSettingReal(m_dFadeSeconds));
    // Cleared only after the writes, so a failed check leaves the mark as it was.
    SetModified(false);
    return true;
}
