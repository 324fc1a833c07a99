/*
 * Maps type codes to the functions that make effects; one lock guards registration and the three
 * lookups alike.
 */
#include "engine/core/EffectFactory.h"

#include <map>
#include <mutex>

namespace {

struct Makers {
    EffectCreator creator;
    EffectCreator loader;
    EffectCreator apartLoader;
};

// Function-local statics are built on first use, so a registrar in another source file can run
// before this file's own statics.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, Makers>& Table() {
    static std::map<int, Makers> table;
    return table;
}

}  // namespace

void RegisterEffectClass(int type, EffectCreator creator, EffectCreator loader,
                         EffectCreator apartLoader) {
    std::lock_guard lock(TableLock());
    // A null creator takes the type out of the table, and registering a code again replaces its
    // makers.
    if (creator)
        Table()[type] = {creator, loader ? loader : creator, apartLoader};
    else
        Table().erase(type);
}

EffectCreator FindEffectClass(int type) {
    std::lock_guard lock(TableLock());
    auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second.creator;
}

EffectCreator FindEffectLoader(int type) {
    std::lock_guard lock(TableLock());
    auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second.loader;
}

EffectCreator FindEffectApartLoader(int type) {
    std::lock_guard lock(TableLock());
    auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second.apartLoader;
}
