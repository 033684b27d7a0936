// The ENet transport of the realtime service. ENet caps a host at 4095 peers and walks every peer
// slot of a host on each service and flush, so the service opens many small hosts on the same
// port (SO_REUSEPORT: the kernel keeps each client on one socket), services a host once per round
// when its socket has data or its timers are due, and flushes only hosts it queued something on.
// ENet's timers matter quickly only for data in flight (resends): a host with a peer whose
// reliable data is not yet acknowledged gets its timer pass every 50 ms, the others every 250 ms
// for pings and timeouts. With no peer at all the thread sleeps until a datagram arrives. One
// thread.
//
// Every datagram passes our intercept first. One that would open a peer is admitted against the
// one ConnectAdmission table of all hosts, so an address's cap is counted once, not per host, and
// a peer still in its handshake holds a slot from its first CONNECT, under short ENet timeouts.
// Sessions are our generational ids; a peer pointer is only used while its record is live.
#include "server/realtime/realtime_service.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/net/enet_support.h"
#include "server/realtime/connect_admission.h"

namespace ludo::server::realtime {
namespace {

constexpr std::size_t kPeersPerHost = 96;
// Hash spread over the sockets is uneven: room for half as many again as the session cap.
constexpr std::size_t kMaxHosts = 4096;
// ENet resends after a round trip and a margin; acknowledgements arrive as datagrams (epoll), so
// timer passes only move resends, pings and timeouts, and each one walks every slot of a host.
constexpr double kTimerPassSeconds = 0.05;  // hosts with data in flight, for ENet's resends
constexpr double kQuietTimerSeconds = 0.25;  // the others, for ENet's pings and timeouts
constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};
constexpr enet_uint32 kStalledClientMs = 10000;  // unacknowledged data tolerated at least this long

class EnetRealtimeService;
// ENet's intercept callback carries no user pointer: the service thread names its service here.
thread_local EnetRealtimeService* t_service = nullptr;

// A host whose walks are hidden from ENet while it reads the socket (see serviceHost): ENet sees
// no slots until a datagram arrives and again once the socket is empty.
struct HiddenWalks {
    ENetHost* host = nullptr;
    std::size_t peerCount = 0;  // the host's own count while hidden
    bool hidden = false;
    bool opening = false;  // a datagram for no peer yet came (a CONNECT)
    std::vector<std::uint16_t> from;  // the slots datagrams came for
};
thread_local HiddenWalks t_hidden;

// The service thread's datagrams, moved in batches: a system call costs more here than the copy of
// a small datagram. Only the sockets of this service's hosts are batched; any other socket (a
// client host in the same process, on another thread or this one) takes the plain calls.
class SocketBatch {
public:
    static constexpr std::size_t kReadBatch = 64;
    static constexpr std::size_t kSendBatch = 512;  // the queue is sent once it holds this many

    void open(const std::vector<ENetHost*>& hosts) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const auto fd = static_cast<std::size_t>(hosts[i]->socket);
            if (fd >= hostOfSocket_.size()) hostOfSocket_.resize(fd + 1, -1);
            hostOfSocket_[fd] = static_cast<int>(i);
        }
        sockets_.resize(hosts.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) sockets_[i] = hosts[i]->socket;
        stage_.resize(kReadBatch * ENET_PROTOCOL_MAXIMUM_MTU);
    }

    int hostOf(ENetSocket socket) const {
        const auto fd = static_cast<std::size_t>(socket);
        return fd < hostOfSocket_.size() ? hostOfSocket_[fd] : -1;
    }

    // enet_socket_send for one of our sockets: the datagram is copied into the round's queue and
    // counted as sent, as a plain sendmsg that the kernel accepted would be.
    int queue(int host, const ENetAddress* address, const ENetBuffer* buffers, std::size_t bufferCount) {
        Datagram datagram;
        datagram.offset = bytes_.size();
        if (address) {
            datagram.to.sin_family = AF_INET;
            datagram.to.sin_port = ENET_HOST_TO_NET_16(address->port);
            datagram.to.sin_addr.s_addr = address->host;
        }
        for (std::size_t k = 0; k < bufferCount; ++k) {
            const auto* data = static_cast<const std::uint8_t*>(buffers[k].data);
            bytes_.insert(bytes_.end(), data, data + buffers[k].dataLength);
        }
        datagram.length = bytes_.size() - datagram.offset;
        datagram.host = static_cast<std::size_t>(host);
        queued_.push_back(datagram);
        const auto length = static_cast<int>(datagram.length);
        if (queued_.size() >= kSendBatch) sendAll();
        return length;
    }

    // Sends every queued datagram in the order ENet sent them, with one sendmmsg for all hosts:
    // every host is bound to the same address and port, so a datagram leaves with the same source
    // whichever of them sends it (and the kernel still picks the receiving socket by address). One
    // the batch's socket refuses (its buffer full) is tried once more on its own host's socket with
    // a plain sendmsg, and only then lost, as that sendmsg alone would have lost it; ENet resends
    // reliable data that goes unacknowledged.
    void sendAll() {
        if (queued_.empty()) return;
        messages_.resize(queued_.size());
        sendIovs_.resize(queued_.size());
        for (std::size_t k = 0; k < queued_.size(); ++k) {
            Datagram& datagram = queued_[k];
            sendIovs_[k].iov_base = bytes_.data() + datagram.offset;
            sendIovs_[k].iov_len = datagram.length;
            msghdr& header = messages_[k].msg_hdr;
            header = msghdr{};
            header.msg_iov = &sendIovs_[k];
            header.msg_iovlen = 1;
            if (datagram.to.sin_family == AF_INET) {
                header.msg_name = &datagram.to;
                header.msg_namelen = sizeof datagram.to;
            }
        }
        const ENetSocket batchSocket = sockets_.front();
        std::size_t k = 0;
        while (k < queued_.size()) {
            const int sent = ::sendmmsg(batchSocket, messages_.data() + k,
                                        static_cast<unsigned>(std::min<std::size_t>(queued_.size() - k, 1024)), MSG_NOSIGNAL);
            if (sent > 0) {
                k += static_cast<std::size_t>(sent);
            } else if (errno != EINTR) {
                [[maybe_unused]] const ssize_t alone = ::sendmsg(sockets_[queued_[k].host], &messages_[k].msg_hdr, MSG_NOSIGNAL);
                ++k;
            }
        }
        queued_.clear();
        bytes_.clear();
    }

    // Whether a receive on this socket is ours to answer: one of the service's sockets, and the
    // stage holds nothing of another socket.
    bool reads(ENetSocket socket) const { return hostOf(socket) >= 0 && (next_ == staged_ || stageSocket_ == socket); }

    // enet_socket_receive for one of our sockets: the next datagram of the stage, which is filled
    // with one recvmmsg when empty. Returns what the plain call would: the length, 0 when the
    // socket is empty, -1 for an error or a datagram too large for ENet's buffer.
    int receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, std::size_t bufferCount) {
        if (next_ == staged_) {
            // A short batch emptied the socket: what came since waits for the next round (epoll
            // reports the socket again), which spares a call that would find nothing.
            if (drainOnly_ || (emptied_ && stageSocket_ == socket)) return 0;
            std::array<mmsghdr, kReadBatch> messages{};
            for (std::size_t k = 0; k < kReadBatch; ++k) {
                iovs_[k].iov_base = stage_.data() + k * ENET_PROTOCOL_MAXIMUM_MTU;
                iovs_[k].iov_len = ENET_PROTOCOL_MAXIMUM_MTU;
                messages[k].msg_hdr.msg_iov = &iovs_[k];
                messages[k].msg_hdr.msg_iovlen = 1;
                messages[k].msg_hdr.msg_name = &from_[k];
                messages[k].msg_hdr.msg_namelen = sizeof from_[k];
            }
            const int got = ::recvmmsg(socket, messages.data(), kReadBatch, MSG_DONTWAIT, nullptr);
            if (got == 0) return 0;
            if (got < 0) return errno == EWOULDBLOCK ? 0 : -1;
            emptied_ = static_cast<std::size_t>(got) < kReadBatch;
            for (int k = 0; k < got; ++k) {
                lengths_[k] = messages[k].msg_len;
                truncated_[k] = (messages[k].msg_hdr.msg_flags & MSG_TRUNC) != 0;
            }
            stageSocket_ = socket;
            staged_ = static_cast<std::size_t>(got);
            next_ = 0;
        }
        const std::size_t k = next_++;
        std::size_t room = 0;
        for (std::size_t b = 0; b < bufferCount; ++b) room += buffers[b].dataLength;
        if (truncated_[k] || lengths_[k] > room) return -1;
        const std::uint8_t* data = stage_.data() + k * ENET_PROTOCOL_MAXIMUM_MTU;
        std::size_t left = lengths_[k];
        for (std::size_t b = 0; b < bufferCount && left > 0; ++b) {
            const std::size_t part = std::min(left, buffers[b].dataLength);
            std::memcpy(buffers[b].data, data, part);
            data += part;
            left -= part;
        }
        if (address) {
            address->host = from_[k].sin_addr.s_addr;
            address->port = ENET_NET_TO_HOST_16(from_[k].sin_port);
        }
        return static_cast<int>(lengths_[k]);
    }

    // ENet may stop reading before the stage is empty (an event to report, its 256 datagrams a
    // service): the host is then serviced again for what is staged, without reading more.
    bool staged() const { return next_ != staged_; }
    void drainOnly(bool on) { drainOnly_ = on; }
    // A new service of a host: its socket is read again.
    void nextService() { emptied_ = false; }

private:
    struct Datagram {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t host = 0;
        sockaddr_in to{};
    };

    std::vector<int> hostOfSocket_;  // by descriptor: our host's index, -1 for any other socket
    std::vector<ENetSocket> sockets_;
    std::vector<std::uint8_t> bytes_;  // the queued datagrams of all hosts, back to back
    std::vector<Datagram> queued_;  // in the order ENet sent them
    std::vector<mmsghdr> messages_;
    std::vector<iovec> sendIovs_;
    std::vector<std::uint8_t> stage_;  // kReadBatch datagrams of ENet's largest size
    std::array<iovec, kReadBatch> iovs_{};
    std::array<sockaddr_in, kReadBatch> from_{};
    std::array<std::size_t, kReadBatch> lengths_{};
    std::array<bool, kReadBatch> truncated_{};
    ENetSocket stageSocket_ = ENET_SOCKET_NULL;
    std::size_t staged_ = 0;
    std::size_t next_ = 0;
    bool drainOnly_ = false;
    bool emptied_ = false;
};
thread_local SocketBatch* t_batch = nullptr;

class EnetRealtimeService final : public RunningService, CoreOutput {
public:
    EnetRealtimeService(const ServiceOptions& options, const RealtimeLimits& limits)
        : limits_(limits), core_(makeCoreOptions(options, limits), *this, Log::process()), admission_(limits) {}

    ~EnetRealtimeService() override {
        stop();
        for (ENetHost* host : hosts_) {
            host->peerCount = kPeersPerHost;  // ENet frees what it allocated
            enet_host_destroy(host);
        }
        if (wake_ >= 0) ::close(wake_);
    }

    bool start(const ServiceOptions& options, std::string& error) {
        if (!library_.ok()) {
            error = "ENet failed to initialise";
            return false;
        }
        if (options.sharedSecret.empty()) {
            error = "no shared token secret configured";
            return false;
        }
        ENetAddress address{};
        if (!net::resolveAddress(options.bind, options.port, address, error)) return false;
        if (address.port != 0) {
            // SO_REUSEPORT below would also join another server's sockets on this port and split
            // the clients between the two: a plain bind first refuses a port already held.
            const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = address.host;
            at.sin_port = ENET_HOST_TO_NET_16(address.port);
            const bool held = probe >= 0 && ::bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 &&
                              errno == EADDRINUSE;
            if (probe >= 0) ::close(probe);
            if (held) {
                error = "UDP " + options.bind + ":" + std::to_string(address.port) + " is already in use";
                return false;
            }
        }
        std::size_t hostCount = std::clamp<std::size_t>((limits_.maxSessions * 3 / 2 + kPeersPerHost - 1) / kPeersPerHost, 1, kMaxHosts);
        for (std::size_t i = 0; i < hostCount; ++i) {
            ENetHost* host = enet_host_create(nullptr, kPeersPerHost, 1, 0, 0);
            if (!host) {
                error = "cannot create an ENet host";
                return false;
            }
            hostIndex_[host] = hosts_.size();
            hosts_.push_back(host);
            int one = 1;
            int buffer = 4 << 20;
            setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
            setsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            setsockopt(host->socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            if (enet_socket_bind(host->socket, &address) < 0) {
                error = "cannot bind UDP " + options.bind + ":" + std::to_string(address.port);
                return false;
            }
            if (i == 0) {
                ENetAddress bound{};
                enet_socket_get_address(host->socket, &bound);
                address.port = bound.port;  // port 0: the others join the port the first got
            }
            host->address = address;
            // ENet applies one bound to both directions: the larger, outgoing one. The core refuses
            // anything above the client bound after decoding.
            net::applyHostLimits(host, net::kMaxServerMessageBytes, 4 * net::kMaxServerMessageBytes);
            host->duplicatePeers = limits_.maxConnectionsPerAddress + limits_.maxHandshakesPerAddress;
            host->intercept = &EnetRealtimeService::intercept;
            fitSlots(host);
        }
        peersOnHost_.assign(hosts_.size(), 0);
        records_.assign(hosts_.size() * kPeersPerHost, PeerRecord{});
        dirty_.assign(hosts_.size(), false);
        dirtySlot_.assign(hosts_.size() * kPeersPerHost, false);
        awaiting_.resize(hosts_.size());
        awaitingSlot_.assign(hosts_.size() * kPeersPerHost, false);
        nextQuietPass_.assign(hosts_.size(), 0);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            error = "cannot create an eventfd";
            return false;
        }
        port_ = address.port;
        bind_ = options.bind;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    std::string describe() const override {
        return "realtime listening on " + bind_ + ":" + std::to_string(port_);
    }
    std::uint16_t port() const override { return port_; }
    void stop() override {
        stopping_ = true;
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    // What we know of a peer slot from its first CONNECT until ENet lets it go.
    struct PeerRecord {
        bool used = false;
        std::size_t host = 0;
        std::uint32_t address = 0;
        enet_uint32 connectId = 0;
        double openedAt = 0;
        bool connected = false;  // ENet reported the connection
        bool finished = false;   // the core accepted its hello
        SessionId session;       // none before the connection and once the core closed it
    };

    struct SessionPeer {
        SessionId session;  // none: the entry is free
        ENetPeer* peer = nullptr;
        std::size_t host = 0;
    };

    static CoreOptions makeCoreOptions(const ServiceOptions& options, const RealtimeLimits& limits) {
        CoreOptions core;
        core.sharedSecret = options.sharedSecret;
        core.limits = limits;
        core.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return core;
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
    }

    void run() {
        t_service = this;
        batch_.open(hosts_);
        t_batch = &batch_;
        // epoll: with many sockets, poll() itself became the cost.
        int epoll = epoll_create1(EPOLL_CLOEXEC);
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            epoll_event registration{};
            registration.events = EPOLLIN;
            registration.data.u64 = i;
            epoll_ctl(epoll, EPOLL_CTL_ADD, static_cast<int>(hosts_[i]->socket), &registration);
        }
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.u64 = kWakeKey;
        epoll_ctl(epoll, EPOLL_CTL_ADD, wake_, &wake);
        std::vector<epoll_event> ready(hosts_.size() + 1);
        double nextTimerPass = 0;
        while (!stopping_) {
            // Nothing to time out or resend without peers: sleep until a datagram comes.
            const int timeout = recordCount_ == 0 ? -1 : std::max(1, static_cast<int>((nextTimerPass - now()) * 1000));
            const int n = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), timeout);
            if (n < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const double t = now();
            if (t >= nextTimerPass && recordCount_ > 0) {
                nextTimerPass = t + kTimerPassSeconds;
                for (std::size_t i = 0; i < hosts_.size(); ++i) {
                    if (peersOnHost_[i] == 0) continue;
                    if (!inFlight(i)) {
                        if (t < nextQuietPass_[i]) continue;
                        nextQuietPass_[i] = t + kQuietTimerSeconds;
                        fitSlots(hosts_[i]);
                    }
                    serviceHost(i, false);
                }
                sweepHandshakes(t);
            }
            // Level-triggered: a socket ENet left data on is reported again next round.
            for (int k = 0; k < n; ++k)
                if (ready[k].data.u64 != kWakeKey) serviceHost(static_cast<std::size_t>(ready[k].data.u64), true);
            if (recordCount_ == 0) nextTimerPass = t;  // the first peer gets its timers at once
            core_.tick(now());
            reportRefusals(t);
            for (std::size_t i : dirtyHosts_) {
                enet_host_flush(hosts_[i]);
                dirty_[i] = false;
            }
            dirtyHosts_.clear();
            for (std::size_t slot : dirtyPeers_) {
                flushPeer(slot);
                dirtySlot_[slot] = false;
            }
            dirtyPeers_.clear();
            batch_.sendAll();
        }
        ::close(epoll);
        // Tell everyone we are going, then give the datagrams a moment to leave.
        for (const SessionPeer& live : sessionPeers_)
            if (live.session) enet_peer_disconnect(live.peer, 0);
        for (ENetHost* host : hosts_) enet_host_flush(host);
        batch_.sendAll();
        sessionPeers_.clear();
        t_batch = nullptr;
        t_service = nullptr;
    }

    // One ENet service per host and round: it reads what the socket holds (up to 256 datagrams),
    // and the events it queued are then taken without another walk. ENet walks the host's slots
    // before and after reading; a timer pass needs those walks (resends, pings, timeouts), a host
    // serviced for its socket does not: what its datagrams ask for (acknowledgements, handshake
    // replies) goes with the round's flush, in one datagram with the replies queued to the same
    // peer. So for those its slots are hidden from ENet's walks and shown only while ENet handles
    // a datagram (enet_socket_receive below). ENet returns early when a connect, disconnect or
    // timeout makes an event; the round's flush sends what that left queued.
    void serviceHost(std::size_t i, bool forSocket) {
        batch_.nextService();
        serviceOnce(i, forSocket);
        if (!batch_.staged()) return;
        batch_.drainOnly(true);
        while (batch_.staged()) serviceOnce(i, true);
        batch_.drainOnly(false);
    }

    void serviceOnce(std::size_t i, bool forSocket) {
        ENetHost* host = hosts_[i];
        if (forSocket) {
            t_hidden.host = host;
            t_hidden.peerCount = host->peerCount;
            t_hidden.hidden = true;
            t_hidden.opening = false;
            t_hidden.from.clear();
            host->peerCount = 0;
        }
        ENetEvent event;
        const int got = enet_host_service(host, &event, 0);
        if (forSocket) {
            if (t_hidden.hidden) host->peerCount = t_hidden.peerCount;
            t_hidden.host = nullptr;
            // Handshake replies go to a peer found only later: flush the whole host then.
            if (t_hidden.opening) markDirty(i);
            for (std::uint16_t slot : t_hidden.from)
                if (slot < host->peerCount) markDirty(i, &host->peers[slot]);
        }
        admitPending();
        if (got <= 0) return;
        if (event.type != ENET_EVENT_TYPE_RECEIVE) markDirty(i);
        handle(i, event);
        while (enet_host_check_events(hosts_[i], &event) > 0) handle(i, event);
    }

    // Whether a peer of the host may still hold reliable data not yet acknowledged: only peers we
    // queued something for (or that are in their handshake) are looked at, and dropped from the
    // list once ENet holds nothing unacknowledged for them.
    bool inFlight(std::size_t i) {
        auto& peers = awaiting_[i];
        std::erase_if(peers, [&](ENetPeer* peer) {
            const bool waiting = peer->state != ENET_PEER_STATE_DISCONNECTED && peer->state != ENET_PEER_STATE_ZOMBIE &&
                                 (!enet_list_empty(&peer->sentReliableCommands) || !enet_list_empty(&peer->outgoingCommands));
            if (!waiting) awaitingSlot_[slotOf(i, peer)] = false;
            return !waiting;
        });
        return !peers.empty();
    }

    std::size_t slotOf(std::size_t host, const ENetPeer* peer) const {
        return host * kPeersPerHost + static_cast<std::size_t>(peer - hosts_[host]->peers);
    }

    void noteAwaiting(std::size_t host, ENetPeer* peer) {
        const std::size_t slot = slotOf(host, peer);
        if (awaitingSlot_[slot]) return;
        awaitingSlot_[slot] = true;
        awaiting_[host].push_back(peer);
    }

    // ---------------------------------------------------------------- admission

    static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
        return t_service ? t_service->screen(host) : 0;
    }

    // 1: drop the datagram; 0: let ENet handle it.
    int screen(ENetHost* host) {
        admitPending();  // the previous datagram may have opened a peer
        if (host->receivedDataLength < sizeof(enet_uint16)) return 1;
        enet_uint16 peerField = 0;
        std::memcpy(&peerField, host->receivedData, sizeof peerField);
        // Only a datagram for no peer yet can open one: ENet then acts on its CONNECT alone.
        if ((ENET_NET_TO_HOST_16(peerField) & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
        const std::uint32_t address = host->receivedAddress.host;
        if (!admission_.mayOpen(address)) {
            noteRefused(host->receivedAddress);
            return 1;
        }
        pending_ = Pending{true, hostIndex_.at(host), host->receivedAddress};
        roomForConnect(host);
        return 0;
    }

    // ENet walks host->peerCount slots on every service and flush, and gives a CONNECT the lowest
    // free slot below it. So the count is kept just above the highest slot in use, with one free
    // slot below it for the next CONNECT: made room for before each datagram that may open a peer,
    // shrunk on the quiet timer passes, and set back to the full size before the host is
    // destroyed. Every slot at or above the count is free.
    static void fitSlots(ENetHost* host) {
        std::size_t used = host->peerCount;
        while (used > 0 && host->peers[used - 1].state == ENET_PEER_STATE_DISCONNECTED) --used;
        host->peerCount = used;
        roomForConnect(host);
    }

    static void roomForConnect(ENetHost* host) {
        if (host->peerCount >= kPeersPerHost) return;
        for (std::size_t k = 0; k < host->peerCount; ++k)
            if (host->peers[k].state == ENET_PEER_STATE_DISCONNECTED) return;
        ++host->peerCount;
    }

    // After ENet handled an admitted datagram: the peer it opened, if any, is counted and put on
    // short timeouts at once.
    void admitPending() {
        if (!pending_.set) return;
        const Pending p = pending_;
        pending_.set = false;
        ENetHost* host = hosts_[p.host];
        for (std::size_t k = 0; k < host->peerCount; ++k) {
            ENetPeer* peer = &host->peers[k];
            if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || peer->address.host != p.from.host ||
                peer->address.port != p.from.port)
                continue;
            PeerRecord& record = records_[slotOf(p.host, peer)];
            if (record.used) {
                if (record.connectId == peer->connectID) continue;
                forget(record);  // the slot was reset and reused since we last looked
            }
            track(p.host, peer, now());
            return;
        }
    }

    PeerRecord& track(std::size_t host, ENetPeer* peer, double t) {
        const std::size_t slot = slotOf(host, peer);
        PeerRecord& record = records_[slot];
        record = PeerRecord{};
        record.used = true;
        record.host = host;
        record.address = peer->address.host;
        record.connectId = peer->connectID;
        record.openedAt = t;
        peer->data = nullptr;
        const auto handshakeMs = static_cast<enet_uint32>(limits_.handshakeTimeoutSeconds * 1000);
        enet_peer_timeout(peer, 0, std::min<enet_uint32>(handshakeMs, 1000), handshakeMs);
        admission_.opened(record.address);
        ++peersOnHost_[host];
        noteAwaiting(host, peer);  // its handshake is in flight
        ++recordCount_;
        handshaking_.push_back(slot);
        return record;
    }

    void forget(PeerRecord& record) {
        admission_.closed(record.address, record.finished);
        --peersOnHost_[record.host];
        --recordCount_;
        const SessionId session = record.session;
        record = PeerRecord{};
        if (session) {
            sessionPeers_[indexOf(session)] = SessionPeer{};
            core_.disconnected(session, now());
        }
    }

    // ENet resets a peer that never completed its handshake without an event: notice it here, and
    // drop any handshake older than the hello deadline.
    void sweepHandshakes(double t) {
        // Slots listed here may since have connected, gone or been reused: each is checked.
        std::erase_if(handshaking_, [&](std::size_t slot) {
            PeerRecord& record = records_[slot];
            if (!record.used || record.connected) return true;
            ENetPeer* peer = &hosts_[record.host]->peers[slot % kPeersPerHost];
            if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->connectID != record.connectId) {
                forget(record);
                return true;
            }
            if (t - record.openedAt > limits_.helloTimeoutSeconds) {
                enet_peer_reset(peer);
                forget(record);
                return true;
            }
            return false;
        });
    }

    void noteRefused(const ENetAddress& from) {
        ++refused_;
        lastRefused_ = from;
    }

    // One line a second at most, however many attempts a flood makes.
    void reportRefusals(double t) {
        if (refused_ == 0 || t - lastRefusalLog_ < 1) return;
        lastRefusalLog_ = t;
        Log::process().warning("realtime: dropped " + std::to_string(refused_) +
                               " connection attempts over the address or handshake caps (latest from " +
                               net::formatAddress(lastRefused_) + ")");
        refused_ = 0;
    }

    // ---------------------------------------------------------------- events

    void handle(std::size_t host, ENetEvent& event) {
        ENetPeer* peer = event.peer;
        PeerRecord& slot = records_[slotOf(host, peer)];
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (slot.used && slot.connectId != peer->connectID) forget(slot);
                PeerRecord& record = slot.used ? slot : track(host, peer, now());
                record.connected = true;
                enet_peer_ping_interval(peer, net::kKeepAlivePingMs);
                accepting_ = peer;
                acceptingHost_ = host;
                closedWhileAccepting_ = false;
                SessionId id = core_.accept(net::formatAddress(peer->address), now());
                accepting_ = nullptr;
                if (!closedWhileAccepting_) {
                    record.session = id;
                    const std::size_t index = indexOf(id);
                    if (index >= sessionPeers_.size()) sessionPeers_.resize(index + 1);
                    sessionPeers_[index] = SessionPeer{id, peer, host};
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                if (slot.used && slot.session) {
                    PeerRecord& record = slot;
                    core_.receive(record.session, event.packet->data, event.packet->dataLength, now());
                    if (!record.finished && record.session && core_.authenticated(record.session)) {
                        record.finished = true;
                        admission_.finished(record.address);
                        // On loopback ENet runs out of resends within a second, so its minimum
                        // is the real bound: a client whose frame stalls for a few seconds (a
                        // scene loading on a slow machine) must not be dropped for it.
                        const auto silenceMs = static_cast<enet_uint32>(limits_.sessionTimeoutSeconds * 1000);
                        enet_peer_timeout(peer, 0, std::min<enet_uint32>(kStalledClientMs, silenceMs), silenceMs);
                    }
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                peer->data = nullptr;  // ENet reuses this slot for the next connection
                if (slot.used) forget(slot);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    // The session's slot in sessionPeers_: its SlotTable index (the low half, one-based).
    static std::size_t indexOf(SessionId id) { return static_cast<std::size_t>(id.value & 0xffffffffu) - 1; }

    // The live session's peer, or the one being accepted; with its host index.
    const SessionPeer* peerFor(SessionId id) {
        const std::size_t index = indexOf(id);
        if (index < sessionPeers_.size() && sessionPeers_[index].session == id) return &sessionPeers_[index];
        if (accepting_) {
            acceptingPeer_ = SessionPeer{id, accepting_, acceptingHost_};
            return &acceptingPeer_;
        }
        return nullptr;
    }

    void send(SessionId id, std::vector<std::uint8_t> bytes) override {
        const SessionPeer* live = peerFor(id);
        if (!live) return;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet && enet_peer_send(live->peer, 0, packet) < 0) enet_packet_destroy(packet);
        markDirty(live->host, live->peer);
    }

    // One ENet packet for every recipient: ENet counts its references and frees it once sent.
    void sendToEach(std::span<const SessionId> sessions, const std::vector<std::uint8_t>& bytes) override {
        ENetPacket* packet = nullptr;
        for (SessionId id : sessions) {
            const SessionPeer* live = peerFor(id);
            if (!live) continue;
            if (!packet) packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
            if (!packet) return;
            enet_peer_send(live->peer, 0, packet);
            markDirty(live->host, live->peer);
        }
        if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
    }

    // Something may be queued for this peer alone: only its slot is flushed.
    void markDirty(std::size_t host, ENetPeer* peer) {
        const std::size_t slot = slotOf(host, peer);
        if (!dirtySlot_[slot]) {
            dirtySlot_[slot] = true;
            dirtyPeers_.push_back(slot);
        }
        noteAwaiting(host, peer);
    }

    // ENet's flush walks host->peers up to host->peerCount: pointed at one slot, it sends what
    // that peer has queued (acknowledgements included) without walking the others.
    void flushPeer(std::size_t slot) {
        ENetHost* host = hosts_[slot / kPeersPerHost];
        ENetPeer* peer = &host->peers[slot % kPeersPerHost];
        if (enet_list_empty(&peer->acknowledgements) && enet_list_empty(&peer->outgoingCommands)) return;
        ENetPeer* const peers = host->peers;
        const std::size_t count = host->peerCount;
        host->peers = peer;
        host->peerCount = 1;
        enet_host_flush(host);
        host->peers = peers;
        host->peerCount = count;
    }

    void markDirty(std::size_t host) {
        if (dirty_[host]) return;
        dirty_[host] = true;
        dirtyHosts_.push_back(host);
    }

    // The slot stays counted until ENet reports the disconnect.
    void close(SessionId id) override {
        const SessionPeer* live = peerFor(id);
        if (!live) return;
        ENetPeer* peer = live->peer;
        const std::size_t host = live->host;
        if (peer == accepting_) closedWhileAccepting_ = true;
        if (PeerRecord& record = records_[slotOf(host, peer)]; record.used) record.session = {};
        if (const std::size_t index = indexOf(id); index < sessionPeers_.size() && sessionPeers_[index].session == id)
            sessionPeers_[index] = SessionPeer{};
        enet_peer_disconnect_later(peer, 0);  // after the queued Closing has been delivered
        markDirty(host, peer);
        markDirty(host);
    }

    struct Pending {
        bool set = false;
        std::size_t host = 0;
        ENetAddress from{};
    };

    net::EnetLibrary library_;
    SocketBatch batch_;
    RealtimeLimits limits_;
    RealtimeCore core_;
    ConnectAdmission admission_;
    std::vector<ENetHost*> hosts_;
    std::unordered_map<ENetHost*, std::size_t> hostIndex_;
    std::vector<std::size_t> peersOnHost_;  // records per host: hosts without any need no timer pass
    std::vector<bool> dirty_;  // hosts with something queued since the last flush
    std::vector<std::size_t> dirtyHosts_;  // the same, in the order they were marked
    std::vector<bool> dirtySlot_;  // per host and slot: something may be queued for this peer alone
    std::vector<std::size_t> dirtyPeers_;  // the same slots, in the order they were marked
    std::vector<std::vector<ENetPeer*>> awaiting_;  // per host: peers that may await acknowledgements
    std::vector<bool> awaitingSlot_;  // per host and slot: listed in awaiting_
    std::vector<double> nextQuietPass_;  // per host: next timer pass while nothing is in flight
    std::vector<PeerRecord> records_;  // per host and slot: every slot we count
    std::size_t recordCount_ = 0;
    std::vector<std::size_t> handshaking_;  // slots that were in their handshake when last seen
    std::vector<SessionPeer> sessionPeers_;  // live sessions only, by session index
    Pending pending_;
    std::size_t refused_ = 0;
    ENetAddress lastRefused_{};
    double lastRefusalLog_ = -1e300;
    ENetPeer* accepting_ = nullptr;
    std::size_t acceptingHost_ = 0;
    SessionPeer acceptingPeer_;
    bool closedWhileAccepting_ = false;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    std::string bind_;
    std::uint16_t port_ = 0;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<RunningService> startEnetRealtimeService(const ServiceOptions& options,
                                                         const RealtimeLimits& limits,
                                                         std::string& error) {
    auto service = std::make_unique<EnetRealtimeService>(options, limits);
    if (!service->start(options, error)) return nullptr;
    return service;
}

}  // namespace ludo::server::realtime

// ENet reads and sends every datagram through these two functions; defined here, they take the
// place of the library's own for every host in the process. Any socket but the service thread's
// own gets the library's plain calls (the same recvmsg and sendmsg, the same results); the service's
// sockets go through its SocketBatch. Receiving also shows a hidden host's slots while ENet handles
// a datagram and hides them again once the socket is empty.
extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount) {
    using ludo::server::realtime::t_batch;
    int length = 0;
    if (t_batch && t_batch->reads(socket)) {
        length = t_batch->receive(socket, address, buffers, bufferCount);
    } else {
        msghdr message{};
        sockaddr_in from{};
        if (address) {
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
        }
        message.msg_iov = reinterpret_cast<iovec*>(buffers);
        message.msg_iovlen = bufferCount;
        const ssize_t got = ::recvmsg(socket, &message, MSG_NOSIGNAL);
        if (got < 0) length = errno == EWOULDBLOCK ? 0 : -1;
        else if (message.msg_flags & MSG_TRUNC) length = -1;
        else {
            length = static_cast<int>(got);
            if (address) {
                address->host = from.sin_addr.s_addr;
                address->port = ENET_NET_TO_HOST_16(from.sin_port);
            }
        }
    }
    auto& hidden = ludo::server::realtime::t_hidden;
    const bool ours = hidden.host && hidden.host->socket == socket;
    if (length <= 0) {
        if (ours && !hidden.hidden) {
            hidden.peerCount = hidden.host->peerCount;
            hidden.host->peerCount = 0;
            hidden.hidden = true;
        }
        return length;
    }
    if (ours) {
        if (hidden.hidden) {
            hidden.host->peerCount = hidden.peerCount;
            hidden.hidden = false;
        }
        if (length >= static_cast<int>(sizeof(enet_uint16)) && bufferCount > 0) {
            enet_uint16 field = 0;
            std::memcpy(&field, buffers[0].data, sizeof field);
            const auto slot = static_cast<std::uint16_t>(ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_MAXIMUM_PEER_ID);
            if (slot == ENET_PROTOCOL_MAXIMUM_PEER_ID) hidden.opening = true;
            else if (std::find(hidden.from.begin(), hidden.from.end(), slot) == hidden.from.end()) hidden.from.push_back(slot);
        }
    }
    return length;
}

extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount) {
    using ludo::server::realtime::t_batch;
    if (t_batch) {
        if (const int host = t_batch->hostOf(socket); host >= 0) return t_batch->queue(host, address, buffers, bufferCount);
    }
    msghdr message{};
    sockaddr_in to{};
    if (address) {
        to.sin_family = AF_INET;
        to.sin_port = ENET_HOST_TO_NET_16(address->port);
        to.sin_addr.s_addr = address->host;
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
    }
    message.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
    message.msg_iovlen = bufferCount;
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0) return errno == EWOULDBLOCK ? 0 : -1;
    return static_cast<int>(sent);
}

namespace ludo::server {

std::unique_ptr<RunningService> startRealtimeService(const ServiceOptions& options, std::string& error) {
    return realtime::startEnetRealtimeService(options, realtime::RealtimeLimits{}, error);
}

}  // namespace ludo::server
