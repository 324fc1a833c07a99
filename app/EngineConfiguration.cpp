#include "app/EngineConfiguration.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

namespace {

constexpr plat::BYTE kEndMark = 0x1A;
constexpr const char* kAcceptedVersions[] = {"5.20", "5.11", "5.10", "5.03", "5.02"};

}  // namespace

std::string EngineConfigurationPath() {
    return plat::JoinPath(plat::ConfigFolder(), "KIVConfig.dat");
}

std::string ConfigurationHeader(const char* version) {
    return plat::Format("KIV Configuration v%s", version);
}

bool IsConfigurationHeaderAccepted(const std::string& header) {
    for (const char* version : kAcceptedVersions)
        if (header == ConfigurationHeader(version)) return true;
    return false;
}

ConfigurationLoad LoadEngineConfiguration(CEffectEngine& engine, const std::string& path) {
    std::string error;
    std::unique_ptr<plat::Archive> in = plat::Archive::OpenFile(plat::Archive::load, path, &error);
    if (!in) {
        // No file is the first start; one that is there but cannot be read
        // keeps the defaults as well, yet leaves a trace.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) plat::log::Warn(error);
        return ConfigurationLoad::absent;
    }
    if (in->BytesLeft() == 0) return ConfigurationLoad::absent;

    // The engine takes the record field by field: keep its settings so that a
    // record that breaks off does not leave it half loaded.
    std::vector<uint8_t> before;
    {
        plat::Archive keep(plat::Archive::store, before);
        engine.Serialize(keep);
    }
    bool accepted = false;
    try {
        if (IsConfigurationHeaderAccepted(in->ReadString())) {
            plat::BYTE endMark;
            *in >> endMark;  // not checked: every version writes 0x1A here
            accepted = true;
            engine.Serialize(*in);
        }
    } catch (const plat::ArchiveException& e) {
        plat::log::Info(path + ": " + e.what());
        if (accepted) {
            plat::Archive restore(plat::Archive::load, before);
            engine.Serialize(restore);
        }
        accepted = false;
    }
    if (!accepted) {
        plat::MessageBox(plat::Format("Could not open %s configuration file. It is either corrupt "
                                      "or an older version. Using default settings instead.",
                                      path.c_str()),
                         "KIV", plat::MB_OK | plat::MB_ICONINFORMATION);
        return ConfigurationLoad::refused;
    }
    return ConfigurationLoad::loaded;
}

bool SaveEngineConfiguration(CEffectEngine& engine, const std::string& path) {
    std::string error;
    std::unique_ptr<plat::Archive> out =
        plat::Archive::OpenFile(plat::Archive::store, path, &error);
    if (out) {
        out->WriteString(ConfigurationHeader(kConfigurationVersion));
        *out << kEndMark;
        engine.Serialize(*out);
        if (out->Close(&error)) return true;
    }
    // The settings changed in this session would be gone at the next start:
    // the operator hears of it, and the old file stays.
    plat::log::Warn(error);
    plat::MessageBox(plat::Format("Could not save the configuration file %s: %s. The engine "
                                  "settings of this session were not kept.",
                                  path.c_str(), error.c_str()),
                     "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
}
