// libFuzzer target for the realtime core: a script of connects, messages, disconnects and time
// steps from four connections, two of them already signed in, so the fuzzer reaches the room and
// chat rules as well as the decoder. Nothing a client sends may crash the server.
#include <memory>

#include "platform/net/protocol.h"
#include "server/auth/auth_token.h"
#include "server/realtime/realtime_core.h"

namespace {

using namespace ludo::server::realtime;

struct NullOutput : CoreOutput {
    void send(SessionId, std::vector<std::uint8_t> bytes) override {
        ludo::net::ServerMessage m;
        std::string error;
        // The server must never send what a client cannot read.
        if (!ludo::net::decode(bytes.data(), bytes.size(), m, error)) std::abort();
    }
    void close(SessionId) override {}
};

const std::string kSecret = "fuzz-secret-fuzz-secret-fuzz-secret";

std::vector<std::uint8_t> hello(const std::string& user, ludo::net::ServiceKind kind) {
    ludo::net::Hello h;
    h.service = kind;
    h.applicationId = "app";
    h.appVersion = "8";
    h.userId = user;
    h.nickname = user;
    h.authParameters = {{"username", user}, {"Token", ludo::server::issueAuthToken(kSecret, user, "app", 4'000'000'000)}};
    return ludo::net::encode(ludo::net::ClientMessage{h});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ludo::Log log("fuzz");
    log.setPrintLevel(ludo::LogLevel::Error);  // the drop lines would drown the fuzzer's output
    static const auto roomHello = hello("a", ludo::net::ServiceKind::Room);
    static const auto chatHello = hello("b", ludo::net::ServiceKind::Chat);

    NullOutput out;
    CoreOptions options;
    options.sharedSecret = kSecret;
    options.unixClock = [] { return std::int64_t(2'000'000'000); };
    options.limits.maxConnectionsPerAddress = 3;
    RealtimeCore core(options, out, log);
    double now = 0;
    SessionId sessions[4] = {core.accept("10.0.0.1", now), core.accept("10.0.0.1", now),
                             core.accept("10.0.0.2", now), core.accept("10.0.0.3", now)};
    core.receive(sessions[0], roomHello.data(), roomHello.size(), now);
    core.receive(sessions[1], chatHello.data(), chatHello.size(), now);

    // Each step: one byte of command, then for a message a one-byte length and that many bytes.
    std::size_t pos = 0;
    while (pos < size) {
        std::uint8_t command = data[pos++];
        SessionId& s = sessions[command & 3];
        switch ((command >> 2) & 3) {
            case 0: {
                std::size_t n = pos < size ? data[pos++] : 0;
                n = std::min(n, size - pos);
                core.receive(s, data + pos, n, now);
                pos += n;
                break;
            }
            case 1: core.disconnected(s, now); break;
            case 2: s = core.accept((command & 16) ? "10.0.0.1" : "10.0.0.4", now); break;
            case 3:
                now += (command >> 4) * 0.5;
                core.tick(now);
                break;
        }
    }
    core.tick(now + 100);
    return 0;
}
