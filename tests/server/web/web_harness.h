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

class WebHarness {
public:
    // database: empty for SQLite in a temporary folder, else a PostgreSQL connection string.
    explicit WebHarness(server::web::WebConfig config = {}, const std::string& database = "") {
        config.publicUrl = "http://127.0.0.1:1/";
        databaseName_ = database.empty() ? (dir_.path() / "web.sqlite").string() : database;
        store_ = std::make_unique<server::web::WebStore>(store::openSqlConnection(databaseName_), config,
                                                         [this] { return now_.load(); });
        service_ = std::make_unique<server::web::WebService>(*store_, server::web::makeTestGateway(),
                                                             config.publicUrl);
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
        return service_->handle(r);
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
};

}  // namespace ludo::test
