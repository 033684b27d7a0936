/*
 * Tracks how many seats are taken while a table fills and has the room's master either wait on or
 * start. PlayFabManager reports joins and leaves through the IMatchingScreen calls, after Awake
 * has registered this object with it. The count and the opponents' data live in GameManager,
 * shared with the manager.
 */
#include "matchmaking/matching_seats.h"

#include <algorithm>

#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/services/services.h"

namespace ludo {

void MatchingSeats::Awake() {
    gameObject().DontDestroyOnLoad();
    if (auto* manager = GameManager::Instance(engine()).playfabManager.get()) manager->setMatchingScreen(this);
}

void MatchingSeats::MatchPlayer() {
    GameManager& gm = GameManager::Instance(engine());
    startPrivateInteractable = false;
    // Only the creator of a private room gets the long keep-alive; a guest who joins by code gets
    // the normal one.
    const bool creatingPrivate = gm.MyGameType == MyGameType::Private && !gm.JoinedByID;
    if (auto room = engine().Instance<Services>().room)
        room->setBackgroundKeepAlive(creatingPrivate ? StaticStrings::photonDisconnectTimeoutLong
                                                     : StaticStrings::photonDisconnectTimeout);
    // The || binds tighter than the ?:, so two players are needed for a two-player game or while
    // four-player mode is off, otherwise four.
    gm.requiredPlayers = gm.MyGameType == MyGameType::TwoPlayer || !StaticStrings::isFourPlayerModeEnabled ? 2 : 4;
}

void MatchingSeats::PlayerJoined(int, const std::string& id) {
    GameManager& gm = GameManager::Instance(engine());
    // The manager sets the count to 1 for the local player, so the first opponent of a two-player
    // game makes it 2 and the table is full.
    ++gm.currentPlayersCount;
    if (std::find(gm.opponentsIDs.begin(), gm.opponentsIDs.end(), id) == gm.opponentsIDs.end()) return;
    auto room = engine().Instance<Services>().room;
    auto* manager = gm.playfabManager.get();
    if (!room || !manager || !room->isMaster()) return;
    if (gm.currentPlayersCount < gm.requiredPlayers)
        manager->WaitForNewPlayer();
    else
        manager->StartGame();
}

void MatchingSeats::PlayerDisconnected(int index) {
    GameManager& gm = GameManager::Instance(engine());
    --gm.currentPlayersCount;
    if (index < 0 || index >= static_cast<int>(gm.opponentsIDs.size())) return;
    const auto i = static_cast<std::size_t>(index);
    // An empty id marks the seat as free for GetFirstFreeSlot, and makes a late data answer for
    // the departed player fail its id check.
    gm.opponentsIDs[i].clear();
    gm.opponentsNames[i].clear();
    if (i < gm.opponentsAvatars.size()) gm.opponentsAvatars[i] = nullptr;
}

void MatchingSeats::StartGamePrivate() {
    auto room = engine().Instance<Services>().room;
    auto* manager = GameManager::Instance(engine()).playfabManager.get();
    if (startPrivateInteractable && room && room->isMaster() && manager) manager->StartGame();
}

}  // namespace ludo
