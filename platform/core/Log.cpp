#include "platform/core/Log.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat::log {

namespace {

std::mutex g_mutex;

// Made once and never destroyed: threads that log while the process ends
// (readers, timers) must never meet a logger being torn down, and the
// logger's own thread ends with the process.
spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::details::thread_pool>* pool = nullptr;
    static std::shared_ptr<spdlog::async_logger>* made = nullptr;
    static spdlog::logger* logger = [] {
        pool = new std::shared_ptr<spdlog::details::thread_pool>(
            std::make_shared<spdlog::details::thread_pool>(1024, 1));
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        const char* level = std::getenv("KIV_LOG");
        console->set_level(level && std::strcmp(level, "info") == 0 ? spdlog::level::info
                                                                    : spdlog::level::warn);
        made = new std::shared_ptr<spdlog::async_logger>(
            std::make_shared<spdlog::async_logger>("kiv", spdlog::sinks_init_list{console}, *pool,
                                                   spdlog::async_overflow_policy::overrun_oldest));
        (*made)->set_level(spdlog::level::info);
        (*made)->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%t] %v");
        return made->get();
    }();
    return *logger;
}

}  // namespace

void Info(const std::string& text) {
    Logger().info(text);
}

void Warn(const std::string& text) {
    Logger().warn(text);
}

void Error(const std::string& text) {
    Logger().error(text);
}

bool SetLogFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    try {
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        file->set_level(spdlog::level::info);
        Logger().sinks().push_back(file);
        return true;
    } catch (const spdlog::spdlog_ex&) {
        return false;
    }
}

void Flush() {
    Logger().flush();
}

}  // namespace plat::log
