// The payment page in a real browser engine: headless Chromium (Debian's `chromium`) driven over
// its DevTools pipe opens "deposit.php?", presses "Pay" or "Decline", and the test reads where the
// page ends up and what the balance became. Skipped with a message where Chromium is absent.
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
#include <filesystem>
#include <thread>

#include "server/web/web_command.h"
#include "server/web/web_harness.h"
#include "support/temp_dir.h"

// Starts the web service inside the test process and a separate headless browser, then works the
// payment page through both. `Browser` owns the browser process and its two pipes; `open` and
// `evaluate` are built on `call`, which pairs each command with its answer by id, and `waitFor`
// repeats `evaluate` until the page shows what is wanted. The test pays in one tab and declines in
// another. The balance is read over plain HTTP, apart from the browser, so it shows what the
// service booked and not what the page claims.
extern char** environ;

namespace ludo::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Gives the first path that exists, or null. The test checks for null before it builds a
// `Browser`, because the constructor turns this pointer into a `std::string`, which must not be
// null.
const char* chromiumPath() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (std::filesystem::exists(p)) return p;
    return nullptr;
}

// Chromium with --remote-debugging-pipe: commands go to its fd 3, answers come from its fd 4,
// each a JSON text ended by a NUL byte. Every wait is bounded.
class Browser {
public:
    explicit Browser(const std::filesystem::path& profile) {
        int toBrowser[2], fromBrowser[2];
        if (::pipe(toBrowser) != 0 || ::pipe(fromBrowser) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
        posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
        // Browser logging is dropped so that it does not mix with the test's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The separate profile folder keeps the run away from the profile of a browser the user
        // may already have open.
        std::vector<std::string> args = {chromiumPath(), "--headless=new", "--no-sandbox", "--disable-gpu",
                                         "--no-first-run", "--disable-extensions", "--remote-debugging-pipe",
                                         "--user-data-dir=" + profile.string(), "about:blank"};
        // `argv` points into the strings of `args`, so `args` must stay alive and unchanged until
        // the spawn. The null pointer ends the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // `posix_spawn` returns an error number instead of setting `errno`. A `pid_` of -1 tells
        // the destructor there is nothing to kill.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        // The parent keeps one end of each pipe. With its own copy of the browser's writing end
        // closed, `read` in `call` can report end of file once the browser is gone.
        out_ = toBrowser[1];
        in_ = fromBrowser[0];
    }
    // SIGKILL cannot be ignored, so the wait ends, and it reaps the child. The test declares the
    // browser after its `TempDir`, so the process is gone before the profile folder is removed.
    ~Browser() {
        ::close(out_);
        ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Sends a command and waits for its answer's result (nothing after the deadline).
    std::optional<json> call(const std::string& method, json params, const std::string& session = "") {
        // Ids start at 1 and grow with each command, so none equals the -1 used below for messages
        // without an id.
        json message = {{"id", ++id_}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) message["sessionId"] = session;
        // JSON escapes control characters inside strings, so the only raw NUL is this terminator.
        // It is built with a count because a plain "\0" literal would append nothing.
        const std::string text = message.dump() + std::string(1, '\0');
        if (::write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            std::size_t end;
            // One read can bring several messages or part of one. Complete ones are taken off
            // here; an unfinished tail stays in `buffer_`.
            while ((end = buffer_.find('\0')) != std::string::npos) {
                // With exceptions off, broken text parses to a discarded value, which is not an
                // object and is skipped.
                json answer = json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                // Events carry no id, and a late answer to an earlier command carries a smaller
                // one; both are dropped. An answer that holds an error has no `result` and comes
                // back as null JSON, on which the callers' `contains` is false.
                if (answer.is_object() && answer.value("id", -1) == id_)
                    return answer.contains("result") ? answer["result"] : json();
            }
            pollfd p{in_, POLLIN, 0};
            // Waiting in slices of 100 ms lets the loop look at the deadline again even when
            // nothing arrives.
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[8192];
            const ssize_t n = ::read(in_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

    // A new tab on the address; answers its session.
    std::string open(const std::string& url) {
        auto target = call("Target.createTarget", {{"url", url}});
        if (!target || !target->contains("targetId")) return {};
        // With `flatten`, commands for the tab travel over the same pipe and are told apart by the
        // `sessionId` that `call` adds.
        auto attached = call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
        return attached && attached->contains("sessionId") ? (*attached)["sessionId"].get<std::string>() : "";
    }
    // Strings come back as they are, other values as JSON text (true becomes "true"). A failed
    // call or an undefined result gives empty text.
    std::string evaluate(const std::string& session, const std::string& expression) {
        auto r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
        if (!r || !r->contains("result") || !(*r)["result"].contains("value")) return {};
        const auto& v = (*r)["result"]["value"];
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
    // Polls the expression until it answers text containing want, for at most 15 seconds.
    std::string waitFor(const std::string& session, const std::string& expression, const std::string& want) {
        // The last text is returned even when time runs out, so the caller has to check it for the
        // wanted part.
        std::string last;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            last = evaluate(session, expression);
            if (last.find(want) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    int id_ = 0;
    std::string buffer_;
};

TEST(WebBrowser, PayingOnThePaymentPageCreditsAndDecliningShowsTheMessage) {
    if (!chromiumPath()) GTEST_SKIP() << "Chromium is not installed; the payment page was not tried in a browser";
    TempDir dir;
    server::ServiceOptions options;
    options.dataDir = dir.path() / "data";
    std::string error;
    auto service = server::startWebService(options, {}, error);
    ASSERT_TRUE(service) << error;
    httplib::Client c("127.0.0.1", service->port());
    auto login = json::parse(c.Post("/login.php", encodeForm({{"ver", "1"}, {"device_id", "browser"}, {"device_type", "a"},
                                                              {"mobile", "9123456789"}}),
                                    "application/x-www-form-urlencoded")->body);
    const std::string id = login["data"]["userId"], token = login["data"]["token"];
    auto coins = [&] {
        auto j = json::parse(c.Post("/getcoins.php", encodeForm({{"user_id", id}, {"token", token}}),
                                    "application/x-www-form-urlencoded")->body);
        return j["coins"].get<std::string>();
    };
    const std::string base = "http://127.0.0.1:" + std::to_string(service->port()) + "/";
    // The email holds a space and an ampersand on purpose: unescaped, the ampersand would end the
    // field early.
    auto depositUrl = [&](int amount) {
        return base + "deposit.php?" + encodeForm({{"userid", id}, {"token", token}, {"amount", std::to_string(amount)},
                                                   {"contact", "9123456789"}, {"email", "a b&c@x.io"}, {"name", "Asha"},
                                                   {"getaway", "upi"}});
    };

    Browser browser(dir.path() / "profile");
    const std::string paying = browser.open(depositUrl(300));
    ASSERT_FALSE(paying.empty()) << "no DevTools session";
    // `document.body` can still be null while the page loads, hence the guard in the expression.
    EXPECT_NE(browser.waitFor(paying, "document.body ? document.body.innerText : ''", "TEST PAYMENT").find("300"),
              std::string::npos);
    browser.evaluate(paying, "document.getElementById('pay').click(); 'clicked'");
    EXPECT_NE(browser.waitFor(paying, "location.href", "success.php").find("success.php"), std::string::npos);
    EXPECT_EQ(coins(), "300");

    const std::string declining = browser.open(depositUrl(50));
    ASSERT_FALSE(declining.empty());
    // The button must exist before the click, otherwise the script would fail on null and nothing
    // would be declined.
    browser.waitFor(declining, "document.getElementById('decline') ? 'ready' : ''", "ready");
    browser.evaluate(declining, "document.getElementById('decline').click(); 'clicked'");
    EXPECT_NE(browser.waitFor(declining, "location.href", "failed.php").find("failed.php?msg=Payment%20declined"),
              std::string::npos);
    EXPECT_NE(browser.waitFor(declining, "document.body.innerText", "Payment declined").find("Payment declined"),
              std::string::npos);
    // Still 300 and not 350: the declined 50 was not credited.
    EXPECT_EQ(coins(), "300");
    service->stop();
}

}  // namespace
}  // namespace ludo::test
