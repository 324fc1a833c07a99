#pragma once
// What an effect's record sees of the rows around it: a fade's, a stop's
// target is stored as a row, and what a record holds depends on the format
// version of the list it is part of. A list is such rows; so is a record
// read apart from any list (CListRecord).
#include "engine/core/EffectTypes.h"

class CEffect;

class CEffectRows {
public:
    // Null for anything that is not a row.
    virtual CEffect* GetEffect(int index) const = 0;
    // -1 for anything that is not a row.
    virtual int GetIndex(const CEffect* effect) const = 0;
    // True while a record is read on a thread of its own: an effect then
    // enters no trigger and reaches nothing outside itself (see
    // CEffect::CompleteReadApart).
    virtual bool IsReadApart() const { return false; }

    int m_nFormatVersion = LIST_FORMAT_VERSION;

protected:
    CEffectRows() = default;
    CEffectRows(const CEffectRows&) = default;
    CEffectRows& operator=(const CEffectRows&) = default;
    ~CEffectRows() = default;
};
