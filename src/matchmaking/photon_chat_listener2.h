// The friend-request dialog: shows who wants to be a friend and adds him when accepted. It
// registers itself as the invitation dialog when it starts.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class PhotonChatListener2 : public Component {
public:
    Ref<Animator> animator;
    Ref<Label> text;
    std::string senderID;
    std::string roomName;
    std::string type;
    ObjectRef rejectButton, acceptButton;
    ObjectRef addedFriendWindow;
    std::string friendID;

    void showInvitationDialog(const std::string& name, const std::string& id, const std::string& room);
    // Asks the player-data service to add friendID; the answered window shows either way.
    void accept();
    void hideDialog(const std::string& answer);

protected:
    void Start() override;

private:
    void play(const std::string& state);
};

}  // namespace ludo
