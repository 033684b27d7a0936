/*
 * Carries board events between clients of one process through queues in memory. A sent event goes
 * from the sender's endpoint to post, which logs it and queues it at the other endpoints; each
 * endpoint empties its queue into its handlers when serviced. An actor number is a position in
 * nicknames_ plus one, so names may only be appended. The network must be owned by a shared_ptr
 * before join, or the endpoint's weak pointer is empty and its sends fail.
 */
#include "tools/sim/board_network.h"

#include "platform/engine/engine.h"

namespace ludo {

// One client's end of the network. It points back weakly because the network owns its endpoints; a
// strong pointer would keep both alive for good.
class InProcessBoardNetwork::Endpoint final : public BoardEventChannel,
                                              public FrameServiced,
                                              public std::enable_shared_from_this<Endpoint> {
public:
    Endpoint(std::weak_ptr<InProcessBoardNetwork> network, int actor) : network_(std::move(network)), actor_(actor) {}

    bool send(std::uint8_t code, const std::string& content) override {
        auto network = network_.lock();
        if (!network) return false;
        network->post(actor_, code, content);
        return true;
    }

    ScopedConnection subscribe(Handler handler) override { return handlers_.connect(std::move(handler)); }

    std::optional<std::string> senderId(int actor) const override {
        auto network = network_.lock();
        return network ? network->nicknameOf(actor) : std::nullopt;
    }

    void service() override {
        // Events queued while delivering wait for the next frame.
        std::deque<Queued> now;
        // Taking the whole queue first also protects the loop: a handler that causes a new enqueue
        // would otherwise invalidate the deque's iterators.
        now.swap(queue_);
        for (auto& q : now) deliver(q.actor, q.code, q.content);
    }

    void enqueue(int actor, std::uint8_t code, const std::string& content) { queue_.push_back({actor, code, content}); }

    void deliver(int actor, std::uint8_t code, const std::string& content) {
        handlers_.dispatch([&](const Handler& handler) { handler(code, content, actor); });
    }

    int actor() const { return actor_; }

private:
    struct Queued {
        int actor;
        std::uint8_t code;
        std::string content;
    };
    std::weak_ptr<InProcessBoardNetwork> network_;
    int actor_;
    ListenerList<Handler> handlers_;
    std::deque<Queued> queue_;
};

std::shared_ptr<BoardEventChannel> InProcessBoardNetwork::join(Engine& engine, std::string nickname) {
    nicknames_.push_back(std::move(nickname));
    auto endpoint = std::make_shared<Endpoint>(weak_from_this(), static_cast<int>(nicknames_.size()));
    endpoints_.push_back(endpoint);
    engine.addServiced(endpoint);
    return endpoint;
}

// Uses up an actor number without adding an endpoint, so an index in endpoints_ need not be actor
// - 1.
int InProcessBoardNetwork::joinSilent(std::string nickname) {
    nicknames_.push_back(std::move(nickname));
    return static_cast<int>(nicknames_.size());
}

// With duplicate nicknames the earliest to join is found.
int InProcessBoardNetwork::actorOf(const std::string& nickname) const {
    for (std::size_t i = 0; i < nicknames_.size(); ++i)
        if (nicknames_[i] == nickname) return static_cast<int>(i) + 1;
    return 0;
}

std::optional<std::string> InProcessBoardNetwork::nicknameOf(int actor) const {
    if (actor < 1 || actor > static_cast<int>(nicknames_.size())) return std::nullopt;
    return nicknames_[actor - 1];
}

void InProcessBoardNetwork::post(int actor, std::uint8_t code, const std::string& content) {
    sent_.push_back({actor, code, content});
    for (auto& e : endpoints_)
        if (e->actor() != actor) e->enqueue(actor, code, content);
}

// Runs the handlers before returning and skips both queue and log, so it overtakes events still
// waiting and does not show in sent().
void InProcessBoardNetwork::inject(int actor, std::uint8_t code, const std::string& content) {
    for (auto& e : endpoints_)
        if (e->actor() != actor) e->deliver(actor, code, content);
}

}  // namespace ludo
