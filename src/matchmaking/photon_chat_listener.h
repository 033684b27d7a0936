// The invitation dialog: shows a received invitation to a private table and, when the player
// accepts, joins the named room (leaving the current one first) and shows the matching screen.
// It also listens for the room service's return to the master server, where a join that had to
// wait for a leave happens.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/room_service.h"

namespace ludo {

class PhotonChatListener : public Component {
public:
    Ref<Animator> animator;
    Ref<Label> text;
    std::string senderID;
    std::string roomName;
    std::string type;
    ObjectRef okButton, rejectButton, acceptButton;
    Ref<Label> payoutCoinsText;
    bool leftRoom = false;
    bool Joined = false;

    // type and tableNumber are not used.
    void showInvitationDialog(const std::string& type, const std::string& name, const std::string& id,
                              const std::string& room, int tableNumber);
    // Every answer closes the dialog; only "accepted" leaves the current room and joins (see
    // JoinRoom).
    void hideDialog(const std::string& answer);
    void JoinRoom(const std::string& answer);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void onConnectedToMaster();
    void play(const std::string& state);
    Sequence joinWhenBackAtMaster(std::string name);
    ListenerToken callbacks_;
};

}  // namespace ludo
