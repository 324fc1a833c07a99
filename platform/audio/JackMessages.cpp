#include "platform/audio/JackMessages.h"

#include <jack/jack.h>

#include <string>

#include "platform/core/Log.h"

namespace plat::audio {

namespace {

// libjack calls these from the thread that opens or closes a client.
extern "C" void JackError(const char* text) {
    log::Info(std::string("JACK: ") + (text != nullptr ? text : ""));
}

extern "C" void JackInfo(const char* text) {
    log::Info(std::string("JACK: ") + (text != nullptr ? text : ""));
}

}  // namespace

void RouteJackMessagesToLog() {
    jack_set_error_function(&JackError);
    jack_set_info_function(&JackInfo);
}

}  // namespace plat::audio
