// libFuzzer target: the `ludo` ↔ `ludo-desktop` line decoders, both directions. Each line must
// decode or be refused with a reason, never crash, and whatever decodes must encode to one line
// that decodes to the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/desktop/desktop_helper_protocol.h"

using namespace ludo;

namespace {

template <typename Message, typename Decode, typename Encode>
void roundTrip(std::string_view line, Decode decode, Encode encode) {
    std::string error;
    const std::optional<Message> message = decode(line, &error);
    if (!message) {
        if (error.empty()) __builtin_trap();
        return;
    }
    const std::string again = encode(*message);
    if (again.find('\n') != std::string::npos) __builtin_trap();
    const std::optional<Message> back = decode(again, nullptr);
    if (!back || *back != *message) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    roundTrip<DesktopRequest>(
        line, [](std::string_view l, std::string* e) { return decodeDesktopRequest(l, e); },
        [](const DesktopRequest& m) { return encodeDesktopRequest(m); });
    roundTrip<DesktopReport>(
        line, [](std::string_view l, std::string* e) { return decodeDesktopReport(l, e); },
        [](const DesktopReport& m) { return encodeDesktopReport(m); });
    return 0;
}
