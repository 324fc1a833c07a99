/*
 * Connects the controls of a trigger effect with the sheet's working copy and the effect itself.
 * OnInitDialog fills the controls from the copy while m_bFilling holds back OnChanged; after that
 * a change goes through OnChanged, which refills the cue box if the list changed and then lets
 * WriteTo store the controls in the copy. OnApply uses the same WriteTo on the real effect, once
 * OnKillActive has accepted the time boxes. The list and cue boxes carry plain pointers as item
 * data, so SelectedList and SelectedCue look them up again before handing them out.
 */
#include "engine/sheets/TriggerEffectPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TriggerEffect.h"
#include "engine/sheets/EffectProperty.h"

// The order must match kCommandNames: item i of the command box stands for kActions[i], so item 3,
// "Stop Effect", gives ACTION_STOP_EFFECT. A new command needs an entry in both arrays and a
// larger count in both, in the header and in SelectedAction.
const int CTriggerEffectPage::kActions[14] = {
    ACTION_CUE_EFFECT,  ACTION_PLAY_EFFECT, ACTION_PAUSE_EFFECT, ACTION_STOP_EFFECT,
    ACTION_GOTO_EFFECT, ACTION_CUE_LIST,    ACTION_GO_LIST,      ACTION_PAUSE_LIST,
    ACTION_STOP_LIST,   ACTION_PANIC_LIST,  ACTION_PANIC_ALL,    ACTION_SET_CLOCK,
    ACTION_START_CLOCK, ACTION_STOP_CLOCK};

namespace {

// Highest hours, minutes, seconds and frames for the up-down; typed numbers are not compared with
// them.
constexpr int kTimeMax[4] = {23, 59, 59, 29};
const char* const kCommandNames[14] = {"Cue Effect",  "Play Effect", "Pause Effect", "Stop Effect",
                                       "Goto Effect", "Cue List",    "Go List",      "Pause List",
                                       "Stop List",   "Panic List",  "Panic All",    "Set Clock",
                                       "Start Clock", "Stop Clock"};

// The up-down steps whole numbers within the range; a fraction is dropped.
void StepWithin(CSheetSpinEdit* edit, int d, double min, double max) {
    // Text that is no finite number counts as the minimum before the step. With a range of 0 to
    // 59, "12.7" stepped up gives 13, "59" stays 59 and an empty box gives 1.
    bool ok = false;
    double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) value = min;
    edit->SetText(QString::number(std::clamp(std::trunc(value) + d, min, max), 'g', 15));
}

// Compares by value, so the list actions must keep consecutive numbers from ACTION_CUE_LIST to
// ACTION_PANIC_LIST, with no other action numbered between them.
bool IsListAction(int action) {
    return action >= ACTION_CUE_LIST && action <= ACTION_PANIC_LIST;
}

bool IsEngineAction(int action) {
    return action == ACTION_PANIC_ALL || action == ACTION_SET_CLOCK ||
           action == ACTION_START_CLOCK || action == ACTION_STOP_CLOCK;
}

}  // namespace

CTriggerEffectPage::CTriggerEffectPage(CEffectProperty& sheet)
    : plat::PropertyPage("Trigger"), m_pSheet(&sheet) {
    auto* layout = new QGridLayout(this);
    auto* commandLabel = new QLabel(QStringLiteral("Command"), this);
    m_pCommand = new QComboBox(this);
    for (const char* name : kCommandNames) m_pCommand->addItem(QString::fromLatin1(name));
    commandLabel->setBuddy(m_pCommand);
    layout->addWidget(commandLabel, 0, 0);
    layout->addWidget(m_pCommand, 0, 1, Qt::AlignLeft);

    m_pListLabel = new QLabel(QStringLiteral("Cues List"), this);
    m_pList = new QComboBox(this);
    m_pList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pList->setMinimumContentsLength(36);
    m_pListLabel->setBuddy(m_pList);
    layout->addWidget(m_pListLabel, 1, 0);
    layout->addWidget(m_pList, 1, 1);

    m_pCueLabel = new QLabel(QStringLiteral("Cue"), this);
    m_pCue = new QComboBox(this);
    m_pCue->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pCue->setMinimumContentsLength(36);
    m_pCueLabel->setBuddy(m_pCue);
    layout->addWidget(m_pCueLabel, 2, 0);
    layout->addWidget(m_pCue, 2, 1);

    m_pTimeLabel = new QLabel(QStringLiteral("Time"), this);
    auto* timeRow = new QHBoxLayout;
    const char* separators[3] = {":", ":", "."};
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            m_pSeparator[f - 1] = new QLabel(QString::fromLatin1(separators[f - 1]), this);
            timeRow->addWidget(m_pSeparator[f - 1]);
        }
        m_pTime[f] = new CSheetSpinEdit(this);
        m_pTime[f]->setFixedWidth(48);
        m_pTime[f]->onStep = [this, f](int d) { StepWithin(m_pTime[f], d, 0, kTimeMax[f]); };
        timeRow->addWidget(m_pTime[f]);
    }
    m_pReset = new QPushButton(QStringLiteral("Reset"), this);
    timeRow->addSpacing(8);
    timeRow->addWidget(m_pReset);
    timeRow->addStretch();
    layout->addWidget(m_pTimeLabel, 3, 0);
    layout->addLayout(timeRow, 3, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(4, 1);

    // Connected only after the command box has its items, so adding them calls nothing.
    // ShowForAction also runs while the page is being filled; only OnChanged looks at m_bFilling.
    connect(m_pCommand, &QComboBox::currentIndexChanged, this, [this] {
        ShowForAction();
        OnChanged(false);
    });
    connect(m_pList, &QComboBox::currentIndexChanged, this, [this] { OnChanged(true); });
    connect(m_pCue, &QComboBox::currentIndexChanged, this, [this] { OnChanged(false); });
    for (CSheetSpinEdit* edit : m_pTime) edit->onTextChanged = [this] { OnChanged(false); };
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
}

CTriggerEffect* CTriggerEffectPage::Effect() const {
    return m_pSheet ? dynamic_cast<CTriggerEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CTriggerEffect* CTriggerEffectPage::Copy() const {
    return m_pSheet ? dynamic_cast<CTriggerEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

// Null when nothing is selected, when there is no engine or when the list is no longer registered.
// The pointer is only compared until the engine confirms it, so callers get a list they can use.
CEffectList* CTriggerEffectPage::SelectedList() const {
    if (m_pList->currentIndex() < 0) return nullptr;
    auto* list = static_cast<CEffectList*>(m_pList->currentData().value<void*>());
    // The list may have closed while the page was open.
    CEffectEngine* engine = GetEffectEngine();
    return engine && engine->IsListRegistered(list) ? list : nullptr;
}

CEffect* CTriggerEffectPage::SelectedCue() const {
    CEffectList* list = SelectedList();
    if (!list || m_pCue->currentIndex() < 0) return nullptr;
    auto* effect = static_cast<CEffect*>(m_pCue->currentData().value<void*>());
    // The row may have been deleted since the box was filled, so the list must still hold it
    // before the pointer is handed out.
    return list->GetIndex(effect) >= 0 ? effect : nullptr;
}

int CTriggerEffectPage::SelectedAction() const {
    int index = m_pCommand->currentIndex();
    // The index is -1 when the copy's action is not in kActions. Falling back to the copy's own
    // action lets WriteTo keep it instead of replacing it.
    if (index >= 0 && index < 14) return kActions[index];
    CTriggerEffect* copy = Copy();
    return copy ? copy->m_nAction : ACTION_PLAY_EFFECT;
}

void CTriggerEffectPage::OnInitDialog() {
    CTriggerEffect* copy = Copy();
    if (!copy) return;
    m_bFilling = true;
    m_pList->clear();
    int named = -1;
    if (CEffectEngine* engine = GetEffectEngine()) {
        for (CEffectList* list : engine->GetLists()) {
            if (list->GetKind() != CEffectList::LIST_CUES) continue;
            m_pList->addItem(
                QString::fromStdString("{" + list->GetListLetter() + "} " + list->GetName()),
                QVariant::fromValue(static_cast<void*>(list)));
            // When several lists share the name, the first one is taken.
            if (named < 0 && list->GetName() == copy->m_strListName) named = m_pList->count() - 1;
        }
    }
    m_pList->setCurrentIndex(named >= 0 ? named : (m_pList->count() ? 0 : -1));
    // Called directly because the list box's signal ends in OnChanged, which returns early while
    // m_bFilling is set.
    FillCues();
    const int time[4] = {copy->m_nHours, copy->m_nMinutes, copy->m_nSeconds, copy->m_nFrames};
    for (int f = 0; f < 4; ++f) m_pTime[f]->SetText(QString::number(time[f]));
    const int* found = std::find(std::begin(kActions), std::end(kActions), copy->m_nAction);
    m_pCommand->setCurrentIndex(found != std::end(kActions) ? int(found - kActions) : -1);
    // Needed even after setCurrentIndex, which sends no signal if the index stays the same, as
    // when the box already stood on item 0.
    ShowForAction();
    m_bFilling = false;
    // Must follow the clearing of m_bFilling, or OnChanged would do nothing. It gives a copy
    // without a description its first one, and marks the page modified.
    if (copy->m_strDescription.empty()) OnChanged(false);
}

void CTriggerEffectPage::FillCues() {
    // Clearing and adding items would otherwise call OnChanged for each passing selection and
    // store the wrong cue in the copy.
    QSignalBlocker block(m_pCue);
    m_pCue->clear();
    CEffectList* list = SelectedList();
    CTriggerEffect* effect = Effect();
    CTriggerEffect* copy = Copy();
    if (!list) return;
    // The copy's target comes first, as it holds edits not yet applied; the effect's own is used
    // only if the copy has none.
    CEffect* target = copy ? copy->GetTargetEffect() : nullptr;
    if (!target && effect) target = effect->GetTargetEffect();
    int current = -1;
    for (int i = 0; i < list->GetCount(); ++i) {
        CEffect* row = list->GetEffect(i);
        if (row == effect || row == copy) continue;
        // A trigger aimed at this one would make the two a ring.
        if (auto* other = dynamic_cast<CTriggerEffect*>(row))
            if (effect && other->GetTargetEffect() == effect) continue;
        m_pCue->addItem(QString::fromStdString(row->GetListText()),
                        QVariant::fromValue(static_cast<void*>(row)));
        // Skipped rows shift the numbering, so the item's index is taken from the box and not from
        // i. If row 1 is this trigger, row 2 becomes item 1.
        if (row == target) current = m_pCue->count() - 1;
    }
    m_pCue->setCurrentIndex(current >= 0 ? current : (m_pCue->count() ? 0 : -1));
}

// isHidden tells what setVisible last asked of the control itself, so the answer holds even while
// the page is not on screen.
bool CTriggerEffectPage::ListShown() const {
    return !m_pList->isHidden();
}

bool CTriggerEffectPage::CueShown() const {
    return !m_pCue->isHidden();
}

bool CTriggerEffectPage::TimeShown() const {
    return !m_pTime[0]->isHidden();
}

// ACTION_CUE_LIST shows the list box alone, ACTION_SET_CLOCK the time boxes alone and
// ACTION_PANIC_ALL none of them. The other effect commands need both list and cue.
void CTriggerEffectPage::ShowForAction() {
    const int action = SelectedAction();
    const bool list = !IsEngineAction(action);
    const bool cue = list && !IsListAction(action);
    const bool time = action == ACTION_SET_CLOCK;
    m_pListLabel->setVisible(list);
    m_pList->setVisible(list);
    m_pCueLabel->setVisible(cue);
    m_pCue->setVisible(cue);
    m_pTimeLabel->setVisible(time);
    for (int f = 0; f < 4; ++f) {
        m_pTime[f]->setVisible(time);
    }
    for (QLabel* separator : m_pSeparator) separator->setVisible(time);
    m_pReset->setVisible(time);
}

void CTriggerEffectPage::WriteTo(CTriggerEffect* trigger) const {
    trigger->SetTarget(SelectedCue());
    if (CEffectList* list = SelectedList()) {
        trigger->m_strListName = list->GetName();
        trigger->m_nAction = SelectedAction();
    }
    int* fields[4] = {&trigger->m_nHours, &trigger->m_nMinutes, &trigger->m_nSeconds,
                      &trigger->m_nFrames};
    for (int f = 0; f < 4; ++f) {
        bool ok = false;
        int value = m_pTime[f]->text().trimmed().toInt(&ok);
        // A box without a whole number, such as one emptied while typing, leaves the trigger's
        // earlier value in place.
        if (ok) *fields[f] = value;
    }
}

void CTriggerEffectPage::OnChanged(bool listChanged) {
    if (m_bFilling) return;
    // The refill comes before WriteTo, so that the cue stored belongs to the newly chosen list.
    // The description is refreshed last, from the values just written.
    if (listChanged) FillCues();
    SetModified();
    if (CTriggerEffect* copy = Copy()) {
        WriteTo(copy);
        copy->RefreshDescription();
    }
}

bool CTriggerEffectPage::OnKillActive() {
    // Whole numbers only; the clock takes care of the rest.
    for (CSheetSpinEdit* edit : m_pTime) {
        bool ok = false;
        edit->text().trimmed().toInt(&ok);
        if (!ok) {
            plat::MessageBox("Please enter an integer.", "KIV",
                             plat::MB_OK | plat::MB_ICONEXCLAMATION);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    return true;
}

bool CTriggerEffectPage::OnApply() {
    CTriggerEffect* trigger = Effect();
    if (!trigger) return true;
    // Checked here as well, so WriteTo finds a whole number in every time box.
    if (!OnKillActive()) return false;
    WriteTo(trigger);
    // Raises the level to at least 1 but never lowers a higher one. ApplyChanges comes last, when
    // the fields, the level and the description are all in place.
    trigger->m_nChangeLevel = std::max(trigger->m_nChangeLevel, 1);
    if (CTriggerEffect* copy = Copy()) trigger->m_strDescription = copy->m_strDescription;
    SetModified(false);
    trigger->ApplyChanges();
    return true;
}

void CTriggerEffectPage::OnReset() {
    for (CSheetSpinEdit* edit : m_pTime) edit->SetText(QStringLiteral("0"));
}
