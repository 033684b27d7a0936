/*
 * Shows a friend request and, when accepted, asks the player-data service to add the friend. The
 * identifier travels from showInvitationDialog to accept through friendID, so the dialog must have
 * been shown before accept is called.
 */
#include "matchmaking/photon_chat_listener2.h"

#include "foundations/game_manager.h"
#include "platform/services/services.h"

namespace ludo {

void PhotonChatListener2::Start() {
    GameManager::Instance(engine()).invitationDialog = objectRef();
    if (!animator.get()) animator = gameObject().GetComponent<Animator>();
}

void PhotonChatListener2::play(const std::string& state) {
    if (auto* a = animator.get()) a->Play(state);
}

void PhotonChatListener2::showInvitationDialog(const std::string& name, const std::string& id, const std::string& room) {
    // The name argument is what accept() sends to the service; the id argument supplies the text
    // shown to the player.
    friendID = name;
    senderID = id;
    roomName = room;
    type = "invited";
    if (rejectButton) rejectButton->SetActive(true);
    if (acceptButton) acceptButton->SetActive(true);
    if (auto* label = text.get()) label->text = id + " want to add you to Friends";
    play("AddFriendAnimation");
}

void PhotonChatListener2::accept() {
    Ref<PhotonChatListener2> self = this;
    // Serves both the success and the error callback, and checks the Ref because the answer can
    // come after the dialog is gone.
    auto answered = [self] {
        if (auto* d = self.get())
            if (d->addedFriendWindow) d->addedFriendWindow->SetActive(true);
    };
    // Without a player-data service nothing is sent and no answered window appears; the dialog
    // still hides.
    if (auto data = engine().Instance<Services>().playerData)
        data->addFriend(friendID, answered, [answered](const PlayerDataError&) { answered(); }, lifetime());
    play("InvitationDialogHide");
}

void PhotonChatListener2::hideDialog(const std::string&) { play("InvitationDialogHide"); }

}  // namespace ludo
