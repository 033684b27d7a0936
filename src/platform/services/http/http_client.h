// The platform HTTP client: form and JSON POSTs and GETs of bytes over libcurl's multi interface.
// Nothing here blocks: a request is only queued by the call that starts it, transfers advance in
// service() (once per frame, on the main thread), and every completion runs inside service().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/serviced.h"

namespace ludo {

// How one request ended. Exactly one of the two classes applies:
//  - networkError: the transport failed (no connection, name lookup, TLS, dropped connection,
//    malformed answer, time-out); errorText is the transport's own message; status is 0.
//  - otherwise the server answered: status is the HTTP status (any value, 4xx/5xx included) and
//    body holds the answer's bytes exactly as received (after content decoding).
struct HttpResponse {
    bool networkError = false;
    std::string errorText;
    long status = 0;
    std::string body;
};

using HttpRequestId = std::uint64_t;  // 0 is never a request
using HttpFields = std::vector<std::pair<std::string, std::string>>;
using HttpDone = std::function<void(const HttpResponse&)>;

struct HttpRequestOptions {
    // Zero: no client time-out; the request ends when the transport reports success or failure.
    std::chrono::milliseconds timeout{0};
    // POST bodies go out with chunked transfer encoding unless switched off (then Content-Length).
    bool chunkedTransfer = true;
    // Extra request headers, "Name: value".
    std::vector<std::string> headers;
    // An answer larger than this ends as a network error instead of growing without bound.
    std::size_t maxBodyBytes = 64u << 20;
};

// application/x-www-form-urlencoded: fields in the given order, UTF-8 bytes percent-encoded,
// space as '+', empty values kept as "name=".
std::string formEncode(const HttpFields& fields);

class HttpClient final : public FrameServiced {
public:
    HttpClient();
    // Drops every request still running; none of their completions runs.
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Each starts a request and returns its id. `owner` bounds the request's life: once it has
    // expired the request is cancelled and `done` never runs (an empty owner means no bound).
    // `done` runs once, later, inside service(); never inside this call.
    HttpRequestId postForm(const std::string& url, const HttpFields& fields, HttpDone done,
                           std::weak_ptr<void> owner = {}, HttpRequestOptions options = {});
    HttpRequestId postJson(const std::string& url, std::string json, HttpDone done,
                           std::weak_ptr<void> owner = {}, HttpRequestOptions options = {});
    HttpRequestId get(const std::string& url, HttpDone done, std::weak_ptr<void> owner = {},
                      HttpRequestOptions options = {});

    // Stops the request; its completion will not run. False when it is unknown or already
    // completed. Safe inside a completion.
    bool cancel(HttpRequestId id);

    // Requests started and not yet completed or cancelled.
    std::size_t pending() const;

    // Advances transfers and runs the completions of finished requests, in finishing order.
    // Completions may start or cancel requests; they must not destroy this client. A completion
    // that throws ends this call with its exception (the engine logs it); the completions still
    // waiting run at the next service(), and the client keeps working.
    void service() override;

private:
    struct Impl;
    HttpRequestId start(std::string method, const std::string& url, std::string body,
                        std::string contentType, HttpDone done, std::weak_ptr<void> owner,
                        HttpRequestOptions options);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ludo
