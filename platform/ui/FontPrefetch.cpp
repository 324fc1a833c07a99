/*
 * Runs FcInit on a worker thread from construction; the destructor blocks until it returns.
 */
#include "platform/ui/FontPrefetch.h"

#include <fontconfig/fontconfig.h>

namespace plat {

FontConfigurationPrefetch::FontConfigurationPrefetch() : thread_([] { FcInit(); }) {}

FontConfigurationPrefetch::~FontConfigurationPrefetch() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace plat
