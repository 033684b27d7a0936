/*
 * Plain conversions that share no state, so each function can be called alone and in any order.
 * failedPageMessage cuts the query out of an address and hands it to percentDecode;
 * displayDateTime chains parseBackendDateTime into localeDateTime and puts `now` in the gap when
 * parsing gives nothing. Unreadable input comes back as nullopt or stays as it was written.
 */
#include "wallet/wallet_text.h"

#include <locale.h>

#include <chrono>
#include <string_view>

namespace ludo {

std::string percentEncode(const std::string& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The byte must be unsigned: as a signed char a UTF-8 byte such as 0xC3 would be negative, and
    // c >> 4 would index before the table. Here it gives 12 and 3, so "%C3".
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" has i + 2 = 2 below size 3 and decodes to
        // "A", while a trailing "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> failedPageMessage(const std::string& url) {
    const std::size_t question = url.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::string query = url.substr(question + 1);
    // The fragment goes before "=" is looked for, so an "=" that stands only behind "#" does not
    // count as a value.
    if (const std::size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
    const std::size_t eq = query.find('=');
    if (eq == std::string::npos) return std::nullopt;
    // Later "&" and "=" belong to the message: "?m=a%20b&c=d" gives "a b&c=d". A "+" stays a plus.
    std::string message = percentDecode(query.substr(eq + 1));
    if (message.empty()) return std::nullopt;
    return message;
}

std::optional<std::time_t> parseBackendDateTime(const std::string& text) {
    static constexpr std::string_view pattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != pattern.size()) return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int v = 0;
        for (std::size_t i = at; i < at + length; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
              minute = number(14, 2), second = number(17, 2);
    // Only digits got this far, so no number is negative and the time parts need no lower bound.
    // Second 60 is let through, and timegm carries it over: 10:00:60 becomes 10:01:00.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::time_t moment = timegm(&tm);
    // timegm normalises impossible days (31 February) into the next month: refuse those.
    std::tm back{};
    gmtime_r(&moment, &back);
    if (back.tm_mday != day || back.tm_mon != month - 1) return std::nullopt;
    return moment;
}

std::string localeDateTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    // A locale object of its own: the process-wide locale stays as it is.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char buffer[128];
    // strftime_l returns 0 when the text does not fit and leaves the buffer unspecified, so the
    // string is built from n and is then empty.
    const std::size_t n = strftime_l(buffer, sizeof buffer, "%x %X", &local, locale);
    freelocale(locale);
    return std::string(buffer, n);
}

std::string displayDateTime(const std::string& text, std::time_t now) {
    return localeDateTime(parseBackendDateTime(text).value_or(now));
}

std::time_t wallClockNow() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

}  // namespace ludo
