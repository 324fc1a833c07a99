#pragma once
// Dynamic libraries loaded by full path (plug-ins live in the program folder only).
#include <string>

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

}  // namespace plat
