// Test helper: the real player-data service, in this process, on 127.0.0.1 and a free port, over a
// fresh temporary data folder that is removed afterwards. restart() keeps the folder. A test that
// steps time passes its own clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "server/app/running_service.h"

namespace ludo::test {

class RunningPlayerData {
public:
    static constexpr const char* kSecret = "test-secret-0123456789abcdef0123456789abcdef";

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit RunningPlayerData(Clock clock = {}) : clock_(std::move(clock)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-playerdata-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        start();
    }
    ~RunningPlayerData() {
        service_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void start() {
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.dataDir = dir_ / "data";
        options.sharedSecret = kSecret;
        options.clock = clock_;
        std::string error;
        service_ = server::startPlayerDataService(options, error);
        if (!service_) throw std::runtime_error("playerdata did not start: " + error);
    }
    // Stops the service and closes its files; start() brings it back on the same folder.
    void close() { service_.reset(); }
    void restart() {
        service_->stop();
        service_.reset();
        start();
    }

    std::uint16_t port() const { return service_->port(); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()); }
    const std::filesystem::path& dir() const { return dir_; }
    server::RunningService& service() { return *service_; }

private:
    Clock clock_;
    std::filesystem::path dir_;
    std::unique_ptr<server::RunningService> service_;
};

}  // namespace ludo::test
