/*
 * Lets the operator choose renumbering by letter or by number, with an increment for the latter.
 * The edit holds the full value and the spinner beside it follows the whole part. Typing goes
 * through OnTextChanged to the spinner; OnSpin goes through StepIncrement and ShowIncrement back
 * to the edit. The m_bSpinning flag and the signal blockers keep these two directions from
 * triggering each other. The choice ends up in m_nNumberType and m_dIncrement when accept
 * succeeds.
 */
#include "lists/RenumberCuesDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/core/Profile.h"
#include "platform/ui/PropertySheet.h"

namespace {

// A number written the way the profile and the edit keep it: a decimal
// point whatever the locale, no trailing zeros beyond the first decimal.
std::string NumberText(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same value:
    // 0.25 stays "0.25", while 1 comes out as "1" and gets ".0" below.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos && text.find('e') == std::string::npos) text += ".0";
    return text;
}

// The number a text starts with; false when it starts with none, or with
// `whole` set, when anything but blanks follows it.
bool ParseNumber(const std::string& text, double& value, bool whole = false) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // from_chars does not accept a leading plus sign, so it is skipped first.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first) return false;
    // By default trailing text is ignored, so "2.5x" reads as 2.5, which suits an edit still being
    // typed in. With `whole` set the same text fails, though `value` has already been written.
    if (whole)
        for (const char* p = end; p != last; ++p)
            if (*p != ' ' && *p != '\t') return false;
    return true;
}

}  // namespace

double CRenumberCuesDlg::StepIncrement(double value, int whole) {
    // Replaces the whole part and keeps the fraction: 2.75 stepped to 3 gives 0.75 + 3 = 3.75. An
    // infinite value makes the fraction NaN and ends as 0.
    double fraction = value - std::trunc(value);
    double result = double(whole) + fraction;
    if (!(result >= 0.0)) return 0.0;  // NaN too
    return std::min(result, kMaxIncrement);
}

int CRenumberCuesDlg::SpinPositionOf(const QString& text) {
    double value = 0;
    // The negated test also turns NaN into 0.
    if (!ParseNumber(text.toStdString(), value) || !(value > 0)) return 0;
    // The limit is applied before the conversion, because converting a double beyond the range of
    // int is undefined.
    return int(std::min(std::trunc(value), kMaxIncrement));
}

CRenumberCuesDlg::CRenumberCuesDlg(QWidget* parent)
    : QDialog(parent),
      m_pLetter(new QRadioButton(QStringLiteral("&Letter"), this)),
      m_pNumber(new QRadioButton(QStringLiteral("&Number"), this)),
      m_pIncrement(new QLineEdit(this)),
      m_pSpin(new Spinner(this)) {
    setWindowTitle(QStringLiteral("Renumber Cues"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("&Renumber by:"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_pLetter, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("(A, B, C, etc.)"), group), 0, 1, 1, 3);
    grid->addWidget(m_pNumber, 1, 0);
    auto* incrementLabel = new QLabel(QStringLiteral("(&increment:"), group);
    incrementLabel->setBuddy(m_pIncrement);
    grid->addWidget(incrementLabel, 1, 1);
    auto* spinRow = new QHBoxLayout;
    spinRow->setSpacing(0);
    m_pIncrement->setMaximumWidth(70);
    spinRow->addWidget(m_pIncrement);
    m_pSpin->setRange(0, int(kMaxIncrement));
    m_pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows show: the edit beside them holds the value.
    m_pSpin->setMaximumWidth(m_pSpin->sizeHint().height());
    // Keeps keyboard focus away from the spinner, whose own number is out of sight.
    m_pSpin->setFocusPolicy(Qt::NoFocus);
    spinRow->addWidget(m_pSpin);
    grid->addLayout(spinRow, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral(")"), group), 1, 3);
    grid->setColumnStretch(4, 1);
    layout->addWidget(group);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRenumberCuesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRenumberCuesDlg::reject);
    layout->addWidget(buttons);

    plat::Profile& profile = plat::GetProfile();
    // Any stored value other than 0 counts as numbering by number.
    m_nNumberType = profile.GetProfileInt("Settings", "AutoNumberType", 1) == 0 ? 0 : 1;
    double increment = 1.0;
    if (!ParseNumber(profile.GetProfileString("Settings", "Increment", "1.0"), increment))
        increment = 1.0;
    m_dIncrement = increment;

    (m_nNumberType == 1 ? m_pNumber : m_pLetter)->setChecked(true);
    // Connected after the initial button is checked, so that setting does not call OnKindChanged;
    // the constructor calls it once at the end instead.
    connect(m_pLetter, &QRadioButton::toggled, this, [this] { OnKindChanged(); });
    connect(m_pNumber, &QRadioButton::toggled, this, [this] { OnKindChanged(); });
    connect(m_pIncrement, &QLineEdit::textChanged, this, &CRenumberCuesDlg::OnTextChanged);
    ShowIncrement(m_dIncrement);
    OnKindChanged();
}

void CRenumberCuesDlg::ShowIncrement(double value) {
    // setText emits textChanged at once. The flag makes OnTextChanged ignore it, and the spinner
    // is set below from the text now shown.
    m_bSpinning = true;
    m_pIncrement->setText(QString::fromStdString(NumberText(value)));
    m_bSpinning = false;
    QSignalBlocker block(m_pSpin);
    m_pSpin->setValue(SpinPositionOf(m_pIncrement->text()));
}

void CRenumberCuesDlg::OnKindChanged() {
    bool numbers = m_pNumber->isChecked();
    m_pIncrement->setEnabled(numbers);
    m_pSpin->setEnabled(numbers);
}

void CRenumberCuesDlg::OnTextChanged(const QString& text) {
    if (m_bSpinning) return;
    // Moving the spinner must not emit a change that could rewrite the text while the operator
    // types.
    QSignalBlocker block(m_pSpin);
    m_pSpin->setValue(SpinPositionOf(text));
}

void CRenumberCuesDlg::OnSpin(int position) {
    position = std::clamp(position, 0, int(kMaxIncrement));
    double value = 0;
    // Unreadable text counts as 0, so position 3 then shows "3.0"; with "2.5" in the edit it shows
    // "3.5".
    if (!ParseNumber(m_pIncrement->text().toStdString(), value)) value = 0;
    ShowIncrement(StepIncrement(value, position));
}

void CRenumberCuesDlg::accept() {
    double value = 0;
    // -1 lies below the permitted range, so unreadable text is refused by the same check as a
    // number out of range. The reset is needed because "2x" leaves 2 in `value` even though
    // parsing fails.
    if (!ParseNumber(m_pIncrement->text().toStdString(), value, true)) value = -1;
    if (!plat::CheckRange(m_pIncrement, value, 0.0, kMaxIncrement)) return;
    // Both members are set only after the check passes, so a refused entry leaves the previous
    // choice in place.
    m_dIncrement = value;
    m_nNumberType = m_pNumber->isChecked() ? 1 : 0;
    QDialog::accept();
}
