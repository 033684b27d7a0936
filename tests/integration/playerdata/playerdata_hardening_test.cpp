// The player-data service against abuse, in-process with a clock the test steps: login and
// account floods are throttled per address while another address is served, and health reports a
// corrupt database.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "integration/playerdata/running_playerdata.h"
#include "server/http/raw_http_client.h"

using nlohmann::json;
using namespace ludo;
using namespace std::chrono_literals;

namespace {

struct SteppedClock {
    std::shared_ptr<std::atomic<std::int64_t>> millis =
        std::make_shared<std::atomic<std::int64_t>>(1'800'000'000'000);
    test::RunningPlayerData::Clock clock() const {
        return [m = millis] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(m->load())); };
    }
    void step(std::chrono::milliseconds by) const { *millis += by.count(); }
};

test::RawReply login(std::uint16_t port, const char* from, const std::string& customId) {
    test::RawHttpConnection connection(port, from);
    const std::string body = json{{"titleId", "T"}, {"customId", customId}, {"createAccount", true}}.dump();
    connection.send("POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return connection.read();
}

std::string errorMessage(const test::RawReply& reply) {
    json body = json::parse(reply.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].value("message", "") : reply.body;
}

TEST(PlayerDataHardening, ALoginFloodIsThrottledWhileAnotherAddressIsServed) {
    SteppedClock time;
    test::RunningPlayerData service(time.clock());
    std::map<std::string, int> answers;
    for (int i = 0; i < 40; ++i) {
        auto reply = login(service.port(), "127.0.0.1", "flood-" + std::to_string(i));
        const std::string message = reply.status == 200 ? "" : errorMessage(reply);
        answers[std::to_string(reply.status) + " " + message.substr(0, message.find(';'))]++;
        if (reply.status == 429) {
            EXPECT_FALSE(reply.header("retry-after").empty());
        }
    }
    // Ten new accounts, then ten more logins refused at the account limit, then the login limit.
    const std::map<std::string, int> expected{{"200 ", 10},
                                              {"429 too many new accounts from this address", 10},
                                              {"429 too many logins from this address", 20}};
    EXPECT_EQ(answers, expected);

    auto other = login(service.port(), "127.0.0.2", "someone");
    EXPECT_EQ(other.status, 200) << other.body;
    EXPECT_TRUE(json::parse(other.body)["newlyCreated"].get<bool>());

    // An existing account gets in once the address has earned a login back, though no new
    // account may be made from it yet.
    time.step(1s);
    auto again = login(service.port(), "127.0.0.1", "flood-0");
    EXPECT_EQ(again.status, 200) << again.body;
    time.step(1s);
    auto refused = login(service.port(), "127.0.0.1", "flood-new");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(errorMessage(refused), "too many new accounts from this address; try again in 28 s");
    EXPECT_EQ(refused.header("retry-after"), "28");
}

TEST(PlayerDataHardening, HealthAnswersFromTheStore) {
    test::RunningPlayerData service;
    auto health = [&] {
        test::RawHttpConnection connection(service.port());
        connection.send("GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n");
        return connection.read();
    };
    EXPECT_EQ(health().status, 200);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(login(service.port(), "127.0.0.1", "p" + std::to_string(i)).status, 200);
    service.close();
    const auto file = service.dir() / "data" / "playerdata.sqlite3";
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 8192u);
    {
        // The first page (header and schema) stays; the tables' pages are scribbled over.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4096);
        const std::string junk(size - 4096, '\x5a');
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    service.start();
    auto reply = health();
    EXPECT_EQ(reply.status, 503);
    json body = json::parse(reply.body, nullptr, false);
    EXPECT_EQ(body.value("status", ""), "failing") << reply.body;
}

}  // namespace
