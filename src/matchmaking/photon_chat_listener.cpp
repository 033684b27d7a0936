/*
 * Shows an invitation to a private table and carries out the player's answer. An accepted
 * invitation joins at once when no room is held; otherwise the current room is left first and the
 * join follows when the room service is back at the master server. The flags leftRoom and Joined
 * carry that wait from hideDialog to onConnectedToMaster, and each shown invitation resets them.
 */
#include "matchmaking/photon_chat_listener.h"

#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"

namespace ludo {

void PhotonChatListener::Awake() {
    auto room = engine().Instance<Services>().room;
    if (!room) return;
    // The Ref turns the callback into a no-op once this component is gone.
    Ref<PhotonChatListener> self = this;
    RoomCallbacks c;
    c.onConnectedToMaster = [self] { if (auto* l = self.get()) l->onConnectedToMaster(); };
    callbacks_ = room->addCallbacks(std::move(c));
}

void PhotonChatListener::Start() {
    GameManager::Instance(engine()).invitationDialog = objectRef();
    if (!animator.get()) animator = gameObject().GetComponent<Animator>();
}

void PhotonChatListener::OnDestroy() { callbacks_.reset(); }

void PhotonChatListener::play(const std::string& state) {
    if (auto* a = animator.get()) a->Play(state);
}

void PhotonChatListener::showInvitationDialog(const std::string&, const std::string& name, const std::string& id,
                                              const std::string& room, int) {
    // A non-zero PrivateRoomKey setting drops the invitation without showing anything.
    if (engine().settings().GetInt(StaticStrings::PrivateRoomKey, 0) != 0) return;
    leftRoom = false;
    Joined = false;
    // The manager stores the invitation's amount in BetAmount before it calls this, so the label
    // shows the inviter's stake.
    if (auto* coins = payoutCoinsText.get()) coins->text = std::to_string(GameManager::Instance(engine()).BetAmount);
    if (rejectButton) rejectButton->SetActive(true);
    if (acceptButton) acceptButton->SetActive(true);
    if (okButton) okButton->SetActive(false);
    senderID = id;
    roomName = room;
    type = "invited";
    if (auto* label = text.get()) label->text = name + " invite you to private room.";
    play("InvitationDialogShow");
}

void PhotonChatListener::hideDialog(const std::string& answer) {
    // Anything but an acceptance keeps the player at the table and in the room he is in.
    if (answer != "accepted") {
        play("InvitationDialogHide");
        return;
    }
    GameManager& gm = GameManager::Instance(engine());
    gm.MyGameType = MyGameType::Private;
    gm.JoinedByID = true;
    auto room = engine().Instance<Services>().room;
    if (room && room->inRoom()) {
        // Set before leaving, so that onConnectedToMaster finds it and knows a join is due.
        leftRoom = true;
        room->leaveRoom();
    } else {
        JoinRoom(answer);
    }
    play("InvitationDialogHide");
}

void PhotonChatListener::onConnectedToMaster() {
    // Joined lets the join happen once per invitation; later returns to the master server do
    // nothing.
    if (!Joined && leftRoom) {
        JoinRoom("accepted");
        Joined = true;
    }
}

// Right after a leave the manager is joining the lobby; the join is sent once the client can.
Sequence PhotonChatListener::joinWhenBackAtMaster(std::string name) {
    // 200 tries at 0.05 s give up after about 10 s. The name is held by value, so a newer
    // invitation changing roomName does not redirect this join.
    for (int tries = 0; tries < 200; ++tries) {
        co_await WaitSeconds(0.05);
        auto room = engine().Instance<Services>().room;
        // Already being in a room ends the wait, whichever room it is.
        if (!room || room->inRoom()) co_return;
        if (room->joinRoom(name)) co_return;
    }
    engine().log().warning("invited room not joined: the room service never came back");
}

void PhotonChatListener::JoinRoom(const std::string& answer) {
    if (answer != "accepted") return;
    GameManager& gm = GameManager::Instance(engine());
    // Checked before anything is sent, so a player who cannot cover the stake gets the dialog and
    // no join.
    if (gm.GetCoins() < gm.BetAmount) {
        if (gm.dialog) gm.dialog->SetActive(true);
        return;
    }
    // Like a join by code, the guest's entry goes into the private room's pot once he is in.
    if (gm.MyGameType == MyGameType::Private) gm.isNeedtoSetCoins = true;
    if (auto room = engine().Instance<Services>().room)
        if (!room->joinRoom(roomName)) StartCoroutine(joinWhenBackAtMaster(roomName));
    auto* manager = gm.playfabManager.get();
    if (!manager) return;
    if (gm.MyGameType == MyGameType::Private) {
        if (!gm.JoinedByID) manager->CreatePrivateRoom();
        // The matching screen is prepared at once, even while the join is still being retried.
        if (auto* screen = manager->matchingScreen()) screen->MatchPlayer();
    } else {
        manager->startRandomGame();
    }
}

}  // namespace ludo
