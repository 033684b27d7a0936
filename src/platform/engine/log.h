// The log facade: information, warning and error lines. Each engine instance has its own Log (so
// several clients in one process stay apart); servers and tools use Log::process(). Tests attach a
// LogCapture to read the lines. Never pass credentials to it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ludo {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// Inside a catch: the exception's what(), or "unknown error" for one that is not a std::exception.
std::string describeCurrentException();

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    explicit Log(std::string tag = {});

    void info(std::string_view text);
    void warning(std::string_view text);
    void error(std::string_view text);
    void write(LogLevel level, std::string_view text);

    // Lines below this level are not printed (captures still see every line).
    void setPrintLevel(LogLevel level) { printLevel_ = level; }
    LogLevel printLevel() const { return printLevel_; }

    // The log of code that has no engine instance (servers, tools). Thread-safe.
    static Log& process();

    using Sink = std::function<void(const LogLine&)>;
    // Returns an id for removeSink. Sinks run on the writing thread, under the log's lock.
    int addSink(Sink sink);
    void removeSink(int id);

private:
    std::string tag_;
    LogLevel printLevel_;
    std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextSinkId_ = 1;
};

// Collects every line written to a log while it lives.
class LogCapture {
public:
    explicit LogCapture(Log& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // True when some line of that level (any level if none given) contains the text.
    bool contains(std::string_view text) const;
    bool contains(LogLevel level, std::string_view text) const;
    std::size_t count(LogLevel level) const;
    void clear();

private:
    Log& log_;
    int sinkId_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace ludo
