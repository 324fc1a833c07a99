#pragma once
// Dynamic libraries loaded by full path (plug-ins live in the program folder only).
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;

    // Only an absolute path is accepted, so the loader's search path never decides.
    bool Load(const std::string& absolutePath, std::string* error = nullptr);
    void* Symbol(const char* name) const;
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

// The libraries of one kind in `folder`: the regular files whose extension
// is `extension` (such as ".plg") in any case, as absolute paths in name
// order, so that every file system gives the same order. Empty when the
// folder cannot be read.
std::vector<std::string> FindLibraries(const std::string& folder, const std::string& extension);

// Where a kind of library is loaded from: the program's folder, or the one
// a test sets instead. Any thread.
class LibraryFolder {
public:
    std::string Get() const;
    // An empty folder gives the program's folder back.
    void SetForTests(const std::string& folder);

private:
    mutable std::mutex lock_;
    std::string override_;
};

}  // namespace plat
