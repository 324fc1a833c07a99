#pragma once
// The user's settings store: sections of named values. The program backs it
// with an INI file; tests use the in-memory store.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class Profile {
public:
    virtual ~Profile() = default;
    // Integer values read back from text that does not hold a number give the default.
    virtual int GetProfileInt(const std::string& section, const std::string& entry,
                              int defaultValue) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue = "") = 0;
    virtual bool WriteProfileInt(const std::string& section, const std::string& entry,
                                 int value) = 0;
    virtual bool WriteProfileString(const std::string& section, const std::string& entry,
                                    const std::string& value) = 0;
    virtual bool DeleteEntry(const std::string& section, const std::string& entry) = 0;
    virtual bool DeleteSection(const std::string& section) = 0;
    virtual std::vector<std::string> GetEntries(const std::string& section) = 0;
};

class MemoryProfile : public Profile {
public:
    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue = "") override;
    bool WriteProfileInt(const std::string& section, const std::string& entry,
                         int value) override;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    bool DeleteEntry(const std::string& section, const std::string& entry) override;
    bool DeleteSection(const std::string& section) override;
    std::vector<std::string> GetEntries(const std::string& section) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Parses a whole decimal integer (leading blanks and sign allowed); false otherwise.
bool ParseProfileInt(const std::string& text, int& value);

// The profile the engine and program read; a MemoryProfile until one is installed.
Profile& GetProfile();
void SetProfile(Profile* profile);  // nullptr restores the built-in memory profile

}  // namespace plat
