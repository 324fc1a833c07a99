/*
 * Edits a delay as text in seconds and hands it on in whole milliseconds. A change of the text
 * runs OnDelayChanged, which puts a valid value into the sheet's working copy; OnApply then writes
 * the value to the effect itself and takes over the description worked out on the copy. ReadNumber
 * accepts a number and ReadSeconds adds the range, so OnKillActive can tell a number out of range
 * from text that is none.
 */
#include "engine/sheets/WaitPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Effect.h"
#include "platform/core/MessageBox.h"

namespace {

// The longest delay whose milliseconds still fit the effect's length.
constexpr double kMaxSeconds = 2147483.647;

// As few digits as the value needs, with a decimal point whatever the locale.
QString SecondsText(double seconds) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    return QString::fromLatin1(text, int(result.ptr - text));
}

// Callers pass only what ReadSeconds accepted, so the product fits an int.
int Milliseconds(double seconds) {
    return static_cast<int>(seconds * 1000.0);  // truncated
}

}  // namespace

CWaitPage::CWaitPage(CEffectProperty& sheet) : plat::PropertyPage("Wait"), m_sheet(sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Delay in seconds"));
    m_pDelay = new CSheetSpinEdit(this);
    m_pDelay->setObjectName("delay");
    m_pDelay->setMinimumWidth(100);
    m_pDelay->SetAcceleration(1000, 1, 5000, 10);
    row->addWidget(m_pDelay);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    m_pDelay->onTextChanged = [this] { OnDelayChanged(); };
    m_pDelay->onStep = [this](int d) { OnStep(d); };
}

// A NaN, which from_chars can return, fails these comparisons too.
std::optional<double> CWaitPage::ReadSeconds() const {
    std::optional<double> value = ReadNumber();
    if (value && *value >= 0 && *value <= kMaxSeconds) return value;
    return std::nullopt;
}

std::optional<double> CWaitPage::ReadNumber() const {
    std::string text = m_pDelay->text().trimmed().toStdString();
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must reach the end of the text, so "1.5s" and "1,5" are refused.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

void CWaitPage::OnInitDialog() {
    // While this is false OnDelayChanged returns at once, so filling the field does not mark the
    // page as modified.
    m_bReady = false;
    if (CEffect* effect = m_sheet.GetEffect()) {
        effect->AdjustTime();
        m_pDelay->SetText(SecondsText(effect->GetLength() * 0.001));
    }
    m_bReady = true;
}

void CWaitPage::OnStep(int d) {
    // The up-down counts whole seconds from 0 to 1000.
    double seconds = ReadSeconds().value_or(0.0);
    // The fraction goes before the step: 2.7 becomes 3 going up and 1 going down. Text that cannot
    // be read counts as 0.
    double stepped = std::clamp(std::trunc(seconds) + d, 0.0, 1000.0);
    m_pDelay->SetText(SecondsText(stepped));
}

void CWaitPage::OnDelayChanged() {
    if (!m_bReady) return;
    CEffect* effect = m_sheet.GetEffect();
    if (!effect) return;
    // The level rises even when the text is not valid; max keeps a higher level already set.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 3);
    SetModified();
    std::optional<double> seconds = ReadSeconds();
    CEffect* copy = m_sheet.GetWorkingCopy();
    // With invalid text the copy keeps its last valid length.
    if (!seconds || !copy) return;
    copy->SetDuration(Milliseconds(*seconds));
    copy->RefreshDescription();
}

bool CWaitPage::OnKillActive() {
    if (std::optional<double> seconds = ReadNumber())
        return plat::CheckRange(m_pDelay, *seconds, 0.0, kMaxSeconds);
    plat::MessageBox("Please enter a number.", "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    m_pDelay->setFocus(Qt::OtherFocusReason);
    m_pDelay->selectAll();
    return false;
}

bool CWaitPage::OnApply() {
    CEffect* effect = m_sheet.GetEffect();
    std::optional<double> seconds = ReadSeconds();
    if (!effect) return true;
    // OnKillActive reads the field again to report what is wrong with it.
    if (!seconds) return OnKillActive();
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 1);
    effect->SetDuration(Milliseconds(*seconds));
    if (CEffect* copy = m_sheet.GetWorkingCopy()) effect->m_strDescription = copy->m_strDescription;
    SetModified(false);
    effect->ApplyChanges();
    return true;
}

void CWaitPage::OnCancel() {
    // Typing raised it; nothing was applied from it.
    if (CEffect* effect = m_sheet.GetEffect()) effect->m_nChangeLevel = 0;
}
