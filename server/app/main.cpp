// `ludo-server`: the services we host. With no subcommand it runs every service that is built,
// in one process with one data folder; `realtime` and `playerdata` run one each.
#include <CLI/CLI.hpp>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server/app/running_service.h"
#include "server/auth/shared_secret.h"
#include "server/realtime/realtime_service.h"
#include "server/web/web_command.h"

namespace {

std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "oru-ludo-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/oru-ludo-server";
    return "oru-ludo-server-data";
}

// Every open HTTP connection holds a descriptor; the soft limit is often far below the hard one.
void raiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludo::server;
    CLI::App app{"ORU Ludo services: realtime rooms and chat, player data"};
    std::string bind = "127.0.0.1";
    std::string dataDir = defaultDataDir().string();
    std::string secret;
    int realtimePort = 5055, playerdataPort = 8085;
    app.add_option("--bind", bind, "address to listen on");
    app.add_option("--data", dataDir, "data folder");
    app.add_option("--secret", secret,
                   "shared token secret (default: LUDO_SHARED_SECRET, else generated in the data folder)");
    app.add_option("--realtime-port", realtimePort, "realtime UDP port (0 = any)")->check(CLI::Range(0, 65535));
    app.add_option("--playerdata-port", playerdataPort, "player-data HTTP port (0 = any)")->check(CLI::Range(0, 65535));
    auto* realtime = app.add_subcommand("realtime", "run the realtime room and chat service only");
    realtime->add_option("--port", realtimePort, "UDP port (0 = any free port)")->check(CLI::Range(0, 65535));
    ludo::server::realtime::RealtimeLimits realtimeLimits;
    realtime->add_option("--max-sessions", realtimeLimits.maxSessions, "realtime sessions at once")
        ->check(CLI::Range(1, 200000));
    auto* playerdata = app.add_subcommand("playerdata", "run the player-data service only");
    playerdata->add_option("--port", playerdataPort, "HTTP port (0 = any free port)")->check(CLI::Range(0, 65535));
    for (auto* sub : {realtime, playerdata}) {
        sub->add_option("--bind", bind, "address to listen on");
        sub->add_option("--data", dataDir, "data folder");
        sub->add_option("--secret", secret, "shared token secret");
    }
    WebCommand web(app);
    app.add_option("--web-port", web.port, "web backend HTTP port (0 = any)")->check(CLI::Range(0, 65535));
    web.subcommand()->add_option("--bind", bind, "address to listen on");
    web.subcommand()->add_option("--data", dataDir, "data folder");
    CLI11_PARSE(app, argc, argv);
    if (web.parsed() && web.isTool()) return web.runTool(dataDir);
    raiseOpenFileLimit();

    const bool all = !realtime->parsed() && !playerdata->parsed() && !web.parsed();
    ServiceOptions base;
    base.bind = bind;
    base.dataDir = dataDir;
    if (secret.empty())
        if (const char* env = std::getenv("LUDO_SHARED_SECRET"); env && *env) secret = env;
    if (secret.empty()) {
        std::string error;
        auto loaded = loadOrCreateSharedSecret(base.dataDir, error);
        if (!loaded) {
            std::fprintf(stderr, "ludo-server: %s\n", error.c_str());
            return 1;
        }
        secret = *loaded;
    }
    base.sharedSecret = secret;

    std::vector<std::unique_ptr<RunningService>> running;
    auto launch = [&](auto start, int port, const char* name) {
        ServiceOptions options = base;
        options.port = static_cast<std::uint16_t>(port);
        std::string error;
        auto service = start(options, error);
        if (!service) {
            std::fprintf(stderr, "ludo-server: %s: %s\n", name, error.c_str());
            return false;
        }
        std::printf("%s\n", service->describe().c_str());
        std::fflush(stdout);
        running.push_back(std::move(service));
        return true;
    };
    // Before any service starts: a stop asked for while the later ones start is still clean.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    bool ok = true;
    auto startRealtime = [&](const ServiceOptions& o, std::string& e) {
        return realtime::startEnetRealtimeService(o, realtimeLimits, e);
    };
    if (all || realtime->parsed()) ok = ok && launch(startRealtime, realtimePort, "realtime");
    if (all || playerdata->parsed()) ok = ok && launch(startPlayerDataService, playerdataPort, "playerdata");
    auto startWeb = [&](const ServiceOptions& o, std::string& e) { return startWebService(o, web.options(), e); };
    if (all || web.parsed()) ok = ok && launch(startWeb, web.port, "web");

    if (ok) {
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& service : running) service->stop();
    return ok ? 0 : 1;
}
