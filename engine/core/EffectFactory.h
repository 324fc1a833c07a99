#pragma once
// The table of effect classes by type code. Each effect class joins it from
// its own source file; a type whose class is not in the table makes the
// factory return null, as an unknown code does.
#include <memory>

#include "platform/core/Types.h"

class CEffect;

using EffectCreator = std::unique_ptr<CEffect> (*)(plat::HWND notifyWindow);

void RegisterEffectClass(int type, EffectCreator creator);
// Null for a type that has no class.
EffectCreator FindEffectClass(int type);

struct EffectClassRegistrar {
    EffectClassRegistrar(int type, EffectCreator creator) { RegisterEffectClass(type, creator); }
};

// In an effect class's .cpp: KIV_REGISTER_EFFECT(EFFECT_WAIT, CWaitEffect)
#define KIV_REGISTER_EFFECT(type, Class)                                              \
    static const EffectClassRegistrar kivEffectRegistrar_##Class{                     \
        type, [](plat::HWND notify) -> std::unique_ptr<CEffect> {                     \
            return std::unique_ptr<CEffect>(new Class(notify));                       \
        }};
