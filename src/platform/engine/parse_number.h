// Numbers read from text that came from elsewhere: stored settings, room properties, other
// players' event texts, bot scripts, typed fields. One reading everywhere, never the locale's.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace ludo {

enum class PlusSign { Refused, Accepted };

// The number the whole of text spells, or none: no spaces, nothing after the digits, no
// hexadecimal prefix, and in range for T. A leading '-' is read for signed and floating types; a
// leading '+' only when asked for. Floating numbers use '.' as the decimal point.
template <class T>
std::optional<T> parseNumber(std::string_view text, PlusSign plus = PlusSign::Refused) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (plus == PlusSign::Accepted && !text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace ludo
