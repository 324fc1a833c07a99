#pragma once
// The effect factory's table is process-wide: a test puts its own classes
// in for its lifetime only. Header-only, as it needs the engine.
#include "engine/core/EffectFactory.h"

namespace kivtest {

// Puts a class into the factory's table for its lifetime and puts back what
// was there before. With onlyIfMissing, a class already registered (the
// real one) is left in place. Without a loader, the creator also makes the
// effects a list loads; a stand-in is never read apart (it has no apart
// loader).
class ScopedEffectClass {
public:
    ScopedEffectClass(int type, EffectCreator creator, bool onlyIfMissing = false,
                      EffectCreator loader = nullptr)
        : type_(type),
          previous_(FindEffectClass(type)),
          previousLoader_(FindEffectLoader(type)),
          previousApartLoader_(FindEffectApartLoader(type)) {
        if (onlyIfMissing && previous_) return;
        RegisterEffectClass(type, creator, loader);
        active_ = true;
    }
    ~ScopedEffectClass() {
        if (active_) RegisterEffectClass(type_, previous_, previousLoader_, previousApartLoader_);
    }
    ScopedEffectClass(const ScopedEffectClass&) = delete;
    ScopedEffectClass& operator=(const ScopedEffectClass&) = delete;

private:
    int type_;
    EffectCreator previous_;
    EffectCreator previousLoader_;
    EffectCreator previousApartLoader_;
    bool active_ = false;
};

}  // namespace kivtest
