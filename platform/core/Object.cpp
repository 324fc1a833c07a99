#include "platform/core/Object.h"

#include <map>
#include <mutex>
#include <string>

namespace plat {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, const ClassInfo*, std::less<>> byName;
};

// Built on first use: registrars in other files run during static
// initialisation, in an order we do not control.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterClass(const ClassInfo* info) {
    if (info == nullptr || info->name == nullptr) return;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.byName[info->name] = info;
}

const ClassInfo* FindClass(std::string_view name) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : it->second;
}

}  // namespace plat
