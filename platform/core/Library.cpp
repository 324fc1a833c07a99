#include "platform/core/Library.h"

#include <dlfcn.h>

#include <utility>

namespace plat {

Library::~Library() { Unload(); }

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
    Unload();
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (error) *error = "Not an absolute path: " + absolutePath;
        return false;
    }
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

void* Library::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void Library::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

}  // namespace plat
