// The request and answer a route handler sees, independent of the HTTP library underneath. The
// server layer (http_server.h) parses, bounds and times every request before a handler runs, and
// writes the answer back with the connection's keep-alive rules.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ludo::server::http {

struct Request {
    std::string method;         // "GET", "POST", ... as sent
    std::string target;         // path and query as sent, e.g. "/deposit.php?amount=10"
    std::string path;           // target before '?', not percent-decoded
    std::string query;          // target after '?', empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
    std::string body;           // complete body, already bounded by the server's limits
    std::string remoteAddress;  // peer IP address as text, for per-address limits

    // First header of that (lower-case) name, or empty.
    const std::string& header(std::string_view lowerName) const {
        static const std::string none;
        for (const auto& [name, value] : headers)
            if (name == lowerName) return value;
        return none;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Location
};

// Called on one of the server's worker threads, possibly on several at once; it may block on
// storage (never on the network). An exception escaping it is logged and answered with a 500.
using Handler = std::function<Response(const Request&)>;

}  // namespace ludo::server::http
