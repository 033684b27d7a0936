/*
 * Counts ENet users across the process, so that the first EnetLibrary starts the library and the
 * last one stops it, with a mutex over the count and the result. The free functions set a host's
 * limits and convert addresses from and to text.
 */
#include "platform/net/enet_support.h"

#include <arpa/inet.h>

#include <mutex>

namespace ludo::net {
namespace {
std::mutex g_mutex;
int g_users = 0;
bool g_ok = false;
}  // namespace

EnetLibrary::EnetLibrary() {
    std::lock_guard lock(g_mutex);
    // A failed start is kept for later users and tried again only once the count has returned to
    // 0.
    if (g_users++ == 0) g_ok = enet_initialize() == 0;
    ok_ = g_ok;
}

EnetLibrary::~EnetLibrary() {
    std::lock_guard lock(g_mutex);
    if (--g_users == 0 && g_ok) {
        enet_deinitialize();
        g_ok = false;
    }
}

void applyHostLimits(ENetHost* host, std::size_t maxPacketBytes, std::size_t maxWaitingBytes) {
    host->checksum = enet_crc32;
    host->maximumPacketSize = maxPacketBytes;
    host->maximumWaitingData = maxWaitingBytes;
}

bool resolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error) {
    out.port = port;
    if (host.empty() || host == "0.0.0.0") {
        out.host = ENET_HOST_ANY;
        return true;
    }
    // Numeric form first, so a dotted address needs no name lookup, which can block.
    if (enet_address_set_host_ip(&out, host.c_str()) == 0) return true;
    if (enet_address_set_host(&out, host.c_str()) == 0) return true;
    error = "cannot resolve address " + host;
    return false;
}

std::string formatAddress(const ENetAddress& address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    // No byte swap: ENet keeps the host in network order, as in_addr does.
    a.s_addr = address.host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace ludo::net
