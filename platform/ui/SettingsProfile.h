#pragma once
// The program's settings store: an INI file ($XDG_CONFIG_HOME/Lumbrik/KIV.conf)
// through QSettings, which writes it to a temporary file and renames it.
// Safe from any thread (one lock around the store).
//
// What changes is written to the file on a thread of the store's own, a
// moment after the change (when the toolkit would write it on the
// user-interface thread): the write waits for the disk twice (its lock file
// and the file itself), and the user-interface thread goes on meanwhile.
// Flush writes at once; the store writes what is left when it goes.
#include <QSettings>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Profile.h"

namespace plat {

class SettingsProfile : public Profile {
public:
    // The user's file, or the INI file at `path`.
    SettingsProfile();
    explicit SettingsProfile(const std::string& path);
    ~SettingsProfile() override;
    SettingsProfile(const SettingsProfile&) = delete;
    SettingsProfile& operator=(const SettingsProfile&) = delete;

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
    class WriteRequests;
    void WriteSoon();
    void WriteWhenAsked();

    std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<WriteRequests> requests_;
    // The writing thread, begun at the first change.
    std::mutex writeMutex_;
    std::condition_variable writeWanted_;
    bool writeAsked_ = false;
    bool ending_ = false;
    std::thread writer_;
};

// The user's settings file.
std::string DefaultSettingsPath();

}  // namespace plat
