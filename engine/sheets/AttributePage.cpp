/*
 * Edits an effect's cue number and description through the sheet's edit copy. Load fills both
 * fields from that copy when the page is initialised and each time it becomes active, and
 * OnKillActive stores them back, so edits survive a switch of tabs. OnApply brings the cue number
 * into canonical form and carries the values on to the effect itself. m_bLoading marks cue number
 * text the page sets itself, which must not count as a change by the operator.
 */
#include "engine/sheets/AttributePage.h"

#include <QFormLayout>
#include <QLabel>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/CueNumber.h"
#include "engine/core/Effect.h"

namespace {

bool StartsWithLetter(const std::string& text) {
    // isalpha is undefined for negative values, which UTF-8 bytes become where char is signed;
    // hence the cast.
    return !text.empty() && std::isalpha(static_cast<unsigned char>(text[0]));
}

// Two decimals with a decimal point, whatever the locale.
std::string TwoDecimals(double value) {
    char text[64];
    // A number too long for the 64 characters makes to_chars fail, and the text is then "0.00".
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.00");
}

}  // namespace

CAttributePage::CAttributePage(CEffectProperty& sheet)
    : plat::PropertyPage("Attributes"), m_sheet(sheet) {
    auto* layout = new QFormLayout(this);
    m_pCueNumber = new CSheetSpinEdit(this);
    m_pCueNumber->setObjectName("cueNumber");
    m_pCueNumber->setMinimumWidth(100);
    m_pCueNumber->setMaximumWidth(140);
    m_pCueNumber->SetAcceleration(1000, 1, 4000, 10);
    m_pDescription = new QLineEdit(this);
    m_pDescription->setObjectName("description");
    m_pDescription->setMinimumWidth(280);
    layout->addRow(new QLabel("Cue number:"), m_pCueNumber);
    layout->addRow(new QLabel("Description:"), m_pDescription);

    m_pCueNumber->onTextChanged = [this] {
        if (!m_bLoading) SetModified();
    };
    m_pCueNumber->onStep = [this](int d) {
        // Set without m_bLoading, so a step counts as a change just as typing does.
        m_pCueNumber->SetText(
            QString::fromStdString(StepCueNumber(m_pCueNumber->text().toStdString(), d)));
    };
    // textEdited fires for the operator's typing but not for setText, so Load cannot mark a
    // description as custom.
    connect(m_pDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
        CEffect* copy = m_sheet.GetEditCopy();
        if (!copy) return;
        copy->m_strDescription = text.toStdString();
        copy->m_bCustomDescription = 1;
        SetModified();
    });
}

std::string CAttributePage::StepCueNumber(const std::string& cueNumber, int d) {
    if (cueNumber.empty()) return "1.00";
    if (!StartsWithLetter(cueNumber)) {
        // The whole part only; the fraction is dropped.
        double whole =
            std::trunc(ReadLeadingNumber(cueNumber.data(), cueNumber.data() + cueNumber.size()));
        if (!std::isfinite(whole)) whole = 0;
        // The ceiling leaves room to add d within a 32-bit long. "12.75" with d = 1 gives "13.00";
        // "0.50" with d = -1 stops at "0.00".
        whole = std::clamp(whole, 0.0, double(std::numeric_limits<int>::max() - 10000));
        long value = std::max(0L, static_cast<long>(whole) + d);
        return std::to_string(value) + ".00";
    }
    double value = std::max(1.0, ParseCueNumber(cueNumber.c_str()) + d);
    std::string text;
    FormatCueNumber(value, text);
    return text;
}

std::string CAttributePage::CanonicalCueNumber(const std::string& cueNumber) {
    if (cueNumber.empty()) return cueNumber;
    if (!StartsWithLetter(cueNumber))
        return TwoDecimals(
            ReadLeadingNumber(cueNumber.data(), cueNumber.data() + cueNumber.size()));
    std::string text;
    FormatCueNumber(ParseCueNumber(cueNumber.c_str()), text);
    return text;
}

void CAttributePage::Load() {
    CEffect* copy = m_sheet.GetEditCopy();
    if (!copy) return;
    m_bLoading = true;
    m_pCueNumber->SetText(QString::fromStdString(copy->m_strCueNumber));
    m_pDescription->setText(QString::fromStdString(copy->m_strDescription));
    m_bLoading = false;
}

void CAttributePage::OnInitDialog() {
    Load();
}

bool CAttributePage::OnSetActive() {
    Load();
    return true;
}

bool CAttributePage::OnKillActive() {
    if (CEffect* copy = m_sheet.GetEditCopy()) {
        copy->m_strCueNumber = m_pCueNumber->text().toStdString();
        copy->m_strDescription = m_pDescription->text().toStdString();
    }
    return true;
}

bool CAttributePage::OnApply() {
    CEffect* effect = m_sheet.GetEffect();
    CEffect* copy = m_sheet.GetEditCopy();
    if (!effect || !copy) return true;
    std::string cueNumber = CanonicalCueNumber(m_pCueNumber->text().toStdString());
    m_bLoading = true;
    m_pCueNumber->SetText(QString::fromStdString(cueNumber));
    m_bLoading = false;
    copy->m_strCueNumber = cueNumber;
    // The description comes from the copy, which the textEdited handler keeps current; the cue
    // number comes straight from the field.
    effect->m_strDescription = copy->m_strDescription;
    effect->m_strCueNumber = cueNumber;
    effect->m_bCustomDescription = copy->m_bCustomDescription;
    // max keeps a higher change level that is already pending.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 1);
    effect->ApplyChanges();
    SetModified(false);
    return true;
}
