#pragma once
// The engine configuration file "KIVConfig.dat": the machine's own engine
// settings (time-code format and ports, trigger and show-control inputs, MIDI
// channel, show-control device ids, default output groups, default levels),
// kept per user in the configuration folder, never beside the program. The
// main frame reads it into the engine at start-up and after the options, and
// writes it on closing and after the options are confirmed.
//
// Layout: the header text as an archive string, the byte 0x1A, then the
// engine's settings record to the end of the file.
//
// User-interface thread only: loading shows a message box and changes the
// engine's settings.
#include <string>

class CEffectEngine;

// The version the header is written with.
inline constexpr const char* kConfigurationVersion = "5.20";

// How a load went. The time-code format box follows the engine after
// `loaded` and `refused`, never after `absent`.
enum class ConfigurationLoad {
    absent,   // no file, an empty or an unreadable one: nothing shown, nothing read
    loaded,   // the engine holds the file's settings
    refused,  // foreign or damaged: the operator was told, the engine kept its settings
};

// "KIVConfig.dat" in the per-user configuration folder (made when missing).
std::string EngineConfigurationPath();

// The header text for a version, such as "KIV Configuration v5.20".
std::string ConfigurationHeader(const char* version);
// True for the headers of versions 5.20, 5.11, 5.10, 5.03 and 5.02 exactly,
// case included.
bool IsConfigurationHeaderAccepted(const std::string& header);

// Reads the file into the engine. A file that is refused is left as it was,
// and so are the engine's settings, even when the record behind an accepted
// header breaks off half way.
ConfigurationLoad LoadEngineConfiguration(CEffectEngine& engine,
                                          const std::string& path = EngineConfigurationPath());

// Writes the file from the engine through a temporary file renamed over the
// old one. When it cannot be written the operator is told why (and the log
// has it), the old file stays as it was, and the result is false.
bool SaveEngineConfiguration(CEffectEngine& engine,
                             const std::string& path = EngineConfigurationPath());
