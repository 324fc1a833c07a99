/*
 * Keeps settings in one QSettings behind mutex_ and moves its delayed file writes to a second
 * thread. Changing a value makes QSettings post itself an update request; WriteRequests takes that
 * event and calls WriteSoon, which raises writeAsked_ and wakes the writer, and the writer calls
 * sync. The request flags have a lock of their own, writeMutex_, so asking for a write need not
 * wait for one in progress. The destructor joins the writer before the store goes.
 */
#include "platform/ui/SettingsProfile.h"

#include <QEvent>

#include "platform/core/Files.h"
#include "platform/core/Thread.h"

namespace plat {

namespace {
// Section and entry names hold blanks ("Recent File List"): QSettings keys
// are "section/entry", and a slash inside a name would split it.
QString Key(const std::string& section, const std::string& entry) {
    // Section "A/B" with entry "C/D" gives "A_B/C_D", the same key as "A_B" with "C_D": names that
    // differ only there share one value.
    QString s = QString::fromStdString(section).replace('/', '_');
    return s + "/" + QString::fromStdString(entry).replace('/', '_');
}
}  // namespace

std::string DefaultSettingsPath() {
    // ConfigFolder() is .../Lumbrik/KIV: the file sits beside that folder.
    return JoinPath(FolderOf(ConfigFolder()), "KIV.conf");
}

SettingsProfile::SettingsProfile() : SettingsProfile(DefaultSettingsPath()) {}

// The toolkit asks its store to write itself with an event it posts at the
// first change; the request is taken here and handed to the writing thread.
class SettingsProfile::WriteRequests : public QObject {
public:
    explicit WriteRequests(SettingsProfile& profile) : profile_(profile) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The event is posted, so this runs from the event loop and not inside setValue, where
        // mutex_ is held. Returning true below keeps QSettings from handling it too and syncing on
        // this thread.
        if (event->type() != QEvent::UpdateRequest) return false;
        profile_.WriteSoon();
        return true;
    }

private:
    SettingsProfile& profile_;
};

SettingsProfile::SettingsProfile(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)),
      requests_(std::make_unique<WriteRequests>(*this)) {
    settings_->installEventFilter(requests_.get());
}

SettingsProfile::~SettingsProfile() {
    {
        // The writer checks the flags and falls asleep as one step under this lock, so setting
        // ending_ under it keeps the wake-up from being missed.
        std::lock_guard lock(writeMutex_);
        ending_ = true;
    }
    writeWanted_.notify_all();
    if (writer_.joinable()) writer_.join();
    // The store writes what is left as it goes.
    settings_->removeEventFilter(requests_.get());
}

void SettingsProfile::WriteSoon() {
    std::lock_guard lock(writeMutex_);
    writeAsked_ = true;
    if (!writer_.joinable() && !ending_) {
        try {
            writer_ = std::thread([this] { WriteWhenAsked(); });
        } catch (const std::system_error&) {
            // No thread to be had: written here, as the toolkit would.
            writeAsked_ = false;
            // writeMutex_ is still held here, so that lock comes before mutex_; code holding
            // mutex_ must not wait for writeMutex_, or two threads could block each other for
            // good.
            std::lock_guard store(mutex_);
            settings_->sync();
            return;
        }
    }
    writeWanted_.notify_one();
}

void SettingsProfile::WriteWhenAsked() {
    SetThreadName("kiv-settings");
    std::unique_lock lock(writeMutex_);
    while (true) {
        writeWanted_.wait(lock, [this] { return writeAsked_ || ending_; });
        if (!writeAsked_) return;  // ending, nothing asked
        // Lowered before the sync, so a request that comes during it raises the flag again and
        // gets another round.
        writeAsked_ = false;
        lock.unlock();
        {
            std::lock_guard store(mutex_);
            settings_->sync();
        }
        lock.lock();
    }
}

int SettingsProfile::GetProfileInt(const std::string& section, const std::string& entry,
                                   int defaultValue) {
    std::lock_guard lock(mutex_);
    QVariant v = settings_->value(Key(section, entry));
    int value = defaultValue;
    if (!v.isValid() || !ParseProfileInt(v.toString().toStdString(), value)) return defaultValue;
    return value;
}

std::string SettingsProfile::GetProfileString(const std::string& section, const std::string& entry,
                                              const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    QVariant v = settings_->value(Key(section, entry));
    return v.isValid() ? v.toString().toStdString() : defaultValue;
}

bool SettingsProfile::WriteProfileInt(const std::string& section, const std::string& entry,
                                      int value) {
    return WriteProfileString(section, entry, std::to_string(value));
}

bool SettingsProfile::WriteProfileString(const std::string& section, const std::string& entry,
                                         const std::string& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(Key(section, entry), QString::fromStdString(value));
    // setValue changes only memory, so this tells of trouble met so far and not whether the value
    // has reached the file.
    return settings_->status() == QSettings::NoError;
}

bool SettingsProfile::DeleteEntry(const std::string& section, const std::string& entry) {
    std::lock_guard lock(mutex_);
    QString key = Key(section, entry);
    bool had = settings_->contains(key);
    settings_->remove(key);
    return had;
}

bool SettingsProfile::DeleteSection(const std::string& section) {
    std::lock_guard lock(mutex_);
    QString group = QString::fromStdString(section).replace('/', '_');
    bool had = settings_->childGroups().contains(group);
    settings_->remove(group);
    return had;
}

std::vector<std::string> SettingsProfile::GetEntries(const std::string& section) {
    std::lock_guard lock(mutex_);
    settings_->beginGroup(QString::fromStdString(section).replace('/', '_'));
    std::vector<std::string> entries;
    for (const QString& k : settings_->childKeys()) entries.push_back(k.toStdString());
    // The group prefix must go again, or the keys of later calls would be looked up inside this
    // section.
    settings_->endGroup();
    return entries;
}

void SettingsProfile::Flush() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

std::string SettingsProfile::FilePath() const { return settings_->fileName().toStdString(); }

}  // namespace plat
