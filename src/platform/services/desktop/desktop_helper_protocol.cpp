/*
 * Translates between the helper's typed messages and single lines of JSON, in both directions.
 * Encoding picks the "op" name from the message type and writes its fields. Decoding goes the
 * other way: parseObject checks the line and finds "op", a Reader collects the fields, and finish
 * returns either the message or the first error. The names and fields in each encoder must match
 * those in its decoder, since a missing or mistyped field refuses the whole line. The newline that
 * ends a line is not added here; the sender adds it.
 */
#include "platform/services/desktop/desktop_helper_protocol.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ludo {

namespace {

using nlohmann::json;

// Indent -1 selects the compact form without line breaks, and the false leaves non-ASCII
// characters as UTF-8.
std::string dumpLine(const json& j) {
    // Replacing bad UTF-8 keeps the writer total; JSON escapes every newline inside strings, so
    // the result is always exactly one line.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads the fields of one message and remembers the first thing wrong with it.
class Reader {
public:
    // Keeps only a reference, so the JSON value must outlive the reader.
    explicit Reader(const json& j) : j_(j) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The first reason wins, so a decoder can read all its fields without checking after each one.
    // For an "open" line with id 0 and no "url", the error is "id" out of range; the missing url
    // is not mentioned.
    void fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
    }

    // Accepts whole numbers from 1 up. Zero is refused, as it is also what a failed read returns;
    // 1.0 is refused too, because JSON parsing makes it a floating-point number.
    DesktopId id() {
        const auto it = j_.find("id");
        if (it == j_.end() || !it->is_number_integer()) {
            fail("\"id\" missing or not an integer");
            return 0;
        }
        // Numbers above int64 arrive as number_unsigned; read each kind on its own type.
        const bool inRange = it->is_number_unsigned()
                                 ? it->get<std::uint64_t>() >= 1 &&
                                       it->get<std::uint64_t>() <= std::numeric_limits<DesktopId>::max()
                                 : it->get<std::int64_t>() >= 1 &&
                                       it->get<std::int64_t>() <= std::numeric_limits<DesktopId>::max();
        if (!inRange) {
            fail("\"id\" out of range");
            return 0;
        }
        // The value is known to be positive here, so reading it as unsigned cannot wrap, whichever
        // kind it was stored as.
        const auto value = it->get<std::uint64_t>();
        return static_cast<DesktopId>(value);
    }

    // An empty string passes; only a missing field or another type fails.
    std::string text(const char* name) {
        const auto it = j_.find(name);
        if (it == j_.end() || !it->is_string()) {
            fail(std::string("\"") + name + "\" missing or not a string");
            return {};
        }
        return it->get<std::string>();
    }

    // Null and missing differ: null is a valid answer without text, while a missing field falls
    // through to text() and fails there.
    std::optional<std::string> textOrNull(const char* name) {
        const auto it = j_.find(name);
        if (it != j_.end() && it->is_null()) return std::nullopt;
        return text(name);
    }

    // Both bounds are inclusive. high must not be negative, because it is cast to unsigned for the
    // first comparison.
    int coordinate(const char* name, long long low, long long high) {
        const auto it = j_.find(name);
        if (it == j_.end() || !it->is_number_integer()) {
            fail(std::string("\"") + name + "\" missing or not an integer");
            return 0;
        }
        // Large unsigned values must be caught before the signed read below. 18446744073709551615
        // would turn into -1 there and pass as an "x".
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
            fail(std::string("\"") + name + "\" out of range");
            return 0;
        }
        const long long v = it->get<long long>();
        if (v < low || v > high) {
            fail(std::string("\"") + name + "\" out of range");
            return 0;
        }
        // The cast loses nothing as long as the caller's bounds fit an int, as those in rect() do.
        return static_cast<int>(v);
    }

    ScreenRect rect() {
        // The limit is 1048576 each way, so x + w is at most 2097152 and stays well inside an int.
        // Width and height start at 1, which refuses empty rectangles.
        constexpr long long limit = 1 << 20;
        ScreenRect r;
        r.x = coordinate("x", -limit, limit);
        r.y = coordinate("y", -limit, limit);
        r.w = coordinate("w", 1, limit);
        r.h = coordinate("h", 1, limit);
        return r;
    }

private:
    const json& j_;
    std::string error_;
};

// Parses the line into an object and its "op"; false with the reason otherwise.
bool parseObject(std::string_view line, json& out, std::string& op, std::string& error) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The length is checked after the line ending is removed, so "\r\n" does not count, and before
    // parsing, so an overlong line costs no parse. A line of exactly the limit passes.
    if (line.size() > kDesktopMaxLine) {
        error = "line longer than " + std::to_string(kDesktopMaxLine) + " bytes";
        return false;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which must be tested
    // before anything else is read from it.
    out = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (out.is_discarded()) {
        error = "not JSON";
        return false;
    }
    // Valid JSON can also be an array, a number or a string; the field lookups that follow need an
    // object.
    if (!out.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto it = out.find("op");
    if (it == out.end() || !it->is_string()) {
        error = "\"op\" missing or not a string";
        return false;
    }
    op = it->get<std::string>();
    return true;
}

// Callers name T as the whole variant, so the single message converts to it on the way in. On
// failure the half-filled value is dropped. error may be null, and it is left untouched on
// success.
template <class T>
std::optional<T> finish(Reader& reader, T value, std::string* error) {
    if (reader.ok()) return value;
    if (error) *error = reader.error();
    return std::nullopt;
}

}  // namespace

// The field ranges are not checked here, only when decoding: a rectangle of width 0 is written but
// refused at the other end.
std::string encodeDesktopRequest(const DesktopRequest& request) {
    json j;
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, OpenViewRequest>) {
                j = {{"op", "open"}, {"id", m.id}, {"url", m.url},
                     {"x", m.rect.x}, {"y", m.rect.y}, {"w", m.rect.w}, {"h", m.rect.h}};
            } else if constexpr (std::is_same_v<T, LoadRequest>) {
                j = {{"op", "load"}, {"id", m.id}, {"url", m.url}};
            } else if constexpr (std::is_same_v<T, CloseViewRequest>) {
                j = {{"op", "close"}, {"id", m.id}};
            } else if constexpr (std::is_same_v<T, PickPictureRequest>) {
                j = {{"op", "pick"}, {"id", m.id}, {"title", m.title}, {"mime", m.mime}};
            } else {
                // Takes whatever type has no branch above, so a new request type needs its own
                // branch or it would be sent as "quit".
                j = {{"op", "quit"}};
            }
        },
        request);
    return dumpLine(j);
}

std::string encodeDesktopReport(const DesktopReport& report) {
    json j;
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, PageStartedReport>) {
                j = {{"op", "page-started"}, {"id", m.id}, {"url", m.url}};
            } else if constexpr (std::is_same_v<T, PageFinishedReport>) {
                j = {{"op", "page-finished"}, {"id", m.id}, {"url", m.url}};
            } else if constexpr (std::is_same_v<T, LoadErrorReport>) {
                j = {{"op", "load-error"}, {"id", m.id}, {"url", m.url}, {"error", m.error}};
            } else if constexpr (std::is_same_v<T, ScriptMessageReport>) {
                j = {{"op", "script-message"}, {"id", m.id}, {"message", m.message}};
            } else if constexpr (std::is_same_v<T, ClosedByPlayerReport>) {
                j = {{"op", "closed"}, {"id", m.id}};
            } else {
                j = {{"op", "picked"}, {"id", m.id}};
                // "path" is written even when there is none, as null, because the decoder treats a
                // missing "path" as an error.
                j["path"] = m.path ? json(*m.path) : json(nullptr);
            }
        },
        report);
    return dumpLine(j);
}

// Fields that a message does not use are ignored. Each branch reads all its fields first and lets
// finish() decide, so no partly read request gets out.
std::optional<DesktopRequest> decodeDesktopRequest(std::string_view line, std::string* error) {
    json j;
    std::string op, reason;
    if (!parseObject(line, j, op, reason)) {
        if (error) *error = reason;
        return std::nullopt;
    }
    Reader r(j);
    if (op == "open") {
        OpenViewRequest m;
        m.id = r.id();
        m.url = r.text("url");
        m.rect = r.rect();
        return finish<DesktopRequest>(r, m, error);
    }
    if (op == "load") {
        LoadRequest m;
        m.id = r.id();
        m.url = r.text("url");
        return finish<DesktopRequest>(r, m, error);
    }
    if (op == "close") {
        CloseViewRequest m;
        m.id = r.id();
        return finish<DesktopRequest>(r, m, error);
    }
    if (op == "pick") {
        PickPictureRequest m;
        m.id = r.id();
        m.title = r.text("title");
        m.mime = r.text("mime");
        return finish<DesktopRequest>(r, m, error);
    }
    // Needs no fields, so nothing after "op" can make it fail.
    if (op == "quit") return QuitRequest{};
    if (error) *error = "unknown request \"" + op + "\"";
    return std::nullopt;
}

// Works like decodeDesktopRequest with its own set of "op" names; a request line given here fails
// as an unknown report.
std::optional<DesktopReport> decodeDesktopReport(std::string_view line, std::string* error) {
    json j;
    std::string op, reason;
    if (!parseObject(line, j, op, reason)) {
        if (error) *error = reason;
        return std::nullopt;
    }
    Reader r(j);
    if (op == "page-started") {
        PageStartedReport m;
        m.id = r.id();
        m.url = r.text("url");
        return finish<DesktopReport>(r, m, error);
    }
    if (op == "page-finished") {
        PageFinishedReport m;
        m.id = r.id();
        m.url = r.text("url");
        return finish<DesktopReport>(r, m, error);
    }
    if (op == "load-error") {
        LoadErrorReport m;
        m.id = r.id();
        m.url = r.text("url");
        m.error = r.text("error");
        return finish<DesktopReport>(r, m, error);
    }
    if (op == "script-message") {
        ScriptMessageReport m;
        m.id = r.id();
        m.message = r.text("message");
        return finish<DesktopReport>(r, m, error);
    }
    if (op == "closed") {
        ClosedByPlayerReport m;
        m.id = r.id();
        return finish<DesktopReport>(r, m, error);
    }
    if (op == "picked") {
        PickedReport m;
        m.id = r.id();
        // {"op":"picked","id":7,"path":null} gives id 7 and no path; the same line without "path"
        // is refused.
        m.path = r.textOrNull("path");
        return finish<DesktopReport>(r, m, error);
    }
    // An unknown name is an error for this line only; DesktopHelper logs it, drops the line and
    // goes on with the next.
    if (error) *error = "unknown report \"" + op + "\"";
    return std::nullopt;
}

}  // namespace ludo
