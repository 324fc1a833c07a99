/*
 * Owns dynamic libraries opened with dlopen and finds the files to open. LibraryFolder names a
 * folder, FindLibraries lists the matching files of a folder as absolute paths, and Library::Load
 * accepts only such paths. A Library is the single owner of its handle and closes it on unload,
 * reassignment or destruction.
 */
#include "platform/core/Library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/core/Files.h"

namespace plat {

Library::~Library() { Unload(); }

// The source's handle becomes null, or both destructors would close the same one.
Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Library::Load(const std::string& absolutePath, std::string* error) {
    // The old library goes first, so a failed load leaves this object empty rather than on the
    // previous one.
    Unload();
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (error) *error = "Not an absolute path: " + absolutePath;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (error) {
            const char* message = ::dlerror();
            *error = message ? message : "Cannot load " + absolutePath;
        }
        return false;
    }
    path_ = absolutePath;
    return true;
}

// Pointers obtained here must not be used once Unload, or a new Load, has closed the library.
void* Library::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void Library::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

std::vector<std::string> FindLibraries(const std::string& folder, const std::string& extension) {
    namespace fs = std::filesystem;
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(extension);
    std::vector<fs::path> found;
    std::error_code ec;
    // An error ends the walk without throwing, so an unreadable folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && lower(it->path().extension().string()) == wanted)
            found.push_back(it->path());
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const fs::path& path : found) paths.push_back(fs::absolute(path, ec).string());
    return paths;
}

std::string LibraryFolder::Get() const {
    {
        std::lock_guard lock(lock_);
        if (!override_.empty()) return override_;
    }
    return ProgramFolder();
}

void LibraryFolder::SetForTests(const std::string& folder) {
    std::lock_guard lock(lock_);
    override_ = folder;
}

}  // namespace plat
