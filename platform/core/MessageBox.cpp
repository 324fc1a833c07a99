/*
 * Routes message boxes and notices to installed handlers. One lock guards both handlers, and each
 * call copies its handler under the lock and runs it after release. A handler may therefore wait
 * for an answer or install another without deadlock.
 */
#include "platform/core/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/core/Log.h"

namespace plat {

namespace {
std::mutex g_lock;
MessageBoxHandler g_handler;
NoticeHandler g_noticeHandler;
std::atomic<int> g_shown{0};
}  // namespace

int MessageBox(const std::string& text, const std::string& caption, UINT type) {
    // Counted before the handler runs, so the total already includes a box still waiting for its
    // answer.
    ++g_shown;
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 4,
    // so the answer is IDYES.
    UINT buttons = type & 0x0F;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_lock);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

int MessageBoxesShown() {
    return g_shown.load();
}

void ShowNotice(const std::string& text) {
    log::Warn(text);
    NoticeHandler handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_noticeHandler;
    }
    if (handler) handler(text);
}

NoticeHandler SetNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(g_lock);
    NoticeHandler previous = std::move(g_noticeHandler);
    g_noticeHandler = std::move(handler);
    return previous;
}

}  // namespace plat
