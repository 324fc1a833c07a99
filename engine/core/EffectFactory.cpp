#include "engine/core/EffectFactory.h"

#include <map>
#include <mutex>

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, EffectCreator>& Table() {
    static std::map<int, EffectCreator> table;
    return table;
}

}  // namespace

void RegisterEffectClass(int type, EffectCreator creator) {
    std::lock_guard lock(TableLock());
    if (creator)
        Table()[type] = creator;
    else
        Table().erase(type);
}

EffectCreator FindEffectClass(int type) {
    std::lock_guard lock(TableLock());
    auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second;
}
