// libFuzzer target: the wallet's text helpers on outside text (a payment page's address, the
// backend's dates). Percent-encoding must undo exactly, a failed page's message is never empty,
// and an accepted date written back the backend's way parses to the same moment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "wallet/wallet_text.h"

using namespace ludo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (percentDecode(percentEncode(text)) != text) __builtin_trap();
    (void)percentDecode(text);
    if (auto message = failedPageMessage(text); message && message->empty()) __builtin_trap();
    if (auto moment = parseBackendDateTime(text)) {
        std::tm utc{};
        if (!gmtime_r(&*moment, &utc)) __builtin_trap();
        char written[32];
        std::snprintf(written, sizeof written, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        const auto again = parseBackendDateTime(written);
        if (!again || *again != *moment) __builtin_trap();
        (void)localeDateTime(*moment);
    }
    (void)displayDateTime(text, 0);
    return 0;
}
