// Test harness of the web backend: a WebStore on a fresh SQLite file (or on the PostgreSQL
// database named by a connection string), a WebService over it, a clock the test moves, and
// helpers that post forms to the handlers and read the JSON answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

#include "server/http/http_server.h"
#include "server/store/sql_connection.h"
#include "server/web/web_codec.h"
#include "server/web/web_service.h"
#include "support/temp_dir.h"

namespace ludo::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string encodeForm(const Fields& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += server::web::percentEncode(k) + "=" + server::web::percentEncode(v);
    }
    return body;
}

// The handler tests count balances from a 10-coin sign-up bonus, whatever the shipped default.
inline server::web::WebConfig testConfig() {
    server::web::WebConfig config;
    config.signupBonus = 10;
    return config;
}

class WebHarness {
public:
    // database: empty for SQLite in a temporary folder, else a PostgreSQL connection string.
    // overHttp: requests go through the HTTP server layer on a loopback port instead of straight
    // to the handler.
    explicit WebHarness(server::web::WebConfig config = testConfig(), const std::string& database = "", bool overHttp = false) {
        config.publicUrl = "http://127.0.0.1:1/";
        databaseName_ = database.empty() ? (dir_.path() / "web.sqlite").string() : database;
        store_ = std::make_unique<server::web::WebStore>(store::openSqlConnection(databaseName_), config,
                                                         [this] { return now_.load(); });
        service_ = std::make_unique<server::web::WebService>(*store_, server::web::makeTestGateway(),
                                                             config.publicUrl);
        if (overHttp) {
            server::http::Router router;
            for (const auto& path : server::web::WebService::paths()) {
                auto handler = [this](const server::http::Request& r) { return service_->handle(r); };
                router.get(path, handler);
                router.post(path, handler);
            }
            server::http::ServerOptions options;
            options.bind = "127.0.0.1";
            options.limits.bodyBytes = config.maxPictureBytes * 2;
            std::string error;
            server_ = server::http::Server::start(options, std::move(router), error);
            if (!server_) throw std::runtime_error("web test server: " + error);
        }
    }
    ~WebHarness() {
        if (server_) server_->stop();
    }

    server::http::Response raw(const std::string& path, const Fields& fields, const std::string& method = "POST",
                               const std::string& address = "127.0.0.1") {
        server::http::Request r;
        r.method = method;
        r.path = path;
        if (method == "POST")
            r.body = encodeForm(fields);
        else
            r.query = encodeForm(fields);
        r.target = r.query.empty() ? path : path + "?" + r.query;
        r.remoteAddress = address;
        if (!server_) return service_->handle(r);
        // The same request through the real server, from the given loopback address.
        httplib::Client c("127.0.0.1", server_->port());
        c.set_interface(address);
        c.set_read_timeout(10);
        c.set_tcp_nodelay(true);
        auto got = method == "POST" ? c.Post(path.c_str(), r.body, "application/x-www-form-urlencoded")
                                    : c.Get(r.target.c_str());
        server::http::Response out;
        if (!got) {
            out.status = 0;
            return out;
        }
        out.status = got->status;
        out.contentType = got->get_header_value("Content-Type");
        out.body = got->body;
        if (got->has_header("Location")) out.headers.emplace_back("Location", got->get_header_value("Location"));
        return out;
    }
    nlohmann::json post(const std::string& path, const Fields& fields) {
        auto r = raw(path, fields);
        EXPECT_EQ(r.contentType, "application/json") << path;
        return nlohmann::json::parse(r.body);
    }

    struct Player {
        std::string id, token;
    };
    // A new player by mobile login (sign-up bonus included).
    Player mobilePlayer(const std::string& mobile, const std::string& device = "device-1") {
        auto j = post("/login.php", {{"ver", "10"}, {"device_id", device}, {"device_type", "android"},
                                     {"mobile", mobile}, {"otp", "no"}});
        EXPECT_EQ(j["success"], 1) << j.dump();
        return {j["data"]["userId"], j["data"]["token"]};
    }
    // Credits main coins through the deposit page, as a paying player would.
    void deposit(const Player& p, std::int64_t amount) {
        auto page = raw("/deposit.php", {{"userid", p.id}, {"token", p.token}, {"amount", std::to_string(amount)},
                                         {"getaway", "upi"}}, "GET");
        ASSERT_EQ(page.status, 200) << page.body;
        auto field = [&](const std::string& name) {
            const std::string marker = "name=\"" + name + "\" value=\"";
            const auto at = page.body.find(marker);
            EXPECT_NE(at, std::string::npos);
            const auto start = at + marker.size();
            return page.body.substr(start, page.body.find('"', start) - start);
        };
        auto done = raw("/deposit.php", {{"order", field("order")}, {"sig", field("sig")}, {"action", "pay"}});
        ASSERT_EQ(done.status, 303);
    }
    std::pair<std::int64_t, std::int64_t> coins(const Player& p) {
        auto j = post("/getcoins.php", {{"user_id", p.id}, {"token", p.token}});
        return {std::stoll(j["coins"].get<std::string>()), std::stoll(j["bonus"].get<std::string>())};
    }

    server::web::WebStore& store() { return *store_; }
    server::web::WebService& service() { return *service_; }
    void advance(std::int64_t seconds) { now_ += seconds; }
    const std::string& databaseName() const { return databaseName_; }

private:
    TempDir dir_;
    std::string databaseName_;
    std::atomic<std::int64_t> now_{1'800'000'000};
    std::unique_ptr<server::web::WebStore> store_;
    std::unique_ptr<server::web::WebService> service_;
    std::unique_ptr<server::http::Server> server_;
};

}  // namespace ludo::test
