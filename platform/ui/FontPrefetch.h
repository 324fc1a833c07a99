// The font configuration read on a thread of its own while the program starts.
#pragma once

#include <thread>

namespace plat {

// Reading the font configuration (its files and the font caches) is the
// longest single step of the toolkit's first text; begun here, it runs beside
// the rest of the start, and the toolkit finds it done. Should the toolkit
// ask first, it reads the configuration itself and this one is dropped.
// The thread is waited for when the object goes.
class FontConfigurationPrefetch {
public:
    FontConfigurationPrefetch();
    ~FontConfigurationPrefetch();
    FontConfigurationPrefetch(const FontConfigurationPrefetch&) = delete;
    FontConfigurationPrefetch& operator=(const FontConfigurationPrefetch&) = delete;

private:
    std::thread thread_;
};

}  // namespace plat
