// `ludo-server web` killed with SIGKILL in the middle of a burst of bets, prizes, deposits and
// withdrawals from clients that retry whatever got no answer, then started again on the same data:
// the ledger balances, every answered transfer is there, and nothing is booked twice.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "server/web/web_harness.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"

// Runs the real server binary as a child process, kills it under load and checks what is left in
// its database. `WebProcess` starts the server and learns its port. Client threads send through
// one retrying helper and note in `Answered` only what the server confirmed. The main thread kills
// and restarts the server meanwhile, publishing the new port through an atomic. Once the clients
// are joined and the server has stopped, SQL queries compare the notes with the stored rows, and
// the command line tools are tried on the same data. A second test starts the server without a
// subcommand.
extern char** environ;

namespace ludo::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// `ludo-server web` on a free port over a data folder (or `ludo-server` with other arguments);
// the web backend's port is read from the line that announces it.
class WebProcess {
public:
    // Blocks until the server announces its port, exits, or 10 seconds pass. In the last two cases
    // `port_` stays 0, which is what the tests check for.
    explicit WebProcess(const std::filesystem::path& data, std::vector<std::string> args = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Port 0 asks the system for a free port. With the defaults the command line becomes the
        // binary, then `web --port 0 --data` and the folder.
        if (args.empty()) args = {"web", "--port", "0"};
        args.insert(args.begin(), LUDO_SERVER_BINARY);
        args.push_back("--data");
        args.push_back(data.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string buffer;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const std::regex listening(R"(web listening on 127\.0\.0\.1:(\d+))");
        std::smatch m;
        while (pid_ > 0 && Clock::now() < deadline) {
            std::size_t nl;
            // Output arrives in arbitrary pieces, so only whole lines are matched and the rest
            // waits for the next read.
            while ((nl = buffer.find('\n')) != std::string::npos) {
                const std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (std::regex_match(line, m, listening)) port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
            }
            if (port_) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            // End of file means the server closed its output, so no announcement can follow.
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
    }
    ~WebProcess() { kill(SIGKILL); }
    // Returns only after the process has ended, so the caller may reopen its data at once.
    // Resetting `pid_` makes a second call, such as the one from the destructor, do nothing.
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// What the clients were told had succeeded. The threads take `mutex` to insert; the checks read
// without it, which is sound only because the threads are joined first.
struct Answered {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> bets, prizes;  // (room, user)
    std::set<std::string> deposits, withdrawals;                 // order ids, request ids
};

TEST(WebCrash, SigkillDuringABurstLosesNothingAnsweredAndDoublesNothing) {
    if (!std::filesystem::exists(LUDO_SERVER_BINARY)) GTEST_SKIP() << "ludo-server is not built";
    TempDir dir;
    auto server = std::make_unique<WebProcess>(dir.path());
    ASSERT_NE(server->port(), 0);
    // Atomic because the main thread replaces it after the restart while the clients are reading
    // it.
    std::atomic<std::uint16_t> port{server->port()};

    // One request, retried on a fresh connection until it is answered; nothing after 30 s.
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    std::atomic<int> retries{0};
    auto send = [&](const std::string& method, const std::string& target, const std::string& body)
        -> std::optional<httplib::Result> {
        while (Clock::now() < giveUp) {
            // The port is read again for each attempt, so a request begun before the kill reaches
            // the restarted server, which may listen elsewhere.
            httplib::Client c("127.0.0.1", port.load());
            c.set_connection_timeout(1);
            c.set_read_timeout(5);
            c.set_tcp_nodelay(true);
            auto r = method == "GET" ? c.Get(target.c_str())
                                     : c.Post(target.c_str(), body, "application/x-www-form-urlencoded");
            // A 503 counts as no answer and is retried. Other statuses, refusals included, are
            // final.
            if (r && r->status != 503) return r;
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    };
    auto post = [&](const std::string& path, const Fields& f) {
        auto r = send("POST", path, encodeForm(f));
        // Giving up yields an empty object, in which `success` reads as null and so matches no
        // expected value.
        return r ? json::parse((*r)->body) : json::object();
    };

    constexpr int kPlayers = 4, kRounds = 40;
    std::vector<WebHarness::Player> players;
    for (int p = 0; p < kPlayers; ++p) {
        auto j = post("/login.php", {{"ver", "1"}, {"device_id", "crash-" + std::to_string(p)},
                                     {"device_type", "android"}, {"mobile", "970000000" + std::to_string(p)}});
        ASSERT_EQ(j["success"], 1);
        players.push_back({j["data"]["userId"], j["data"]["token"]});
        ASSERT_EQ(post("/kyc.php", {{"user_id", players.back().id}, {"token", players.back().token},
                                    {"upi_id", "p" + std::to_string(p) + "@okbank"}})["success"], 1);
    }

    Answered answered;
    std::atomic<int> operations{0};
    // Opens the payment page, lifts the order and its signature out of the form, and confirms the
    // payment. The order is noted only when the redirect leads to the success page.
    auto deposit = [&](const WebHarness::Player& p, int amount) {
        auto page = send("GET", "/deposit.php?" + encodeForm({{"userid", p.id}, {"token", p.token},
                                                              {"amount", std::to_string(amount)}, {"getaway", "upi"}}),
                         "");
        if (!page || (*page)->status != 200) return;
        const std::string& body = (*page)->body;
        // Cuts a form value out of the HTML: for "order" it finds `name="order" value="` and takes
        // the text up to the next quote.
        auto field = [&](const std::string& name) {
            const std::string marker = "name=\"" + name + "\" value=\"";
            const auto start = body.find(marker) + marker.size();
            return body.substr(start, body.find('"', start) - start);
        };
        const std::string order = field("order");
        // The page's key dies with the process: a pay confirmed after a restart is refused, and
        // that order stays unpaid, which the checks below allow.
        auto paid = send("POST", "/deposit.php", encodeForm({{"order", order}, {"sig", field("sig")}, {"action", "pay"}}));
        // `rfind` with position 0 tests for a prefix. The client does not follow redirects by
        // default, so the header can be read here.
        if (paid && (*paid)->get_header_value("Location").rfind("success.php", 0) == 0) {
            std::lock_guard lock(answered.mutex);
            answered.deposits.insert(order);
        }
    };
    std::vector<std::thread> clients;
    for (int p = 0; p < kPlayers; ++p)
        clients.emplace_back([&, p] {
            const auto& me = players[static_cast<std::size_t>(p)];
            // Enough for the whole run without any prize: 40 bets of 50 and 8 withdrawals of 100
            // come to 2800.
            deposit(me, 5000);
            for (int round = 0; round < kRounds && Clock::now() < giveUp; ++round) {
                // Each room belongs to one player and one round, so it should end with at most one
                // bet and one prize. Retries reuse the name, which is what would expose a double
                // booking.
                const std::string room = "crash-" + std::to_string(p) + "-" + std::to_string(round);
                auto bet = post("/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", me.id},
                                             {"gameid", room}, {"token", me.token}});
                // This endpoint answers with the string "1", while the prize and withdrawal
                // answers hold the number 1. JSON comparison tells the two apart.
                if (bet["success"] == "1") {
                    std::lock_guard lock(answered.mutex);
                    answered.bets.insert({room, me.id});
                }
                auto won = post("/getwinner.php", {{"userid", me.id}, {"winningamount", "90"}, {"gameid", room},
                                                   {"token", me.token}});
                if (won["success"] == 1) {
                    std::lock_guard lock(answered.mutex);
                    answered.prizes.insert({room, me.id});
                }
                if (round % 5 == 0) {
                    // The request id is fixed before sending, so all retries of one withdrawal
                    // carry the same id. Rounds 0, 5, up to 35 make 8 per player.
                    const std::string request = "w-" + std::to_string(p) + "-" + std::to_string(round);
                    auto w = post("/withdraw.php", {{"userid", me.id}, {"token", me.token}, {"amount", "100"},
                                                    {"getaway", "upi"}, {"request_id", request}});
                    if (w["success"] == 1) {
                        std::lock_guard lock(answered.mutex);
                        answered.withdrawals.insert(request);
                    }
                }
                if (round % 8 == 3) deposit(me, 20);
                ++operations;
            }
        });

    // Kill the server once the burst is well under way, then start it again on the same data.
    while (operations < kPlayers * kRounds / 3 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int killedAt = operations;
    server->kill(SIGKILL);
    // The pause keeps the server away for a while, so that clients meet refused connections and
    // have to retry.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The new process is started before the old object is destroyed. That is harmless, since
    // `kill` has already cleared the old `pid_`.
    server = std::make_unique<WebProcess>(dir.path());
    ASSERT_NE(server->port(), 0);
    port = server->port();
    for (auto& t : clients) t.join();
    ASSERT_LT(Clock::now(), giveUp) << "the burst did not finish in time";
    // The server is stopped and waited for before its database file is opened below.
    server->kill(SIGTERM);
    std::printf("crash test: %d operations before the kill, %d retried requests\n", killedAt, retries.load());

    server::web::WebStore store(store::openSqlConnection((dir.path() / "web.sqlite").string()), {},
                                [] { return std::int64_t{0}; });
    const auto report = store.check();
    EXPECT_TRUE(report.balanced) << (report.problems.empty() ? "" : report.problems[0]);
    auto db = store::openSqlConnection((dir.path() / "web.sqlite").string());
    // A count of 1 checks both directions: 0 would be an answered bet that was lost, 2 one that
    // was booked twice.
    for (const auto& [room, user] : answered.bets)
        EXPECT_EQ(db->query("SELECT COUNT(*) FROM bets b JOIN games g ON g.id = b.game_id WHERE g.room = ? AND "
                            "b.user_id = ?", {room, std::stoll(user)})[0].integer(0), 1) << room;
    for (const auto& [room, user] : answered.prizes)
        EXPECT_EQ(db->query("SELECT COUNT(*) FROM transfers t JOIN games g ON g.id = t.game_id WHERE g.room = ? AND "
                            "t.kind = 'prize' AND t.user_id = ?", {room, std::stoll(user)})[0].integer(0), 1) << room;
    // A deposit's transfer is found by its key, the order id behind the prefix "deposit:".
    for (const auto& order : answered.deposits)
        EXPECT_EQ(db->query("SELECT COUNT(*) FROM transfers WHERE tkey = ?", {"deposit:" + order})[0].integer(0), 1);
    for (const auto& request : answered.withdrawals)
        EXPECT_EQ(db->query("SELECT COUNT(*) FROM withdrawals WHERE request_id = ?", {request})[0].integer(0), 1);
    // Nothing doubled: one bet per player per room and one prize per room, whatever was retried.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM (SELECT g.room, b.user_id FROM bets b JOIN games g ON g.id = b.game_id "
                        "GROUP BY g.room, b.user_id HAVING COUNT(*) > 1) d")[0].integer(0), 0);
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM (SELECT g.room FROM transfers t JOIN games g ON g.id = t.game_id "
                        "WHERE t.kind = 'prize' GROUP BY g.room HAVING COUNT(*) > 1) d")[0].integer(0), 0);
    // Guards against an empty success: the loops above would pass with nothing recorded, so at
    // least 80 of the 160 bets must have been confirmed.
    EXPECT_GE(answered.bets.size(), static_cast<std::size_t>(kPlayers * kRounds / 2));

    // The operator's check agrees, and fails once a balance is changed behind the ledger's back.
    const std::string check = std::string(LUDO_SERVER_BINARY) + " web --data " + dir.path().string() + " check > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // One coin is added with no transfer behind it, so balances and transfers no longer agree.
    db->query("UPDATE accounts SET balance = balance + 1 WHERE name = 'house'");
    const int status = std::system(check.c_str());
    // The status must be a normal exit with code 1; a crash of the tool would not count as finding
    // the problem.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    // The operator settles withdrawals from the command line: paying twice is paying once, and a
    // paid request can no longer be rejected.
    ASSERT_FALSE(answered.withdrawals.empty());
    const std::string tool = std::string(LUDO_SERVER_BINARY) + " web --data " + dir.path().string() + " ";
    // Gives -1 when the command did not exit normally, which equals neither of the codes expected
    // below.
    auto exitCode = [](const std::string& command) {
        const int s = std::system((command + " > /dev/null 2>&1").c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    };
    const auto first = db->query("SELECT id FROM withdrawals ORDER BY id LIMIT 1")[0].text(0);
    EXPECT_EQ(exitCode(tool + "withdrawals list"), 0);
    EXPECT_EQ(exitCode(tool + "withdrawals pay " + first), 0);
    EXPECT_EQ(exitCode(tool + "withdrawals pay " + first), 0);
    EXPECT_EQ(exitCode(tool + "withdrawals reject " + first), 1);
    // The refused rejection must also have left the row as it was.
    EXPECT_EQ(db->query("SELECT status FROM withdrawals WHERE id = ?", {std::stoll(first)})[0].text(0), "Paid");
    EXPECT_EQ(exitCode(tool + "outbox"), 0);
}

TEST(WebCrash, LudoServerWithoutASubcommandRunsTheWebBackendToo) {
    if (!std::filesystem::exists(LUDO_SERVER_BINARY)) GTEST_SKIP() << "ludo-server is not built";
    TempDir dir;
    // Passing arguments replaces the default `web --port 0`. Each listener gets port 0, so the
    // test cannot clash with servers already running.
    WebProcess all(dir.path(), {"--realtime-port", "0", "--playerdata-port", "0", "--web-port", "0"});
    ASSERT_NE(all.port(), 0);
    httplib::Client c("127.0.0.1", all.port());
    auto r = c.Post("/checknet.php", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["success"], 1);
    // Asks for an orderly stop and waits for it; the destructor then finds nothing left to kill.
    all.kill(SIGTERM);
}

}  // namespace
}  // namespace ludo::test
