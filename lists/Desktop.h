#pragma once
// Which desktop the program is on: the edit desktop allows editing, the play
// desktop only running the show. The application object owns the choice;
// the documents read it here. The cue list and array frames remember per
// desktop whether they are shown (CDesktopVisibility).
// User-interface thread only.

constexpr int DESKTOP_EDIT = 0;
constexpr int DESKTOP_PLAY = 1;

// The current desktop: DESKTOP_EDIT until someone sets another.
int GetCurrentDesktop();
void SetCurrentDesktop(int desktop);
inline bool IsEditDesktop() {
    return GetCurrentDesktop() == DESKTOP_EDIT;
}

// A frame that is shown or hidden per desktop.
class CDesktopVisibility {
public:
    virtual ~CDesktopVisibility() = default;
    virtual void SetVisibleOnDesktop(int desktop, bool visible) = 0;
    virtual bool IsVisibleOnDesktop(int desktop) const = 0;
};
