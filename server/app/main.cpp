// `ludo-server`: the services we host. With no subcommand it runs every service that is built,
// in one process with one data folder; `realtime`, `playerdata` and `web` run one each.
//
// Start-up order: the data folder is made private and locked for each service, the shared secret
// is read, then every service binds; only when all have started are their "listening" lines and
// the data folder printed, so a failure is the only thing a failed start prints.
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/cli/command_line.h"
#include "server/app/data_folder_lock.h"
#include "server/app/port_probe.h"
#include "server/app/running_service.h"
#include "server/auth/shared_secret.h"
#include "server/realtime/realtime_service.h"
#include "server/store/sqlite_store.h"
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
    ludo::cli::CommandLine app{"ORU Ludo services: realtime rooms and chat, player data, web backend",
                               /*showDefaults=*/true};
    std::string bind = "127.0.0.1";
    std::string dataDir = defaultDataDir().string();
    std::string secret;
    int realtimePort = 5055, playerdataPort = 8085;
    app.option("--bind", bind, "address to listen on");
    app.option("--data", dataDir, "data folder");
    app.option("--secret", secret, "shared token secret (default: LUDO_SHARED_SECRET, else generated in the data folder)");
    app.option("--realtime-port", realtimePort, "realtime UDP port (0 = any)").range(0, 65535);
    app.option("--playerdata-port", playerdataPort, "player-data HTTP port (0 = any)").range(0, 65535);
    auto& realtime = app.subcommand("realtime", "run the realtime room and chat service only");
    realtime.option("--port", realtimePort, "UDP port (0 = any free port)").range(0, 65535);
    ludo::server::realtime::RealtimeLimits realtimeLimits;
    int maxSessions = static_cast<int>(realtimeLimits.maxSessions);
    realtime.option("--max-sessions", maxSessions, "realtime sessions at once").range(1, 200000);
    auto& playerdata = app.subcommand("playerdata", "run the player-data service only");
    playerdata.option("--port", playerdataPort, "HTTP port (0 = any free port)").range(0, 65535);
    for (auto* sub : {&realtime, &playerdata}) {
        sub->option("--bind", bind, "address to listen on");
        sub->option("--data", dataDir, "data folder");
        sub->option("--secret", secret, "shared token secret");
    }
    WebCommand web(app);
    web.addServiceOptions(app);
    web.subcommand().option("--bind", bind, "address to listen on");
    web.subcommand().option("--data", dataDir, "data folder");
    if (auto code = app.parse(argc, argv)) return *code;
    if (web.parsed() && web.isTool()) return web.runTool(dataDir);
    raiseOpenFileLimit();

    struct Service {
        const char* name;
        std::function<std::unique_ptr<RunningService>(const ServiceOptions&, std::string&)> start;
        int port;
        PortKind kind;
        const char* portFlag;  // the option that sets the port, named in a busy port's message
    };
    const bool all = !realtime.given() && !playerdata.given() && !web.parsed();
    std::vector<Service> services;
    if (all || realtime.given())
        services.push_back({"realtime",
                            [&](const ServiceOptions& o, std::string& e) {
                                realtimeLimits.maxSessions = static_cast<std::size_t>(maxSessions);
                                return realtime::startEnetRealtimeService(o, realtimeLimits, e);
                            },
                            realtimePort, PortKind::Udp, all ? "--realtime-port" : "--port"});
    if (all || playerdata.given())
        services.push_back({"playerdata", startPlayerDataService, playerdataPort, PortKind::Tcp,
                            all ? "--playerdata-port" : "--port"});
    if (all || web.parsed())
        services.push_back({"web", [&](const ServiceOptions& o, std::string& e) { return startWebService(o, web.options(), e); },
                            web.port, PortKind::Tcp, all ? "--web-port" : "--port"});

    ServiceOptions base;
    base.bind = bind;
    std::error_code ec;
    base.dataDir = std::filesystem::absolute(dataDir, ec);  // as messages and the start-up line name it
    if (ec) base.dataDir = dataDir;
    std::string error;
    if (!ludo::store::makePrivateFolder(base.dataDir, error)) {
        std::fprintf(stderr, "ludo-server: %s\n", error.c_str());
        return 1;
    }
    // Held until the process ends: a second server on this folder refuses to start.
    std::vector<DataFolderLock> locks;
    for (const auto& service : services) {
        auto lock = DataFolderLock::take(base.dataDir, service.name, error);
        if (!lock) {
            std::fprintf(stderr, "ludo-server: %s\n", error.c_str());
            return 1;
        }
        locks.push_back(std::move(*lock));
    }
    if (secret.empty())
        if (const char* env = std::getenv("LUDO_SHARED_SECRET"); env && *env) secret = env;
    if (secret.empty()) {
        auto loaded = loadOrCreateSharedSecret(base.dataDir, error);
        if (!loaded) {
            std::fprintf(stderr, "ludo-server: %s\n", error.c_str());
            return 1;
        }
        secret = *loaded;
    }
    base.sharedSecret = secret;

    // Before any service starts: a stop asked for while the later ones start is still clean.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::vector<std::unique_ptr<RunningService>> running;
    bool ok = true;
    for (const auto& service : services) {
        ServiceOptions options = base;
        options.port = static_cast<std::uint16_t>(service.port);
        auto started = service.start(options, error);
        if (!started) {
            std::string hint;
            if (service.port != 0 && portInUse(bind, options.port, service.kind))
                hint = std::string("; another program holds the port: stop it, or choose another port with ") +
                       service.portFlag;
            std::fprintf(stderr, "ludo-server: %s: %s%s\n", service.name, error.c_str(), hint.c_str());
            ok = false;
            break;
        }
        running.push_back(std::move(started));
    }
    if (ok) {
        for (const auto& service : running) std::printf("%s\n", service->describe().c_str());
        std::printf("data folder %s\n", base.dataDir.c_str());
        std::fflush(stdout);
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& service : running) service->stop();
    return ok ? 0 : 1;
}
