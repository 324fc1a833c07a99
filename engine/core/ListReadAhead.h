#pragma once
// A list file read on a thread of its own: its preamble by the document's
// rule, then its list record read apart (CListRecord). Whoever made it waits
// for the read and takes the record only when the read was clean and the
// file is still the one read; nothing else is ever shown or changed.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/ListRecord.h"
#include "platform/core/Archive.h"

class CListReadAhead {
public:
    // Reads what comes before the list record into `header`; false when the
    // file is not one whose record can be read apart. Runs on the thread.
    using PreambleReader = bool (*)(plat::Archive& ar, std::string& header);

    // Starts the read of `path` at once.
    CListReadAhead(std::string path, PreambleReader readPreamble);
    // Stops a read still going at its next row; frees what was read.
    ~CListReadAhead();
    CListReadAhead(const CListReadAhead&) = delete;
    CListReadAhead& operator=(const CListReadAhead&) = delete;

    const std::string& GetPath() const { return path_; }
    // Returns once the read has ended.
    void Wait();
    // Waits, then the record when the read was clean, the preamble gave
    // `header`, and the file is the same file, unchanged (written, replaced,
    // renamed over or changed in its permissions since: not). Null
    // otherwise, and after a first record was taken.
    std::unique_ptr<CListRecord> Take(const std::string& header);

private:
    // What tells that a file is still the one read.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity& o) const;
    };
    static bool Identify(const std::string& path, FileIdentity& out);
    void Run();

    const std::string path_;
    const PreambleReader readPreamble_;
    std::atomic<bool> cancel_{false};
    // Written by the thread; read once it has been joined.
    bool clean_ = false;
    std::string header_;
    FileIdentity identity_;
    std::unique_ptr<CListRecord> record_;
    // Last: it starts once everything above is made.
    std::thread thread_;
};
