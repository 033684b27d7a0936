// A small valid PNG chunk structure for tests (IHDR, one IDAT, IEND with correct CRCs).
#pragma once

#include <cstdint>
#include <string>

#include "server/web/web_codec.h"

namespace ludo::test {

// Builds a byte string that has the structure of a PNG without being a drawable picture: the
// signature, an IHDR with the requested size, one IDAT of filler characters and an empty IEND. The
// filler is not compressed pixel data, so it suits structural checks alone.
inline std::string makePng(std::uint32_t width, std::uint32_t height, std::size_t idatBytes = 16) {
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The CRC covers type and data, but not the length field in front of them.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data +
               be32(server::web::crc32(type + data));
    };
    std::string ihdr = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string(idatBytes, 'x')) +
           chunk("IEND", "");
}

}  // namespace ludo::test
