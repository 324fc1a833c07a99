#pragma once
// What the Options sheet tests share: the harness's profile, an engine with
// two MIDI inputs that records which one was chosen, and a sheet shown
// offscreen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/SheetOptions.h"
#include "engine/core/EffectEngine.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace optionstest {

class TwoInputs : public CInputDeviceList {
public:
    void SetTriggerInput(const std::string& name) override { trigger = name; }
    void SetShowControlInput(const std::string& name) override { showControl = name; }
    void GiveBack(plat::midi::MidiHeader*) override {}
    bool HoldsBuffer(const plat::midi::MidiHeader*) const override { return false; }
    int GetCount() const override { return 2; }
    std::string GetDisplayName(int position) const override {
        return position == 0 ? "Keyboard [1]" : position == 1 ? "Desk & Wing [2]" : "";
    }
    std::string trigger;
    std::string showControl;
};

class OptionsTest : public kivtest::QtTest {
protected:
    OptionsTest() {
        auto owned = std::make_unique<TwoInputs>();
        inputs = owned.get();
        engine.SetInputDeviceList(std::move(owned));
    }
    ~OptionsTest() override { sheet.reset(); }

    plat::Profile& Profile() { return harness.Profile(); }
    // The sheet, shown on its first page (the one the settings name).
    CSheetOptions& Open() {
        sheet = std::make_unique<CSheetOptions>("Options", nullptr, &engine);
        sheet->Create();
        return *sheet;
    }
    // Shows a page as the operator's click on its tab does.
    template <typename Page>
    Page& Show(Page& page) {
        EXPECT_TRUE(sheet->SetActivePage(&page));
        return page;
    }
    bool Stored(const char* section, const char* entry) {
        auto entries = Profile().GetEntries(section);
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    kivtest::ScriptedMessageBoxes boxes;
    CEffectEngine engine;
    TwoInputs* inputs = nullptr;
    std::unique_ptr<CSheetOptions> sheet;
};

}  // namespace optionstest
