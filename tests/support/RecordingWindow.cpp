/*
 * Copies each message delivered to the window into a record that tests query afterwards. OnMessage
 * fills the record, and a journal if one was given; the queries scan the record from its start and
 * return copies, which stay valid after Clear. An object is matched by its address in lParam.
 */
#include "support/RecordingWindow.h"

#include <algorithm>

#include "platform/core/Clock.h"

namespace kivtest {

RecordingWindow::RecordingWindow(const char* name, plat::Window* parent,
                                 std::vector<Message>* journal)
    : journal_(journal) {
    Create(name, parent, 0);
}

RecordingWindow::~RecordingWindow() {
    DestroyWindow();
}

plat::LRESULT RecordingWindow::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // The hook runs first, so a message it causes to be delivered here synchronously is recorded
    // ahead of this one, and a clock advance it makes shows in this one's time.
    if (onMessage) onMessage(msg, wParam, lParam);
    Message m{GetSafeHwnd(), msg, wParam, lParam, plat::GetClock().Now64()};
    messages.push_back(m);
    // The journal is not owned, so it must outlive the last delivery.
    if (journal_) journal_->push_back(m);
    return 0;
}

std::vector<Message> RecordingWindow::Of(plat::UINT msg) const {
    std::vector<Message> result;
    for (const Message& m : messages)
        if (m.msg == msg) result.push_back(m);
    return result;
}

std::vector<plat::WPARAM> RecordingWindow::Params(plat::UINT msg) const {
    std::vector<plat::WPARAM> result;
    for (const Message& m : messages)
        if (m.msg == msg) result.push_back(m.wParam);
    return result;
}

std::vector<plat::WPARAM> RecordingWindow::Params(plat::UINT msg, const void* about) const {
    std::vector<plat::WPARAM> result;
    // A null about matches messages whose lParam is 0.
    for (const Message& m : messages)
        if (m.msg == msg && m.lParam == L(about)) result.push_back(m.wParam);
    return result;
}

std::vector<std::pair<plat::UINT, plat::WPARAM>> RecordingWindow::For(const void* about) const {
    std::vector<std::pair<plat::UINT, plat::WPARAM>> result;
    for (const Message& m : messages)
        if (m.lParam == L(about)) result.push_back({m.msg, m.wParam});
    return result;
}

bool RecordingWindow::Received(const void* about,
                               std::pair<plat::UINT, plat::WPARAM> message) const {
    const auto seen = For(about);
    return std::find(seen.begin(), seen.end(), message) != seen.end();
}

// The index counts within this window's messages, not the shared journal, and starts again from 0
// after Clear.
int RecordingWindow::IndexOf(plat::UINT msg, const void* about) const {
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].msg == msg && messages[i].lParam == L(about)) return int(i);
    return -1;
}

}  // namespace kivtest
