/*
 * Loads a list file on a worker thread that the constructor starts, and hands the finished record
 * over through Take. Run fills the members and sets clean_ as its last step; Take joins the thread
 * before it looks at them, so they need no lock. The file's identity is taken before the read,
 * after it and once more in Take, and the three must agree.
 */
#include "engine/core/ListReadAhead.h"

#include <sys/stat.h>

#include <utility>

bool CListReadAhead::FileIdentity::operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

bool CListReadAhead::Identify(const std::string& path, FileIdentity& out) {
    struct stat st {};
    // A directory, device or pipe is refused here, before Run tries to open it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

CListReadAhead::CListReadAhead(std::string path, PreambleReader readPreamble)
    : path_(std::move(path)), readPreamble_(readPreamble), thread_([this] { Run(); }) {}

CListReadAhead::~CListReadAhead() {
    // Raised before the join; the other way round, the destructor would sit through the whole
    // read.
    cancel_.store(true);
    Wait();
}

void CListReadAhead::Wait() {
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<CListRecord> CListReadAhead::Take(const std::string& header) {
    Wait();
    if (!clean_ || header_ != header) return nullptr;
    FileIdentity now;
    if (!Identify(path_, now) || !(now == identity_)) return nullptr;
    return std::move(record_);
}

void CListReadAhead::Run() {
    FileIdentity before;
    if (!Identify(path_, before)) return;
    std::unique_ptr<plat::Archive> archive = plat::Archive::OpenFile(plat::Archive::load, path_);
    if (!archive) return;
    try {
        std::string header;
        if (!readPreamble_(*archive, header)) return;
        // A record read in part stays here, to be freed where the read-ahead goes.
        record_ = std::make_unique<CListRecord>();
        if (!record_->Read(*archive, cancel_)) return;
        // A file written to during the read may have given a mix of old and new bytes, so the
        // record counts only if nothing moved.
        FileIdentity after;
        if (!Identify(path_, after) || !(after == before)) return;
        header_ = std::move(header);
        identity_ = before;
        clean_ = true;
    } catch (...) {
        // Read again by its document, which says what is wrong.
    }
}
