#include "engine/core/ListRecord.h"

#include <algorithm>
#include <memory>

#include "engine/core/Effect.h"
#include "engine/core/EffectFactory.h"

namespace {

// Given to the constructors apart in place of the document's window, which
// does not exist yet; never posted to (nothing plays before adoption), and
// replaced by 0 as soon as the effect is made.
constexpr plat::HWND kNotifyMark = 0xFFFFFFFFu;

}  // namespace

CListRecord::~CListRecord() {
    for (CEffect* effect : m_effects) delete effect;
}

CEffect* CListRecord::GetEffect(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_effects[static_cast<size_t>(index)];
}

int CListRecord::GetIndex(const CEffect* effect) const {
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    return it == m_effects.end() ? -1 : static_cast<int>(it - m_effects.begin());
}

bool CListRecord::Read(plat::Archive& ar, const std::atomic<bool>& cancel) {
    try {
        const plat::LONG count = ReadListRecordHead(
            ar, {m_strName, m_nFormatVersion, m_waveGroups, m_midiGroups, m_bKeyboardTriggers,
                 m_bMidiTriggers, m_bMSC, m_hotKeys, m_hotMidis});
        // Older formats take fields from the engine and the settings.
        if (m_nFormatVersion != LIST_FORMAT_VERSION) return false;
        for (plat::LONG n = 0; n < count; ++n) {
            if (cancel.load(std::memory_order_relaxed)) return false;
            plat::LONG type;
            ar >> type;
            EffectCreator make = IsPlugInType(type) ? nullptr : FindEffectApartLoader(type);
            if (make == nullptr) return false;
            std::unique_ptr<CEffect> effect = make(kNotifyMark);
            const bool notifies = effect->m_hNotifyWnd == kNotifyMark;
            effect->m_hNotifyWnd = 0;
            effect->Serialize(ar, this);
            m_effects.push_back(effect.release());
            m_notifies.push_back(notifies);
            m_nLastType = type;
        }
        return true;
    } catch (...) {
        // A damaged record, or anything else: the list reads the file itself
        // and says what it finds, as it always has.
        return false;
    }
}
