#pragma once
// The effect factory's table is process-wide: a test puts its own classes
// in for its lifetime only. Header-only, as it needs the engine.
#include "engine/core/EffectFactory.h"

namespace kivtest {

// Puts a class into the factory's table for its lifetime and puts back what
// was there before. With onlyIfMissing, a class already registered (the
// real one) is left in place.
class ScopedEffectClass {
public:
    ScopedEffectClass(int type, EffectCreator creator, bool onlyIfMissing = false)
        : type_(type), previous_(FindEffectClass(type)) {
        if (onlyIfMissing && previous_) return;
        RegisterEffectClass(type, creator);
        active_ = true;
    }
    ~ScopedEffectClass() {
        if (active_) RegisterEffectClass(type_, previous_);
    }
    ScopedEffectClass(const ScopedEffectClass&) = delete;
    ScopedEffectClass& operator=(const ScopedEffectClass&) = delete;

private:
    int type_;
    EffectCreator previous_;
    bool active_ = false;
};

}  // namespace kivtest
