#pragma once
// Message-receiving windows and the loop that feeds them. Windows here have
// no screen presence: they are handles that timer threads and driver
// callbacks post to, and every delivery happens on the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace plat {

using UINT_PTR = std::uintptr_t;

// Shortest window-timer interval; shorter requests are raised to it, as the
// program's timers were written against that floor.
constexpr UINT kMinTimerElapseMs = 10;

constexpr UINT WM_COMMAND = 0x0111;

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Registers a fresh handle. Fails when already created or when the parent
    // is given but not created. Call on the user-interface thread.
    bool Create(const std::string& name, Window* parent, UINT controlId);
    // Children go first (last created first), then this window's timers and
    // handle; PostNcDestroy() comes last and may delete the object.
    void DestroyWindow();

    HWND GetSafeHwnd() const { return handle_; }
    Window* GetParent() const { return parent_; }
    const std::string& GetName() const { return name_; }
    UINT GetDlgCtrlID() const { return controlId_; }
    const std::vector<Window*>& GetChildren() const { return children_; }
    // The window's text (a caption, an edit control's contents).
    void SetWindowText(const std::string& text) { text_ = text; }
    const std::string& GetWindowText() const { return text_; }

    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // WM_TIMER with wParam = id every elapseMs against GetClock(). Setting an
    // existing id restarts it. Returns id, or 0 when the window is not created.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);

protected:
    virtual void PostNcDestroy() {}

private:
    HWND handle_ = 0;
    Window* parent_ = nullptr;
    std::string name_;
    UINT controlId_ = 0;
    std::vector<Window*> children_;
    std::string text_;
};

// nullptr when the handle is 0 or its window was destroyed.
Window* FromHandle(HWND handle);
// Safe from any thread. Locks and may allocate: not for an audio callback.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
// Synchronous on the user-interface thread; from another thread the message
// is posted instead and 0 returned.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
// True inside a handler called by SendMessage: a pointer in lParam then
// belongs to a caller that is still waiting, so it is alive.
bool InSendMessage();

class MessageLoop {
public:
    // Delivers the messages queued at entry (FIFO), then every due window
    // timer; what handlers post meanwhile waits for the next call, so a
    // window that keeps posting to itself cannot hold the loop. Returns the
    // number delivered. Does nothing off the user-interface thread.
    static size_t Pump();
    // Called after a post or SetTimer, on the posting thread and outside the
    // loop's lock, so the host loop can schedule a Pump on its own thread.
    static void SetWaker(std::function<void()> waker);
    // Absolute GetClock().Now64() at which the next window timer falls due.
    static std::optional<uint64_t> NextTimerDue();
    // Without a call, the first thread to create a window, pump, send or ask
    // IsUiThread() becomes the user-interface thread.
    static void SetUiThread();
    static bool IsUiThread();
    static size_t QueuedCount();
    // For tests: drops every queued message, every window timer and the waker.
    static void Reset();
};

// Stops a debug build at a call, made off the user-interface thread, of a
// function that must run on it, naming the function in the log; release
// builds check nothing.
void AssertUiThread(const char* function);
#ifdef NDEBUG
#define KIV_ASSERT_UI_THREAD() ((void)0)
#else
#define KIV_ASSERT_UI_THREAD() ::plat::AssertUiThread(__func__)
#endif

}  // namespace plat
