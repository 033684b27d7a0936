// Decoders for the untrusted bytes the web backend reads (form bodies, query strings, Base64
// pictures) and the small encoders its answers need. Every decoder bounds what it keeps and
// answers nothing (no partial result) on malformed input; none of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludo::server::web {

// Fields of an application/x-www-form-urlencoded body or a query string, in order; '+' is a
// space. Nothing on a malformed %-escape, more than maxFields fields or a name over 64 bytes.
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::optional<FormFields> decodeForm(std::string_view text, std::size_t maxFields = 64);

// First value of a field, or nothing.
const std::string* findField(const FormFields& fields, std::string_view name);

std::string percentEncode(std::string_view text);
std::string htmlEscape(std::string_view text);

// Standard alphabet with padding; spaces and line breaks are skipped (some clients wrap lines).
// Nothing on any other stray byte, bad padding, or a result longer than maxBytes.
std::optional<std::string> decodeBase64(std::string_view text, std::size_t maxBytes);
std::string encodeBase64(std::string_view bytes);

// CRC-32 as PNG chunks use it.
std::uint32_t crc32(std::string_view bytes);

struct PngInfo {
    std::uint32_t width = 0, height = 0;
};
// The picture's size when the bytes are a PNG's chunk structure: the signature, an IHDR chunk
// with a non-zero size first, every chunk inside the bytes with a correct CRC, IEND last and
// nothing after it. Nothing otherwise. The pixel data is not decoded.
std::optional<PngInfo> inspectPng(std::string_view bytes);

// A whole non-negative decimal integer of at most 9 digits (no sign, no spaces), else nothing.
std::optional<std::int64_t> parseCoins(std::string_view text);

}  // namespace ludo::server::web
