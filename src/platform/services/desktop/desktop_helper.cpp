#include "platform/services/desktop/desktop_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/engine/log.h"

extern char** environ;

namespace ludo {

namespace fs = std::filesystem;

namespace {

// A helper that stops reading must not make the game's memory grow without bound.
constexpr std::size_t kMaxQueuedBytes = 8u << 20;
constexpr std::size_t kMaxReadPerService = 4u << 20;

}  // namespace

fs::path defaultDesktopHelperPath() {
    if (const char* path = std::getenv("LUDO_DESKTOP_HELPER"); path && *path) return path;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "ludo-desktop";
    return self.parent_path() / "ludo-desktop";
}

DesktopHelper::DesktopHelper(Log& log, fs::path program) : log_(log), program_(std::move(program)) {}

DesktopHelper::~DesktopHelper() {
    if (fd_ >= 0) {
        const std::string quit = encodeDesktopRequest(QuitRequest{}) + "\n";
        (void)::send(fd_, quit.data(), quit.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd_);
        fd_ = -1;
        if (pid_ > 0) exited_.push_back(pid_);
    }
    // Closing its input ends the helper; give it a moment to close its windows, then make sure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (pid_t pid : exited_) {
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

int DesktopHelper::listen(Listener listener) {
    const int token = nextToken_++;
    listeners_.emplace(token, std::move(listener));
    return token;
}

void DesktopHelper::unlisten(int token) { listeners_.erase(token); }

bool DesktopHelper::start() {
    // One socket pair serves as the helper's standard input and output: a socket lets us write
    // with MSG_NOSIGNAL, so a helper that died never raises SIGPIPE in the game.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        log_.warning(std::string("desktop helper: no socket pair: ") + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string path = program_.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        log_.warning("desktop helper: cannot start " + path + ": " + std::strerror(rc));
        return false;
    }
    ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    fd_ = sv[0];
    pid_ = pid;
    ++generation_;
    in_.clear();
    out_.clear();
    discardingLongLine_ = false;
    log_.info("desktop helper started (" + path + ")");
    return true;
}

void DesktopHelper::stop(bool notify) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        // Whether it exited or hangs, it is done for us; the kill is harmless on an exited one.
        ::kill(pid_, SIGKILL);
        exited_.push_back(pid_);
    }
    pid_ = -1;
    exitSeen_ = false;
    in_.clear();
    out_.clear();
    if (!notify) return;
    std::vector<int> tokens;
    for (const auto& [token, l] : listeners_) tokens.push_back(token);
    for (int token : tokens) {
        const auto it = listeners_.find(token);
        if (it == listeners_.end() || !it->second.lost) continue;
        auto lost = it->second.lost;
        lost();
    }
}

bool DesktopHelper::send(const DesktopRequest& request) { return sendLine(encodeDesktopRequest(request)); }

bool DesktopHelper::sendLine(std::string line) {
    if (fd_ < 0 && !start()) return false;
    out_ += line;
    out_ += '\n';
    flush();
    return true;
}

void DesktopHelper::flush() {
    while (fd_ >= 0 && !out_.empty()) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The helper is gone; service() notices and tells the listeners.
        return;
    }
    if (out_.size() > kMaxQueuedBytes) {
        log_.warning("desktop helper: not reading its input; stopped");
        post([this, generation = generation_] {
            if (generation == generation_) stop(true);
        });
        out_.clear();
    }
}

void DesktopHelper::deliverLine(const std::string& line) {
    std::string error;
    const auto report = decodeDesktopReport(line, &error);
    if (!report) {
        log_.warning("desktop helper: dropped a report line: " + error);
        return;
    }
    std::vector<int> tokens;
    for (const auto& [token, l] : listeners_) tokens.push_back(token);
    for (int token : tokens) {
        const auto it = listeners_.find(token);
        if (it == listeners_.end() || !it->second.report) continue;
        auto handler = it->second.report;  // the listener may remove itself
        handler(*report);
    }
}

void DesktopHelper::service() {
    if (!posted_.empty()) {
        auto posted = std::move(posted_);
        posted_.clear();
        for (auto& fn : posted) fn();
    }

    if (fd_ >= 0) {
        flush();
        bool ended = false, drained = false;
        char buffer[16384];
        // Bounded per frame, so a helper that floods us cannot hold the frame.
        for (std::size_t read = 0; read < kMaxReadPerService;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                in_.append(buffer, static_cast<std::size_t>(n));
                read += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                drained = true;
                break;
            }
            ended = true;  // end of file or a broken connection
            break;
        }
        // Deliver whole lines; a listener may send, or the helper may be stopped meanwhile.
        const std::uint64_t generation = generation_;
        std::size_t begin = 0;
        for (;;) {
            const std::size_t end = in_.find('\n', begin);
            if (end == std::string::npos) break;
            if (discardingLongLine_) {
                discardingLongLine_ = false;
            } else {
                deliverLine(in_.substr(begin, end - begin));
                if (generation_ != generation || fd_ < 0) break;  // stopped or restarted meanwhile
            }
            begin = end + 1;
        }
        if (generation_ == generation && fd_ >= 0) {
            in_.erase(0, begin);
            if (in_.size() > kDesktopMaxLine) {
                log_.warning("desktop helper: dropped a report line longer than " +
                             std::to_string(kDesktopMaxLine) + " bytes");
                in_.clear();
                discardingLongLine_ = true;
            }
            // A helper whose children still hold the socket gives no end of file when it exits;
            // its exit counts one frame later, once what it wrote before exiting has been read.
            if (exitSeen_ && drained) ended = true;
            int status = 0;
            if (!ended && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // reaped already
                exitSeen_ = true;
            }
            if (ended) {
                log_.warning("desktop helper exited");
                stop(true);
            }
        }
    }

    for (auto it = exited_.begin(); it != exited_.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, WNOHANG);
        it = (r == *it || r < 0) ? exited_.erase(it) : it + 1;
    }
}

}  // namespace ludo
