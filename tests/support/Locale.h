#pragma once
// A comma-decimal C locale for tests that must not depend on which locales
// the machine has installed: de_DE.UTF-8 is built with localedef into a
// private folder that LOCPATH names, so the system's setup is left alone.
#include <clocale>
#include <locale>
#include <optional>
#include <string>

namespace kivtest {

// Puts `category` of the C locale on de_DE.UTF-8, building it on first use.
// False only when localedef is missing or fails; `why` then says which.
// Loading what was built failing is a test failure. Pair it with a
// LocaleGuard.
bool UseCommaDecimalLocale(int category = LC_ALL, std::string* why = nullptr);

// Puts back the C locale, the C++ global locale and LOCPATH as they were
// when it was made, however the test ends.
class LocaleGuard {
public:
    LocaleGuard();
    ~LocaleGuard();
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string c_;
    std::locale cpp_;
    std::optional<std::string> locpath_;
};

}  // namespace kivtest
