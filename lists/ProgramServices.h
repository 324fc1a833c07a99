#pragma once
// What the documents, views and frames of the lists need of the running
// program, declared here so that they never reach up into the program
// itself: the program implements it and installs it at start-up. Where no
// program runs (a tool, most tests) none is installed and the lists behave
// as on a program with nothing locked, no workspace opening and no cut
// buffer. User-interface thread only.

class CEffectPtrArray;

class CProgramServices {
public:
    virtual ~CProgramServices() = default;

    // Whether the windows of the current desktop are locked in place.
    virtual bool AreViewsLocked() const = 0;
    // True while a workspace opens its documents (they skip the integrity
    // check they make when the operator opens them one by one).
    virtual bool IsLoadingWorkspace() const = 0;
    // The Cut/Copy/Paste buffer of effects every list view shares.
    virtual CEffectPtrArray& GetEffectClipboard() = 0;
    // Lays the windows of the desktop out again once the current message is
    // handled (a list's windows are closing).
    virtual void ArrangeDesktopLater() = 0;
};

// The installed services; null when none is.
CProgramServices* GetProgramServices();
// Installs `services` (null uninstalls). The program's object stays
// installed while it lives.
void SetProgramServices(CProgramServices* services);
