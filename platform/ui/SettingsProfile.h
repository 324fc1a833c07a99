#pragma once
// The program's settings store: an INI file ($XDG_CONFIG_HOME/Lumbrik/KIV.conf)
// through QSettings, which writes it to a temporary file and renames it.
// Safe from any thread (one lock around the store).
#include <QSettings>
#include <memory>
#include <mutex>

#include "platform/core/Profile.h"

namespace plat {

class SettingsProfile : public Profile {
public:
    // The user's file, or the INI file at `path`.
    SettingsProfile();
    explicit SettingsProfile(const std::string& path);

    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue = "") override;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    bool DeleteEntry(const std::string& section, const std::string& entry) override;
    bool DeleteSection(const std::string& section) override;
    std::vector<std::string> GetEntries(const std::string& section) override;
    // Writes what changed to the file now.
    void Flush();
    std::string FilePath() const;

private:
    std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

// The user's settings file.
std::string DefaultSettingsPath();

}  // namespace plat
