/*
 * Drives the matching screen from an empty table to a started or abandoned game. reset prepares
 * the seats and shared counts from the chosen game type, then PlayerJoined and PlayerDisconnected
 * keep cards, opponent lists and currentPlayersCount in step with the room. The master's client
 * also decides here whether to wait or start. Table state lives in GameManager and the room comes
 * from Services, so most steps test that the service, manager or widget exists before using it.
 * Cancelling is delayed and checks the room again before leaving it.
 */
#include "lobby/control_avatars.h"

#include <algorithm>

#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "lobby/backend_client.h"
#include "lobby/set_my_data.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

void show(ObjectRef object, bool on) {
    if (object) object->SetActive(on);
}

// Private covers both making a room and joining one by code; JoinedByID tells them apart, so the
// code label and the longer keep-alive go to the creator alone.
bool creatingPrivateRoom(const GameManager& gm) { return gm.MyGameType == MyGameType::Private && !gm.JoinedByID; }

}  // namespace

void ControlAvatars::Awake() {
    GameManager& gm = GameManager::Instance(engine());
    gm.controlAvatars = this;
    // The manager may not exist yet at this point; reset repeats the registration for that case.
    if (auto* manager = gm.playfabManager.get()) manager->setMatchingScreen(this);
}

void ControlAvatars::OnApplicationPause(bool) {
    // The pause flag is ignored, so the room is flushed on resuming as well as on pausing.
    if (auto room = engine().Instance<Services>().room) room->flush();
}

void ControlAvatars::play(const std::string& clip) {
    if (auto* source = AudioManager.get())
        source->PlayOneShot(clip);
    else
        engine().audio().play(clip, 1.0f);
}

void ControlAvatars::MatchPlayer() {
    ObjectRef card = GameManager::Instance(engine()).matchPlayerObject;
    // The own card runs the matching when it exists; without a card or its SetMyData, this screen
    // is reset directly so that it still opens.
    if (auto* own = card ? card->GetComponent<SetMyData>() : nullptr)
        own->MatchPlayer();
    else
        reset();
}

void ControlAvatars::setBackButton(bool active) {
    ObjectRef card = GameManager::Instance(engine()).matchPlayerObject;
    if (auto* own = card ? card->GetComponent<SetMyData>() : nullptr) own->setBackButton(active);
}

void ControlAvatars::reset() {
    GameManager& gm = GameManager::Instance(engine());
    // The manager may have started after this screen was made.
    gm.controlAvatars = this;
    if (auto* manager = gm.playfabManager.get())
        if (manager->matchingScreen() != this) manager->setMatchingScreen(this);
    // The private start button begins locked for each new table and stays so until
    // setStartButtonPrivateInteractable unlocks it.
    if (auto* start = startButtonPrivate.get()) start->interactable = false;
    const bool creating = creatingPrivateRoom(gm);
    // The creator has to leave the app to pass the code on, so his room gets 90 seconds in the
    // background; other tables get 60.
    if (auto room = engine().Instance<Services>().room)
        room->setBackgroundKeepAlive(creating ? StaticStrings::photonDisconnectTimeoutLong
                                              : StaticStrings::photonDisconnectTimeout);
    // The count includes the own player: TwoPlayer gives 2, while FourPlayer and Private give 4 as
    // long as four-player mode is enabled. PlayerJoined compares against this number to decide
    // when to start.
    gm.requiredPlayers = gm.MyGameType == MyGameType::TwoPlayer || !StaticStrings::isFourPlayerModeEnabled ? 2 : 4;
    show(RoomIDObject, creating);
    // Placeholder until updateRoomID delivers the real code.
    if (creating)
        if (auto* label = RoomIDText.get()) label->text = "Fetching...";
    show(CancelButton, false);
    // All seats are cleared first, so cards from the previous table do not linger; a four-player
    // table then shows seats 1 and 2 before anyone has joined.
    for (ObjectRef seat : OppoAvatar) show(seat, false);
    if (gm.MyGameType == MyGameType::FourPlayer) {
        show(OppoAvatar[1], true);
        show(OppoAvatar[2], true);
    }
    show(matchPlayersCanvas, true);
    // A two-player table has a single opponent in seat 0, so the loop starts at 1 and hides the
    // bars of the other two seats.
    if (gm.requiredPlayers == 2)
        for (int i = 1; i < kSeats; ++i) show(OppoProgressBar[static_cast<std::size_t>(i)], false);
    show(loadingObj, true);
}

void ControlAvatars::updateRoomID(const std::string& id) {
    if (auto* label = RoomIDText.get()) label->text = id;
}

void ControlAvatars::setCancelButton() {
    if (GameManager::Instance(engine()).MyGameType == MyGameType::Private) show(CancelButton, true);
}

void ControlAvatars::PlayerJoined(int index, const std::string& id) {
    GameManager& gm = GameManager::Instance(engine());
    ++gm.currentPlayersCount;
    // The id must already be in opponentsIDs when this is called; an unknown one gets no sound, no
    // card and no start decision.
    if (std::find(gm.opponentsIDs.begin(), gm.opponentsIDs.end(), id) == gm.opponentsIDs.end()) return;
    play(PlayerJoin);
    if (index >= 0 && index < kSeats) {
        const auto i = static_cast<std::size_t>(index);
        show(OppoAvatar[i], true);
        // The lists may be shorter than the seat index or hold blanks, in which case the card
        // keeps its present name or picture.
        if (i < gm.opponentsNames.size() && !gm.opponentsNames[i].empty())
            if (auto* label = opponentNameText.get()) label->text = gm.opponentsNames[i];
        if (i < gm.opponentsAvatars.size() && gm.opponentsAvatars[i])
            if (auto* image = OppoAvatarImage[i].get()) image->picture = gm.opponentsAvatars[i];
    }
    auto room = engine().Instance<Services>().room;
    PlayFabManager* manager = gm.playfabManager.get();
    // Only the master goes on, so that one client decides for the whole room. With 4 required, a
    // count of 3 waits for another player and a count of 4 starts the game.
    if (!room || !manager || !room->isMaster()) return;
    if (gm.currentPlayersCount < gm.requiredPlayers)
        manager->WaitForNewPlayer();
    else
        manager->StartGame();
}

void ControlAvatars::PlayerDisconnected(int index) {
    play(PlayerLeft);
    GameManager& gm = GameManager::Instance(engine());
    --gm.currentPlayersCount;
    if (index < 0 || index >= kSeats) return;
    const auto i = static_cast<std::size_t>(index);
    // Entries are blanked rather than erased, because erasing would shift the later opponents to
    // other seat indexes.
    if (i < gm.opponentsIDs.size()) gm.opponentsIDs[i].clear();
    if (i < gm.opponentsNames.size()) gm.opponentsNames[i].clear();
    if (i < gm.opponentsAvatars.size()) gm.opponentsAvatars[i] = nullptr;
    show(OppoAvatar[i], false);
}

void ControlAvatars::ShowJoinFailed(const std::string& error) {
    engine().log().info("join failed: " + error);
    show(FailedToJoinRoomWindow, true);
}

void ControlAvatars::setStartButtonPrivateInteractable(bool interactable) {
    if (auto* start = startButtonPrivate.get()) start->interactable = interactable;
}

void ControlAvatars::ShareCode() {
    const GameManager& gm = GameManager::Instance(engine());
    APIManager* api = backendClient(engine());
    const std::string code = RoomIDText ? RoomIDText->text : std::string();
    ShareRequest request;
    // A bet of 100 puts "Entry Fees - 100 Rupees" between the first text and the room code.
    // Without a backend client the link and icon are empty and the product name falls back to the
    // BackendSettings default.
    request.text = StaticStrings::SharePrivateLinkMessageRoomPart1 + "Entry Fees - " + std::to_string(gm.BetAmount) +
                   " Rupees" + StaticStrings::SharePrivateLinkMessageRoomCode + code +
                   StaticStrings::SharePrivateLinkMessageAppURL + (api ? api->gameBitlyUrl : std::string());
    request.attachment = api ? api->GameIconPath : std::string();
    request.subject = api ? api->settings().productName : BackendSettings{}.productName;
    if (auto share = engine().Instance<Services>().share)
        share->Share(request);
    else
        engine().log().warning("no share sheet: room code not shared");
}

// Only the room's master starts a private match; the others follow its start event.
void ControlAvatars::StartGamePrivate() {
    auto room = engine().Instance<Services>().room;
    auto* manager = GameManager::Instance(engine()).playfabManager.get();
    if (room && room->isMaster() && manager) manager->StartGame();
}

void ControlAvatars::cancelMatching() {
    show(cancelGameButton, false);
    // The screen may be destroyed during the three-second delay, so the callback holds a Ref and
    // does nothing once that is empty.
    Ref<ControlAvatars> self(this);
    Invoke("cancelGameInvoke", 3.0, [self] {
        if (auto* me = self.get()) me->cancelGameInvoke();
    });
}

void ControlAvatars::cancelGameInvoke() {
    auto room = engine().Instance<Services>().room;
    // Someone may have joined during the delay; the room is then kept and the matching screen
    // stays open.
    if (room && room->inRoom() && !room->otherPlayers().empty()) return;
    if (room && room->inRoom()) room->leaveRoom();
    show(matchPlayersCanvas, false);
    // Undoes the shorter keep-alive that reset may have set for this table.
    if (room) room->setBackgroundKeepAlive(StaticStrings::photonDisconnectTimeoutLong);
}

void ControlAvatars::CancelWaitingForPlayer() {
    auto room = engine().Instance<Services>().room;
    if (room && room->inRoom()) room->leaveRoom();
}

void ControlAvatars::showLongTimeMessage() {
    // The notice can come due after the screen was closed; a hidden screen must not raise it.
    if (gameObject().activeInHierarchy()) show(longTimeMessage, true);
}

void ControlAvatars::hideLongTimeMessage() { show(longTimeMessage, false); }

}  // namespace ludo
