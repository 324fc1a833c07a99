#include "support/Harness.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Window.h"

namespace kivtest {

Harness::Harness(uint64_t startMs) : clock_(startMs) {
    plat::MessageLoop::Reset();
    plat::MessageLoop::SetUiThread();
    plat::SetClock(&clock_);
    plat::SetProfile(&profile_);

    std::string base = std::filesystem::temp_directory_path().string() + "/kivtest-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) tempDir_ = name.data();
}

Harness::~Harness() {
    plat::MessageLoop::Reset();
    plat::SetProfile(nullptr);
    plat::SetClock(nullptr);
    if (!tempDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempDir_, ec);
    }
}

size_t Harness::Pump() {
    // What handlers post is delivered too, so a chain settles in one call;
    // the bound stops a window that keeps posting to itself.
    size_t delivered = 0;
    for (int round = 0; round < 1000; ++round) {
        size_t n = plat::MessageLoop::Pump();
        delivered += n;
        if (n == 0) break;
    }
    return delivered;
}

std::string Harness::TempPath(const std::string& name) const {
    return plat::JoinPath(tempDir_, name);
}

}  // namespace kivtest
