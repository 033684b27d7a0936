/*
 * Drives the HTTP client against a scripted local server and checks what each request ends in: an
 * answer with a status, a network error, or silence after a cancel. The client works only while
 * service() is called, so the tests pump it through serviceUntil() and collect outcomes in Result
 * objects. Where timing matters, the server holds its reply until release(), which lets a test
 * look at a request that is certainly still unanswered.
 */
#include "platform/services/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/services/http/scripted_http_server.h"

using namespace ludo;
using ludo::test::ReceivedRequest;
using ludo::test::ScriptedHttpServer;
using ludo::test::ScriptedReply;

namespace {

// Services the client until the condition holds; bounded so a broken client fails, not hangs.
template <class Pred>
bool serviceUntil(HttpClient& client, Pred pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds returns true without
    // servicing the client. The limit is looked at only between calls and cannot interrupt a
    // service() that blocks.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts completions instead of setting a flag, so a second call for the same request shows up.
// done() captures this, so a Result has to stay in place and outlive any completion that may still
// run.
struct Result {
    int calls = 0;
    HttpResponse response;
    HttpDone done() {
        return [this](const HttpResponse& r) {
            ++calls;
            response = r;
        };
    }
};

}  // namespace

TEST(HttpClient, EveryAnswerEndsInOneOutcomeClass) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool networkError;
        long status;
        std::string body;
    } cases[] = {
        {"ok", ScriptedReply::http(200, "hello"), false, 200, "hello"},
        {"client error keeps its body", ScriptedReply::http(404, "missing"), false, 404, "missing"},
        {"server error keeps its body", ScriptedReply::http(500, "{\"e\":1}"), false, 500, "{\"e\":1}"},
        {"empty body", ScriptedReply::http(204, ""), false, 204, ""},
        {"dropped before answering", {"", false, true}, true, 0, ""},
        {"body shorter than announced",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort"}, true, 0, ""},
        {"broken chunked body",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\nzz\r\nxx\r\n"}, true, 0, ""},
        {"not HTTP at all", {"SSH-2.0-nope\r\n\r\n"}, true, 0, ""},
    };
    // In the broken cases the status is 0 and the body empty even where a 200 line arrived:
    // "short" is 5 of the 100 bytes announced, and "zz" is no hexadecimal chunk size. A partial
    // answer is never passed off as a real one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const ReceivedRequest&) { return c.reply; });
        HttpClient client;
        Result result;
        client.get(server.url("/x"), result.done());
        ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
        EXPECT_EQ(result.response.networkError, c.networkError);
        EXPECT_EQ(result.response.status, c.status);
        EXPECT_EQ(result.response.body, c.body);
        if (c.networkError) {
            EXPECT_FALSE(result.response.errorText.empty());
        }
        // Further passes give a repeated completion the chance to happen before the count is
        // checked.
        for (int i = 0; i < 20; ++i) client.service();
        EXPECT_EQ(result.calls, 1);
    }
}

TEST(HttpClient, RefusedConnectionIsANetworkErrorWithTheTransportText) {
    std::uint16_t closedPort;
    {
        // The server lives just long enough to yield a port number. Once the scope ends it no
        // longer listens there, so the connection is refused.
        ScriptedHttpServer server([](const ReceivedRequest&) { return ScriptedReply::http(200, ""); });
        closedPort = server.port();
    }
    HttpClient client;
    Result result;
    client.get("http://127.0.0.1:" + std::to_string(closedPort) + "/", result.done());
    ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
    EXPECT_TRUE(result.response.networkError);
    EXPECT_NE(result.response.errorText.find("127.0.0.1"), std::string::npos) << result.response.errorText;
}

TEST(HttpClient, GetKeepsEveryByteOfABinaryBody) {
    std::string bytes;
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: i = 0 gives
    // 0, i = 37 gives 259 & 255 = 3, and i = 256 is back at 0.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7) & 0xff);  // NULs included
    ScriptedHttpServer server([&](const ReceivedRequest&) {
        return ScriptedReply::http(200, bytes, "Content-Type: image/png\r\n");
    });
    HttpClient client;
    Result result;
    client.get(server.url("/avatar.png"), result.done());
    ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
    EXPECT_EQ(result.response.status, 200);
    // std::string compares by length and content, so a body cut at its first NUL would fail.
    EXPECT_EQ(result.response.body, bytes);
    EXPECT_EQ(server.requests().at(0).method, "GET");
    EXPECT_EQ(server.requests().at(0).target, "/avatar.png");
}

TEST(HttpClient, AnswerOverTheSizeBoundIsANetworkError) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        return ScriptedReply::http(200, std::string(5000, 'x'));
    });
    HttpClient client;
    Result result;
    HttpRequestOptions options;
    // The reply is five times this bound. The outcome must be an error that names the limit, with
    // none of the 5000 bytes delivered as a shortened body.
    options.maxBodyBytes = 1000;
    client.get(server.url(), result.done(), {}, options);
    ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
    EXPECT_TRUE(result.response.networkError);
    EXPECT_NE(result.response.errorText.find("1000"), std::string::npos);
    EXPECT_TRUE(result.response.body.empty());
}

TEST(HttpClient, FormPostSendsFieldsInOrderAsUtf8WithEmptyValuesKept) {
    // The literal is split before "d" because a hex escape takes in every hex digit that follows,
    // and \xB8d would be read as one number.
    const HttpFields fields = {
        {"user_id", "12"}, {"name", "\xC3\x9Cn\xC3\xAF c\xC3\xB8" "d & = +"}, {"empty", ""}, {"a", "z"}};
    // Each UTF-8 byte outside ASCII gets its own escape, so \xC3\x9C becomes %C3%9C. A space turns
    // into "+", which is why a real "+" has to be sent as %2B.
    const std::string expected = "user_id=12&name=%C3%9Cn%C3%AF+c%C3%B8d+%26+%3D+%2B&empty=&a=z";
    EXPECT_EQ(formEncode(fields), expected);
    EXPECT_EQ(formEncode({}), "");

    struct Case {
        bool chunked;
    } cases[] = {{true}, {false}};
    // Both ways of framing the body must deliver the same bytes; only the headers that describe
    // its length may differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunked ? "chunked" : "content-length");
        ScriptedHttpServer server([](const ReceivedRequest&) { return ScriptedReply::http(200, "{}"); });
        HttpClient client;
        Result result;
        HttpRequestOptions options;
        options.chunkedTransfer = c.chunked;
        client.postForm(server.url("/login.php"), fields, result.done(), {}, options);
        ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
        ASSERT_EQ(server.requestCount(), 1u);
        const ReceivedRequest r = server.requests()[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/login.php");
        EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.body, expected);
        EXPECT_EQ(r.chunked, c.chunked);
        // A chunked body carries its length in its chunks, so no Content-Length may go with it.
        // Otherwise the header must equal the encoded size, counted after escaping.
        EXPECT_EQ(r.header("content-length"), c.chunked ? "" : std::to_string(expected.size()));
        // An Expect header would announce that the client waits for an interim answer before
        // sending its body.
        EXPECT_EQ(r.header("expect"), "");
    }
}

TEST(HttpClient, JsonPostCarriesItsBodyTypeAndExtraHeaders) {
    ScriptedHttpServer server([](const ReceivedRequest&) { return ScriptedReply::http(200, "{}"); });
    HttpClient client;
    Result result;
    HttpRequestOptions options;
    // Each entry is a complete "Name: value" line. The lookup below uses lower case, as header
    // names do not depend on case.
    options.headers = {"X-Session-Ticket: abc"};
    options.chunkedTransfer = false;
    client.postJson(server.url("/v1/x"), R"({"k":"v"})", result.done(), {}, options);
    ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
    const ReceivedRequest r = server.requests().at(0);
    EXPECT_EQ(r.body, R"({"k":"v"})");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("x-session-ticket"), "abc");
}

TEST(HttpClient, CompletionRunsOnlyInsideServiceEvenForImmediateFailures) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        auto reply = ScriptedReply::http(200, "a");
        // The held reply keeps the first request open, so the checks before release() cannot be
        // overtaken by a fast server.
        reply.holdUntilReleased = true;
        return reply;
    });
    HttpClient client;
    Result answered, broken, chained;
    client.get(server.url(), [&](const HttpResponse& r) {
        answered.done()(r);
        // A request started from a completion runs like any other, in a later service().
        client.get(server.url(), chained.done());
        // Still inside the completion: starting the request must not run its callback on the spot.
        EXPECT_EQ(chained.calls, 0);
    });
    // A malformed URL can fail without any network wait, which makes it the likeliest to complete
    // inside get() itself. The sum on the next line shows that neither callback did.
    client.get("not a url at all", broken.done());
    EXPECT_EQ(answered.calls + broken.calls, 0);
    ASSERT_TRUE(serviceUntil(client, [&] { return server.requestCount() == 1; }));
    // The whole answer sits in the socket, but nothing runs until the client is serviced.
    server.release();
    // Waits for the server by sleeping alone, for roughly five seconds at most. Calling
    // serviceUntil() here would service the client and spoil the check that follows.
    for (int i = 0; i < 5000 && server.answered() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answered.calls, 0);
    // The chained request is started by the first completion, so its end implies that the first
    // one has run too.
    ASSERT_TRUE(serviceUntil(client, [&] { return chained.calls > 0; }));
    EXPECT_EQ(answered.calls, 1);
    EXPECT_EQ(broken.calls, 1);
    EXPECT_TRUE(broken.response.networkError);
    EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, SlowAnswerNeverBlocksService) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        auto reply = ScriptedReply::http(200, "late");
        reply.holdUntilReleased = true;
        return reply;
    });
    HttpClient client;
    Result result;
    client.get(server.url(), result.done());
    // Once the server has the request, the passes below run against a connection that is really
    // waiting for its answer.
    ASSERT_TRUE(serviceUntil(client, [&] { return server.requestCount() == 1; }));
    // Were service() to wait for the answer it would only return once the hold cap had let the
    // answer out, and the completion would already have run here.
    for (int i = 0; i < 50; ++i) client.service();
    EXPECT_EQ(result.calls, 0);
    server.release();
    ASSERT_TRUE(serviceUntil(client, [&] { return result.calls > 0; }));
    EXPECT_EQ(result.response.body, "late");
}

TEST(HttpClient, TimeOutOnlyWhenOneIsAsked) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        auto reply = ScriptedReply::http(200, "late");
        reply.holdUntilReleased = true;
        return reply;
    });
    HttpClient client;
    Result bounded, unbounded;
    HttpRequestOptions options;
    // Both replies are held, so only this limit can end the first request before release(). The
    // second sets no timeout and must still be waiting when the first has failed.
    options.timeout = std::chrono::milliseconds(200);
    client.get(server.url(), bounded.done(), {}, options);
    client.get(server.url(), unbounded.done());
    ASSERT_TRUE(serviceUntil(client, [&] { return bounded.calls > 0; }));
    EXPECT_TRUE(bounded.response.networkError);
    EXPECT_EQ(unbounded.calls, 0);
    server.release();
    ASSERT_TRUE(serviceUntil(client, [&] { return unbounded.calls > 0; }));
    EXPECT_EQ(unbounded.response.status, 200);
}

TEST(HttpClient, GoneOwnerOrCancelStopsTheRequestAndItsCompletion) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        auto reply = ScriptedReply::http(200, "x");
        reply.holdUntilReleased = true;
        return reply;
    });
    HttpClient client;
    Result owned, cancelled, unowned, stillOwned;
    // The test keeps the only shared_ptr to each owner. The client must not hold a strong
    // reference of its own, or owner.reset() below would not end the request.
    auto owner = std::make_shared<int>(0);
    auto otherOwner = std::make_shared<int>(0);
    client.get(server.url("/owned"), owned.done(), owner);
    const HttpRequestId id = client.get(server.url("/cancelled"), cancelled.done());
    client.get(server.url("/unowned"), unowned.done());
    client.get(server.url("/still-owned"), stillOwned.done(), otherOwner);
    // All four requests have reached the server before any is stopped, so this covers requests in
    // flight and not just queued ones.
    ASSERT_TRUE(serviceUntil(client, [&] { return server.requestCount() == 4; }));

    EXPECT_TRUE(client.cancel(id));
    // A second cancel of the same id reports false, as does the id 0, which stands for no request.
    EXPECT_FALSE(client.cancel(id));
    EXPECT_FALSE(client.cancel(0));
    owner.reset();
    // The pass lets the client notice that the owner is gone. Of four requests one was cancelled
    // and one lost its owner, which leaves two.
    client.service();
    EXPECT_EQ(client.pending(), 2u);

    server.release();
    ASSERT_TRUE(serviceUntil(client, [&] { return unowned.calls > 0 && stillOwned.calls > 0; }));
    // The wait ends with the two surviving requests, so these passes give the stopped ones time to
    // call back wrongly.
    for (int i = 0; i < 20; ++i) client.service();
    EXPECT_EQ(owned.calls, 0);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_EQ(unowned.calls, 1);
    EXPECT_EQ(stillOwned.calls, 1);
}

TEST(HttpClient, CancelFromACompletionAndDestroyWithRequestsInFlight) {
    ScriptedHttpServer server([](const ReceivedRequest& r) {
        ScriptedReply reply = ScriptedReply::http(200, "x");
        // Only "/late" is held; the two requests that cancel each other are answered at once.
        reply.holdUntilReleased = r.target == "/late";
        return reply;
    });
    // Declared outside the block so that it can still be read after the client has been destroyed.
    Result late;
    {
        HttpClient client;
        // Each completion cancels the other request; which one finishes first is up to the
        // server, and the other may have finished in the same service() already.
        HttpRequestId ids[2] = {0, 0};
        Result results[2];
        for (int i = 0; i < 2; ++i) {
            // Completions run only inside service(), so both ids are filled in before either
            // callback reads them. The index i is captured by value because the loop variable is
            // gone by then.
            ids[i] = client.get(server.url(), [&, i](const HttpResponse& r) {
                results[i].done()(r);
                client.cancel(ids[1 - i]);
            });
        }
        ASSERT_TRUE(serviceUntil(client, [&] { return results[0].calls + results[1].calls > 0; }));
        for (int i = 0; i < 50; ++i) client.service();
        // Exactly one may run, even if both answers arrived together: the cancel also has to drop
        // a completion that is ready but not yet delivered.
        EXPECT_EQ(results[0].calls + results[1].calls, 1);
        EXPECT_EQ(client.pending(), 0u);

        // Destroyed with a request in flight: nothing runs afterwards, nothing leaks (ASan).
        client.get(server.url("/late"), late.done());
        ASSERT_TRUE(serviceUntil(client, [&] { return server.requestCount() == 3; }));
    }
    // The answer is let out only now, with no client left to receive it.
    server.release();
    EXPECT_EQ(late.calls, 0);
}

TEST(HttpClient, RedirectIsFollowedAndAPostBodySentAgain) {
    ScriptedHttpServer server([](const ReceivedRequest& r) {
        // Status 307 asks for the same method and body at the new address, so the client must be
        // able to produce its body a second time, chunked or not.
        if (r.target == "/old") return ScriptedReply::http(307, "see /new", "Location: /new\r\n");
        return ScriptedReply::http(200, "moved:" + r.body);
    });
    HttpClient client;
    Result chunked, plain;
    HttpRequestOptions noChunks;
    noChunks.chunkedTransfer = false;
    client.postForm(server.url("/old"), {{"a", "1"}}, chunked.done());
    client.postForm(server.url("/old"), {{"b", "2"}}, plain.done(), {}, noChunks);
    ASSERT_TRUE(serviceUntil(client, [&] { return chunked.calls > 0 && plain.calls > 0; }));
    EXPECT_EQ(chunked.response.body, "moved:a=1");
    EXPECT_EQ(plain.response.body, "moved:b=2");
    // Two posts, each sent once to "/old" and once to "/new".
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST(HttpClient, AThrowingCompletionLeavesTheClientWorking) {
    // The reply repeats the request's target, so each body shows which request it belongs to.
    ScriptedHttpServer server([](const ReceivedRequest& r) { return ScriptedReply::http(200, r.target); });
    HttpClient client;
    Result before, after;
    client.get(server.url("/throws"), [](const HttpResponse&) { throw std::runtime_error("completion failed"); });
    client.get(server.url("/before"), before.done());
    bool threw = false;
    ASSERT_TRUE(serviceUntil(client, [&] {
        if (threw) return true;
        try {
            client.service();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        return threw;
    }));
    // One request was started before the exception and one after it. Both must finish, so neither
    // the existing work nor new work may be lost.
    client.get(server.url("/after"), after.done());
    ASSERT_TRUE(serviceUntil(client, [&] { return before.calls > 0 && after.calls > 0; }))
        << "one throwing completion stopped every later one";
    EXPECT_EQ(before.response.body, "/before");
    EXPECT_EQ(after.response.body, "/after");
    // The request whose completion threw must not stay counted as pending either.
    EXPECT_EQ(client.pending(), 0u);
}
