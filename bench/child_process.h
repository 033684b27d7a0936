// A child process with its stdin and stdout on pipes, for benchmarks that drive servers and load
// generators in processes of their own. The destructor kills and reaps a child still running.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ludo::bench {

class ChildProcess {
public:
    // argv[0] is the program path. stderr goes to stderrPath (empty: inherited).
    bool start(const std::vector<std::string>& argv, const std::string& stderrPath, std::string& error);
    ~ChildProcess();

    // The next line of the child's stdout, or nothing when it does not come within the time.
    std::optional<std::string> readLine(double timeoutSeconds);
    bool writeLine(const std::string& line);
    void terminate();  // SIGTERM, then wait up to 5 s, then SIGKILL
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// This program's own path (to start helpers from the same binary or its folder).
std::string selfPath();

}  // namespace ludo::bench
