/*
 * Turns the callbacks Beast makes during a read into one filled Request: the request line first,
 * then each header field, then the body in pieces. Whole and chunked bodies meet in append, which
 * enforces the size cap. A callback stops the read by setting ec, and refusalFor later maps that
 * error, or one of Beast's own, to an answer.
 */
#include "server/http/request_parser.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cctype>

#include "server/http/http_server.h"

namespace ludo::server::http {

namespace beasthttp = boost::beast::http;
using boost::system::error_code;

RequestParser::RequestParser(const Limits& limits)
    : maxFields_(limits.headerFields), maxBody_(limits.bodyBytes) {
    header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    body_limit(limits.bodyBytes);
}

void RequestParser::on_request_impl(beasthttp::verb, boost::beast::string_view methodText,
                                    boost::beast::string_view target, int, error_code&) {
    // Copied because the views point into the read buffer and hold only during this callback.
    request_.method.assign(methodText.data(), methodText.size());
    request_.target.assign(target.data(), target.size());
    // Splits at the first '?': "/a?b?c" gives path "/a" and query "b?c". Without a '?', npos makes
    // substr take the whole target as path.
    const auto mark = request_.target.find('?');
    request_.path = request_.target.substr(0, mark);
    request_.query = mark == std::string::npos ? std::string() : request_.target.substr(mark + 1);
}

void RequestParser::on_response_impl(int, boost::beast::string_view, int, error_code& ec) {
    ec = beasthttp::error::bad_method;  // a request parser never reads a status line
}

void RequestParser::on_field_impl(beasthttp::field name, boost::beast::string_view nameText,
                                  boost::beast::string_view value, error_code& ec) {
    // Checked before storing, so with a limit of 64 the 65th field ends the read. The flag lets
    // refusalFor tell this apart from Beast's own header_limit error.
    if (request_.headers.size() >= maxFields_) {
        tooManyFields_ = true;
        ec = beasthttp::error::header_limit;
        return;
    }
    std::string lower(nameText.data(), nameText.size());
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request_.headers.emplace_back(std::move(lower), std::string(value.data(), value.size()));
    if (name == beasthttp::field::expect && beasthttp::token_list{value}.exists("100-continue"))
        expectContinue_ = true;
}

void RequestParser::on_header_impl(error_code&) {}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& contentLength, error_code&) {
    // The announced length is only a claim, so the reservation is capped at maxBody_. A chunked
    // body announces none and grows as it arrives.
    if (contentLength)
        request_.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*contentLength, maxBody_)));
}

std::size_t RequestParser::append(boost::beast::string_view body, error_code& ec) {
    // The stored body never exceeds maxBody_, so the subtraction cannot wrap. With a cap of 1000
    // and 900 held, 100 more bytes fit; 101 are refused whole, with nothing stored.
    if (body.size() > maxBody_ - request_.body.size()) {
        ec = beasthttp::error::body_limit;
        return 0;
    }
    request_.body.append(body.data(), body.size());
    return body.size();
}

std::size_t RequestParser::on_body_impl(boost::beast::string_view body, error_code& ec) {
    return append(body, ec);
}

void RequestParser::on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) {}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                              error_code& ec) {
    return append(body, ec);
}

void RequestParser::on_finish_impl(error_code&) {}

Refusal RequestParser::refusalFor(const error_code& ec) const {
    if (ec == beasthttp::error::header_limit && tooManyFields_)
        return {431, "the request has too many header fields"};
    if (ec == beasthttp::error::header_limit) return {431, "the request header is too large"};
    if (ec == beasthttp::error::body_limit) return {413, "the request body is too large"};
    if (ec == beasthttp::error::buffer_overflow) return {431, "a request line is too long"};
    // Must come before the category test: these two share Beast's HTTP category and would
    // otherwise be answered with a 400.
    if (ec == beasthttp::error::end_of_stream || ec == beasthttp::error::partial_message) return {};
    // Catches the remaining parse errors, so the specific ones have to be tested above. Errors of
    // other categories, such as socket errors, fall through to status 0.
    if (ec.category() == beasthttp::make_error_code(beasthttp::error::bad_method).category())
        return {400, "the request is not valid HTTP/1.1"};
    return {};
}

}  // namespace ludo::server::http
