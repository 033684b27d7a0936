// `ludo-server` at start-up: a port or data folder another server holds stops it before it prints
// any "listening" line, with a message naming the port and its option, or the folder and the
// holder's pid; so does a bad web configuration; a good start prints every service and then the data
// folder; --help shows defaults.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. ServerProcess hands it to posix_spawn so that a
// child runs with the test's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child `ludo-server` with its standard output and error read apart; killed on scope exit.
class ServerProcess {
public:
    // The arguments are taken by value because argv points straight into these strings, which must
    // stay alive and unmoved until posix_spawn returns. The binary's path serves both as argv[0]
    // and as the file to run; posix_spawn does not search PATH for it. A failed pipe throws, while
    // a failed spawn is left for started() to report.
    explicit ServerProcess(std::vector<std::string> args) {
        args.insert(args.begin(), LUDO_SERVER_BINARY);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        // The child performs these actions in the order added: the write ends become its standard
        // output and error, then it drops the read ends, which belong to the test.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and leaves the pid unspecified on failure, so -1 is
        // set by hand.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // With the parent's write ends closed above, the child's copies are what keep the pipes
        // open. Its exit therefore shows up here as end of file; a write end kept in this process
        // would hold pump() until its deadline.
        outFd_ = out[0];
        errFd_ = err[0];
    }
    ~ServerProcess() {
        // A reaped child's number may already belong to another process, hence the exited_ check.
        // The pid_ > 0 check matters too, since kill(-1) would signal each process the user may
        // reach. The waitpid that follows keeps a killed child from staying behind as a zombie.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {outFd_, errFd_})
            if (fd >= 0) ::close(fd);
    }

    // The first capture of the first stdout line matching pattern, waiting at most ten seconds.
    std::string waitForLine(const std::regex& pattern) {
        std::string found;
        // The predicate scans the text from its start each time, so a line read by an earlier call
        // is found at once, without a new read.
        pump([&] {
            std::istringstream lines(out_);
            std::smatch m;
            for (std::string line; std::getline(lines, line);)
                if (std::regex_match(line, m, pattern)) {
                    // A pattern without a group, such as "playerdata listening on .*", yields the
                    // whole line.
                    found = m.size() > 1 ? m[1].str() : line;
                    return true;
                }
            return false;
        });
        // Empty when the streams ended or the time ran out without a match; callers test for that
        // and print err().
        return found;
    }

    // The exit status once the process has ended by itself (at most ten seconds), or -1.
    int exitStatus() {
        // A predicate that never holds makes pump() drain both streams until they end. The child
        // then cannot block on a full pipe, and out() and err() are complete for the checks that
        // follow.
        pump([] { return false; });
        // Closing its streams comes slightly before the process can be reaped, so this polls: 1000
        // tries of 10 ms, about ten seconds on top of the time spent in pump().
        for (int i = 0; i < 1000 && !exited_; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported the way shells do it, so SIGKILL gives 128 + 9 =
                // 137 and cannot be mistaken for a normal exit with 0 or 1.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return exited_ ? status_ : -1;
    }

    // The tests expect 0 here, which needs the server to catch SIGTERM and end by itself; dying of
    // the signal would give 128 + 15 = 143.
    int terminate() {
        ::kill(pid_, SIGTERM);
        return exitStatus();
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Holds what pump() has read so far, so compare whole output after exitStatus() or after
    // waiting for the last line.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads both streams until done() holds, both have ended, or ten seconds pass.
    void pump(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // done() comes first so that the chunk read last is still examined when it arrived
        // together with the end of both streams.
        while (!done() && (outFd_ >= 0 || errFd_ >= 0) && Clock::now() < deadline) {
            pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};  // a closed one is -1: skipped
            // The 50 ms limit brings the loop back to the deadline check while the child is
            // silent; an interrupted poll takes the same way round.
            if (::poll(p, 2, 50) <= 0) continue;
            readInto(p[0], outFd_, out_);
            readInto(p[1], errFd_, err_);
        }
    }
    static void readInto(const pollfd& p, int& fd, std::string& text) {
        // A pipe whose writer has gone may report POLLHUP without POLLIN. Testing for POLLIN alone
        // would miss the end of the stream and spin until the deadline.
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            // The -1 makes poll skip the entry, lets pump() finish once both are gone and keeps
            // the destructor from closing the number twice.
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    // True once waitpid has reaped the child; status_ has a meaning from then on.
    bool exited_ = false;
    int status_ = -1;
    std::string out_, err_;
};

// A TCP port held by a listener of this test, on 127.0.0.1.
class HeldTcpPort {
public:
    HeldTcpPort() {
        // Close-on-exec keeps the spawned servers from inheriting the listener they are meant to
        // collide with.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        // The zeroed address asks for port 0, so the kernel picks a free one and getsockname tells
        // which.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            throw std::runtime_error("cannot hold a TCP port");
        port_ = ntohs(at.sin_port);
    }
    ~HeldTcpPort() { ::close(fd_); }
    std::string port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Gives each test its own temporary folder, under which data() names the servers' data folders and
// files.
class LudoServerStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves dir_ empty, and TearDown still runs, which is why it checks dir_
        // before removing.
        if (!std::filesystem::exists(LUDO_SERVER_BINARY)) GTEST_SKIP() << "ludo-server is not built";
        // mkdtemp replaces the six X characters in place, so it needs this writable copy of the
        // path.
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-server-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    std::string data(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    // Captures the port, which is how a test learns the number chosen for "--port 0".
    const std::regex realtimeListening_{R"(realtime listening on 127\.0\.0\.1:(\d+))"};
};

TEST_F(LudoServerStartup, APortAnotherServerHoldsStopsTheStartBeforeAnyListeningLine) {
    // The UDP port held by a running realtime service, whose sockets share their port among
    // themselves: without the check a second one joins them and splits the clients.
    ServerProcess first({"realtime", "--port", "0", "--data", data("first"), "--secret", "s"});
    const std::string udp = first.waitForLine(realtimeListening_);
    ASSERT_FALSE(udp.empty()) << first.err();
    // Never accepts a connection; being bound and listening is enough to make the port taken.
    const HeldTcpPort tcp;
    // port and flag are texts the message must contain. A single service has to name "--port", the
    // whole server the option of the service concerned, so that the advice fits the command that
    // was typed.
    struct Case {
        std::vector<std::string> args;
        std::string port, flag;
    } cases[] = {
        {{"realtime", "--port", udp}, "UDP 127.0.0.1:" + udp, "--port"},
        {{"--realtime-port", udp, "--playerdata-port", "0", "--web-port", "0"}, "UDP 127.0.0.1:" + udp, "--realtime-port"},
        {{"playerdata", "--port", tcp.port()}, "127.0.0.1:" + tcp.port(), "--port"},
        {{"--realtime-port", "0", "--playerdata-port", tcp.port(), "--web-port", "0"}, "127.0.0.1:" + tcp.port(),
         "--playerdata-port"},
        // The last to start: realtime and player data are up by then and must not announce it.
        {{"--realtime-port", "0", "--playerdata-port", "0", "--web-port", tcp.port()}, "127.0.0.1:" + tcp.port(),
         "--web-port"},
        {{"web", "--port", tcp.port()}, "127.0.0.1:" + tcp.port(), "--port"},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A fresh folder for each case, second0, second1 and so on, leaves the port as the reason
        // to refuse.
        c.args.insert(c.args.end(), {"--data", data(("second" + std::to_string(n++)).c_str())});
        ServerProcess second(c.args);
        ASSERT_TRUE(second.started());
        // Has to precede the checks of out() and err(), because it is what reads them. A server
        // that wrongly starts would run on and give -1.
        EXPECT_EQ(second.exitStatus(), 1);
        EXPECT_EQ(second.out(), "");
        EXPECT_NE(second.err().find(c.port), std::string::npos) << second.err();
        EXPECT_NE(second.err().find("in use"), std::string::npos) << second.err();
        EXPECT_NE(second.err().find("choose another port with " + c.flag), std::string::npos) << second.err();
    }
    EXPECT_EQ(first.terminate(), 0);
}

TEST_F(LudoServerStartup, ASecondServerOfAServiceOnTheSameDataFolderRefusesNamingFolderAndPid) {
    ServerProcess first({"playerdata", "--port", "0", "--data", data("d")});
    ASSERT_FALSE(first.waitForLine(std::regex(R"(playerdata listening on .*)")).empty()) << first.err();
    // The folder must be refused both to the single service and to the whole server, which
    // contains that service.
    for (std::vector<std::string> args : {std::vector<std::string>{"playerdata", "--port", "0"},
                                          {"--realtime-port", "0", "--playerdata-port", "0", "--web-port", "0"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        args.insert(args.end(), {"--data", data("d")});
        ServerProcess second(args);
        EXPECT_EQ(second.exitStatus(), 1);
        EXPECT_EQ(second.out(), "");
        EXPECT_NE(second.err().find(data("d")), std::string::npos) << second.err();
        EXPECT_NE(second.err().find("pid " + std::to_string(first.pid())), std::string::npos) << second.err();
        EXPECT_NE(second.err().find("--data"), std::string::npos) << second.err();
    }
    // Another service may share the folder (and its secret) from its own process.
    ServerProcess realtime({"realtime", "--port", "0", "--data", data("d")});
    EXPECT_FALSE(realtime.waitForLine(realtimeListening_).empty()) << realtime.err();
    EXPECT_EQ(realtime.terminate(), 0);
    // The lock goes with its process, however it ends.
    ::kill(first.pid(), SIGKILL);
    // Waits until the killed process is reaped, so its lock is gone before the next server asks
    // for the folder.
    first.exitStatus();
    ServerProcess next({"playerdata", "--port", "0", "--data", data("d")});
    EXPECT_FALSE(next.waitForLine(std::regex(R"(playerdata listening on .*)")).empty()) << next.err();
    EXPECT_EQ(next.terminate(), 0);
}

TEST_F(LudoServerStartup, AGoodStartPrintsEveryServiceThenTheDataFolder) {
    ServerProcess server({"--realtime-port", "0", "--playerdata-port", "0", "--web-port", "0", "--data", data("d")});
    // This line is printed last, so the service lines are already in out() when it arrives.
    ASSERT_FALSE(server.waitForLine(std::regex("data folder (.*)")).empty()) << server.err();
    // regex_match must cover the whole output, so an extra, missing or reordered line fails. The
    // folder is escaped first, turning "a.b" into "a\.b", because a temporary path may hold
    // characters special to a regex.
    const std::regex expected("realtime listening on 127\\.0\\.0\\.1:\\d+\n"
                              "playerdata listening on 127\\.0\\.0\\.1:\\d+\n"
                              "web listening on 127\\.0\\.0\\.1:\\d+\n"
                              "data folder " +
                              std::regex_replace(data("d"), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n");
    EXPECT_TRUE(std::regex_match(server.out(), expected)) << server.out();
    EXPECT_EQ(server.terminate(), 0);
}

TEST_F(LudoServerStartup, TheWholeServerReadsTheWebConfiguration) {
    const std::string config = data("web.json");
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // server reads it.
    std::ofstream(config) << R"({"signupBonus": -1})";
    ServerProcess server({"--realtime-port", "0", "--playerdata-port", "0", "--web-port", "0", "--data", data("d"),
                          "--config", config});
    EXPECT_EQ(server.exitStatus(), 1);
    EXPECT_EQ(server.out(), "");
    EXPECT_NE(server.err().find(config), std::string::npos) << server.err();
    EXPECT_NE(server.err().find("negative"), std::string::npos) << server.err();
}

TEST_F(LudoServerStartup, HelpShowsTheDefaults) {
    // The whole server's help must show the ports of the three services; a single service's help
    // is checked for its own.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"--help"}, {"=127.0.0.1", "=5055", "=8085", "=8086", "oru-ludo-server"}},
        {{"realtime", "--help"}, {"=5055", "=127.0.0.1"}},
        {{"playerdata", "--help"}, {"=8085"}},
        {{"web", "--help"}, {"=8086"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ServerProcess help(c.args);
        EXPECT_EQ(help.exitStatus(), 0);
        for (const auto& text : c.shown) EXPECT_NE(help.out().find(text), std::string::npos) << text << "\n" << help.out();
    }
}

}  // namespace
