/*
 * Keeps a text field and a spinner showing the same cue number, with the text as the master copy.
 * Typing runs OnTextChanged, which sets the spinner to the whole part; stepping runs OnSpin, which
 * writes new text. Each direction is guarded against setting off the other, by m_bSpinning or by
 * blocked signals. Only accept copies the text to m_strCueNumber.
 */
#include "lists/GoToCueDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/core/CueNumber.h"

namespace {

constexpr double kMaxValue = 9999.99;

}  // namespace

CGoToCueDlg::CGoToCueDlg(QWidget* parent)
    : QDialog(parent), m_pEdit(new QLineEdit(this)), m_pSpin(new Spinner(this)) {
    setWindowTitle(QStringLiteral("Go To Cue"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Cue Number:"), this);
    label->setBuddy(m_pEdit);
    row->addWidget(label);
    row->addWidget(m_pEdit);
    m_pSpin->setRange(0, kSpinMax);
    m_pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    row->addWidget(m_pSpin);
    layout->addLayout(row);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGoToCueDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGoToCueDlg::reject);
    layout->addWidget(buttons);

    // Connected before the text is set, so the initial text positions the spinner too.
    connect(m_pEdit, &QLineEdit::textChanged, this, &CGoToCueDlg::OnTextChanged);
    m_pEdit->setText(QString::fromStdString(m_strCueNumber));
    m_pEdit->selectAll();
    m_pEdit->setFocus();
}

bool CGoToCueDlg::StartsWithLetter() const {
    const QString text = m_pEdit->text();
    // The range check comes before the cast, which would turn U+0141 into 0x41, an 'A'.
    return !text.isEmpty() && text[0].unicode() < 128 &&
           std::isalpha(static_cast<unsigned char>(text[0].unicode()));
}

void CGoToCueDlg::OnTextChanged(const QString& text) {
    if (m_bSpinning) return;
    const std::string s = text.toStdString();
    int position;
    if (StartsWithLetter()) {
        position = static_cast<int>(ParseCueNumber(s.c_str()));
    } else {
        // The leading digits alone, as an integer.
        long value = 0;
        for (char c : s) {
            if (c < '0' || c > '9') break;
            // Capped at each digit, so a long run cannot overflow: "123456" reaches 1234, then
            // 9999, and stays there.
            value = std::min<long>(value * 10 + (c - '0'), kSpinMax);
        }
        position = static_cast<int>(value);
    }
    QSignalBlocker block(m_pSpin);
    m_pSpin->setValue(std::clamp(position, 0, kSpinMax));
}

void CGoToCueDlg::OnSpin(int step) {
    // Steps from the whole part, so "12.50" goes up to "13.00". At 9999 a step up gives 10000, cut
    // to 9999.99, and the spinner stays at 9999.
    const double value = std::clamp(static_cast<double>(m_pSpin->value()) + step, 0.0, kMaxValue);
    std::string text;
    if (StartsWithLetter()) {
        FormatCueNumber(value, text);
    } else {
        // Always a decimal point, whatever the user's locale.
        char buffer[32];
        auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
        text.assign(buffer, end);
    }
    {
        QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(std::clamp(static_cast<int>(value), 0, kSpinMax));
    }
    // Without the flag, OnTextChanged would parse the text just written and set the spinner again.
    m_bSpinning = true;
    m_pEdit->setText(QString::fromStdString(text));
    m_bSpinning = false;
}

void CGoToCueDlg::accept() {
    std::string text = m_pEdit->text().toStdString();
    if (text.empty()) text = "0.00";
    m_strCueNumber = text;
    QDialog::accept();
}
