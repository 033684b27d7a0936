// Beast's HTTP/1.1 request parser, filling our Request directly: names lower-cased, the target
// split at '?', and the limits Beast lacks (a header field count) added to the ones it has (header
// size, decoded body size, which counts chunked bodies too). One parser reads one request.
#pragma once

#include <boost/beast/http/basic_parser.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>

#include "server/http/http_types.h"

namespace ludo::server::http {

struct Limits;

// The status a refused request is answered with (400, 413 or 431) and a sentence saying why;
// status 0 for errors that only end the connection (end of stream, deadline, reset).
struct Refusal {
    int status = 0;
    const char* message = "";
};

class RequestParser final : public boost::beast::http::basic_parser<true> {
public:
    explicit RequestParser(const Limits& limits);

    // The request read so far; whole once is_done(). remoteAddress is left for the caller.
    Request& request() { return request_; }
    // True when the request asked for "100-continue" before its body.
    bool expectsContinue() const { return expectContinue_; }
    // What to answer for an error this parser's reading ended with.
    Refusal refusalFor(const boost::system::error_code& ec) const;

private:
    void on_request_impl(boost::beast::http::verb method, boost::beast::string_view methodText,
                         boost::beast::string_view target, int version,
                         boost::system::error_code& ec) override;
    void on_response_impl(int, boost::beast::string_view, int, boost::system::error_code& ec) override;
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view nameText,
                       boost::beast::string_view value, boost::system::error_code& ec) override;
    void on_header_impl(boost::system::error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength,
                           boost::system::error_code& ec) override;
    std::size_t on_body_impl(boost::beast::string_view body, boost::system::error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t size, boost::beast::string_view extensions,
                              boost::system::error_code& ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t remain, boost::beast::string_view body,
                                   boost::system::error_code& ec) override;
    void on_finish_impl(boost::system::error_code& ec) override;

    std::size_t append(boost::beast::string_view body, boost::system::error_code& ec);

    Request request_;
    std::size_t maxFields_;
    std::size_t maxBody_;
    bool expectContinue_ = false;
    bool tooManyFields_ = false;  // reported to Beast as its header_limit error
};

}  // namespace ludo::server::http
