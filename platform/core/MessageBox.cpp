#include "platform/core/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace plat {

namespace {
std::mutex g_lock;
MessageBoxHandler g_handler;
}  // namespace

int MessageBox(const std::string& text, const std::string& caption, UINT type) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    UINT buttons = type & 0x0F;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_lock);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

}  // namespace plat
