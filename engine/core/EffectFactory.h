#pragma once
// The table of effect classes by type code. Each effect class joins it from
// its own source file; a type whose class is not in the table makes the
// factory return null, as an unknown code does.
#include <memory>
#include <type_traits>

#include "engine/core/EffectTypes.h"
#include "platform/core/Types.h"

class CEffect;

using EffectCreator = std::unique_ptr<CEffect> (*)(plat::HWND notifyWindow);

// `creator` makes a new effect, as the operator inserts it; `loader`, when
// given, makes one for a stored record to be read into (see
// EffectForLoading), else the creator does; `apartLoader`, when given, makes
// one for a record read on a thread of its own. A type without it is read on
// the user-interface thread only.
void RegisterEffectClass(int type, EffectCreator creator, EffectCreator loader = nullptr,
                         EffectCreator apartLoader = nullptr);
// Null for a type that has no class.
EffectCreator FindEffectClass(int type);
// The loader of the type's class, else its creator; null for a type that has
// no class.
EffectCreator FindEffectLoader(int type);
// The maker for a record read apart; null for a type that has none.
EffectCreator FindEffectApartLoader(int type);

struct EffectClassRegistrar {
    EffectClassRegistrar(int type, EffectCreator creator, EffectCreator loader = nullptr,
                         EffectCreator apartLoader = nullptr) {
        RegisterEffectClass(type, creator, loader, apartLoader);
    }
};

// A class's own constructor for loading, where it has one.
template <class Class>
std::unique_ptr<CEffect> MakeEffectForLoading(plat::HWND notify) {
    if constexpr (std::is_constructible_v<Class, plat::HWND, EffectForLoading>)
        return std::unique_ptr<CEffect>(new Class(notify, EffectForLoading{}));
    else
        return std::unique_ptr<CEffect>(new Class(notify));
}

// A class's constructor for loading apart; null for a class that has no
// constructor for loading (it may reach the engine or the settings).
template <class Class>
constexpr EffectCreator EffectApartLoader() {
    if constexpr (std::is_constructible_v<Class, plat::HWND, EffectForLoading>)
        return [](plat::HWND notify) -> std::unique_ptr<CEffect> {
            return std::unique_ptr<CEffect>(new Class(notify, EffectForLoading{true}));
        };
    else
        return nullptr;
}

// In an effect class's .cpp: KIV_REGISTER_EFFECT(EFFECT_WAIT, CWaitEffect)
#define KIV_REGISTER_EFFECT(type, Class)                          \
    static const EffectClassRegistrar kivEffectRegistrar_##Class{ \
        type,                                                     \
        [](plat::HWND notify) -> std::unique_ptr<CEffect> {       \
            return std::unique_ptr<CEffect>(new Class(notify));   \
        },                                                        \
        &MakeEffectForLoading<Class>, EffectApartLoader<Class>()};
