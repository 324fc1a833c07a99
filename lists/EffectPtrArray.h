#pragma once
// The Cut/Copy/Paste buffer of effect copies; it owns what it holds. The
// program keeps one for every list view (CProgramServices). User-interface
// thread only.
#include <memory>
#include <vector>

#include "engine/core/Effect.h"

class CEffectPtrArray {
public:
    void RemoveAll() { m_effects.clear(); }
    // Replaces what the buffer held with `effects`.
    void Copy(std::vector<std::unique_ptr<CEffect>> effects) { m_effects = std::move(effects); }
    bool HasItems() const { return !m_effects.empty(); }
    const std::vector<std::unique_ptr<CEffect>>& GetArray() const { return m_effects; }

private:
    std::vector<std::unique_ptr<CEffect>> m_effects;
};
