/*
 * Keeps at most one read-ahead in a static slot that Start fills and Take or Discard empties.
 * Start resolves the path and hands CListReadAhead the file together with ReadDocumentPreamble,
 * which moves the archive past the fields in front of the list record. Take compares resolved
 * paths, so a symbolic link or relative path to the same file still matches.
 */
#include "lists/ShowReadAhead.h"

#include <strings.h>

#include <cstdlib>

#include "engine/core/ListReadAhead.h"
#include "lists/BaseDoc.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"

namespace {

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which must be freed. It fails for a file
    // that does not exist, and Start then reads nothing.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// An autosave copy carries a preamble of its own in front (ReadPreamble):
// such a file is always read by its document.
bool IsListDocumentName(const std::string& path) {
    const std::string name = plat::FileNameOf(path);
    if (name.find(".asd") != std::string::npos) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const char* ext = name.c_str() + dot + 1;
    return ::strcasecmp(ext, "kiv") == 0 || ::strcasecmp(ext, "sou") == 0 ||
           ::strcasecmp(ext, "sounds") == 0;
}

// On the read-ahead's thread: what CBaseDoc::ReadHeader and LoadBody read
// before the list record, of a file that is not a version-4 file.
bool ReadDocumentPreamble(plat::Archive& ar, std::string& header) {
    ar >> header;
    if (CBaseDoc::IsOldHeader(header)) return false;
    plat::BYTE separator, end;
    double version;
    ar >> separator >> version >> end;
    return true;
}

struct Pending {
    std::string canonical;
    std::unique_ptr<CListReadAhead> read;
};

std::unique_ptr<Pending>& ThePending() {
    static std::unique_ptr<Pending> pending;
    return pending;
}

}  // namespace

void CShowReadAhead::Start(const std::string& path) {
    // Runs before the checks, so a pending read goes even when the new path is refused.
    Discard();
    if (!IsListDocumentName(path)) return;
    std::string canonical = RealPath(path);
    if (canonical.empty()) return;
    ThePending() = std::make_unique<Pending>(Pending{
        std::move(canonical), std::make_unique<CListReadAhead>(path, ReadDocumentPreamble)});
}

std::unique_ptr<CListRecord> CShowReadAhead::Take(const std::string& path,
                                                  const std::string& header) {
    std::unique_ptr<Pending>& pending = ThePending();
    if (!pending || RealPath(path) != pending->canonical) return nullptr;
    // Moving it out first empties the slot, so the read-ahead is used up even when its Take
    // answers null; a different path returns above and leaves it pending.
    const std::unique_ptr<Pending> taken = std::move(pending);
    return taken->read->Take(header);
}

void CShowReadAhead::Discard() {
    ThePending().reset();
}

bool CShowReadAhead::IsPending() {
    return ThePending() != nullptr;
}

void CShowReadAhead::WaitUntilRead() {
    if (ThePending()) ThePending()->read->Wait();
}
