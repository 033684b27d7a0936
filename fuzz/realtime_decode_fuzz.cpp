// libFuzzer target for the realtime wire decoder (both directions). Whatever decodes must encode
// again to the very same bytes, or the decoder accepted something the writer cannot produce.
#include <cstdlib>

#include "platform/net/protocol.h"

namespace {

template <class Message>
void check(const std::uint8_t* data, std::size_t size) {
    Message message;
    std::string error;
    if (!ludo::net::decode(data, size, message, error)) {
        if (error.empty()) std::abort();  // every refusal names its reason
        return;
    }
    auto again = ludo::net::encode(message, &error);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check<ludo::net::ClientMessage>(data, size);
    check<ludo::net::ServerMessage>(data, size);
    return 0;
}
