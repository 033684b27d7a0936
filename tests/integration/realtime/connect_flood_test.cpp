// A flood of raw ENet CONNECT datagrams from two loopback addresses, as a spoofing attacker sends
// them (no reply is ever read), must not keep a real client out of the ENet realtime service.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/enet_support.h"
#include "realtime_world.h"

namespace ludo::testing {
namespace {

// One CONNECT as ENet 1.3 sends it: header with sent time, CRC32, the connect command.
std::vector<std::uint8_t> connectDatagram(std::uint32_t connectId) {
    ENetProtocolHeader header{};
    header.peerID = ENET_HOST_TO_NET_16(static_cast<enet_uint16>(static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                                                 static_cast<int>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
    header.sentTime = ENET_HOST_TO_NET_16(1);
    ENetProtocolConnect connect{};
    connect.header.command = static_cast<enet_uint8>(static_cast<int>(ENET_PROTOCOL_COMMAND_CONNECT) |
                                                    static_cast<int>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    connect.header.channelID = 0xFF;
    connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    connect.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    connect.incomingSessionID = 0xFF;
    connect.outgoingSessionID = 0xFF;
    connect.mtu = ENET_HOST_TO_NET_32(1392);
    connect.windowSize = ENET_HOST_TO_NET_32(32768);
    connect.channelCount = ENET_HOST_TO_NET_32(1);
    connect.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
    connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    connect.connectID = connectId;
    std::vector<std::uint8_t> bytes(sizeof header + 4 + sizeof connect);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header + 4, &connect, sizeof connect);
    ENetBuffer buffer{bytes.data(), bytes.size()};
    const enet_uint32 crc = enet_crc32(&buffer, 1);  // computed with the checksum field zero
    std::memcpy(bytes.data() + sizeof header, &crc, 4);
    return bytes;
}

// Sockets on several source ports of each address, so the kernel spreads the flood over every
// socket of the service's port.
class Flooder {
public:
    Flooder(const std::vector<std::string>& addresses, int portsPerAddress) {
        for (const auto& address : addresses)
            for (int i = 0; i < portsPerAddress; ++i) {
                int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                    throw std::runtime_error("cannot bind a flood socket on " + address);
                sockets_.push_back(fd);
            }
    }
    ~Flooder() {
        if (thread_.joinable()) thread_.join();
        for (int fd : sockets_) ::close(fd);
    }
    // Sends count datagrams at about perSecond, on a thread of its own.
    void start(std::uint16_t port, int count, int perSecond) {
        thread_ = std::thread([this, port, count, perSecond] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                auto bytes = connectDatagram(0x9e3779b9u * static_cast<std::uint32_t>(i + 1));
                ::sendto(sockets_[static_cast<std::size_t>(i) % sockets_.size()], bytes.data(), bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
                sent_ = i + 1;
                if (i % 500 == 499)
                    std::this_thread::sleep_until(begin + std::chrono::microseconds(1'000'000LL * (i + 1) / perSecond));
            }
        });
    }
    int sent() const { return sent_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::vector<int> sockets_;
    std::thread thread_;
    std::atomic<int> sent_{0};
};

TEST(ConnectFlood, ARealClientConnectsWithinASecondDuringAConnectFloodFromTwoAddresses) {
    net::EnetLibrary enet;
    server::ServiceOptions options;
    options.bind = "127.0.0.1";
    options.port = 0;
    options.sharedSecret = kSecret;
    auto limits = testLimits();
    limits.maxSessions = 960;  // fifteen ENet hosts on the port
    limits.handshakeTimeoutSeconds = 1;
    std::string error;
    auto service = server::realtime::startEnetRealtimeService(options, limits, error);
    ASSERT_TRUE(service) << error;

    Flooder flood({"127.0.0.2", "127.0.0.3"}, 64);
    flood.start(service->port(), 100'000, 80'000);
    while (flood.sent() < 30'000) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Log log{"flood-test"};
    const auto epoch = std::chrono::steady_clock::now();
    auto clock = [epoch] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch).count(); };
    // Seconds until a client from address is signed in, or the limit.
    auto connectFrom = [&](const std::string& address, double limit) {
        RoomClient client(net::enetTransportFactory(), clock, log);
        Authentication auth;
        auth.userId = "real";
        auth.parameters["username"] = "real";
        auth.parameters["Token"] = server::issueAuthToken(
            kSecret, "real", kRoomApp,
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 600);
        client.setAuthentication(auth);
        RoomServiceSettings settings;
        settings.applicationId = kRoomApp;
        settings.port = service->port();
        settings.localAddress = address;
        EXPECT_TRUE(client.connect(settings, "8"));
        const double started = clock();
        while (client.state() != ClientState::ConnectedToMaster && clock() - started < limit) {
            client.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double took = clock() - started;
        client.disconnect();
        return took;
    };
    EXPECT_LT(connectFrom("127.0.0.1", 2.0), 1.0);
    EXPECT_LT(flood.sent(), 100'000) << "the client was served while the flood went on";
    flood.join();
    // The flood's half-open peers go within the short handshake timeout, not ENet's 30 s: the
    // flooding address itself is let in again soon after. Under a sanitizer on a loaded machine
    // the service runs several times slower and the client's connect retries back off (one was
    // seen at 3.5 s): the bound leaves room for that.
    EXPECT_LT(connectFrom("127.0.0.2", 12.0), limits.handshakeTimeoutSeconds + 6.0);
    service->stop();
}

}  // namespace
}  // namespace ludo::testing
