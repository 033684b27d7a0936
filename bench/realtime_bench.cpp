// `ludo-bench realtime`: K rooms of S players over ENet on loopback, each player raising one small
// text event R times a second (R = 0: players that only stay connected), against a
// `ludo-server realtime` child (or --server). The players run in worker processes of their own
// (`realtime-worker`), so the server's CPU and memory are the server's alone. After a warm-up the
// measured window starts; every delivery is checked for its sender (a player of the receiver's
// room, never the receiver, under one actor number), order and duplicates, and a player that
// drops counts as a failure. Prints one line per run and the per-core figures beside their aims.
//
// Workers spread their players over loopback source addresses (127.1.x.y) to stay under the
// server's per-address connection cap, and time events with the system-wide monotonic clock, so
// a receiver in another process can compute the delivery latency from the sender's stamp.
#include <sched.h>
#include <sys/epoll.h>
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

constexpr int kPlayersPerAddress = 48;  // below the server's default cap of 64
// The aims the figures are printed against.
constexpr double kAimPlayersPerCore = 50000;
constexpr double kAimEventsPerCore = 60000;
constexpr double kAimP99Ms = 20;
// Both ends use this code: the raising loop sends with it, and the handler drops events under
// another code before they reach the checks.
constexpr std::uint8_t kEventCode = 200;
// Half of the 10000-room limit given in runWorker. A player's version is its room divided by this,
// so rooms 0 to 4999 connect as "bench-0" and room 5000 is the first of "bench-1". The seats of
// one room share a version because it comes from the room number.
constexpr int kRoomsPerVersion = 5000;
constexpr std::size_t kConnectsInFlight = 256;  // per worker
const std::string kApp = "ludo-bench";

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// The same monotonic clock in seconds. Deadlines and send times here use it, and each RoomClient
// is given it as its own clock.
double seconds() { return monotonicNs() / 1e9; }

std::string sourceAddress(int globalPlayer) {
    int a = globalPlayer / kPlayersPerAddress;
    return "127.1." + std::to_string(a / 250) + "." + std::to_string(1 + a % 250);
}

// Lifts the soft limit on open files to the hard one, which needs no privilege. A worker holds a
// socket for every player it drives. The driver calls this too, and the processes it starts, the
// server among them, inherit the raised limit.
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
    int seats = 4;
    double rate = 2;
    std::string latencyFile;
};

// One simulated player, both as sender (nextSend, seq) and as receiver (nextSeq, actorOfSeat). Its
// callbacks hold a reference to it, so it must not move in memory once they are registered. The
// tokens are declared after the client and so are destroyed before it.
struct BenchPlayer {
    std::unique_ptr<RoomClient> client;
    ListenerToken callbacks, events;
    int room = 0, seat = 0, global = 0;
    // Set while a create or join is under way, so that the seating loop does not ask again every
    // round. A failed join clears it, and so does a request that could not be made.
    bool joinRequested = false;
    bool disconnected = false;
    std::vector<std::uint32_t> nextSeq;  // per sender seat: the sequence number due next
    std::vector<int> actorOfSeat;        // per sender seat: the actor it arrived under (0: none yet)
    double retryAt = 0;
    double nextSend = 0;
    // Moves on only when an event was really raised, so a refused raise does not show up as a gap
    // at the receivers.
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

// Polls with a zero timeout, so it never blocks and the caller can go on servicing its links. Part
// of a line stays in the static buffer until the rest arrives. A closed pipe gives the line "eof",
// which does not parse as a go command and so ends a worker whose parent has gone.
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

// Plays one worker's part and talks to the driver over stdin and stdout: seat every player, print
// "ready", wait for "go", raise events through warm-up and measured time, drain, then print one
// "result" line. Failures go to stdout as an "error" line where the driver expects "ready", and
// details on single players go to stderr, which the driver sends to the worker's log.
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
    // Wall-clock time, unlike the rest of the timing here, because the token's time is given in
    // Unix seconds. One reading serves all players.
    const std::int64_t unixNow = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
    const int seats = o.seats;
    std::vector<float> latencies;
    // Room for about a million samples (4 MB), so that the vector does not have to grow and copy
    // itself during most runs' measured time.
    latencies.reserve(1 << 20);
    std::uint64_t delivered = 0, sent = 0, disconnects = 0, wrongSender = 0, duplicates = 0, gaps = 0;
    bool measuring = false;

    // Sized once and never resized after this: the callbacks below capture references to its
    // elements.
    std::vector<BenchPlayer> players(o.rooms * seats);
    for (int i = 0; i < static_cast<int>(players.size()); ++i) {
        auto& p = players[i];
        p.room = o.firstRoom + i / seats;
        p.seat = i % seats;
        p.nextSeq.assign(seats, 0);
        p.actorOfSeat.assign(seats, 0);
        // Number of the player across all workers. With 4 seats and firstRoom 25, i = 5 is room
        // 26, seat 1, global 25 * 4 + 5 = 105. Receivers turn it back with 105 / 4 = 26 and 105 %
        // 4 = 1, so the two formulas must change together.
        const int global = o.firstRoom * seats + i;
        p.global = global;
        const std::string user = "bench-" + std::to_string(global);
        p.client = std::make_unique<RoomClient>(net::enetTransportFactory(), seconds, log);
        RoomCallbacks c;
        // Lets the seating loop ask again, but not before 0.1 s have passed, so a refused join is
        // not repeated every round.
        c.onJoinFailed = [&p](int, const std::string&) { p.joinRequested = false; p.retryAt = seconds() + 0.1; };
        c.onCreateFailed = [](int, const std::string& m) { std::printf("error create failed: %s\n", m.c_str()); };
        c.onDisconnected = [&p, &disconnects](DisconnectCause cause) {
            std::fprintf(stderr, "bench player %d disconnected: %s\n", p.global, describe(cause));
            p.disconnected = true;
            ++disconnects;
        };
        p.callbacks = p.client->addCallbacks(std::move(c));
        // "sender;seq;measured;stamp"
        p.events = p.client->addEventHandler([&](std::uint8_t code, const EventContent& content, int actor) {
            const auto* text = std::get_if<std::string>(&content);
            if (code != kEventCode || !text) return;
            long long from = -1, measured = 0, stamp = 0;
            unsigned long seq = 0;
            if (std::sscanf(text->c_str(), "%lld;%lu;%lld;%lld", &from, &seq, &measured, &stamp) != 4 ||
                from / seats != p.room || from == p.global) {
                std::fprintf(stderr, "bench player %d: event from a stranger: %s\n", p.global, text->c_str());
                ++wrongSender;
                return;
            }
            const auto seat = static_cast<std::size_t>(from % seats);
            // The first event from a seat fixes its actor number, and later ones are held against
            // it.
            if (p.actorOfSeat[seat] == 0) p.actorOfSeat[seat] = actor;
            if (p.actorOfSeat[seat] != actor) {
                std::fprintf(stderr, "bench player %d: player %lld's event came as actor %d, before as %d\n", p.global,
                             from, actor, p.actorOfSeat[seat]);
                ++wrongSender;
            }
            // With 5 due next, an arriving 7 adds 2 to gaps and makes 8 due. If 5 or 6 turns up
            // afterwards, it counts here as a duplicate, and gaps is not lowered again.
            if (seq < p.nextSeq[seat]) {
                ++duplicates;  // seen already (or overtaken): a repeat or a reordering
                return;
            }
            if (seq > p.nextSeq[seat]) gaps += seq - p.nextSeq[seat];
            p.nextSeq[seat] = static_cast<std::uint32_t>(seq + 1);
            // Warm-up events stop here, after the sequence was updated. Were they skipped earlier,
            // the first measured event of each sender would look like a gap.
            if (!measured) return;
            latencies.push_back(static_cast<float>((monotonicNs() - stamp) / 1e6));
            ++delivered;
        });
        Authentication auth;
        auth.userId = user;
        auth.parameters["username"] = user;
        auth.parameters["Token"] = server::issueAuthToken(o.secret, user, kApp, unixNow + 3600);
        p.client->setAuthentication(auth);
        p.client->setNickName(user);
    }
    // The server holds at most 10000 rooms in one application: larger runs use several versions.
    // Connects go out a few hundred at a time, under the server's cap on handshakes in flight.
    std::size_t connectsStarted = 0;
    // Starts further connects until 256 are under way. Any started player that is not at the
    // master, not in a room and not disconnected counts as in flight, including one on its way
    // into a room. Disconnected players are left out because they would otherwise hold their place
    // for good and could stall the rest.
    auto connectMore = [&] {
        std::size_t inFlight = 0;
        for (std::size_t i = 0; i < connectsStarted; ++i)
            if (players[i].client->state() != ClientState::ConnectedToMaster && !players[i].client->inRoom() &&
                !players[i].disconnected)
                ++inFlight;
        for (; connectsStarted < players.size() && inFlight < kConnectsInFlight; ++connectsStarted, ++inFlight) {
            auto& p = players[connectsStarted];
            // The settings object is shared by all players, so the address has to be set right
            // before each connect.
            settings.localAddress = sourceAddress(p.global);
            p.client->connect(settings, "bench-" + std::to_string(p.room / kRoomsPerVersion));
        }
    };
    auto serviceAll = [&] {
        for (auto& p : players) p.client->service();
    };
    auto idle = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };

    // Seat 0 creates its room by name; the others join once it exists.
    const double setupEnd = seconds() + 180;
    while (true) {
        connectMore();
        serviceAll();
        int seated = 0;
        for (auto& p : players) {
            const double now = seconds();
            if (p.client->inRoom()) {
                ++seated;
                continue;
            }
            // A player can ask for a room only from the master. The other two tests hold back one
            // whose request is still open or whose last join just failed.
            if (p.client->state() != ClientState::ConnectedToMaster || p.joinRequested || now < p.retryAt) continue;
            const std::string name = "bench-room-" + std::to_string(p.room);
            if (p.seat == 0) {
                RoomOptions options;
                options.maxPlayers = seats;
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
    // Stdout is a pipe here and therefore fully buffered. Without the flush the driver would never
    // see the line, and each side would wait for the other.
    std::fflush(stdout);

    // Keep the links alive until the parent says go (with the warm-up and measured times).
    double warmupSeconds = 0, runSeconds = 0;
    while (true) {
        serviceAll();
        if (auto line = stdinLine()) {
            if (std::sscanf(line->c_str(), "go %lf %lf", &warmupSeconds, &runSeconds) != 2) return 1;
            break;
        }
        idle();
    }
    // Seeded by the first room, so each worker has its own sequence and a repeated run has the
    // same one. First sends are spread over one period (0.5 s at rate 2) to keep the players from
    // all raising at the same moment. At rate 0 the period is 0 and nextSend is never used.
    std::mt19937 rng(static_cast<unsigned>(o.firstRoom));
    const double period = o.rate > 0 ? 1.0 / o.rate : 0;
    const double warmupStart = seconds();
    for (auto& p : players) p.nextSend = warmupStart + std::uniform_real_distribution<double>(0, period)(rng);
    const double start = warmupStart + warmupSeconds;
    const double end = start + runSeconds;
    // While raising, a player is serviced when its socket has something to read, and every
    // player at least every kServiceAllSeconds for the link's timers (resends, pings): servicing a
    // thousand idle sockets each round was a system call each, and made the workers, not the
    // server, the limit of the latency measured.
    constexpr double kServiceAllSeconds = 0.1;
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < players.size(); ++i) {
        const int fd = players[i].client->socketDescriptor();
        if (fd < 0) continue;  // a player already gone: the rounds of all still see to it
        epoll_event watch{};
        watch.events = EPOLLIN;
        // The index into players, which the loop below uses to find the client whose socket became
        // readable.
        watch.data.u64 = i;
        if (epoll < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watch) != 0) {
            std::printf("error cannot watch the players' sockets\n");
            return 1;
        }
    }
    // One slot per player, so a single wait can report every socket at once.
    std::vector<epoll_event> ready(players.size());
    double servicedAllAt = seconds();
    char text[96];
    while (seconds() < end) {
        const double now = seconds();
        // Read once per round and sent along in each event. Receivers go by the sender's flag and
        // not by their own clock, so an event raised just before the window and received inside it
        // is left out on both sides, and sent and delivered count the same events.
        measuring = now >= start;
        for (auto& p : players) {
            if (period <= 0 || now < p.nextSend || p.disconnected) continue;
            // Advances from the due time, not from now, so delays do not lower the rate: due at
            // 10.0 and sent at 10.02, the next is still due at 10.5. A player that fell behind
            // catches up with one event per round.
            p.nextSend += period;
            std::snprintf(text, sizeof text, "%d;%u;%d;%lld", p.global, p.seq, measuring ? 1 : 0,
                          static_cast<long long>(monotonicNs()));
            if (p.client->raiseEvent(kEventCode, std::string(text))) {
                ++p.seq;
                if (measuring) ++sent;
            }
            p.client->flush();
        }
        if (now - servicedAllAt >= kServiceAllSeconds) {
            servicedAllAt = now;
            serviceAll();
        }
        // Waits at most 1 ms, which bounds how long a due event is held up when no socket has
        // data. A failed wait returns -1 and the loop below does nothing.
        const int count = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), 1);
        for (int k = 0; k < count; ++k) players[ready[static_cast<std::size_t>(k)].data.u64].client->service();
    }
    ::close(epoll);
    // The time really spent, including the overrun of the last round, so that the rates are not
    // computed over too short a span.
    const double window = seconds() - start;
    // Let what is in flight arrive, then count what never did.
    const std::uint64_t expected = sent * static_cast<std::uint64_t>(seats - 1);
    const double drainEnd = seconds() + 3;
    // Stops as soon as everything has arrived. An idle run expects nothing and does not wait at
    // all.
    while (seconds() < drainEnd && delivered < expected) {
        serviceAll();
        idle();
    }
    // Finds players that left their room without a disconnect callback. Those already marked were
    // counted there and are not counted twice.
    for (auto& p : players)
        if (!p.disconnected && !p.client->inRoom()) {
            std::fprintf(stderr, "bench player %d is no longer in its room\n", p.global);
            ++disconnects;
        }
    // Raw floats in the machine's own format, which the driver copies straight back. The temporary
    // stream closes at the end of this statement, before the result line is printed, so the file
    // is complete once the driver has read that line.
    std::ofstream(o.latencyFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(latencies.data()), static_cast<std::streamsize>(latencies.size() * sizeof(float)));
    // The driver parses this line with a matching format and insists on all 8 values. Names, order
    // and count must change in both places together.
    std::printf("result sent=%llu delivered=%llu expected=%llu disconnects=%llu wrong_sender=%llu duplicates=%llu "
                "gaps=%llu window=%.3f\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(delivered),
                static_cast<unsigned long long>(expected), static_cast<unsigned long long>(disconnects),
                static_cast<unsigned long long>(wrongSender), static_cast<unsigned long long>(duplicates),
                static_cast<unsigned long long>(gaps), window);
    std::fflush(stdout);
    for (auto& p : players) p.client->disconnect();
    for (auto& p : players) p.client->flush();
    return 0;
}

// ------------------------------------------------------------------ driver

struct RunOptions {
    int rooms = 100;
    int seats = 4;
    double rate = 2;
    double seconds = 10;
    double warmup = 3;
    int pinServer = -1;       // a core, or -1: wherever the scheduler puts it
    std::string pinClients;   // cores for the workers ("2,3" or "2-5"), or empty
    std::string server;  // empty: start ludo-server
    std::string secret;
    std::string serverBinary;
    int workers = 0;  // 0: one per ~1000 players
};

// CPU time is the total since the process started, so only the difference of two samples means
// anything. Memory is the resident size at the moment of sampling.
struct ProcessSample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

std::optional<ProcessSample> sampleProcess(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program name stands in parentheses and may itself contain spaces or parentheses, so
    // fields are counted from the last closing one. f[0] is then the process state, the third
    // field of the file, and f[11], f[12] and f[21] are fields 14, 15 and 24. A process that is
    // gone gives empty text and so no sample.
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string x; fields >> x;) f.push_back(x);
    if (f.size() < 22) return std::nullopt;
    ProcessSample s;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    s.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
    // The field counts pages: 25600 pages of 4096 bytes are 100 MB.
    s.rssMb = std::stod(f[21]) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return s;
}

// Nearest rank on values sorted in ascending order: for 10 values and p = 0.5, ceil(5) - 1 = 4
// picks the fifth smallest. p has to be above 0. With no values the result is 0, which callers
// must not take for a good latency.
double percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty()) return 0;
    std::size_t i = static_cast<std::size_t>(std::ceil(p * sorted.size())) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

// "1,3-5" into a CPU set; false when the text is not such a list.
bool parseCores(const std::string& text, cpu_set_t& set) {
    CPU_ZERO(&set);
    std::stringstream in(text);
    bool any = false;
    for (std::string part; std::getline(in, part, ',');) {
        const auto dash = part.find('-');
        const auto first = parseNumber<int>(part.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseNumber<int>(part.substr(dash + 1));
        // Turns away reversed ranges such as "5-3" and cores the set cannot hold. Parts before the
        // bad one are already in the set, so its content counts only when the function returns
        // true.
        if (!first || !last || *first < 0 || *last < *first || *last >= CPU_SETSIZE) return false;
        for (int c = *first; c <= *last; ++c) CPU_SET(c, &set);
        any = true;
    }
    return any;
}

// Children inherit the affinity of the thread that starts them: start them under set, then
// return to what this process had.
class PinnedStart {
public:
    explicit PinnedStart(const cpu_set_t* set) {
        if (!set) return;
        // The old mask has to be read before the new one is set, or there would be nothing to
        // return to. A failure only prints a warning and the run goes on unpinned; active_ stays
        // false, so the destructor changes nothing.
        active_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0 && sched_setaffinity(0, sizeof *set, set) == 0;
        if (!active_) std::fprintf(stderr, "ludo-bench: cannot pin: %s\n", std::strerror(errno));
    }
    ~PinnedStart() {
        if (active_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedStart(const PinnedStart&) = delete;
    PinnedStart& operator=(const PinnedStart&) = delete;

private:
    cpu_set_t saved_{};
    bool active_ = false;
};

// Starts the server unless one was given, splits the rooms among workers, waits until all are
// seated, starts them together and samples the server around the measured time. The early returns
// rely on the destructors of server and workers to stop the children. The return value becomes the
// exit code.
int runDriver(RunOptions o) {
    raiseFileLimit();
    const int players = o.rooms * o.seats;
    cpu_set_t serverCores, clientCores;
    if (o.pinServer >= 0) parseCores(std::to_string(o.pinServer), serverCores);
    if (!o.pinClients.empty() && !parseCores(o.pinClients, clientCores)) {
        std::fprintf(stderr, "ludo-bench: bad --pin-clients %s\n", o.pinClients.c_str());
        return 1;
    }
    // The process id in the name keeps runs at the same time out of each other's logs and latency
    // files.
    const auto tmp = std::filesystem::temp_directory_path() / ("ludo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp);
    if (o.secret.empty()) {
        std::random_device rd;
        char hex[65];
        // Each pass writes two digits and a terminator that the next pass overwrites: 64 digits
        // and a final terminator fill the 65 bytes.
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
        // Lives to the end of this block, so the server starts pinned and the driver has its old
        // cores back before the workers are started.
        PinnedStart pinned(o.pinServer >= 0 ? &serverCores : nullptr);
        // Leaves 1000 sessions above the number of players: 400 players get the minimum of 12000,
        // and 20000 players get 21000.
        const std::size_t sessions = std::max<std::size_t>(12000, static_cast<std::size_t>(players) + 1000);
        // Port 0 lets the system pick a free one. The address the workers use is therefore read
        // from the server's first output line below.
        if (!server.start({binary, "realtime", "--port", "0", "--secret", o.secret, "--data", (tmp / "data").string(),
                           "--max-sessions", std::to_string(sessions)},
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
        // Stays empty with --server, and then no CPU or memory is sampled and no per-core figures
        // are printed.
        serverPid = server.pid();
    }

    // 400 players get 1 worker, 2500 get 3, and from 11001 on it is 12.
    const int workerCount = o.workers > 0 ? o.workers : std::clamp((players + 999) / 1000, 1, 12);
    std::vector<std::unique_ptr<ChildProcess>> workers;
    // Stays in force until runDriver returns, so the driver itself also runs on the client cores
    // from here on.
    PinnedStart pinnedWorkers(o.pinClients.empty() ? nullptr : &clientCores);
    int nextRoom = 0;
    for (int w = 0; w < workerCount; ++w) {
        // The first workers take the remainder: 10 rooms over 4 workers make 3, 3, 2 and 2,
        // starting at rooms 0, 3, 6 and 8.
        int rooms = o.rooms / workerCount + (w < o.rooms % workerCount ? 1 : 0);
        if (rooms == 0) continue;
        auto worker = std::make_unique<ChildProcess>();
        std::ostringstream rate;
        rate << o.rate;
        if (!worker->start({selfPath(), "realtime-worker", "--server", o.server, "--secret", o.secret, "--first-room",
                            std::to_string(nextRoom), "--rooms", std::to_string(rooms), "--seats",
                            std::to_string(o.seats), "--rate", rate.str(),
                            "--latency-file", (tmp / ("latency-" + std::to_string(w))).string()},
                           (tmp / ("worker-" + std::to_string(w) + ".log")).string(), error)) {
            std::fprintf(stderr, "ludo-bench: cannot start a worker: %s\n", error.c_str());
            return 1;
        }
        nextRoom += rooms;
        workers.push_back(std::move(worker));
    }
    // Every worker must be ready before any is told to go, so the load starts on full rooms and no
    // connects fall into the measured time.
    for (auto& worker : workers) {
        auto line = worker->readLine(240);
        if (!line || *line != "ready") {
            std::fprintf(stderr, "ludo-bench: a worker failed to seat its players: %s\n", line ? line->c_str() : "no answer");
            return 1;
        }
    }

    for (auto& worker : workers) worker->writeLine("go " + std::to_string(o.warmup) + " " + std::to_string(o.seconds));
    std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
    // Sampled after the warm-up, so the CPU time of connecting and warming up drops out of the
    // difference.
    auto before = serverPid ? sampleProcess(*serverPid) : std::nullopt;
    const double start = seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    auto after = serverPid ? sampleProcess(*serverPid) : std::nullopt;
    // Measured, as a sleep may last longer than asked, and the CPU share is divided by it.
    const double elapsed = seconds() - start;

    std::uint64_t sent = 0, delivered = 0, expected = 0, disconnects = 0, wrongSender = 0, duplicates = 0, gaps = 0;
    double window = 0;
    for (auto& worker : workers) {
        auto line = worker->readLine(o.seconds + 60);
        unsigned long long s = 0, d = 0, e = 0, x = 0, w = 0, u = 0, g = 0;
        double span = 0;
        if (!line || std::sscanf(line->c_str(),
                                 "result sent=%llu delivered=%llu expected=%llu disconnects=%llu wrong_sender=%llu "
                                 "duplicates=%llu gaps=%llu window=%lf",
                                 &s, &d, &e, &x, &w, &u, &g, &span) != 8) {
            std::fprintf(stderr, "ludo-bench: a worker gave no result: %s (logs kept in %s)\n",
                         line ? line->c_str() : "no answer", tmp.c_str());
            return 1;
        }
        sent += s;
        delivered += d;
        expected += e;
        disconnects += x;
        wrongSender += w;
        duplicates += u;
        gaps += g;
        window = std::max(window, span);
    }
    std::vector<float> latencies;
    // The file numbers have no holes: only the last workers can be left without rooms, so the
    // files run from 0 to workers.size() - 1.
    for (int w = 0; w < static_cast<int>(workers.size()); ++w) {
        std::ifstream in(tmp / ("latency-" + std::to_string(w)), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t n = bytes.size() / sizeof(float);
        std::size_t old = latencies.size();
        latencies.resize(old + n);
        std::memcpy(latencies.data() + old, bytes.data(), n * sizeof(float));
    }
    // percentile needs this order, and the maximum is read from the back.
    std::sort(latencies.begin(), latencies.end());

    char cpu[32] = "n/a", rss[32] = "n/a";
    double coreShare = 0;
    if (before && after) {
        // 0.2 s of CPU time over 10 s is a share of 0.02, or 2%. A server with several busy
        // threads can go above 1.
        coreShare = (after->cpuSeconds - before->cpuSeconds) / elapsed;
        std::snprintf(cpu, sizeof cpu, "%.1f%%", 100.0 * coreShare);
        std::snprintf(rss, sizeof rss, "%.1fMB", after->rssMb);
    }
    if (window <= 0) window = elapsed;
    // The comparison keeps the unsigned subtraction from wrapping around.
    const std::uint64_t lost = expected > delivered ? expected - delivered : 0;
    const double p99 = percentile(latencies, 0.99);
    const double eventsPerSecond = sent / window;
    std::printf(
        "realtime rooms=%d seats=%d players=%d events_sent/s=%.0f deliveries/s=%.0f latency_ms p50=%.2f p90=%.2f "
        "p99=%.2f max=%.2f server_cpu=%s server_rss=%s lost=%llu disconnects=%llu wrong_sender=%llu duplicates=%llu "
        "gaps=%llu\n",
        o.rooms, o.seats, players, eventsPerSecond, delivered / window, percentile(latencies, 0.50),
        percentile(latencies, 0.90), p99, latencies.empty() ? 0.0 : latencies.back(), cpu, rss,
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(disconnects),
        static_cast<unsigned long long>(wrongSender), static_cast<unsigned long long>(duplicates),
        static_cast<unsigned long long>(gaps));
    // One missing event can count both as lost and as a gap, so the sum tells whether anything
    // failed rather than how many events did.
    const std::uint64_t failures = lost + disconnects + wrongSender + duplicates + gaps;
    // Idle runs raise nothing and have no latency to judge. For the others an empty list fails,
    // because its p99 of 0 would otherwise pass.
    const bool withinP99 = o.rate <= 0 || (p99 < kAimP99Ms && !latencies.empty());
    // Per core: what was carried over the share of one core the server used for it.
    if (coreShare > 0 && o.rate <= 0.25) {
        std::printf("figure players_per_core=%.0f (%d players at %.2f events/s each on %.1f%% of a core; aim >= %.0f at "
                    "0.25 events/s, p99 < %.0f ms, none lost)%s\n",
                    players / coreShare, players, o.rate, 100 * coreShare, kAimPlayersPerCore, kAimP99Ms,
                    failures == 0 && withinP99 ? "" : " [failures or p99 over the aim]");
    }
    if (coreShare > 0 && o.rate > 0) {
        std::printf("figure events_per_core=%.0f (%.0f events/s raised on %.1f%% of a core; aim >= %.0f at p99 < %.0f "
                    "ms with 4000 clients)%s\n",
                    eventsPerSecond / coreShare, eventsPerSecond, 100 * coreShare, kAimEventsPerCore, kAimP99Ms,
                    failures == 0 && withinP99 ? "" : " [failures or p99 over the aim]");
    }
    std::fflush(stdout);
    // The workers go first, so the server is stopped only after its load is gone.
    workers.clear();
    server.terminate();
    // Only failures change the exit code and keep the logs. A p99 over the aim is marked in the
    // figures but still returns 0.
    if (failures > 0) {
        std::fprintf(stderr, "ludo-bench: %llu failures; logs kept in %s\n", static_cast<unsigned long long>(failures),
                     tmp.c_str());
        return 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
    return 0;
}

}  // namespace

void addRealtimeCommands(CLI::App& app) {
    // Shared with the callback, because parsing fills the fields and runs the callback after this
    // function has returned.
    auto run = std::make_shared<RunOptions>();
    auto* realtime = app.add_subcommand("realtime", "K rooms of players raising events over ENet against ludo-server realtime");
    realtime->add_option("--rooms", run->rooms, "concurrent rooms")->check(CLI::Range(1, 50000));
    realtime->add_option("--clients-per-room", run->seats, "players in each room")->check(CLI::Range(2, 16));
    realtime->add_option("--rate", run->rate, "events per second raised by each player (0: idle players)")
        ->check(CLI::Range(0.0, 100.0));
    realtime->add_option("--seconds", run->seconds, "measured time")->check(CLI::Range(1.0, 3600.0));
    realtime->add_option("--warmup", run->warmup, "seconds of load before the measured time")->check(CLI::Range(0.0, 600.0));
    realtime->add_option("--pin-server", run->pinServer, "run the started server on this core")->check(CLI::Range(0, CPU_SETSIZE - 1));
    realtime->add_option("--pin-clients", run->pinClients, "run the workers on these cores (\"2,3\" or \"2-5\")");
    realtime->add_option("--server", run->server, "HOST:PORT of a running realtime service (default: start one)");
    realtime->add_option("--secret", run->secret, "its shared token secret (required with --server)");
    realtime->add_option("--server-binary", run->serverBinary, "ludo-server to start (default: next to ludo-bench)");
    realtime->add_option("--workers", run->workers, "load-generator processes (default: one per 1000 players)");
    realtime->callback([run] {
        // Checked here because it depends on two options together. A server started by the driver
        // gets a generated secret instead.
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
    sub->add_option("--seats", worker->seats);
    sub->add_option("--rate", worker->rate);
    sub->add_option("--latency-file", worker->latencyFile)->required();
    // Exits with the worker's result, so nothing after command-line parsing runs in this process.
    sub->callback([worker] { std::exit(runWorker(*worker)); });
}

}  // namespace ludo::bench
