#pragma once
// libjack prints its own errors and notices on standard error, a page of
// "cannot connect to server" lines each time a client looks for a server
// that is not running. The program sends them to its log file instead.
// Process-wide; call once at start-up, before any JACK client is opened.
namespace plat::audio {

void RouteJackMessagesToLog();

}  // namespace plat::audio
