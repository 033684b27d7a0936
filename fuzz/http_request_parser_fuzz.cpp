// libFuzzer target for our request parser over Beast's: bytes fed in pieces of varying size, as a
// socket delivers them. Whatever it accepts must respect the limits and split the target exactly.
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <cstdlib>

#include "server/http/http_server.h"
#include "server/http/request_parser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ludo::server::http;
    if (size < 1) return 0;
    // The first byte picks the piece size; small limits make them reachable.
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    Limits limits;
    limits.headerBytes = 512;
    limits.headerFields = 8;
    limits.bodyBytes = 256;
    RequestParser parser(limits);
    parser.eager(true);
    std::string pending;
    boost::system::error_code ec;
    std::size_t offset = 0;
    while (!parser.is_done()) {
        if (offset < size) {
            const std::size_t n = std::min(piece, size - offset);
            pending.append(reinterpret_cast<const char*>(data) + offset, n);
            offset += n;
        } else {
            // As Beast's own reader does: end of stream before any byte is no message at all.
            if (parser.got_some()) parser.put_eof(ec);
            break;
        }
        const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
        if (ec == boost::beast::http::error::need_more) {
            ec = {};
        } else if (ec) {
            break;
        }
        pending.erase(0, used);
        if (pending.size() > 2048) break;  // a socket reader's buffer would be full
    }
    if (ec) {
        const Refusal refusal = parser.refusalFor(ec);
        check(refusal.status == 0 || refusal.status == 400 || refusal.status == 413 || refusal.status == 431);
        return 0;
    }
    if (!parser.is_done()) return 0;
    const Request& request = parser.request();
    check(request.body.size() <= limits.bodyBytes);
    check(request.headers.size() <= limits.headerFields);
    check(request.query.empty() ? (request.target == request.path || request.target == request.path + "?")
                                : request.target == request.path + "?" + request.query);
    check(request.path.find('?') == std::string::npos);
    for (const auto& [name, value] : request.headers)
        for (char c : name) check(!(c >= 'A' && c <= 'Z'));
    return 0;
}
