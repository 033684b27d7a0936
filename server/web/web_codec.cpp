// Form, query and Base64 decoding, PNG inspection.
#include "server/web/web_codec.h"

namespace ludo::server::web {

namespace {

// Turns text from requests into plain values and back, and checks the structure of a PNG without
// decoding its pixels. Form text is split at its separators before the escapes are decoded, so an
// escaped separator stays part of its name or value. The PNG check walks the chunks and relies on
// the CRC function here to verify each one. The functions share no mutable state and can be called
// in any order.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be present: "%4" is refused, while "%2F" gives 2 * 16 + 15 = 47, a
            // slash.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<FormFields> decodeForm(std::string_view text, std::size_t maxFields) {
    FormFields fields;
    std::size_t start = 0;
    // An end at text.size() moves start one past it, which ends the loop. Empty parts, as in
    // "a=1&&b=2", are skipped and do not count towards maxFields.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            if (fields.size() >= maxFields) return std::nullopt;
            // Only the first '=' separates, so "a=b=c" has the value "b=c". Without one, the whole
            // part is the name and the value is empty.
            const std::size_t eq = part.find('=');
            auto name = unescape(part.substr(0, eq));
            auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string())
                                                      : unescape(part.substr(eq + 1));
            // The name limit applies to decoded bytes, so "%41" counts as one.
            if (!name || !value || name->size() > 64) return std::nullopt;
            fields.emplace_back(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    return fields;
}

// The pointer refers into fields and is valid only while that vector is unchanged. A field that is
// present but empty gives a pointer to an empty string, not null.
const std::string* findField(const FormFields& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep c >> 4 within 0 to 15; a negative char would index outside the table.
    // Byte 0xE9 becomes "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Reads the input once and appends to a separate string, so the ampersands it produces are not
// escaped again. Escaping both kinds of quote makes the result fit either style of quoted
// attribute.
std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text, std::size_t maxBytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0, padding = 0, symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            if (padding > 2) return std::nullopt;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        const int v = value(c);
        if (v < 0) return std::nullopt;
        ++symbols;
        // Old bits may shift out at the top, as at most 12 pending bits are ever needed. For
        // "TWE=", 19 and 22 make 1238, whose upper 8 bits are 77 ('M'); the next symbol completes
        // 97 ('a') and leaves two zero bits.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (out.size() >= maxBytes) return std::nullopt;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // Padding counts as symbols, so unpadded text such as "TWE" is refused.
    if (symbols % 4 != 0) return std::nullopt;
    // "TWF=" would decode to the same bytes as "TWE=" but leaves the bits 01, so only one spelling
    // is accepted.
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;  // non-canonical trailing bits
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // One leftover byte fills two symbols: 'M' (77) splits into 19 and 16, giving "TQ==". With no
    // leftover, neither branch runs.
    if (i + 1 == bytes.size()) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::optional<PngInfo> inspectPng(std::string_view bytes) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The smallest structure possible: the signature, a 25-byte IHDR chunk and an empty 12-byte
    // IEND. It also makes the fixed reads below stay in bounds.
    if (bytes.size() < 8 + 25 + 12) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) != signature[i]) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    if (be32(8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    PngInfo info{be32(16), be32(20)};
    if (info.width == 0 || info.height == 0) return std::nullopt;
    // Walk the chunks to the end: each length must stay inside the bytes, the last must be IEND.
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = be32(at);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids
        // adding an unchecked length to at.
        if (length > bytes.size() - at - 12) return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        // The CRC covers the type and the data but not the length field. IHDR, checked above only
        // for its fields, has its CRC verified here on the first pass.
        if (crc32(bytes.substr(at + 4, 4 + length)) != be32(at + 8 + length)) return std::nullopt;
        at += 12 + length;
        if (type == "IEND") return at == bytes.size() ? std::optional<PngInfo>(info) : std::nullopt;
    }
    // Reached when fewer than 12 bytes remain and no IEND has been seen.
    return std::nullopt;
}

std::optional<std::int64_t> parseCoins(std::string_view text) {
    // Nine digits give at most 999999999, so the sum below cannot overflow. Leading zeros are
    // accepted: "007" is 7.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace ludo::server::web
