// The client of the `ludo-desktop` helper: starts the program on demand with its standard input
// and output on one socket of ours, sends request lines and reads report lines without ever
// blocking. Everything runs on the main loop: reports and losses are delivered inside service(),
// which the engine calls each frame (register it with Engine::addServiced).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/serviced.h"
#include "platform/services/desktop/desktop_helper_protocol.h"

namespace ludo {

class Log;

// Where the helper program is: $LUDO_DESKTOP_HELPER when set (tests, installs elsewhere), else
// `ludo-desktop` in the folder of the running executable.
std::filesystem::path defaultDesktopHelperPath();

class DesktopHelper final : public FrameServiced {
public:
    // Nothing starts here; the first request starts the program.
    explicit DesktopHelper(Log& log, std::filesystem::path program = defaultDesktopHelperPath());
    // Asks the helper to quit, waits a moment for it and kills it if it is still there.
    ~DesktopHelper() override;
    DesktopHelper(const DesktopHelper&) = delete;
    DesktopHelper& operator=(const DesktopHelper&) = delete;

    struct Listener {
        std::function<void(const DesktopReport&)> report;
        // The helper exited or stopped answering: nothing that was open in it exists any more.
        std::function<void()> lost;
    };
    // Listeners run inside service(), in the order they were added. One added while a report is
    // delivered hears from the next report on; one removed is not called again, even for it.
    int listen(Listener listener);
    void unlisten(int token);

    // A fresh id for a view or a pick; ids are never reused by one client.
    DesktopId nextId() { return ++lastId_; }

    // Queues the request, starting the helper first if it is not running (again, if it died).
    // False, with a log line, when the program cannot be started; nothing is queued then.
    bool send(const DesktopRequest& request);
    // The same for a raw line (no newline), sent as it is.
    bool sendLine(std::string line);

    // Runs fn inside the next service(): for answers that must not run inside the asking call.
    void post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

    // Writes what is queued, reads what has arrived and delivers it, notices an exit.
    void service() override;

    bool running() const { return fd_ >= 0; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& program() const { return program_; }

private:
    bool start();
    void stop(bool notify);
    void flush();
    void deliverLine(const std::string& line);

    Log& log_;
    std::filesystem::path program_;
    int fd_ = -1;       // our end of the helper's standard input and output
    pid_t pid_ = -1;
    std::uint64_t generation_ = 0;  // counts starts: tells a restarted helper from the old one
    std::string in_, out_;
    bool discardingLongLine_ = false;
    bool exitSeen_ = false;
    DesktopId lastId_ = 0;
    int nextToken_ = 1;
    std::map<int, Listener> listeners_;
    std::vector<std::function<void()>> posted_;
    std::vector<pid_t> exited_;  // helpers told to go, reaped as they exit
};

}  // namespace ludo
