// Texts the wallet screens build or read: percent-encoded address values, the outcome message of
// a failed payment page, and dates shown in the desktop's locale.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace ludo {

// Every byte except the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX, so a value
// holding a space, "&" or "=" stays one query value.
std::string percentEncode(const std::string& value);
// %XX sequences back to bytes; a "%" not followed by two hex digits is kept as it is.
std::string percentDecode(const std::string& text);

// The message a "failed.php" address carries: its query after the first "=", percent-decoded;
// none when there is nothing there.
std::optional<std::string> failedPageMessage(const std::string& url);

// The backend's "YYYY-MM-DD HH:MM:SS" (UTC) as seconds since the epoch; none when the text is
// not such a date and time.
std::optional<std::time_t> parseBackendDateTime(const std::string& text);
// The moment in the local time zone, as the locale of the environment (LC_ALL, LC_TIME, LANG)
// writes a short date and a long time ("%x %X"); the C locale when that locale is unavailable.
std::string localeDateTime(std::time_t moment);
// What a history row shows for the backend's date text: the text's moment, or `now` when the
// text does not parse.
std::string displayDateTime(const std::string& text, std::time_t now);
// The current date and time of the system: the engine's clock counts seconds since it started and
// knows no date.
std::time_t wallClockNow();

}  // namespace ludo
