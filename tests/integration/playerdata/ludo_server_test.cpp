// `ludo-server playerdata` and `ludo-server` (every service) as processes: each prints where the
// player-data service listens, serves on it, signs tokens with the data folder's secret, and ends
// on SIGTERM; it keeps its files to its owner and its memory bounded against hostile clients.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "server/auth/auth_token.h"
#include "server/http/raw_http_client.h"

// POSIX leaves the declaration to the program. It is passed on at spawn so that the server
// inherits this process's environment.
extern char** environ;

namespace {

using nlohmann::json;

// Runs one child process with its stdout on a pipe and owns both the process and the read end.
// Pass it by reference, since the destructor kills and closes what it holds.
class ServerProcess {
public:
    // The arguments are taken by value because argv needs writable char pointers; they point into
    // these strings, which live until the spawn call has returned.
    explicit ServerProcess(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // The argument array has to end with a null pointer.
        argv.push_back(nullptr);
        // The first argument is used as a path, with no search through PATH. A failure is only
        // noted as -1, so tests ask started() before anything else.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // With the parent's write end closed, the end of the child shows up here as end of file.
        // If it stayed open, read() would never report that.
        out_ = fds[0];
    }
    ~ServerProcess() {
        // Catches tests that stop before terminate(). The check for a positive pid matters because
        // kill() with -1 signals every process it may reach, and exited_ keeps a reaped pid, which
        // may be in use again, from being signalled.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // Reads stdout lines until one matches, for at most ten seconds.
    std::optional<std::smatch> waitForLine(const std::regex& pattern) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t nl;
            // Takes complete lines only; a partial line stays in buffer_ until the rest arrives.
            // Lines behind a match also stay there for the next call.
            while ((nl = buffer_.find('\n')) != std::string::npos) {
                lines_.push_back(buffer_.substr(0, nl));
                buffer_.erase(0, nl + 1);
                std::smatch m;
                // The match holds iterators into the string stored in lines_, not copies of the
                // text. Read it before another waitForLine() call adds lines.
                if (std::regex_match(lines_.back(), m, pattern)) return m;
            }
            pollfd p{out_, POLLIN, 0};
            // Waits at most 50 ms at a time, so the deadline is checked again even when the child
            // prints nothing.
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            // End of file or an error: no more output will come, so give up without waiting for
            // the deadline.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

    // SIGTERM and the exit status, or -1 when it does not end within ten seconds.
    int terminate() {
        ::kill(pid_, SIGTERM);
        // 1000 rounds of 10 ms make the ten seconds.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            // With WNOHANG, waitpid() returns 0 while the child is still running and its pid once
            // it has ended and been reaped.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported as 128 plus its number, so an unhandled SIGTERM
                // (15) gives 143. The 0 the tests expect therefore means the server caught the
                // signal and exited normally.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // exited_ is still false here, so the destructor kills the process.
        return -1;
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
    std::vector<std::string> lines_;
};

class LudoServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(LUDO_SERVER_BINARY)) GTEST_SKIP() << "ludo-server is not built";
        // mkdtemp() replaces the six X characters in place, so it needs a writable string and
        // leaves the final path in it.
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-server-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // dir_ is empty when the test was skipped. Servers are locals of the test bodies, so they
        // are gone before their folder is removed, and the error code keeps a failed removal from
        // throwing.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Logs in through the printed port and checks the token against the given secret.
    void checkServes(std::uint16_t port, const std::string& secret) {
        // Walks the client's path: log in with a new account, trade the session ticket for a
        // realtime token, then verify that token locally with the secret the server should have
        // signed with. A wrong secret, player or application fails the last step.
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10);
        auto login = client.Post("/v1/login/custom-id",
                                 json{{"titleId", "T"}, {"customId", "d"}, {"createAccount", true}}.dump(),
                                 "application/json");
        ASSERT_TRUE(login);
        ASSERT_EQ(login->status, 200);
        const json session = json::parse(login->body);
        auto token = client.Post("/v1/auth/realtime-token",
                                 {{"X-Session-Ticket", session["sessionTicket"].get<std::string>()}},
                                 json{{"applicationId", "app"}}.dump(), "application/json");
        ASSERT_TRUE(token);
        ASSERT_EQ(token->status, 200);
        const json t = json::parse(token->body);
        // The time given is one below the expiry, so the token must be accepted right up to its
        // end.
        EXPECT_EQ(ludo::server::verifyAuthToken(secret, t["token"].get<std::string>(),
                                                session["playerId"].get<std::string>(), "app",
                                                t["expiresAt"].get<std::int64_t>() - 1),
                  ludo::server::TokenCheck::Valid);
    }

    std::filesystem::path dir_;
    // The group captures the port. The tests pass port 0, which lets the system choose a free one,
    // so this line is how they learn it.
    const std::regex listening_{R"(playerdata listening on 127\.0\.0\.1:(\d+))"};
};

TEST_F(LudoServer, PlayerdataSubcommandServesOnThePrintedPort) {
    ServerProcess server({LUDO_SERVER_BINARY, "playerdata", "--port", "0", "--data", (dir_ / "d").string(),
                          "--secret", "given-secret"});
    ASSERT_TRUE(server.started());
    auto line = server.waitForLine(listening_);
    ASSERT_TRUE(line);
    checkServes(static_cast<std::uint16_t>(std::stoi((*line)[1])), "given-secret");
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "d" / "playerdata.sqlite3"));
}

TEST_F(LudoServer, AllServicesShareTheSecretGeneratedInTheDataFolder) {
    // No --secret is given, so the server has to generate one and store it in the data folder.
    ServerProcess server({LUDO_SERVER_BINARY, "--playerdata-port", "0", "--realtime-port", "0", "--web-port", "0", "--data",
                          (dir_ / "d").string()});
    ASSERT_TRUE(server.started());
    auto line = server.waitForLine(listening_);
    ASSERT_TRUE(line) << "output: " << ::testing::PrintToString(server.lines());
    // Read only after the listening line has appeared; before that the file might not exist yet.
    std::ifstream in(dir_ / "d" / "shared_secret");
    std::string secret;
    std::getline(in, secret);
    ASSERT_FALSE(secret.empty());
    checkServes(static_cast<std::uint16_t>(std::stoi((*line)[1])), secret);
    EXPECT_EQ(server.terminate(), 0);
}

std::filesystem::perms modeOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

TEST_F(LudoServer, DataFolderAndFilesAreOwnerOnlyUnderUmask022) {
    // The umask is inherited at spawn and belongs to the whole process, so it is set just before
    // and put back right after. Under 022 a file created with 0666 would become 0644, so the 0600
    // expected below has to come from the server.
    const mode_t previous = ::umask(022);
    ServerProcess server({LUDO_SERVER_BINARY, "--playerdata-port", "0", "--realtime-port", "0", "--data",
                          (dir_ / "d").string()});
    ::umask(previous);
    ASSERT_TRUE(server.started());
    auto line = server.waitForLine(listening_);
    ASSERT_TRUE(line);
    checkServes(static_cast<std::uint16_t>(std::stoi((*line)[1])), [&] {
        std::ifstream in(dir_ / "d" / "shared_secret");
        std::string secret;
        std::getline(in, secret);
        return secret;
    }());
    // While it runs, so the WAL and shared-memory files exist too.
    EXPECT_EQ(modeOf(dir_ / "d"), std::filesystem::perms(0700));
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "d")) {
        seen.insert(entry.path().filename().string());
        EXPECT_EQ(modeOf(entry.path()), std::filesystem::perms(0600)) << entry.path().filename();
    }
    // The loop above would also pass on an empty folder, so the names are checked too. SQLite
    // normally removes the -wal and -shm files when the last connection closes, which is why this
    // runs before terminate().
    for (const char* name : {"shared_secret", "playerdata.sqlite3", "playerdata.sqlite3-wal", "playerdata.sqlite3-shm"})
        EXPECT_TRUE(seen.count(name)) << name;
    EXPECT_EQ(server.terminate(), 0);
}

// Starts `ludo-server playerdata` on a free port; the port, or 0 when it did not come up.
std::uint16_t startPlayerdata(ServerProcess& server, const std::regex& listening) {
    // 0 can stand for failure because a listening socket never has that port.
    if (!server.started()) return 0;
    auto line = server.waitForLine(listening);
    return line ? static_cast<std::uint16_t>(std::stoi((*line)[1])) : 0;
}

TEST_F(LudoServer, HugeChunkedBodiesAndEndlessHeadersAreRefusedInBoundedMemory) {
    ServerProcess server({LUDO_SERVER_BINARY, "playerdata", "--port", "0", "--data", (dir_ / "d").string(),
                          "--secret", "given-secret"});
    const std::uint16_t port = startPlayerdata(server, listening_);
    ASSERT_NE(port, 0);
    constexpr std::size_t kHundredMiB = 100u << 20;
    // Chunk sizes are hexadecimal: 100000 is 1,048,576 bytes, or 1 MiB, so a sender stops after at
    // most 100 chunks. The final chunk of size zero is never sent.
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
    // Each filler line is 10 + 1000 + 2 = 1012 bytes. The empty line that would end the headers
    // never follows.
    const std::string filler = "X-Filler: " + std::string(1000, 'h') + "\r\n";
    struct Case {
        const char* name;
        std::string start, piece;
        int status;
    } cases[] = {
        {"chunked body", "POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, 413},
        {"endless header", "POST /v1/login/custom-id HTTP/1.1\r\n", filler, 431},
    };
    // Four connections at once, as the memory blow-up needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::thread> senders;
        // Atomic because the four sender threads update both values.
        std::atomic<int> refused{0};
        std::atomic<std::size_t> sentMost{0};
        for (int i = 0; i < 4; ++i) {
            senders.emplace_back([&] {
                ludo::test::RawHttpConnection connection(port);
                std::size_t sent = 0;
                if (connection.send(c.start))
                    while (sent < kHundredMiB && connection.send(c.piece)) sent += c.piece.size();
                // The answer is read even when sending broke off, because the server may refuse
                // and close while the client is still writing.
                if (connection.read().status == c.status) ++refused;
                std::size_t seen = sentMost.load();
                // Keeps the largest amount over all threads. When the exchange fails, seen is
                // reloaded: with 5 MiB sent and 3 MiB seen, another thread storing 8 MiB first
                // makes seen 8, and the loop ends.
                while (sent > seen && !sentMost.compare_exchange_weak(seen, sent)) {
                }
            });
        }
        for (auto& t : senders) t.join();
        EXPECT_EQ(refused, 4);
        // A sender that was never cut off would reach the full 100 MiB and fail here.
        EXPECT_LT(sentMost.load(), kHundredMiB);
    }
    const auto memory = ludo::test::processMemory(std::to_string(server.pid()));
    std::printf("ludo-server playerdata after the floods: %.1f MB resident, peak %.1f MB\n", memory.rss / 1e6,
                memory.peak / 1e6);
    // A peak of zero would pass the upper limit without anything having been measured.
    EXPECT_GT(memory.peak, 0u);
    // Far below the 400 MiB that four connections could send together, so a server that kept the
    // bodies in memory would exceed it.
    EXPECT_LT(memory.peak, 100u * 1000 * 1000);
    checkServes(port, "given-secret");
    EXPECT_EQ(server.terminate(), 0);
}

TEST_F(LudoServer, ANormalRequestIsAnsweredWhile200SlowConnectionsAreOpen) {
    ServerProcess server({LUDO_SERVER_BINARY, "playerdata", "--port", "0", "--data", (dir_ / "d").string(),
                          "--secret", "given-secret"});
    const std::uint16_t port = startPlayerdata(server, listening_);
    ASSERT_NE(port, 0);
    // From a second address: past its per-address cap further connections are answered 503 and
    // closed, which is fine; none of them may delay 127.0.0.1.
    std::vector<std::unique_ptr<ludo::test::RawHttpConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<ludo::test::RawHttpConnection>(port, "127.0.0.2"));
        // Promises 100 bytes of body but sends only 4, leaving the request unfinished. The result
        // of send() is ignored because connections past the cap may already be closed.
        slow.back()->send("POST /v1/login/custom-id HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"ti");
    }
    // Gives the server a moment to take in the slow connections before the normal one arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ludo::test::RawHttpConnection normal(port);
    // Starts after connecting, so the time covers sending the request and reading the whole
    // answer.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(normal.send("GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n"));
    const auto reply = normal.read();
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(reply.status, 200);
    std::printf("health answered in %.2f ms with 200 slow connections open\n", took.count());
    EXPECT_LT(took.count(), 1000.0);
    // The slow connections are still open here, so this also shows that unfinished requests do not
    // hold up the shutdown.
    EXPECT_EQ(server.terminate(), 0);
}

}  // namespace
