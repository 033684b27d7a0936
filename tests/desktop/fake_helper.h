// A stand-in for ludo-desktop in a temporary folder: a shell script that records every request
// line, answers the first one with the scripted report lines, and then either keeps reading until
// its input closes or exits (a helper that died).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/desktop/desktop_helper.h"

namespace ludo::test {

class FakeHelperProgram {
public:
    explicit FakeHelperProgram(const std::string& replies, bool exitAfterReplies = false) {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("ludo-desktop-fake-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "replies") << replies;
        if (exitAfterReplies) std::ofstream(dir_ / "exit") << "";
        const auto script = dir_ / "ludo-desktop";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "echo started >> \"$dir/starts\"\n"
                                 "IFS= read -r line || exit 0\n"
                                 "printf '%s\\n' \"$line\" >> \"$dir/requests\"\n"
                                 "cat \"$dir/replies\"\n"
                                 "[ -e \"$dir/exit\" ] && exit 0\n"
                                 "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$dir/requests\"; done\n";
        ::chmod(script.c_str(), 0700);
    }
    ~FakeHelperProgram() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path program() const { return dir_ / "ludo-desktop"; }

    std::vector<std::string> lines(const char* file) const {
        std::ifstream in(dir_ / file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> requests() const { return lines("requests"); }
    std::size_t starts() const { return lines("starts").size(); }

private:
    std::filesystem::path dir_;
};

// Services the helper in real time until the condition holds or the time runs out.
inline bool pumpUntil(DesktopHelper& helper, const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        helper.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Services the helper for the whole time (to see that nothing more arrives).
inline void pumpFor(DesktopHelper& helper, double seconds) {
    pumpUntil(helper, [] { return false; }, seconds);
}

}  // namespace ludo::test
