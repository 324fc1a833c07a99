#include "platform/core/Log.h"

#include <spdlog/async.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/core/Thread.h"

namespace plat::log {

namespace {

std::mutex g_mutex;
spdlog::sink_ptr g_file;  // guarded by g_mutex
// The log file hangs here: this sink takes its own lock to change its list,
// which the logger's thread writes through meanwhile.
std::shared_ptr<spdlog::sinks::dist_sink_mt>* g_files = nullptr;

// Made once and never destroyed: threads that log while the process ends
// (readers, timers) must never meet a logger being torn down, and the
// logger's own thread ends with the process.
spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::details::thread_pool>* pool = nullptr;
    static std::shared_ptr<spdlog::async_logger>* made = nullptr;
    static spdlog::logger* logger = [] {
        pool = new std::shared_ptr<spdlog::details::thread_pool>(
            std::make_shared<spdlog::details::thread_pool>(1024, 1, [] { SetThreadName("kiv-log"); }));
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        const char* level = std::getenv("KIV_LOG");
        console->set_level(level && std::strcmp(level, "info") == 0 ? spdlog::level::info
                                                                    : spdlog::level::warn);
        g_files = new std::shared_ptr<spdlog::sinks::dist_sink_mt>(
            std::make_shared<spdlog::sinks::dist_sink_mt>());
        made = new std::shared_ptr<spdlog::async_logger>(
            std::make_shared<spdlog::async_logger>("kiv", spdlog::sinks_init_list{console, *g_files}, *pool,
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

std::string OpenLogFile(const std::string& folder) {
    CloseLogFile();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / kLogFileName).string();
    std::lock_guard lock(g_mutex);
    try {
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kLogFileBytes,
                                                                           kLogFileKeep, false);
        file->set_level(spdlog::level::info);
        file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%t] %v");
        Logger();
        (*g_files)->add_sink(file);
        g_file = std::move(file);
        return path;
    } catch (const spdlog::spdlog_ex&) {
        return std::string();
    }
}

void CloseLogFile() {
    std::lock_guard lock(g_mutex);
    if (!g_file) return;
    Logger().flush();
    (*g_files)->remove_sink(g_file);
    g_file.reset();
}

void Flush() {
    Logger().flush();
}

}  // namespace plat::log
