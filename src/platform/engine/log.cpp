/*
 * Prints lines to stderr through one spdlog logger shared by every Log, and hands them to the
 * attached sinks whatever the print level. write() holds the log's mutex throughout, so console
 * and sinks see the same order, and a sink must not call back into the same Log. LogCapture is
 * such a sink with its own lock; the Log must outlive it, because its destructor detaches from it.
 */
#include "platform/engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <exception>

namespace ludo {

std::string describeCurrentException() {
    try {
        // Rethrows the exception being handled to learn its type; with none in flight this would
        // terminate the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

namespace {

std::shared_ptr<spdlog::logger> consoleLogger() {
    // Built once, on first use: spdlog refuses a second logger registered under the same name.
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("ludo");
        l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return logger;
}

// Unset or unrecognised values fall through to Info.
LogLevel defaultPrintLevel() {
    // Tests and tools can quieten the console without losing captured lines.
    if (const char* v = std::getenv("LUDO_LOG_LEVEL")) {
        std::string_view s(v);
        if (s == "error") return LogLevel::Error;
        if (s == "warning") return LogLevel::Warning;
    }
    return LogLevel::Info;
}

}  // namespace

Log::Log(std::string tag) : tag_(std::move(tag)), printLevel_(defaultPrintLevel()) {}

Log& Log::process() {
    static Log log;
    return log;
}

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (level >= printLevel_) {
        auto logger = consoleLogger();
        auto spdLevel = level == LogLevel::Error     ? spdlog::level::err
                        : level == LogLevel::Warning ? spdlog::level::warn
                                                     : spdlog::level::info;
        // The text goes in as an argument, not as the format, so braces in it are printed as they
        // are.
        if (tag_.empty())
            logger->log(spdLevel, "{}", text);
        else
            logger->log(spdLevel, "[{}] {}", tag_, text);
    }
    if (!sinks_.empty()) {
        LogLine line{level, std::string(text)};
        for (auto& [id, sink] : sinks_) sink(line);
    }
}

int Log::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
    // Ids only count up, so a stale id cannot remove a newer sink.
    int id = nextSinkId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

LogCapture::LogCapture(Log& log) : log_(log) {
    sinkId_ = log_.addSink([this](const LogLine& line) {
        // Guards lines_ against readers on other threads, which do not hold the log's lock.
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

// Waits for a write in progress, so no sink call can reach the members once they are destroyed.
LogCapture::~LogCapture() { log_.removeSink(sinkId_); }

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.text.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.level == level && line.text.find(text) != std::string::npos) return true;
    return false;
}

std::size_t LogCapture::count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.level == level;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace ludo
