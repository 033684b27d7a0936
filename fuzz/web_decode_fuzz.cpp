// libFuzzer target: the web backend's decoders of untrusted bytes (form bodies, query strings,
// Base64 pictures, PNG structure, coin amounts). Each must answer or refuse, never crash, and a
// decoded form must survive encoding and decoding again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/web/web_codec.h"

using namespace ludo::server::web;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto form = decodeForm(text)) {
        std::string again;
        for (const auto& [name, value] : *form) {
            if (!again.empty()) again += '&';
            again += percentEncode(name) + "=" + percentEncode(value);
        }
        auto back = decodeForm(again);
        if (!back || *back != *form) __builtin_trap();
    }
    if (auto bytes = decodeBase64(text, 1 << 16)) {
        auto back = decodeBase64(encodeBase64(*bytes), 1 << 16);
        if (!back || *back != *bytes) __builtin_trap();
        (void)inspectPng(*bytes);
    }
    (void)inspectPng(text);
    (void)parseCoins(text);
    (void)htmlEscape(text);
    return 0;
}
