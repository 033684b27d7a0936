/*
 * Runs one link through its life: open() starts a transport, poll() answers Connected with the
 * Hello, a Welcome sets ready_, and end() or close() tears it down. A null transport_ is the
 * closed state, in which send() refuses and poll() returns an empty Update. The owner must keep
 * calling poll() on the same clock it gives open(), because events, time limits and pings are
 * handled there, in that order.
 */
#include "platform/net/server_connection.h"

namespace ludo::net {

ServerConnection::ServerConnection(TransportFactory factory, Log& log, ConnectionTimings timings)
    : factory_(std::move(factory)), log_(log), timings_(timings) {}

bool ServerConnection::open(const Endpoint& endpoint, Hello hello, double now, std::string& error) {
    close();
    transport_ = factory_ ? factory_(endpoint) : nullptr;
    if (!transport_) {
        error = "no transport";
        return false;
    }
    if (!transport_->open(error)) {
        transport_.reset();
        return false;
    }
    hello_ = std::move(hello);
    transportUp_ = ready_ = false;
    // All four clocks start together, so each limit counts from open() at first. Opened at 100
    // with a 10 second connect limit, the link ends at the first poll later than 110 if no Welcome
    // has come.
    openedAt_ = lastReceived_ = lastSent_ = lastPingAt_ = now;
    return true;
}

bool ServerConnection::send(const ClientMessage& message, double now) {
    if (!transport_ || !ready_) return false;
    std::string error;
    auto bytes = encode(message, &error);
    if (bytes.empty()) {
        log_.warning("realtime client: not sent: " + error);
        return false;
    }
    transport_->send(std::move(bytes));
    lastSent_ = now;
    return true;
}

void ServerConnection::flush() {
    if (transport_) transport_->flush();
}

void ServerConnection::close() {
    if (transport_) transport_->close();
    transport_.reset();
    transportUp_ = ready_ = false;
    paused_ = false;
}

// Each call restarts the keep-alive from now, even when already paused. open() goes through
// close() and so clears an earlier pause.
void ServerConnection::setPaused(bool paused, double keepAliveSeconds, double now) {
    paused_ = paused;
    pausedAt_ = now;
    keepAlive_ = keepAliveSeconds;
}

void ServerConnection::end(Update& update, ConnectionEnd how) {
    update.ended = how;
    if (transport_) transport_->close();
    transport_.reset();
    transportUp_ = ready_ = false;
    paused_ = false;
}

ServerConnection::Update ServerConnection::poll(double now) {
    Update update;
    if (!transport_) return update;
    events_.clear();
    transport_->poll(events_);
    for (auto& event : events_) {
        // The break after end() only leaves the switch, so this check is what drops the remaining
        // events once the link is gone. Messages gathered before that stay in update.
        if (!transport_) break;
        switch (event.kind) {
            case TransportEvent::Kind::Connected: {
                transportUp_ = true;
                lastReceived_ = now;
                // Encoded and sent directly, since send() refuses until the Welcome has set
                // ready_.
                auto bytes = encode(ClientMessage{hello_});
                if (bytes.empty()) {
                    log_.error("realtime client: the authentication values break the protocol limits");
                    end(update, ConnectionEnd::CannotConnect);
                    break;
                }
                transport_->send(std::move(bytes));
                lastSent_ = now;
                break;
            }
            case TransportEvent::Kind::Received: {
                // Any bytes count as a sign of life, even a message that decode() then rejects.
                lastReceived_ = now;
                ServerMessage message;
                std::string error;
                if (!decode(event.data.data(), event.data.size(), message, error)) {
                    log_.warning("realtime client: dropped a message from the server: " + error);
                    break;
                }
                if (auto* closing = std::get_if<Closing>(&message)) {
                    update.closeReason = closing->reason;
                    update.closeMessage = closing->message;
                    log_.warning("realtime client: the server closed the connection: " + closing->message);
                    end(update, ConnectionEnd::ServerClosed);
                    break;
                }
                if (std::holds_alternative<Welcome>(message)) {
                    ready_ = true;
                    update.ready = true;
                    break;
                }
                if (std::holds_alternative<Pong>(message)) break;
                update.messages.push_back(std::move(message));
                break;
            }
            case TransportEvent::Kind::Disconnected:
                log_.info("realtime client: " + event.reason);
                transport_.reset();  // already gone
                // The flags are read before end() clears them: a link that had come up counts as
                // lost, one that never did as failed to connect.
                end(update, ready_ || transportUp_ ? ConnectionEnd::Lost : ConnectionEnd::CannotConnect);
                break;
        }
    }
    if (!transport_) return update;
    if (!ready_ && now - openedAt_ > timings_.connectTimeoutSeconds) {
        end(update, ConnectionEnd::CannotConnect);
        return update;
    }
    if (paused_ && now - pausedAt_ > keepAlive_) {
        log_.info("realtime client: background keep-alive ran out");
        end(update, ConnectionEnd::ClientTimeout);
        return update;
    }
    if (ready_ && now - lastReceived_ > timings_.silenceTimeoutSeconds) {
        end(update, ConnectionEnd::ClientTimeout);
        return update;
    }
    // Ping when we have sent nothing lately, and also when the server has been quiet: a client that
    // keeps sending while the others are silent must still draw an answer before the silence limit.
    const double interval = timings_.pingIntervalSeconds;
    const bool quietOut = now - lastSent_ >= interval;
    // With a 5 second interval, the last receipt at 100 and steady sending, quietOut stays false
    // but quietIn pings at 105. lastPingAt_ then holds the next one back until 110; without it
    // every poll in between would ping.
    const bool quietIn = now - lastReceived_ >= interval && now - lastPingAt_ >= interval;
    if (ready_ && (quietOut || quietIn)) {
        send(Ping{}, now);
        lastPingAt_ = now;
    }
    return update;
}

}  // namespace ludo::net
