#pragma once
// A message window for tests that keeps everything it receives, in order,
// with the manual clock's time of delivery.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/Window.h"

namespace kivtest {

// A pointer as the lParam the engine posts about an object.
inline plat::LPARAM L(const void* p) {
    return reinterpret_cast<plat::LPARAM>(p);
}

struct Message {
    plat::HWND window;
    plat::UINT msg;
    plat::WPARAM wParam;
    plat::LPARAM lParam;
    uint64_t time;  // clock time of delivery
};

// A main frame, a document's message window, a console: whatever the code
// under test posts or sends to. Several windows may share one journal to
// check the order across them.
class RecordingWindow : public plat::Window {
public:
    explicit RecordingWindow(const char* name = "MessageWnd", plat::Window* parent = nullptr,
                             std::vector<Message>* journal = nullptr);
    explicit RecordingWindow(std::vector<Message>* journal)
        : RecordingWindow("MessageWnd", nullptr, journal) {}
    // While this object is whole, so that the lists it parents go first.
    ~RecordingWindow() override;

    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    std::vector<Message> Of(plat::UINT msg) const;
    // wParams of every msg, in arrival order.
    std::vector<plat::WPARAM> Params(plat::UINT msg) const;
    // wParams of every msg about that object, in arrival order.
    std::vector<plat::WPARAM> Params(plat::UINT msg, const void* about) const;
    // Code and wParam of every message about that object, in arrival order.
    std::vector<std::pair<plat::UINT, plat::WPARAM>> For(const void* about) const;
    bool Received(const void* about, std::pair<plat::UINT, plat::WPARAM> message) const;
    int Count(plat::UINT msg) const { return int(Of(msg).size()); }
    int Count(plat::UINT msg, const void* about) const { return int(Params(msg, about).size()); }
    // Position of the first msg about the object in the record, -1 when none.
    int IndexOf(plat::UINT msg, const void* about) const;
    bool Empty() const { return messages.empty(); }
    void Clear() { messages.clear(); }

    std::vector<Message> messages;
    // Called with each message before it is kept.
    std::function<void(plat::UINT, plat::WPARAM, plat::LPARAM)> onMessage;

private:
    std::vector<Message>* journal_;
};

}  // namespace kivtest
