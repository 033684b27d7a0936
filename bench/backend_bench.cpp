// `ludo-bench backend`: bet + prize pairs per second through the web backend over HTTP on
// loopback (clients on keep-alive connections), next to the rate of the same store calls made
// directly in the same run, on SQLite (default) or on PostgreSQL (--database).
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "bench/bench_commands.h"
#include "server/web/web_codec.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"

namespace ludo::bench {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Both measurements read this one struct, so the HTTP run and the direct run do the same number of
// pairs with the same number of clients. An empty database selects SQLite.
struct BackendOptions {
    int pairs = 2000;
    int clients = 4;
    std::string database;
};

// Both the key and the value are percent-encoded, so the only bare '&' and '=' are the separators
// added here. httpRate also uses the result as a query string.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += server::web::percentEncode(k) + "=" + server::web::percentEncode(v);
    }
    return body;
}

// A missing response, a status other than 200 or a body that is not JSON ends in an exception, so
// callers go on only with a parsed answer.
json post(httplib::Client& c, const std::string& path, const std::vector<std::pair<std::string, std::string>>& f) {
    auto r = c.Post(path.c_str(), form(f), "application/x-www-form-urlencoded");
    if (!r || r->status != 200) throw std::runtime_error(path + " failed");
    return json::parse(r->body);
}

double httpRate(std::uint16_t port, const BackendOptions& o) {
    struct Player {
        std::string id, token;
    };
    std::vector<Player> players;
    httplib::Client setup("127.0.0.1", port);
    // Players are logged in and funded one after another before the clock starts, so none of this
    // setup counts towards the rate.
    for (int i = 0; i < o.clients; ++i) {
        // With --database both runs use the same database, so the device ids and numbers differ
        // from those in rawRate. Client 3 is 9110000003 here and 9210000003 there.
        auto j = post(setup, "/login.php", {{"ver", "1"}, {"device_id", "bench-" + std::to_string(i)},
                                            {"device_type", "bench"}, {"mobile", "91" + std::to_string(10000000 + i)}});
        players.push_back({j["data"]["userId"], j["data"]["token"]});
        const auto& p = players.back();
        // The deposit page is fetched for its order and sig values, which the pay form has to send
        // back.
        auto page = setup.Get(("/deposit.php?" + form({{"userid", p.id}, {"token", p.token}, {"amount", "100"},
                                                        {"getaway", "bench"}})).c_str());
        // Returns the text between the marker and the next quote: name="order" value="A7" gives
        // A7. It relies on the page writing the two attributes in exactly this order and spacing.
        auto field = [&](const std::string& name) {
            const std::string marker = "name=\"" + name + "\" value=\"";
            const auto start = page->body.find(marker) + marker.size();
            return page->body.substr(start, page->body.find('"', start) - start);
        };
        setup.Post("/deposit.php", form({{"order", field("order")}, {"sig", field("sig")}, {"action", "pay"}}),
                   "application/x-www-form-urlencoded");
    }
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a connection of its own, so the requests of different players
            // overlap.
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            // Without this, Nagle's algorithm could hold back small writes and its waiting would
            // show up in the rate.
            c.set_tcp_nodelay(true);
            const auto& p = players[static_cast<std::size_t>(t)];
            // The threads divide the pairs by stride and need no shared counter. With 4 clients
            // and 10 pairs, client 1 takes 1, 5 and 9; the last pairs are covered even when the
            // division is uneven.
            for (int i = t; i < o.pairs; i += o.clients) {
                const std::string room = "http-" + std::to_string(i);
                auto bet = post(c, "/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", p.id},
                                                {"gameid", room}, {"token", p.token}});
                auto win = post(c, "/getwinner.php", {{"userid", p.id}, {"winningamount", "90"}, {"gameid", room},
                                                      {"token", p.token}});
                // The bet answer carries success as a string and the prize answer as a number.
                // JSON values of different types never compare equal here, so the two literals
                // cannot be swapped.
                if (bet["success"] != "1" || win["success"] != 1) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures) std::fprintf(stderr, "backend: %d pairs refused over HTTP\n", failures.load());
    // All pairs are divided by the time, refused ones included, so the figure is meaningful only
    // when no refusals were reported.
    return o.pairs / seconds;
}

// Same funding, stride and amounts as httpRate, but the threads call one shared store directly, so
// the difference between the rates is the cost of the HTTP path.
double rawRate(server::web::WebStore& store, const BackendOptions& o) {
    std::vector<std::int64_t> players;
    for (int i = 0; i < o.clients; ++i) {
        auto grant = store.mobileLogin("92" + std::to_string(10000000 + i), "raw-" + std::to_string(i), "bench");
        // std::get throws when the login returned another alternative, so a failed setup stops the
        // run before anything is timed.
        const auto id = std::get<server::web::LoginGrant>(grant).user.id;
        auto order = std::get<server::web::DepositOrder>(store.createDeposit(id, 100, "bench"));
        store.completeDeposit(order.orderId, true);
        players.push_back(id);
    }
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t)
        threads.emplace_back([&, t] {
            const auto id = players[static_cast<std::size_t>(t)];
            for (int i = t; i < o.pairs; i += o.clients) {
                const std::string room = "raw-" + std::to_string(i);
                store.bet(id, "111", 50, room, "127.0.0.1");
                store.prize(id, 90, room, "127.0.0.1");
            }
        });
    for (auto& t : threads) t.join();
    return o.pairs / std::chrono::duration<double>(Clock::now() - start).count();
}

int runBackend(const BackendOptions& o) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ludo-bench-web-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so dir has to be built after this call.
    if (!::mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    const std::string database = o.database.empty() ? (dir / "web.sqlite").string() : o.database;
    double http = 0, raw = 0;
    {
        // The service lives only in this block. It is gone before the direct run opens its store,
        // so the two do not compete.
        server::ServiceOptions options;
        options.dataDir = dir;
        server::WebOptions web;
        web.database = o.database;
        std::string error;
        auto service = server::startWebService(options, web, error);
        if (!service) {
            std::fprintf(stderr, "backend: %s\n", error.c_str());
            return 1;
        }
        http = httpRate(service->port(), o);
    }
    {
        server::web::WebStore store(store::openSqlConnection(database), {}, [] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        });
        raw = rawRate(store, o);
        if (!store.check().balanced) std::fprintf(stderr, "backend: the ledger does not balance\n");
    }
    // With an error code the removal does not throw, and a leftover folder does not spoil a
    // finished run.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("backend (%s, %d pairs, %d clients): over HTTP %.0f bet+prize pairs/s, store calls %.0f pairs/s, "
                "ratio %.0f%%\n",
                o.database.empty() ? "SQLite" : "PostgreSQL", o.pairs, o.clients, http, raw, 100.0 * http / raw);
    return 0;
}

}  // namespace

void addBackendCommands(CLI::App& app) {
    // The callback holds a copy of this pointer, which keeps the option fields alive until the
    // command line is parsed, after this function has returned.
    auto options = std::make_shared<BackendOptions>();
    auto* cmd = app.add_subcommand("backend", "web backend: bet + prize pairs per second over HTTP vs direct store calls");
    cmd->add_option("--pairs", options->pairs, "bet + prize pairs per run")->check(CLI::Range(1, 1000000));
    cmd->add_option("--clients", options->clients, "concurrent clients, one player each")->check(CLI::Range(1, 64));
    cmd->add_option("--database", options->database, "postgresql://... (default: SQLite in a temporary folder)");
    cmd->callback([options] {
        if (const int rc = runBackend(*options); rc != 0) std::exit(rc);
    });
}

}  // namespace ludo::bench
