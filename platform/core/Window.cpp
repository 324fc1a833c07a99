/*
 * Keeps one process-wide table of windows, posted messages and timers behind a single mutex, and
 * delivers from it to Window::OnMessage. PostMessage and SetTimer change the table under the lock,
 * copy the waker and call it after unlocking. Pump then takes out one entry at a time and calls
 * the handler unlocked, so handlers can post, set timers or destroy windows without deadlock.
 * SendMessage skips the queue and calls the handler directly. The table does not own the Window
 * objects, so DestroyWindow removes everything that names a handle before the object goes.
 */
#include "platform/core/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

namespace plat {

namespace {

// How deep the calling thread is inside SendMessage handlers.
thread_local int t_sendDepth = 0;

// Zeroes the calling thread's send depth for a scope. The member initialiser runs before the
// constructor body, so saved holds the old value: a depth of 1 reads 0 inside the scope and 1
// again after it.
struct SendDepthReset {
    int saved = t_sendDepth;
    SendDepthReset() { t_sendDepth = 0; }
    ~SendDepthReset() { t_sendDepth = saved; }
};

}  // namespace

namespace {

struct QueuedMessage {
    uint64_t seq;
    HWND handle;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowTimer {
    uint64_t due;
    uint64_t elapse;
    uint64_t seq;  // orders timers falling due at the same time
};

using Waker = std::shared_ptr<const std::function<void()>>;

// The mutex guards every field. Timers are keyed by handle and id together, so two windows can
// both use id 1.
struct LoopState {
    std::mutex mutex;
    std::unordered_map<HWND, Window*> windows;
    HWND lastHandle = 0;
    std::deque<QueuedMessage> queue;
    uint64_t lastSeq = 0;
    std::map<std::pair<HWND, UINT_PTR>, WindowTimer> timers;
    uint64_t timerSeq = 0;
    Waker waker;
    bool hasUiThread = false;
    std::thread::id uiThread;
};

// Never destroyed: timer threads may still post while statics are torn down.
LoopState& State() {
    static LoopState* state = new LoopState;
    return *state;
}

// Makes the calling thread the user-interface thread if none is set yet, then tells whether it is
// that thread. Test and claim share one lock, so two racing threads cannot both win.
bool ClaimUiThread() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.hasUiThread) {
        s.hasUiThread = true;
        s.uiThread = std::this_thread::get_id();
    }
    return s.uiThread == std::this_thread::get_id();
}

// The caller passes its own shared copy, which keeps the function alive if SetWaker replaces it
// during the call. Call with the loop's lock released: a waker that calls into the loop would
// otherwise deadlock.
void Wake(const Waker& waker) {
    if (waker && *waker) (*waker)();
}

}  // namespace

Window::Window() = default;

Window::~Window() {
    // Runs the base PostNcDestroy only: the derived part is already gone.
    if (handle_) DestroyWindow();
}

bool Window::Create(const std::string& name, Window* parent, UINT controlId) {
    KIV_ASSERT_UI_THREAD();
    if (handle_ || (parent && !parent->handle_)) return false;
    ClaimUiThread();
    LoopState& s = State();
    {
        std::lock_guard lock(s.mutex);
        // Zero means no window, so a wrapped counter skips it, along with handles still in use.
        // The first window gets 1.
        do {
            ++s.lastHandle;
        } while (s.lastHandle == 0 || s.windows.count(s.lastHandle));
        handle_ = s.lastHandle;
        s.windows.emplace(handle_, this);
    }
    name_ = name;
    parent_ = parent;
    controlId_ = controlId;
    if (parent_) parent_->children_.push_back(this);
    return true;
}

void Window::DestroyWindow() {
    KIV_ASSERT_UI_THREAD();
    if (!handle_) return;
    while (!children_.empty()) {
        Window* child = children_.back();
        child->DestroyWindow();  // unlinks itself; may delete itself
        // A child that returned without unlinking itself would keep this loop from ending. The
        // pointer is only compared, as its object may be gone.
        if (!children_.empty() && children_.back() == child) children_.pop_back();
    }
    LoopState& s = State();
    {
        // One lock covers all three removals, so a post from another thread either lands earlier
        // and is erased here, or finds no window and fails. handle_ must keep its value until they
        // are done.
        std::lock_guard lock(s.mutex);
        std::erase_if(s.timers, [this](const auto& t) { return t.first.first == handle_; });
        s.windows.erase(handle_);
        std::erase_if(s.queue, [this](const QueuedMessage& m) { return m.handle == handle_; });
    }
    if (parent_) std::erase(parent_->children_, this);
    handle_ = 0;
    parent_ = nullptr;
    // Last, because an override may delete this object; no member may be touched afterwards.
    PostNcDestroy();
}

LRESULT Window::OnMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT elapseMs) {
    if (!handle_) return 0;
    const uint64_t elapse = std::max(elapseMs, kMinTimerElapseMs);
    const uint64_t now = GetClock().Now64();
    LoopState& s = State();
    Waker waker;
    {
        std::lock_guard lock(s.mutex);
        // Overwriting the entry restarts an existing id with a new due time and a new place among
        // ties.
        s.timers[{handle_, id}] = WindowTimer{now + elapse, elapse, ++s.timerSeq};
        waker = s.waker;
    }
    Wake(waker);
    return id;
}

bool Window::KillTimer(UINT_PTR id) {
    if (!handle_) return false;
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    return s.timers.erase({handle_, id}) > 0;
}

Window* FromHandle(HWND handle) {
    if (!handle) return nullptr;
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(handle);
    return it == s.windows.end() ? nullptr : it->second;
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle) return false;
    LoopState& s = State();
    Waker waker;
    {
        std::lock_guard lock(s.mutex);
        if (!s.windows.count(handle)) return false;
        s.queue.push_back(QueuedMessage{++s.lastSeq, handle, msg, wParam, lParam});
        waker = s.waker;
    }
    Wake(waker);
    return true;
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle) return 0;
    if (!ClaimUiThread()) {
        PostMessage(handle, msg, wParam, lParam);
        return 0;
    }
    Window* window = FromHandle(handle);
    if (!window) return 0;
    ++t_sendDepth;
    LRESULT result = window->OnMessage(msg, wParam, lParam);
    --t_sendDepth;
    return result;
}

bool InSendMessage() { return t_sendDepth > 0; }

size_t MessageLoop::Pump() {
    if (!ClaimUiThread()) return 0;
    // Posted messages are never "sent", even when a handler of a sent one pumps.
    SendDepthReset notSent;
    LoopState& s = State();
    uint64_t lastAtEntry;
    {
        std::lock_guard lock(s.mutex);
        lastAtEntry = s.lastSeq;
    }
    size_t delivered = 0;
    for (;;) {
        Window* window = nullptr;
        QueuedMessage m;
        {
            std::lock_guard lock(s.mutex);
            // Sequence numbers only grow. If 7 was the last at entry, a message 8 posted by a
            // handler ends this loop and stays queued. A nested Pump takes its own limit and may
            // deliver it.
            if (s.queue.empty() || s.queue.front().seq > lastAtEntry) break;
            m = s.queue.front();
            s.queue.pop_front();
            auto it = s.windows.find(m.handle);
            if (it == s.windows.end()) continue;
            window = it->second;
        }
        window->OnMessage(m.msg, m.wParam, m.lParam);
        ++delivered;
    }

    // Each delivered timer is first moved past now, so this ends even when
    // handlers set new timers or pump again.
    const uint64_t now = GetClock().Now64();
    for (;;) {
        Window* window = nullptr;
        UINT_PTR id = 0;
        {
            std::lock_guard lock(s.mutex);
            // The map is ordered by handle and id, not by time, so the earliest due timer takes a
            // full scan.
            auto next = s.timers.end();
            for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
                const WindowTimer& t = it->second;
                if (t.due > now) continue;
                if (next == s.timers.end() || t.due < next->second.due ||
                    (t.due == next->second.due && t.seq < next->second.seq))
                    next = it;
            }
            if (next == s.timers.end()) break;
            // With due 1000, elapse 10 and now 1035, the step is (35 / 10 + 1) * 10 = 40 and the
            // next due time is 1040. The entry is not touched after the handler starts, so a
            // handler may kill its own timer.
            WindowTimer& t = next->second;
            // Missed periods collapse into this one delivery; stay on the grid.
            t.due += ((now - t.due) / t.elapse + 1) * t.elapse;
            id = next->first.second;
            auto w = s.windows.find(next->first.first);
            if (w == s.windows.end()) continue;
            window = w->second;
        }
        window->OnMessage(WM_TIMER, id, 0);
        ++delivered;
    }
    return delivered;
}

void MessageLoop::SetWaker(std::function<void()> waker) {
    Waker shared =
        waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
    LoopState& s = State();
    {
        std::lock_guard lock(s.mutex);
        std::swap(s.waker, shared);
    }
    // The old waker is released here, outside the lock.
}

// The time may already be past when a timer is overdue. Empty means no timer is set.
std::optional<uint64_t> MessageLoop::NextTimerDue() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    std::optional<uint64_t> next;
    for (const auto& [key, t] : s.timers)
        if (!next || t.due < *next) next = t.due;
    return next;
}

void MessageLoop::SetUiThread() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    s.hasUiThread = true;
    s.uiThread = std::this_thread::get_id();
}

bool MessageLoop::IsUiThread() {
    return ClaimUiThread();
}

void AssertUiThread(const char* function) {
    if (MessageLoop::IsUiThread()) return;
    const std::string text = std::string(function) + " was called off the user-interface thread";
    log::Error(text);
    // The log may not reach its file before the abort: the terminal has it too.
    std::fprintf(stderr, "kiv: %s\n", text.c_str());
    std::abort();
}

size_t MessageLoop::QueuedCount() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

// Windows, their handles, the sequence counters and the chosen user-interface thread all survive.
void MessageLoop::Reset() {
    LoopState& s = State();
    Waker old;
    {
        std::lock_guard lock(s.mutex);
        s.queue.clear();
        s.timers.clear();
        old = std::move(s.waker);
    }
    // The old waker is released here, outside the lock.
}

}  // namespace plat
