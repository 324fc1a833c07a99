/*
 * Lists the rows above a stop cue that it can end and turns the selection into the stop's targets.
 * OnInitDialog builds the list and selects the present targets; from then on a change of selection
 * rewrites the working copy, and Apply rewrites the stop. Both go through WriteTargets, which
 * reads the row pointers stored in the list items.
 */
#include "engine/sheets/StopPage.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectList.h"
#include "engine/core/StopEffect.h"
#include "engine/sheets/EffectProperty.h"

namespace {

// Rows a stop can end: those that run for a while.
bool IsStopTarget(int type) {
    switch (type) {
        case EFFECT_AUTOFOLLOW:
        case EFFECT_CD:
        case EFFECT_FADE:
        case EFFECT_MCI:
        case EFFECT_MIDI_SEQUENCE:
        case EFFECT_RESTART:
        case EFFECT_WAIT:
        case EFFECT_WAVE:
            return true;
        default:
            // Types numbered from EFFECT_PLUGIN upwards all count as rows that can be stopped.
            return type >= EFFECT_PLUGIN;
    }
}

}  // namespace

CStopPage::CStopPage(CEffectProperty& sheet) : plat::PropertyPage("Stop"), m_pSheet(&sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Effect(s) to Stop"), this);
    m_pTargets = new QListWidget(this);
    m_pTargets->setSelectionMode(QAbstractItemView::MultiSelection);
    label->setBuddy(m_pTargets);
    layout->addWidget(label);
    layout->addWidget(m_pTargets, 1);
    connect(m_pTargets, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_bFilling) OnSelectionChanged();
    });
}

CStopEffect* CStopPage::Effect() const {
    return m_pSheet ? dynamic_cast<CStopEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CStopEffect* CStopPage::Copy() const {
    return m_pSheet ? dynamic_cast<CStopEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

void CStopPage::OnInitDialog() {
    CStopEffect* stop = Effect();
    if (!stop) return;
    m_bFilling = true;
    m_pTargets->clear();
    if (CEffectList* list = stop->GetOwnerList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CEffect* effect = list->GetEffect(i);
            // Only rows before the stop are offered: in wave, wait, stop, wave the last one is not
            // listed.
            if (!effect || effect == stop) break;
            if (!IsStopTarget(effect->GetType())) continue;
            auto* item = new QListWidgetItem(QString::fromStdString(effect->GetListText()));
            // Skipped rows make the item's position differ from its row number, so the item
            // carries the effect's pointer. The page does not own the effect.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(effect)));
            m_pTargets->addItem(item);
            // Must follow addItem, because an item's selection is kept by the list widget it
            // belongs to.
            item->setSelected(stop->HasTarget(effect) != 0);
        }
    }
    m_bFilling = false;
    // A copy starts without targets: it gets the stop's, as the page shows them.
    if (CStopEffect* copy = Copy()) WriteTargets(copy);
}

void CStopPage::WriteTargets(CStopEffect* stop) const {
    // The set is replaced as a whole, so a deselected row drops out and a target that has no item
    // on the page is not kept.
    stop->RemoveAllTargets();
    for (int i = 0; i < m_pTargets->count(); ++i) {
        QListWidgetItem* item = m_pTargets->item(i);
        if (item->isSelected())
            stop->AddTarget(static_cast<CEffect*>(item->data(Qt::UserRole).value<void*>()));
    }
}

void CStopPage::OnSelectionChanged() {
    SetModified();
    if (CStopEffect* copy = Copy()) {
        WriteTargets(copy);
        copy->RefreshDescription();
    }
}

bool CStopPage::OnApply() {
    CStopEffect* stop = Effect();
    if (!stop) return true;
    stop->m_nChangeLevel = std::max(stop->m_nChangeLevel, 1);
    WriteTargets(stop);
    // The selection handler refreshed the description on the copy, so the stop takes the finished
    // text from there before ApplyChanges runs.
    if (CStopEffect* copy = Copy()) stop->m_strDescription = copy->m_strDescription;
    SetModified(false);
    stop->ApplyChanges();
    return true;
}
