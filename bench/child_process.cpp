/*
 * Starts a program with pipes on its stdin and stdout and exchanges whole lines with it. start
 * makes both pipes, forks and execs; the parent keeps one end of each, which writeLine and
 * readLine use until the destructor closes them. Text read past a newline stays in buffer_ for the
 * next readLine, and a positive pid_ marks a child that still has to be reaped. Call start first
 * and once per object, as it overwrites the pid and both descriptors.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace ludo::bench {

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& stderrPath, std::string& error) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        error = std::strerror(errno);
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (!stderrPath.empty()) {
            int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent must drop the child's ends, or its own copy of the write end would keep readLine
    // from seeing end of file when the child exits.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    return true;
}

ChildProcess::~ChildProcess() {
    terminate();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::readLine(double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        // Buffered lines come first, so two lines that arrived in one read need no second poll.
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;  // the child closed its output
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    std::string text = line + "\n";
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::terminate() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string selfPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    // readlink adds no terminator; the size passed above leaves room for this one.
    path[n] = 0;
    return path;
}

}  // namespace ludo::bench
