/*
 * Builds a fixed room from the seat list in the constructor and answers the lookups from it; the
 * player map and the local actor don't change afterwards. Injected events run through the
 * registered handlers before inject returns.
 */
#include "tools/sim/scenario_room.h"

namespace ludo {

ScenarioRoom::ScenarioRoom(const std::vector<std::string>& seats, const std::string& local) : local_(local) {
    room_.name = "scenario";
    room_.maxPlayers = static_cast<int>(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        const int actor = static_cast<int>(i) + 1;
        Player p;
        p.actorNumber = actor;
        p.nickName = seats[i];
        p.userId = seats[i];
        p.isMaster = i == 0;
        p.isLocal = seats[i] == local;
        // With no seat of the local nickname, localActor_ stays 0, a key no seat has, so
        // localPlayer returns null and otherPlayers lists every seat.
        if (p.isLocal) localActor_ = actor;
        room_.players[actor] = p;
    }
    // 0 stands for no master in an empty room, matching the 0 that actorOf returns for an unknown
    // nickname.
    room_.masterActor = seats.empty() ? 0 : 1;
}

int ScenarioRoom::actorOf(const std::string& nickname) const {
    for (const auto& [actor, player] : room_.players)
        if (player.nickName == nickname) return actor;
    return 0;
}

const Player* ScenarioRoom::localPlayer() const {
    auto it = room_.players.find(localActor_);
    return it == room_.players.end() ? nullptr : &it->second;
}

std::vector<Player> ScenarioRoom::otherPlayers() const {
    std::vector<Player> out;
    for (const auto& [actor, player] : room_.players)
        if (actor != localActor_) out.push_back(player);
    return out;
}

void ScenarioRoom::inject(int actor, std::uint8_t code, const EventContent& content) {
    handlers_.dispatch([&](const RoomEventHandler& handler) { handler(code, content, actor); });
}

}  // namespace ludo
