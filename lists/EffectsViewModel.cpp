/*
 * Turns an effect into what its row displays: two text cells read from the effect at each call,
 * and a cross image while its error flag is set.
 */
#include "lists/EffectsViewModel.h"

#include "engine/core/Effect.h"

CEffectsViewModel::CEffectsViewModel(QObject* parent) : CListViewExModel(parent) {
    SetColumns(
        {{QStringLiteral("Type"), Qt::AlignLeft}, {QStringLiteral("Description"), Qt::AlignLeft}});
}

QString CEffectsViewModel::CellText(CEffect* effect, int, int column) const {
    if (!effect) return {};
    switch (column) {
        case COL_TYPE:
            return QString::fromStdString(effect->GetTypeName());
        case COL_DESCRIPTION:
            return QString::fromStdString(effect->GetDescription());
        default:
            return {};
    }
}

int CEffectsViewModel::RowImage(CEffect* effect, int) const {
    // The null test comes first, so a missing effect gets the blank image.
    return effect && effect->m_bError.load() ? IMAGE_CROSS : IMAGE_BLANK;
}
