// The HTTP server layer of the services: Boost.Beast over Boost.Asio, asynchronous, so a slow or
// idle client costs a socket and never a thread. Every request is bounded here, once for every
// route (header size and field count, body size whatever the transfer encoding, a read deadline),
// connections are capped per address and in total, and route handlers run on a worker pool, never
// on the I/O threads. Beast itself stays inside http_server.cpp and request_parser.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/http/http_types.h"

namespace ludo::server::http {

struct Limits {
    std::size_t headerBytes = 8 * 1024;    // request line and every header field together
    std::size_t headerFields = 64;         // header fields per request
    std::size_t bodyBytes = 256 * 1024;    // decoded body, Content-Length or chunked alike
    // From the first byte of a request until its body is complete; a connection that has not sent
    // a whole request by then is closed.
    std::chrono::milliseconds readTimeout{10000};
    // How long a keep-alive connection may sit between requests.
    std::chrono::milliseconds idleTimeout{5000};
    // For writing one answer to a client that does not read it.
    std::chrono::milliseconds writeTimeout{10000};
    std::size_t connectionsPerAddress = 128;
    // Also kept below the process's open-file limit at start.
    std::size_t connectionsTotal = 4096;
};

// Builds the answer the layer gives itself (a refused request, no such route, a failed handler).
// status is 400, 404, 405, 408, 413, 431, 500 or 503; message is a short English sentence.
using ErrorResponder = std::function<Response(int status, std::string_view message)>;

// The default ErrorResponder: {"error": {"code": C, "message": M}} with C "NotFound" for 404,
// "MethodNotAllowed" for 405, "Unavailable" for 503, "Internal" for 500, else "InvalidRequest".
Response jsonError(int status, std::string_view message);

struct ServerOptions {
    std::string name = "http";             // in log lines
    std::string bind = "127.0.0.1";        // an IP address or a host name
    std::uint16_t port = 0;                // 0 = any free port
    Limits limits;
    unsigned ioThreads = 0;                // 0 = one per core
    unsigned workerThreads = 0;            // handler threads; 0 = one per core, at least 2
    ErrorResponder errorResponder = jsonError;
};

// Method plus exact path to a handler. Unknown paths are answered 404, a known path asked with
// another method 405 (with an Allow header). Built before start, read-only afterwards. A handler's
// answer with a status outside 100-599 is sent as a 500, and an answer header whose name is not an
// HTTP token or whose value holds a line break is dropped; both are logged.
class Router {
public:
    // A second handler for the same method and path replaces the first.
    Router& add(std::string method, std::string path, Handler handler);
    Router& get(std::string path, Handler handler) { return add("GET", std::move(path), std::move(handler)); }
    Router& post(std::string path, Handler handler) { return add("POST", std::move(path), std::move(handler)); }

    struct Match {
        const Handler* handler = nullptr;  // null when status says why not
        int status = 200;                  // 404 or 405 when no handler
        std::string allow;                 // for a 405: the methods the path takes, comma-separated
    };
    Match find(std::string_view method, std::string_view path) const;

private:
    std::map<std::string, std::map<std::string, Handler>, std::less<>> routes_;  // path -> method
};

class Server {
public:
    // Listens and starts serving. Returns nothing and fills error (naming the address and port)
    // when the address cannot be resolved or the port is taken.
    static std::unique_ptr<Server> start(ServerOptions options, Router router, std::string& error);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;           // the port bound, also when 0 was asked
    const std::string& address() const;   // the address bound, as text
    // Connections open right now, admitted or being refused.
    std::size_t openConnections() const;

    // Stops accepting, closes every connection, waits for running handlers and joins every
    // thread. Answers in flight are dropped. Safe to call twice; never from a handler.
    void stop();

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ludo::server::http
