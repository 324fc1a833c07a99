#pragma once
// A scratch program folder holding copies of the sample plug-in
// (tests/fixtures/SamplePlugIn.cpp), each named for the id and manners it
// takes, and the journal the copies write of every command they receive.
// The engine loads from the folder while the fixture lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/PlugInHost.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace kivtest {

class PlugInFolder {
public:
    explicit PlugInFolder(const std::string& path) : path_(path) {
        std::filesystem::create_directories(path_);
        CPlugInHost::SetFolderForTests(path_);
    }
    ~PlugInFolder() { CPlugInHost::SetFolderForTests(""); }
    PlugInFolder(const PlugInFolder&) = delete;
    PlugInFolder& operator=(const PlugInFolder&) = delete;

    // A copy, not a link: each copy loads as a library of its own.
    void Add(const std::string& name, const std::string& from = KIV_SAMPLE_PLUGIN) {
        std::filesystem::copy_file(from, Path(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void AddText(const std::string& name, const std::string& text) {
        std::ofstream(Path(name)) << text;
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        std::ifstream in(Path("journal.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The journal's lines since the last call.
    std::vector<std::string> TakeJournal() {
        std::vector<std::string> lines = Journal();
        std::filesystem::remove(Path("journal.txt"));
        return lines;
    }

private:
    std::string path_;
};

// An engine built over a plug-in folder the test fills first.
class PlugInTest : public ::testing::Test {
protected:
    // Builds the engine, which loads what the folder holds now.
    CEffectEngine& Start() {
        engine = std::make_unique<CEffectEngine>(&frame);
        return *engine;
    }
    CPlugInHost& Host() { return *engine->GetPlugInHost(); }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (const auto& p : Host().GetPlugIns()) ids.push_back(p->GetId());
        return ids;
    }

    Harness harness;
    EngineAtRest rest;
    PlugInFolder folder{harness.TempPath("program")};
    RecordingWindow frame{"MainFrame"};
    std::unique_ptr<CEffectEngine> engine;
};

}  // namespace kivtest
