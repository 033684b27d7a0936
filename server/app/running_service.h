// What `ludo-server` needs from each hosted service: start it on its own threads, report where it
// listens, stop it. Each service folder provides its start function.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ludo::server {

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    std::uint16_t port = 0;               // 0 = any free port
    std::filesystem::path dataDir;        // the service's files live here
    std::string sharedSecret;             // realtime token key shared by playerdata and realtime
    // The wall clock the service reads (expiries, rate limits); empty means the system clock.
    // Tests pass their own to step time.
    std::function<std::chrono::system_clock::time_point()> clock;
};

class RunningService {
public:
    virtual ~RunningService() = default;
    // "name listening on HOST:PORT" once started.
    virtual std::string describe() const = 0;
    virtual std::uint16_t port() const = 0;
    // Stops serving and joins the service's threads; safe to call twice.
    virtual void stop() = 0;
};

// Each returns nothing and fills error when the service cannot start.
std::unique_ptr<RunningService> startRealtimeService(const ServiceOptions& options,
                                                     std::string& error);
std::unique_ptr<RunningService> startPlayerDataService(const ServiceOptions& options,
                                                       std::string& error);

}  // namespace ludo::server
