/*
 * Keeps settings in memory as sections of text entries and hands out the profile the rest of the
 * program reads. Integers are stored as text too: writing one converts it and goes through the
 * string writer, and reading parses it again. One mutex guards the sections, while the installed
 * profile is a separate atomic pointer, with the built-in store used whenever it is null.
 */
#include "platform/core/Profile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace plat {

bool ParseProfileInt(const std::string& text, int& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    // Where long has 64 bits, 3000000000 parses without ERANGE and only the INT_MAX test stops it.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // "12 " gives 12, while "12px" is refused and leaves value untouched.
    if (*end != '\0') return false;
    value = static_cast<int>(v);
    return true;
}

int MemoryProfile::GetProfileInt(const std::string& section, const std::string& entry,
                                 int defaultValue) {
    std::lock_guard lock(mutex_);
    auto s = sections_.find(section);
    if (s == sections_.end()) return defaultValue;
    auto e = s->second.find(entry);
    int value = defaultValue;
    if (e == s->second.end() || !ParseProfileInt(e->second, value)) return defaultValue;
    return value;
}

std::string MemoryProfile::GetProfileString(const std::string& section, const std::string& entry,
                                            const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    auto s = sections_.find(section);
    if (s == sections_.end()) return defaultValue;
    auto e = s->second.find(entry);
    return e == s->second.end() ? defaultValue : e->second;
}

bool MemoryProfile::WriteProfileInt(const std::string& section, const std::string& entry,
                                    int value) {
    // Must not hold mutex_ here: WriteProfileString locks it, and std::mutex is not recursive.
    return WriteProfileString(section, entry, std::to_string(value));
}

bool MemoryProfile::WriteProfileString(const std::string& section, const std::string& entry,
                                       const std::string& value) {
    std::lock_guard lock(mutex_);
    sections_[section][entry] = value;
    return true;
}

bool MemoryProfile::DeleteEntry(const std::string& section, const std::string& entry) {
    std::lock_guard lock(mutex_);
    auto s = sections_.find(section);
    return s != sections_.end() && s->second.erase(entry) > 0;
}

bool MemoryProfile::DeleteSection(const std::string& section) {
    std::lock_guard lock(mutex_);
    return sections_.erase(section) > 0;
}

std::vector<std::string> MemoryProfile::GetEntries(const std::string& section) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    auto s = sections_.find(section);
    if (s != sections_.end())
        for (const auto& [name, value] : s->second) names.push_back(name);
    return names;
}

namespace {
std::atomic<Profile*> g_profile{nullptr};

Profile& BuiltInProfile() {
    static MemoryProfile profile;
    return profile;
}
}  // namespace

Profile& GetProfile() {
    Profile* p = g_profile.load();
    return p ? *p : BuiltInProfile();
}

// Only the pointer is kept, so the caller still owns the profile and must keep it alive while
// installed.
void SetProfile(Profile* profile) { g_profile.store(profile); }

}  // namespace plat
