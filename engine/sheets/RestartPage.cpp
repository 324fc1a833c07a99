/*
 * Loads a restart cue into the page's fields, mirrors edits into the sheet's working copy and
 * writes the cue itself on Apply. OnInitDialog fills the widgets with m_bFilling set, which keeps
 * OnChanged quiet until the page is complete. After that an edit runs OnChanged, which updates the
 * copy and its description even while a number is half typed. Leaving the page and applying it
 * both go through Validate, which checks the ranges, while Read only parses. The cue's change
 * level is raised along the way and set to zero on Cancel.
 */
#include "engine/sheets/RestartPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/core/EffectList.h"
#include "engine/core/RestartEffect.h"
#include "engine/sheets/EffectProperty.h"

namespace {

// Upper limits shared by the up-down steps and by Validate, so stepping cannot reach a value that
// Apply would refuse. The four entries follow the order of TimeField.
constexpr int kMaxWaitSeconds = 1000;
constexpr int kTimeMax[4] = {23, 59, 59, 29};

// The up-down steps whole numbers within the range; a fraction is dropped.
void StepWithin(CSheetSpinEdit* edit, int d, double min, double max) {
    // Text that is no finite number counts as the minimum, so a step still ends on a valid number.
    // In the wait field 2.7 stepped up by 1 is cut to 2 and becomes 3, and 1000 stepped up stays
    // 1000.
    bool ok = false;
    double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) value = min;
    edit->SetText(QString::number(std::clamp(std::trunc(value) + d, min, max), 'g', 15));
}

}  // namespace

// m_bFilling starts out true, so a signal that arrives before OnInitDialog has run neither marks
// the page modified nor touches the copy.
CRestartPage::CRestartPage(CEffectProperty& sheet)
    : plat::PropertyPage("Restart"), m_pSheet(&sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* targetLabel = new QLabel(QStringLiteral("Restart with this cue"), this);
    m_pTarget = new QComboBox(this);
    m_pTarget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pTarget->setMinimumContentsLength(40);
    targetLabel->setBuddy(m_pTarget);
    layout->addWidget(targetLabel);
    layout->addWidget(m_pTarget);

    auto* waitRow = new QHBoxLayout;
    auto* waitLabel = new QLabel(QStringLiteral("Wait"), this);
    m_pWait = new CSheetSpinEdit(this);
    m_pWait->setFixedWidth(90);
    m_pWait->SetAcceleration(1000, 1, 5000, 10);
    m_pWait->onStep = [this](int d) { StepWithin(m_pWait, d, 0, kMaxWaitSeconds); };
    waitLabel->setBuddy(m_pWait);
    waitRow->addWidget(waitLabel);
    waitRow->addWidget(m_pWait);
    waitRow->addWidget(new QLabel(QStringLiteral("second(s) before restart."), this));
    waitRow->addStretch();
    layout->addLayout(waitRow);

    m_pStopAll = new QCheckBox(QStringLiteral("Stop all effects on restart"), this);
    layout->addWidget(m_pStopAll);
    m_pSetTimeCode = new QCheckBox(
        QStringLiteral("Restart show using this time (hours:minutes:seconds.frames)"), this);
    layout->addWidget(m_pSetTimeCode);

    auto* timeRow = new QHBoxLayout;
    timeRow->addSpacing(20);
    const char* separators[4] = {"", ":", ":", "."};
    for (int f = 0; f < 4; ++f) {
        if (*separators[f])
            timeRow->addWidget(new QLabel(QString::fromLatin1(separators[f]), this));
        m_pTime[f] = new CSheetSpinEdit(this);
        m_pTime[f]->setFixedWidth(48);
        m_pTime[f]->onStep = [this, f](int d) { StepWithin(m_pTime[f], d, 0, kTimeMax[f]); };
        timeRow->addWidget(m_pTime[f]);
    }
    m_pReset = new QPushButton(QStringLiteral("Reset"), this);
    timeRow->addSpacing(8);
    timeRow->addWidget(m_pReset);
    timeRow->addStretch();
    layout->addLayout(timeRow);
    layout->addStretch();

    connect(m_pTarget, &QComboBox::currentIndexChanged, this, [this] { OnChanged(false); });
    // Only the wait passes true, which makes OnChanged raise the cue's change level to at least 3.
    m_pWait->onTextChanged = [this] { OnChanged(true); };
    connect(m_pStopAll, &QCheckBox::toggled, this, [this] { OnChanged(false); });
    connect(m_pSetTimeCode, &QCheckBox::toggled, this, [this] {
        EnableTime();
        OnChanged(false);
    });
    for (CSheetSpinEdit* edit : m_pTime) edit->onTextChanged = [this] { OnChanged(false); };
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
    EnableTime();
}

// Null when the sheet's effect is not a restart, so callers test the result before using it.
CRestartEffect* CRestartPage::Effect() const {
    return m_pSheet ? dynamic_cast<CRestartEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CRestartEffect* CRestartPage::Copy() const {
    return m_pSheet ? dynamic_cast<CRestartEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

void CRestartPage::OnInitDialog() {
    CRestartEffect* restart = Effect();
    if (!restart) return;
    m_bFilling = true;
    // Must come before the length and the clock fields are read, so that the page shows the values
    // this call leaves in the cue.
    restart->AdjustTime();
    // The cue keeps milliseconds and the page shows seconds: 2500 appears as 2.5.
    m_pWait->SetText(QString::number(restart->GetLength() * 0.001, 'g', 15));
    m_pStopAll->setChecked(restart->m_bStopAll != 0);
    m_pSetTimeCode->setChecked(restart->m_bSetTimeCode != 0);
    const int time[4] = {restart->m_nHours, restart->m_nMinutes, restart->m_nSeconds,
                         restart->m_nFrames};
    for (int f = 0; f < 4; ++f) m_pTime[f]->SetText(QString::number(time[f]));
    m_pTarget->clear();
    // Every row, the restart itself included: a show may restart at its own row.
    if (CEffectList* list = restart->GetOwnerList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CEffect* effect = list->GetEffect(i);
            m_pTarget->addItem(QString::fromStdString(effect->GetListText()),
                               QVariant::fromValue(static_cast<void*>(effect)));
        }
        // A missing target, or one with a negative index, falls back to the first row; an empty
        // list leaves nothing selected. This choice is only shown, since m_bFilling is still set,
        // and reaches the cue on Apply.
        int row = restart->GetTarget() ? list->GetIndex(restart->GetTarget()) : -1;
        m_pTarget->setCurrentIndex(row >= 0 ? row : (m_pTarget->count() ? 0 : -1));
    }
    EnableTime();
    m_bFilling = false;
}

void CRestartPage::EnableTime() {
    const bool on = m_pSetTimeCode->isChecked();
    for (int f = 0; f < 4; ++f) {
        m_pTime[f]->setEnabled(on);
    }
}

// Parses without checking ranges or showing a message, so it can run while the operator types. On
// false the outputs may be partly written and must not be used.
bool CRestartPage::Read(double& seconds, int time[4]) const {
    bool ok = false;
    seconds = m_pWait->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) return false;
    for (int f = 0; f < 4; ++f) {
        time[f] = m_pTime[f]->text().trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

// Checks the wait first, then hours down to frames, and stops at the first field refused, so one
// attempt brings up one complaint.
bool CRestartPage::Validate() const {
    bool ok = false;
    double seconds = m_pWait->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) seconds = std::nan("");
    if (!plat::CheckRange(m_pWait, seconds, 0.0, double(kMaxWaitSeconds))) return false;
    for (int f = 0; f < 4; ++f) {
        long value = m_pTime[f]->text().trimmed().toLong(&ok);
        // Not a whole number: outside every range, so the message says what fits.
        if (!ok) value = -1;
        if (!plat::CheckRange(m_pTime[f], value, 0L, long(kTimeMax[f]))) return false;
    }
    return true;
}

void CRestartPage::OnChanged(bool waitChanged) {
    if (m_bFilling) return;
    SetModified();
    CRestartEffect* copy = Copy();
    if (!copy) return;
    double seconds = 0;
    int time[4] = {};
    // When a field does not parse, the copy keeps its last readable wait and time, while the boxes
    // and the target below are still written.
    if (Read(seconds, time)) {
        copy->SetDuration(static_cast<int>(seconds * 1000));
        copy->m_nHours = time[HOURS];
        copy->m_nMinutes = time[MINUTES];
        copy->m_nSeconds = time[SECONDS];
        copy->m_nFrames = time[FRAMES];
    }
    copy->m_bStopAll = m_pStopAll->isChecked() ? 1 : 0;
    copy->m_bSetTimeCode = m_pSetTimeCode->isChecked() ? 1 : 0;
    if (CEffectList* list = copy->GetOwnerList())
        copy->SetTarget(list->GetEffect(m_pTarget->currentIndex()));
    copy->RefreshDescription();
    // The level goes to the cue itself, not to the copy, and max keeps a higher level that is
    // already there.
    if (waitChanged)
        if (CRestartEffect* restart = Effect())
            restart->m_nChangeLevel = std::max(restart->m_nChangeLevel, 3);
}

bool CRestartPage::OnKillActive() {
    return Validate();
}

bool CRestartPage::OnApply() {
    CRestartEffect* restart = Effect();
    if (!restart) return true;
    double seconds = 0;
    int time[4] = {};
    // Nothing in the cue is written before this line, so a refused page leaves it as it was. Past
    // it the wait is at most 1000 seconds, and 1,000,000 milliseconds fits an int.
    if (!Validate() || !Read(seconds, time)) return false;
    restart->m_nChangeLevel = std::max(restart->m_nChangeLevel, 1);
    restart->SetDuration(static_cast<int>(seconds * 1000));
    restart->m_bSetTimeCode = m_pSetTimeCode->isChecked() ? 1 : 0;
    restart->m_nHours = time[HOURS];
    restart->m_nMinutes = time[MINUTES];
    restart->m_nSeconds = time[SECONDS];
    restart->m_nFrames = time[FRAMES];
    restart->m_bStopAll = m_pStopAll->isChecked() ? 1 : 0;
    const int row = m_pTarget->currentIndex();
    CEffectList* list = restart->GetOwnerList();
    // The combo was filled row by row from this list, so its index is also the row number. With
    // nothing selected the target becomes null and the stored index is -1.
    restart->SetTarget(list && row >= 0 ? list->GetEffect(row) : nullptr);
    restart->m_nTargetIndex = row;
    // OnChanged refreshes the description on the copy only, so the cue takes the text from there.
    if (CRestartEffect* copy = Copy()) restart->m_strDescription = copy->m_strDescription;
    SetModified(false);
    restart->ApplyChanges();
    return true;
}

void CRestartPage::OnReset() {
    // The time fields are disabled while the box is off, so their values are left alone then.
    if (!m_pSetTimeCode->isChecked()) return;
    for (CSheetSpinEdit* edit : m_pTime) edit->SetText(QStringLiteral("0"));
}

void CRestartPage::OnCancel() {
    // Typing changes the cue itself only through its change level; the values went to the copy.
    // Setting the level to zero undoes that mark.
    if (CRestartEffect* restart = Effect()) restart->m_nChangeLevel = 0;
}
