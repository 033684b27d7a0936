// `ludo-bench realtime`: K four-player rooms over ENet on loopback, each player raising one small
// text event R times a second, against a `ludo-server realtime` child (or --server). The players
// run in worker processes of their own (`realtime-worker`), so the server's CPU and memory are
// the server's alone. Prints one line per run.
//
// Workers spread their players over loopback source addresses (127.1.x.y) to stay under the
// server's per-address connection cap, and time events with the system-wide monotonic clock, so
// a receiver in another process can compute the delivery latency from the sender's stamp.
#include <sys/resource.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "bench/bench_commands.h"
#include "bench/child_process.h"
#include "platform/engine/parse_number.h"
#include "platform/services/room/room_client.h"
#include "server/auth/auth_token.h"

namespace ludo::bench {
namespace {

constexpr int kSeats = 4;
constexpr int kPlayersPerAddress = 48;  // below the server's default cap of 64
constexpr std::uint8_t kEventCode = 200;
const std::string kApp = "ludo-bench";

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double seconds() { return monotonicNs() / 1e9; }

std::string sourceAddress(int globalPlayer) {
    int a = globalPlayer / kPlayersPerAddress;
    return "127.1." + std::to_string(a / 250) + "." + std::to_string(1 + a % 250);
}

void raiseFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// ------------------------------------------------------------------ worker

struct WorkerOptions {
    std::string server = "127.0.0.1:5055";
    std::string secret;
    int firstRoom = 0;
    int rooms = 1;
    double rate = 2;
    std::string latencyFile;
};

struct BenchPlayer {
    std::unique_ptr<RoomClient> client;
    ListenerToken callbacks, events;
    int room = 0, seat = 0;
    bool joinRequested = false;
    double retryAt = 0;
    double nextSend = 0;
    std::uint32_t seq = 0;
};

bool parseServer(const std::string& text, std::string& host, std::uint16_t& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    const int p = parseNumber<int>(std::string_view(text).substr(colon + 1)).value_or(0);
    if (p <= 0 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
    return true;
}

std::optional<std::string> stdinLine() {
    static std::string buffer;
    pollfd p{0, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
        char chunk[256];
        ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0) return std::string("eof");
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
    }
    return std::nullopt;
}

int runWorker(const WorkerOptions& o) {
    raiseFileLimit();
    Log log("bench");
    log.setPrintLevel(LogLevel::Error);
    RoomServiceSettings settings;
    settings.applicationId = kApp;
    if (!parseServer(o.server, settings.server, settings.port)) {
        std::printf("error bad --server %s\n", o.server.c_str());
        return 1;
    }
    const std::int64_t unixNow = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<float> latencies;
    latencies.reserve(1 << 20);
    std::uint64_t delivered = 0, sent = 0;
    bool measuring = false;

    std::vector<BenchPlayer> players(o.rooms * kSeats);
    for (int i = 0; i < static_cast<int>(players.size()); ++i) {
        auto& p = players[i];
        p.room = o.firstRoom + i / kSeats;
        p.seat = i % kSeats;
        const int global = o.firstRoom * kSeats + i;
        const std::string user = "bench-" + std::to_string(global);
        p.client = std::make_unique<RoomClient>(net::enetTransportFactory(), seconds, log);
        RoomCallbacks c;
        c.onJoinFailed = [&p](int, const std::string&) { p.joinRequested = false; p.retryAt = seconds() + 0.1; };
        c.onCreateFailed = [](int, const std::string& m) { std::printf("error create failed: %s\n", m.c_str()); };
        c.onDisconnected = [](DisconnectCause cause) { std::fprintf(stderr, "bench player disconnected: %s\n", describe(cause)); };
        p.callbacks = p.client->addCallbacks(std::move(c));
        p.events = p.client->addEventHandler([&](std::uint8_t code, const EventContent& content, int) {
            const auto* text = std::get_if<std::string>(&content);
            if (code != kEventCode || !text || !measuring) return;
            auto semi = text->find(';');
            if (semi == std::string::npos) return;
            const std::int64_t stamp = parseNumber<std::int64_t>(std::string_view(*text).substr(semi + 1)).value_or(0);
            latencies.push_back(static_cast<float>((monotonicNs() - stamp) / 1e6));
            ++delivered;
        });
        Authentication auth;
        auth.userId = user;
        auth.parameters["username"] = user;
        auth.parameters["Token"] = server::issueAuthToken(o.secret, user, kApp, unixNow + 3600);
        p.client->setAuthentication(auth);
        p.client->setNickName(user);
        settings.localAddress = sourceAddress(global);
        p.client->connect(settings, "bench");
    }
    auto serviceAll = [&] {
        for (auto& p : players) p.client->service();
    };
    auto idle = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };

    // Seat 0 creates its room by name; the others join once it exists.
    const double setupEnd = seconds() + 180;
    while (true) {
        serviceAll();
        int seated = 0;
        for (auto& p : players) {
            const double now = seconds();
            if (p.client->inRoom()) {
                ++seated;
                continue;
            }
            if (p.client->state() != ClientState::ConnectedToMaster || p.joinRequested || now < p.retryAt) continue;
            const std::string name = "bench-room-" + std::to_string(p.room);
            if (p.seat == 0) {
                RoomOptions options;
                options.maxPlayers = kSeats;
                p.joinRequested = p.client->createRoom(name, options);
            } else if (players[(&p - players.data()) - p.seat].client->inRoom()) {
                p.joinRequested = p.client->joinRoom(name);
            }
        }
        if (seated == static_cast<int>(players.size())) break;
        if (seconds() > setupEnd) {
            std::printf("error only %d of %zu players seated\n", seated, players.size());
            return 1;
        }
        idle();
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Keep the links alive until the parent says go (and for how long).
    double runSeconds = 0;
    while (true) {
        serviceAll();
        if (auto line = stdinLine()) {
            if (line->rfind("go ", 0) != 0) return 1;
            runSeconds = std::stod(line->substr(3));
            break;
        }
        idle();
    }
    std::mt19937 rng(static_cast<unsigned>(o.firstRoom));
    const double period = 1.0 / o.rate;
    const double start = seconds();
    for (auto& p : players) p.nextSend = start + std::uniform_real_distribution<double>(0, period)(rng);
    measuring = true;
    const double end = start + runSeconds;
    char text[64];
    while (seconds() < end) {
        const double now = seconds();
        for (auto& p : players) {
            if (now < p.nextSend) continue;
            p.nextSend += period;
            std::snprintf(text, sizeof text, "%u;%lld", p.seq++, static_cast<long long>(monotonicNs()));
            if (p.client->raiseEvent(kEventCode, std::string(text))) ++sent;
            p.client->flush();
        }
        serviceAll();
        idle();
    }
    // Let what is in flight arrive, then count what never did.
    const std::uint64_t expected = sent * (kSeats - 1);
    const double drainEnd = seconds() + 3;
    while (seconds() < drainEnd && delivered < expected) {
        serviceAll();
        idle();
    }
    std::ofstream(o.latencyFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(latencies.data()), static_cast<std::streamsize>(latencies.size() * sizeof(float)));
    std::printf("result sent=%llu delivered=%llu expected=%llu\n", static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(expected));
    std::fflush(stdout);
    for (auto& p : players) p.client->disconnect();
    for (auto& p : players) p.client->flush();
    return 0;
}

// ------------------------------------------------------------------ driver

struct RunOptions {
    int rooms = 100;
    double rate = 2;
    double seconds = 10;
    std::string server;  // empty: start ludo-server
    std::string secret;
    std::string serverBinary;
    int workers = 0;  // 0: one per ~1000 players
};

struct ProcessSample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

std::optional<ProcessSample> sampleProcess(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string x; fields >> x;) f.push_back(x);
    if (f.size() < 22) return std::nullopt;
    ProcessSample s;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    s.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
    s.rssMb = std::stod(f[21]) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return s;
}

double percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty()) return 0;
    std::size_t i = static_cast<std::size_t>(std::ceil(p * sorted.size())) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

int runDriver(RunOptions o) {
    raiseFileLimit();
    const int players = o.rooms * kSeats;
    const auto tmp = std::filesystem::temp_directory_path() / ("ludo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp);
    if (o.secret.empty()) {
        std::random_device rd;
        char hex[65];
        for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", rd() & 0xff);
        o.secret = hex;
    }

    ChildProcess server;
    std::optional<pid_t> serverPid;
    std::string error;
    if (o.server.empty()) {
        std::string binary = o.serverBinary.empty()
                                 ? (std::filesystem::path(selfPath()).parent_path() / "ludo-server").string()
                                 : o.serverBinary;
        if (!server.start({binary, "realtime", "--port", "0", "--secret", o.secret, "--data", (tmp / "data").string()},
                          (tmp / "server.log").string(), error)) {
            std::fprintf(stderr, "ludo-bench: cannot start %s: %s\n", binary.c_str(), error.c_str());
            return 1;
        }
        auto line = server.readLine(10);
        const std::string prefix = "realtime listening on ";
        if (!line || line->rfind(prefix, 0) != 0) {
            std::fprintf(stderr, "ludo-bench: the server did not start (see %s)\n", (tmp / "server.log").c_str());
            return 1;
        }
        o.server = line->substr(prefix.size());
        serverPid = server.pid();
    }

    const int workerCount = o.workers > 0 ? o.workers : std::clamp((players + 999) / 1000, 1, 12);
    std::vector<std::unique_ptr<ChildProcess>> workers;
    int nextRoom = 0;
    for (int w = 0; w < workerCount; ++w) {
        int rooms = o.rooms / workerCount + (w < o.rooms % workerCount ? 1 : 0);
        if (rooms == 0) continue;
        auto worker = std::make_unique<ChildProcess>();
        std::ostringstream rate;
        rate << o.rate;
        if (!worker->start({selfPath(), "realtime-worker", "--server", o.server, "--secret", o.secret, "--first-room",
                            std::to_string(nextRoom), "--rooms", std::to_string(rooms), "--rate", rate.str(),
                            "--latency-file", (tmp / ("latency-" + std::to_string(w))).string()},
                           (tmp / ("worker-" + std::to_string(w) + ".log")).string(), error)) {
            std::fprintf(stderr, "ludo-bench: cannot start a worker: %s\n", error.c_str());
            return 1;
        }
        nextRoom += rooms;
        workers.push_back(std::move(worker));
    }
    for (auto& worker : workers) {
        auto line = worker->readLine(240);
        if (!line || *line != "ready") {
            std::fprintf(stderr, "ludo-bench: a worker failed to seat its players: %s\n", line ? line->c_str() : "no answer");
            return 1;
        }
    }

    auto before = serverPid ? sampleProcess(*serverPid) : std::nullopt;
    const double start = seconds();
    for (auto& worker : workers) worker->writeLine("go " + std::to_string(o.seconds));
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    auto after = serverPid ? sampleProcess(*serverPid) : std::nullopt;
    const double elapsed = seconds() - start;

    std::uint64_t sent = 0, delivered = 0, expected = 0;
    for (auto& worker : workers) {
        auto line = worker->readLine(o.seconds + 60);
        unsigned long long s = 0, d = 0, e = 0;
        if (!line || std::sscanf(line->c_str(), "result sent=%llu delivered=%llu expected=%llu", &s, &d, &e) != 3) {
            std::fprintf(stderr, "ludo-bench: a worker gave no result: %s\n", line ? line->c_str() : "no answer");
            return 1;
        }
        sent += s;
        delivered += d;
        expected += e;
    }
    std::vector<float> latencies;
    for (int w = 0; w < static_cast<int>(workers.size()); ++w) {
        std::ifstream in(tmp / ("latency-" + std::to_string(w)), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t n = bytes.size() / sizeof(float);
        std::size_t old = latencies.size();
        latencies.resize(old + n);
        std::memcpy(latencies.data() + old, bytes.data(), n * sizeof(float));
    }
    std::sort(latencies.begin(), latencies.end());

    char cpu[32] = "n/a", rss[32] = "n/a";
    if (before && after) {
        std::snprintf(cpu, sizeof cpu, "%.1f%%", 100.0 * (after->cpuSeconds - before->cpuSeconds) / elapsed);
        std::snprintf(rss, sizeof rss, "%.1fMB", after->rssMb);
    }
    std::printf(
        "realtime rooms=%d players=%d events_sent/s=%.0f deliveries/s=%.0f latency_ms p50=%.2f p90=%.2f p99=%.2f "
        "max=%.2f server_cpu=%s server_rss=%s lost=%llu\n",
        o.rooms, players, sent / o.seconds, delivered / o.seconds, percentile(latencies, 0.50),
        percentile(latencies, 0.90), percentile(latencies, 0.99), latencies.empty() ? 0.0 : latencies.back(), cpu, rss,
        static_cast<unsigned long long>(expected > delivered ? expected - delivered : 0));
    std::fflush(stdout);
    workers.clear();
    server.terminate();
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
    return 0;
}

}  // namespace

void addRealtimeCommands(CLI::App& app) {
    auto run = std::make_shared<RunOptions>();
    auto* realtime = app.add_subcommand("realtime", "K four-player rooms raising events over ENet against ludo-server realtime");
    realtime->add_option("--rooms", run->rooms, "concurrent four-player rooms")->check(CLI::Range(1, 5000));
    realtime->add_option("--rate", run->rate, "events per second raised by each player")->check(CLI::Range(0.1, 100.0));
    realtime->add_option("--seconds", run->seconds, "measured time")->check(CLI::Range(1.0, 3600.0));
    realtime->add_option("--server", run->server, "HOST:PORT of a running realtime service (default: start one)");
    realtime->add_option("--secret", run->secret, "its shared token secret (required with --server)");
    realtime->add_option("--server-binary", run->serverBinary, "ludo-server to start (default: next to ludo-bench)");
    realtime->add_option("--workers", run->workers, "load-generator processes (default: one per 1000 players)");
    realtime->callback([run] {
        if (!run->server.empty() && run->secret.empty()) throw CLI::ValidationError("--secret", "needed with --server");
        std::exit(runDriver(*run));
    });

    auto worker = std::make_shared<WorkerOptions>();
    auto* sub = app.add_subcommand("realtime-worker", "");  // started by `realtime`; hidden
    sub->group("");
    sub->add_option("--server", worker->server)->required();
    sub->add_option("--secret", worker->secret)->required();
    sub->add_option("--first-room", worker->firstRoom);
    sub->add_option("--rooms", worker->rooms);
    sub->add_option("--rate", worker->rate);
    sub->add_option("--latency-file", worker->latencyFile)->required();
    sub->callback([worker] { std::exit(runWorker(*worker)); });
}

}  // namespace ludo::bench
