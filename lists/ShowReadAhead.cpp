#include "lists/ShowReadAhead.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/core/ListRecord.h"
#include "lists/BaseDoc.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"

namespace {

// What tells that a file is still the one read: a file written again (even
// in place, to the same size), replaced, renamed over or changed in its
// permissions differs in one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool Identify(const std::string& path, FileIdentity& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

bool IsListDocumentName(const std::string& path) {
    const std::string name = plat::FileNameOf(path);
    if (name.find(".asd") != std::string::npos) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const char* ext = name.c_str() + dot + 1;
    return ::strcasecmp(ext, "kiv") == 0 || ::strcasecmp(ext, "sou") == 0 ||
           ::strcasecmp(ext, "sounds") == 0;
}

class ReadAhead {
public:
    ReadAhead(std::string path, std::string canonical)
        : path_(std::move(path)), canonical_(std::move(canonical)), thread_([this] { Run(); }) {}
    ~ReadAhead() { Stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    const std::string& Canonical() const { return canonical_; }

    void Stop() {
        cancel_.store(true);
        Join();
    }

    // After it, what the thread wrote may be read.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::unique_ptr<CListRecord> TakeIfClean(const std::string& path, const std::string& header) {
        Join();
        if (!clean_ || header_ != header) return nullptr;
        FileIdentity now;
        if (!Identify(path, now) || !(now == identity_)) return nullptr;
        return std::move(record_);
    }

private:
    // On the thread: what CBaseDoc::OnOpenDocument and LoadBody read, for a
    // document that is not an autosave copy. Nothing is shown; a record read
    // only in part stays in record_ and is freed on the user-interface thread.
    void Run() {
        FileIdentity before;
        if (!Identify(path_, before)) return;
        std::unique_ptr<plat::Archive> archive =
            plat::Archive::OpenFile(plat::Archive::load, path_);
        if (!archive) return;
        try {
            std::string header;
            *archive >> header;
            if (CBaseDoc::IsOldHeader(header)) return;
            plat::BYTE skip;
            double version;
            *archive >> skip >> version >> skip;
            record_ = std::make_unique<CListRecord>();
            if (!record_->Read(*archive, cancel_)) return;
            FileIdentity after;
            if (!Identify(path_, after) || !(after == before)) return;
            header_ = std::move(header);
            identity_ = before;
            clean_ = true;
        } catch (...) {
            // Read again on the user-interface thread, which says what is wrong.
        }
    }

    const std::string path_;
    const std::string canonical_;
    std::atomic<bool> cancel_{false};
    // Written by the thread; read once it has been joined.
    bool clean_ = false;
    std::string header_;
    FileIdentity identity_;
    std::unique_ptr<CListRecord> record_;
    // Last: it starts once everything above is made.
    std::thread thread_;
};

std::unique_ptr<ReadAhead>& Pending() {
    static std::unique_ptr<ReadAhead> pending;
    return pending;
}

}  // namespace

void CShowReadAhead::Start(const std::string& path) {
    Discard();
    if (!IsListDocumentName(path)) return;
    std::string canonical = RealPath(path);
    if (canonical.empty()) return;
    Pending() = std::make_unique<ReadAhead>(path, std::move(canonical));
}

std::unique_ptr<CListRecord> CShowReadAhead::Take(const std::string& path,
                                                  const std::string& header) {
    std::unique_ptr<ReadAhead>& pending = Pending();
    if (!pending || RealPath(path) != pending->Canonical()) return nullptr;
    std::unique_ptr<ReadAhead> taken = std::move(pending);
    return taken->TakeIfClean(path, header);
}

void CShowReadAhead::Discard() {
    Pending().reset();
}

bool CShowReadAhead::IsPending() {
    return Pending() != nullptr;
}

void CShowReadAhead::WaitUntilRead() {
    if (Pending()) Pending()->Join();
}
