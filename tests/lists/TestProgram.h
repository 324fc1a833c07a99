#pragma once
// A stand-in for the running program while a list test runs: it holds the
// cut buffer, the views lock and the workspace flag the lists ask for, and
// counts the layouts asked of the desktop.
#include "lists/EffectPtrArray.h"
#include "lists/ProgramServices.h"

namespace listtest {

class TestProgram : public CProgramServices {
public:
    TestProgram() : previous_(GetProgramServices()) { SetProgramServices(this); }
    ~TestProgram() override { SetProgramServices(previous_); }
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    bool AreViewsLocked() const override { return viewsLocked; }
    bool IsLoadingWorkspace() const override { return loadingWorkspace; }
    CEffectPtrArray& GetEffectClipboard() override { return m_effectClipboard; }
    void ArrangeDesktopLater() override { ++arrangements; }

    bool viewsLocked = false;
    bool loadingWorkspace = false;
    int arrangements = 0;
    CEffectPtrArray m_effectClipboard;

private:
    CProgramServices* previous_;
};

}  // namespace listtest
