// The HTTP server layer against raw sockets: routing, keep-alive, every limit and deadline, the
// connection caps, handlers kept off the I/O threads, and a clean stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/http_server.h"
#include "server/http/raw_http_client.h"

namespace ludo::server::http {
namespace {

using namespace std::chrono_literals;
using test::RawHttpConnection;
using test::RawReply;

// Lines in extra must carry their own line ends, because the blank line that closes the header
// follows directly.
std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: t\r\n" + extra + "\r\n";
}

// The declared length is taken from the body, so the two agree. Tests that need chunked or
// incomplete bodies write the request by hand.
std::string post(const std::string& target, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Echoes what the handler saw: method, path, query, a header, the body and the peer address.
Response echo(const Request& request) {
    Response response;
    response.contentType = "text/plain";
    // Empty parts still get their separators, so a test can look for "|one|" and match a whole
    // field.
    response.body = request.method + "|" + request.path + "|" + request.query + "|" +
                    request.header("x-probe") + "|" + request.body + "|" + request.remoteAddress;
    response.headers.emplace_back("X-Echo", "yes");
    return response;
}

// Besides the echo, these routes misbehave on purpose, to show how the server handles a handler
// that throws or fills in an unusable response.
Router echoRouter() {
    Router router;
    router.get("/echo", echo).post("/echo", echo);
    router.get("/throw", [](const Request&) -> Response { throw std::runtime_error("boom"); });
    router.get("/bad-status", [](const Request&) {
        Response response;
        // Not a three-digit HTTP status; the client is expected to get a 500 instead.
        response.status = 42;
        return response;
    });
    router.get("/bad-header", [](const Request&) {
        Response response;
        // The first value contains a line break that would start a header of its own, and the
        // second name contains a blank. Both must be left out while X-Fine still goes out with a
        // 200.
        response.headers = {{"X-Evil", "a\r\nSet-Cookie: stolen"}, {"Bad Name", "v"}, {"X-Fine", "ok"}};
        return response;
    });
    return router;
}

std::unique_ptr<Server> startServer(Router router, ServerOptions options = {}) {
    options.bind = "127.0.0.1";
    // Port 0 lets the system pick a free port, which the tests then read from server->port(). Bind
    // and port are overwritten whatever the caller passed.
    options.port = 0;
    std::string error;
    auto server = Server::start(std::move(options), std::move(router), error);
    // Throwing fails the test with the server's own message before a null server can be used.
    if (!server) throw std::runtime_error(error);
    return server;
}

TEST(HttpServer, RoutesByMethodAndExactPath) {
    auto server = startServer(echoRouter());
    struct Case {
        std::string request;
        int status;
        std::string bodyPart;
    } cases[] = {
        {get("/echo?a=1&b", "X-Probe: P\r\n"), 200, "GET|/echo|a=1&b|P||127.0.0.1"},
        {post("/echo", "hello"), 200, "POST|/echo|||hello|127.0.0.1"},
        {get("/echo/"), 404, R"("code":"NotFound")"},
        {get("/nothing"), 404, "no such route"},
        {"DELETE /echo HTTP/1.1\r\nHost: t\r\n\r\n", 405, R"("code":"MethodNotAllowed")"},
        {get("/throw"), 500, R"("code":"Internal")"},
        {get("/bad-status"), 500, R"("code":"Internal")"},
        {get("/bad-header"), 200, ""},
    };
    // One connection carries all the cases in turn, so the 404, 405 and 500 answers must leave it
    // open for the next request.
    RawHttpConnection connection(server->port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_TRUE(connection.send(c.request));
        RawReply reply = connection.read();
        EXPECT_EQ(reply.status, c.status);
        // An empty bodyPart is found in any body, so the /bad-header case checks just status and
        // headers.
        EXPECT_NE(reply.body.find(c.bodyPart), std::string::npos) << reply.body;
        if (c.status == 200 && c.request.find("/echo") != std::string::npos) {
            EXPECT_EQ(reply.header("x-echo"), "yes");
        }
        if (c.request.find("/bad-header") != std::string::npos) {
            EXPECT_EQ(reply.header("x-fine"), "ok");
            EXPECT_EQ(reply.header("x-evil"), "");
            EXPECT_EQ(reply.header("set-cookie"), "");
            EXPECT_EQ(reply.header("bad name"), "");
        }
        if (c.status == 405) {
            EXPECT_EQ(reply.header("allow"), "GET, POST");
        }
    }
}

TEST(HttpServer, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
    auto server = startServer(echoRouter());
    RawHttpConnection connection(server->port());
    // All three requests leave in one send. Each read() takes one answer and keeps surplus bytes
    // for the next call, so the order of the checks is the order of the answers.
    ASSERT_TRUE(connection.send(post("/echo", "one") + post("/echo", "two") + get("/echo?three")));
    EXPECT_NE(connection.read().body.find("|one|"), std::string::npos);
    EXPECT_NE(connection.read().body.find("|two|"), std::string::npos);
    EXPECT_NE(connection.read().body.find("|three|"), std::string::npos);
    // HTTP/1.0 without keep-alive, and "Connection: close", end the connection after the answer.
    ASSERT_TRUE(connection.send(get("/echo", "Connection: close\r\n")));
    EXPECT_EQ(connection.read().status, 200);
    EXPECT_TRUE(connection.closedByPeer(2s));
    RawHttpConnection old(server->port());
    // Has no Host field either, which HTTP/1.0 does not require.
    ASSERT_TRUE(old.send("GET /echo HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(old.read().status, 200);
    EXPECT_TRUE(old.closedByPeer(2s));
}

TEST(HttpServer, ChunkedBodiesAndExpectContinue) {
    auto server = startServer(echoRouter());
    RawHttpConnection connection(server->port());
    // Chunks of 3 and 2 bytes join to "abcde"; the extension after the second size must not end up
    // in the body, and the zero chunk ends it.
    ASSERT_TRUE(connection.send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n"));
    EXPECT_NE(connection.read().body.find("|abcde|"), std::string::npos);
    // The end of a chunked body arriving in pieces, the trailer last.
    for (const char* piece : {"POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n0\r", "\nX",
                              "-Trailer: t\r\n", "\r\n"}) {
        ASSERT_TRUE(connection.send(piece));
        // The pause lets the pieces arrive separately. The cuts fall between the CR and LF after
        // the zero chunk and inside the trailer's name, so the parser must resume in the middle of
        // both.
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_EQ(connection.read().status, 200);
    ASSERT_TRUE(connection.send("POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                                "Content-Length: 4\r\n\r\n"));
    // The body is held back until this interim answer arrives. It has no Content-Length, so read()
    // returns it with an empty body and leaves the final answer for the next read().
    EXPECT_EQ(connection.read(2s).status, 100);
    ASSERT_TRUE(connection.send("body"));
    EXPECT_NE(connection.read().body.find("|body|"), std::string::npos);
}

TEST(HttpServer, RefusesRequestsOverTheLimitsAndClosesTheConnection) {
    ServerOptions options;
    options.limits.headerBytes = 1024;
    options.limits.headerFields = 8;
    options.limits.bodyBytes = 100;
    auto server = startServer(echoRouter(), options);
    std::string manyFields;
    // Nine fields and Host make ten, over the limit of 8, while their bytes stay well below 1024.
    for (int i = 0; i < 9; ++i) manyFields += "X-F" + std::to_string(i) + ": v\r\n";
    // In the chunked case hex 40 is 64 bytes: either chunk fits the limit of 100, but their sum of
    // 128 does not, so the limit has to apply to the running total.
    struct Case {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"header too large", get("/echo", "X-Big: " + std::string(1100, 'a') + "\r\n"), 431},
        {"too many fields", get("/echo", manyFields), 431},
        {"declared body too large", post("/echo", std::string(101, 'b')), 413},
        {"chunked body too large",
         "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'c') +
             "\r\n40\r\n" + std::string(64, 'c') + "\r\n0\r\n\r\n",
         413},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"bad chunk size", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, since a refusal closes the one it came on.
        RawHttpConnection connection(server->port());
        // The result is ignored because the server may refuse and close before it has taken all
        // the bytes; the answer is what counts.
        connection.send(c.request);
        RawReply reply = connection.read();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("connection"), "close");
        EXPECT_TRUE(connection.closedByPeer(2s));
    }
    // Exactly at the limits is fine.
    RawHttpConnection connection(server->port());
    ASSERT_TRUE(connection.send(post("/echo", std::string(100, 'd'))));
    EXPECT_EQ(connection.read().status, 200);
}

// Streams a body or a header until the server stops it; returns the bytes it managed to send.
std::size_t streamUntilRefused(RawHttpConnection& connection, const std::string& start,
                               const std::string& piece, std::size_t maxBytes) {
    // Counts whole pieces that send() accepted, without the start. Accepted bytes may still sit in
    // socket buffers, so the count can be higher than what the server read.
    std::size_t sent = 0;
    if (!connection.send(start)) return sent;
    while (sent < maxBytes && connection.send(piece)) sent += piece.size();
    return sent;
}

TEST(HttpServer, EndlessChunkedBodyAndHeaderStreamsAreCutOffEarly) {
    auto server = startServer(echoRouter());  // default limits: 8 KiB header, 256 KiB body
    constexpr std::size_t kHundredMiB = 100u << 20;
    // The size line is hexadecimal: 10000 is 65536 bytes, matching the data. Four chunks make
    // exactly 256 KiB, so the fifth goes over the body limit.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    {
        RawHttpConnection connection(server->port());
        const std::size_t sent = streamUntilRefused(
            connection, "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, kHundredMiB);
        EXPECT_LT(sent, kHundredMiB);
        // The answer must still reach a client that was cut off while sending.
        EXPECT_EQ(connection.read().status, 413);
    }
    {
        RawHttpConnection connection(server->port());
        // A filler line is 10 + 990 + 2 = 1002 bytes, so the ninth takes the header past 8 KiB.
        // The blank line never comes, so the server has to refuse an unfinished header.
        const std::size_t sent = streamUntilRefused(connection, "GET /echo HTTP/1.1\r\n",
                                                    "X-Filler: " + std::string(990, 'h') + "\r\n", kHundredMiB);
        EXPECT_LT(sent, kHundredMiB);
        EXPECT_EQ(connection.read().status, 431);
    }
    // The server runs inside the test process, so these figures include it. The peak covers the
    // whole life of the process, earlier tests too.
    const auto memory = test::processMemory();
    std::printf("resident memory after the streams: %.1f MB (peak %.1f MB)\n", memory.rss / 1e6, memory.peak / 1e6);
    EXPECT_LT(memory.peak, 100u * 1000 * 1000);
}

TEST(HttpServer, SlowClientsDoNotHoldUpOthers) {
    ServerOptions options;
    // All 200 slow connections come from the same address, so the cap per address has to be out of
    // the way.
    options.limits.connectionsPerAddress = 1000;
    auto server = startServer(echoRouter(), options);
    // Held by pointer because a connection can be neither copied nor moved; keeping them here
    // keeps them open during the measurement.
    std::vector<std::unique_ptr<RawHttpConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawHttpConnection>(server->port()));
        // Odd ones stop before the blank line that ends the header; even ones announce 10 body
        // bytes and send 2. Both leave the server waiting for more.
        slow.back()->send(i % 2 ? "GET /echo HTTP/1.1\r\nHost: t\r\n" : "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
    }
    // Started before connecting, so the time covers the accept as well as the answer.
    const auto begin = std::chrono::steady_clock::now();
    RawHttpConnection normal(server->port());
    ASSERT_TRUE(normal.send(get("/echo")));
    EXPECT_EQ(normal.read().status, 200);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin);
    std::printf("answered with 200 slow connections open in %.2f ms\n", took.count());
    EXPECT_LT(took.count(), 1000.0);
}

TEST(HttpServer, ReadAndIdleDeadlinesCloseTheConnection) {
    ServerOptions options;
    options.limits.readTimeout = 300ms;
    options.limits.idleTimeout = 200ms;
    auto server = startServer(echoRouter(), options);
    // A request trickling in is cut at the read deadline, though bytes keep coming.
    RawHttpConnection trickle(server->port());
    const auto begin = std::chrono::steady_clock::now();
    trickle.send("GET /echo HTTP/1.1\r\n");
    bool open = true;
    // Sends a line every 50 ms for up to 2 s. A deadline that restarted with each arrival would
    // not fire here; one counted for the whole request cuts it after about 300 ms.
    for (int i = 0; i < 40 && open; ++i) {
        std::this_thread::sleep_for(50ms);
        open = trickle.send("X: y\r\n");
    }
    // A send can still succeed just after the peer has closed, so either a failed send or a close
    // seen by reading counts.
    EXPECT_TRUE(!open || trickle.closedByPeer(1s));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
    // An idle keep-alive connection is closed after the idle timeout.
    RawHttpConnection idle(server->port());
    ASSERT_TRUE(idle.send(get("/echo")));
    EXPECT_EQ(idle.read().status, 200);
    EXPECT_TRUE(idle.closedByPeer(2s));
}

TEST(HttpServer, CapsConnectionsPerAddressAndInTotal) {
    ServerOptions options;
    options.limits.connectionsPerAddress = 2;
    options.limits.connectionsTotal = 3;
    auto server = startServer(echoRouter(), options);
    RawHttpConnection a1(server->port()), a2(server->port());
    ASSERT_TRUE(a1.send(get("/echo")) && a2.send(get("/echo")));
    // Reading both answers makes sure the two connections have been accepted and counted before
    // the third arrives. Kept alive, they go on holding their places.
    EXPECT_EQ(a1.read().status, 200);
    EXPECT_EQ(a2.read().status, 200);
    {
        RawHttpConnection a3(server->port());
        // Nothing was sent on this connection: the refusal comes on connecting, without waiting
        // for a request.
        RawReply refused = a3.read();
        EXPECT_EQ(refused.status, 503);
        EXPECT_TRUE(a3.closedByPeer(2s));
    }
    // Another address still gets in, up to the total.
    RawHttpConnection b1(server->port(), "127.0.0.2");
    ASSERT_TRUE(b1.send(get("/echo")));
    RawReply served = b1.read();
    EXPECT_EQ(served.status, 200);
    // The echoed peer address confirms that the server saw the second address.
    EXPECT_NE(served.body.find("127.0.0.2"), std::string::npos);
    // This is just the second connection from its address, within the cap of 2, so the refusal
    // must come from the total: 2 + 2 is over 3.
    RawHttpConnection b2(server->port(), "127.0.0.2");
    EXPECT_EQ(b2.read().status, 503);
}

TEST(HttpServer, BlockedHandlersLeaveTheIoThreadFree) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> entered{0};
    Router router;
    router.get("/block", [&](const Request&) {
        // Counted before the wait, so a count of 2 means both worker threads are taken. The
        // handler uses the test's locals by reference; they are declared before the server and so
        // outlive it.
        ++entered;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
        return Response{};
    });
    ServerOptions options;
    options.ioThreads = 1;
    options.workerThreads = 2;
    auto server = startServer(std::move(router), options);
    RawHttpConnection blocked1(server->port()), blocked2(server->port());
    blocked1.send(get("/block"));
    blocked2.send(get("/block"));
    // Waits at most 200 * 5 ms = 1 s for both handlers to start.
    for (int i = 0; i < 200 && entered < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(entered, 2);
    RawHttpConnection other(server->port());
    other.send(get("/missing"));
    // With both workers blocked, a 404 within 2 s shows that the single I/O thread still accepts,
    // reads and answers.
    EXPECT_EQ(other.read(2s).status, 404);
    {
        // The flag changes under the mutex, so a handler cannot miss the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_EQ(blocked1.read().status, 200);
    EXPECT_EQ(blocked2.read().status, 200);
}

TEST(HttpServer, StopWaitsForRunningHandlersAndClosesConnections) {
    std::atomic<bool> finished{false};
    std::atomic<bool> entered{false};
    Router router;
    router.get("/slow", [&](const Request&) {
        entered = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
        return Response{};
    });
    auto server = startServer(std::move(router));
    // The idle connection never sends a request, so stop() must also close connections that have
    // no handler running.
    RawHttpConnection idle(server->port()), busy(server->port());
    busy.send(get("/slow"));
    // Stopping before the handler has started would prove nothing, so the test first waits until
    // it is inside its 200 ms sleep.
    for (int i = 0; i < 200 && !entered; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(entered);
    server->stop();
    // Already true when stop() returns, so stop() waited for the handler to finish.
    EXPECT_TRUE(finished);
    EXPECT_EQ(server->openConnections(), 0u);
    EXPECT_TRUE(idle.closedByPeer(1s));
    // Stopping a stopped server must do no harm.
    server->stop();
}

TEST(HttpServer, ATakenPortFailsTheStartAndNamesIt) {
    auto first = startServer(echoRouter());
    ServerOptions options;
    // Calls Server::start directly below, because startServer would replace this port with 0.
    options.port = first->port();
    std::string error;
    EXPECT_EQ(Server::start(options, echoRouter(), error), nullptr);
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first->port())), std::string::npos) << error;
    // The .invalid domain is reserved and does not resolve, so this start fails on the host name,
    // whatever the port.
    options.bind = "no-such-host.invalid";
    EXPECT_EQ(Server::start(options, echoRouter(), error), nullptr);
}

}  // namespace
}  // namespace ludo::server::http
