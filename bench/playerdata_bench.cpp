// `ludo-bench playerdata`: requests per second and latency percentiles of the player-data service
// under keep-alive clients, one thread per connection, each sending its next request when the
// last is answered. Starts a `ludo-server playerdata` child unless --server names a running one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_commands.h"
#include "bench/child_process.h"

namespace ludo::bench {

namespace {

struct PlayerDataOptions {
    std::string server;  // HOST:PORT; empty = start one
    std::string serverBinary;
    std::string route = "user-data/get";
    int connections = 16;
    double seconds = 10;
};

// One keep-alive HTTP/1.1 connection with blocking calls; answers are read by Content-Length.
class Connection {
public:
    bool open(const std::string& host, int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // A server that stops answering makes recv fail after 10 seconds, so a client thread
        // cannot block forever and the final join can finish.
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        return ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) == 1 &&
               ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Sends the request and reads the answer; the status, or 0 when the connection failed.
    int exchange(const std::string& request, std::string* body = nullptr) {
        // send may accept only part of the request, so the loop goes on from what was taken.
        // MSG_NOSIGNAL turns a closed connection into an error return where SIGPIPE would end the
        // program.
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return 0;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t end;
        // One recv can bring part of an answer, so reading goes on until the blank line that ends
        // the headers is in pending_.
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return 0;
        int status = 0;
        if (std::sscanf(pending_.c_str(), "HTTP/1.1 %d", &status) != 1) return 0;
        std::size_t length = 0;
        const std::string head = pending_.substr(0, end);
        // Both spellings are 16 characters long with the colon and space, which is the offset to
        // the digits. Without either header the length stays 0 and the body is taken as empty.
        for (const char* name : {"Content-Length: ", "content-length: "})
            if (auto at = head.find(name); at != std::string::npos) length = std::stoul(head.substr(at + 16));
        // The 4 is the blank line's own length. With end at 120 and a length of 30, the answer is
        // complete at 154 bytes.
        while (pending_.size() < end + 4 + length)
            if (!fill()) return 0;
        if (body) *body = pending_.substr(end + 4, length);
        // Exactly one answer is removed, so the next exchange starts at the beginning of its own
        // status line.
        pending_.erase(0, end + 4 + length);
        return status;
    }

private:
    // Returns false on a closed connection, an error or the receive timeout; exchange reports each
    // of them as status 0.
    bool fill() {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    std::string pending_;
};

// Builds the whole request as one string. An empty ticket leaves the header out, as the login
// needs, since it is the call that obtains the ticket.
std::string post(const std::string& route, const std::string& body, const std::string& ticket) {
    std::string request = "POST /v1/" + route + " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n";
    if (!ticket.empty()) request += "X-Session-Ticket: " + ticket + "\r\n";
    return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The text of a JSON string member, enough for the login answer.
std::string member(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\":\"");
    if (at == std::string::npos) return {};
    // The 4 covers the two quotes around the name, the colon and the opening quote of the value.
    // For sessionTicket, 13 characters, the value starts 17 after the match. It ends at the next
    // quote, and escapes are not decoded.
    const auto start = at + name.size() + 4;
    return json.substr(start, json.find('"', start) - start);
}

// The options are taken by value because o.server is filled in with the address of the started
// server, after which both cases run the same code.
int run(PlayerDataOptions o) {
    ChildProcess server;
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // folders.
    const auto tmp = std::filesystem::temp_directory_path() / ("ludo-bench-playerdata-" + std::to_string(::getpid()));
    if (o.server.empty()) {
        std::filesystem::create_directories(tmp);
        const std::string binary = o.serverBinary.empty()
                                       ? (std::filesystem::path(selfPath()).parent_path() / "ludo-server").string()
                                       : o.serverBinary;
        std::string error;
        // Port 0 lets the system pick a free port, so the real address has to be read from the
        // line the server prints.
        if (!server.start({binary, "playerdata", "--port", "0", "--data", (tmp / "data").string(), "--secret",
                           "bench-secret-0123456789abcdef0123456789"},
                          (tmp / "server.log").string(), error)) {
            std::fprintf(stderr, "ludo-bench: cannot start %s: %s\n", binary.c_str(), error.c_str());
            return 1;
        }
        auto line = server.readLine(10);
        const std::string prefix = "playerdata listening on ";
        // rfind with position 0 tests only the start of the line, so this means "does not begin
        // with the prefix".
        if (!line || line->rfind(prefix, 0) != 0) {
            std::fprintf(stderr, "ludo-bench: the server did not start (see %s)\n", (tmp / "server.log").c_str());
            return 1;
        }
        o.server = line->substr(prefix.size());
    }
    const auto colon = o.server.rfind(':');
    const std::string host = o.server.substr(0, colon);
    const int port = std::stoi(o.server.substr(colon + 1));

    Connection setup;
    std::string answer;
    if (!setup.open(host, port) ||
        setup.exchange(post("login/custom-id", R"({"titleId":"BENCH","customId":"bench","createAccount":true})", ""),
                       &answer) != 200) {
        std::fprintf(stderr, "ludo-bench: cannot log in at %s: %s\n", o.server.c_str(), answer.c_str());
        return 1;
    }
    const std::string ticket = member(answer, "sessionTicket");
    // Stores two values for the logged-in player before the load starts, so that the default route
    // has data to read.
    setup.exchange(post("user-data/update", R"({"data":{"PlayerName":"Bench","coins":"50"},"permission":"public"})",
                        ticket));
    // The request is built once and sent unchanged by every thread, so no string building falls
    // inside the timed part.
    const std::string request = o.route == "health" ? "GET /v1/health HTTP/1.1\r\nHost: bench\r\n\r\n"
                                                    : post(o.route, "{}", ticket);

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> measuring{false}, done{false};
    std::atomic<long> failures{0};
    // The outer vector is sized before the threads start, and each thread appends only to its own
    // entry. The entries are read after the join, so no lock is needed.
    std::vector<std::vector<float>> latencies(static_cast<std::size_t>(o.connections));
    std::vector<std::thread> threads;
    for (int c = 0; c < o.connections; ++c) {
        threads.emplace_back([&, c] {
            Connection connection;
            if (!connection.open(host, port)) {
                ++failures;
                return;
            }
            auto& mine = latencies[static_cast<std::size_t>(c)];
            while (!done) {
                const auto begin = Clock::now();
                const int status = connection.exchange(request);
                const float micros = std::chrono::duration<float, std::micro>(Clock::now() - begin).count();
                // An answer with another status leaves the connection usable, so the thread
                // carries on; status 0 means the connection is gone. Failures during the warm-up
                // count too.
                if (status != 200) {
                    ++failures;
                    if (status == 0) return;
                }
                // The flag is read after the answer. A request sent in the warm-up but answered in
                // the window is recorded, and one answered after the window is not.
                if (measuring) mine.push_back(micros);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up, not measured
    measuring = true;
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    measuring = false;
    // A sleep can overrun, so the rate is divided by the time that really passed.
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    // The order matters: the threads finish their last request and join while the server is still
    // up. Stopping the server first would turn those requests into failures.
    done = true;
    for (auto& t : threads) t.join();
    server.terminate();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);

    std::vector<float> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    if (all.empty()) {
        std::fprintf(stderr, "ludo-bench: no request was answered\n");
        return 1;
    }
    std::sort(all.begin(), all.end());
    // Picks from the sorted latencies by rank and converts microseconds to milliseconds: of 1000
    // samples, p50 is index 500. The cap keeps the index inside the vector.
    auto percentile = [&](double p) {
        return all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))] / 1000.0;
    };
    std::printf("playerdata %s: %d connections, %.0f requests/s, latency p50 %.3f ms, p99 %.3f ms, "
                "p99.9 %.3f ms, max %.3f ms, %ld failed\n",
                o.route.c_str(), o.connections, static_cast<double>(all.size()) / elapsed, percentile(0.5),
                percentile(0.99), percentile(0.999), all.back() / 1000.0, failures.load());
    return failures.load() == 0 ? 0 : 1;
}

}  // namespace

void addPlayerDataCommands(CLI::App& app) {
    auto options = std::make_shared<PlayerDataOptions>();
    auto* sub = app.add_subcommand("playerdata", "requests/s and latency percentiles of the player-data service");
    sub->add_option("--connections", options->connections, "keep-alive client connections")->check(CLI::Range(1, 1000));
    sub->add_option("--seconds", options->seconds, "measured time")->check(CLI::Range(1.0, 3600.0));
    sub->add_option("--route", options->route, "user-data/get (with a ticket) or health");
    sub->add_option("--server", options->server, "HOST:PORT of a running player-data service (default: start one)");
    sub->add_option("--server-binary", options->serverBinary, "ludo-server to start (default: next to ludo-bench)");
    // run's result becomes the exit code of the program; main would otherwise return 0 after the
    // callback.
    sub->callback([options] { std::exit(run(*options)); });
}

}  // namespace ludo::bench
