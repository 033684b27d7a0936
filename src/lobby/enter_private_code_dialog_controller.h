// Joining a private room by its code. The join button is usable only while the typed code has
// 8 characters or more. Joining looks the code up in the lobby's list of open rooms: a room whose
// pot ("pc") the player's main coins cover is joined and the private screen's play asks for the
// balance; a code that is not listed, or a pot the coins do not cover, shows failedDialog.
#pragma once

#include <string>

#include "lobby/game_configration_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class EnterPrivateCodeDialogController : public Component {
public:
    ObjectRef inputField, confirmationText, joinButton;
    Ref<GameConfigrationController> PrivateController;
    ObjectRef failedDialog;
    // Cached from inputField and joinButton.
    Ref<InputField> field;
    Ref<Button> join;

    void onValueChanged(const std::string& text);
    void JoinByRoomID();

protected:
    void OnEnable() override;
    void Start() override;

private:
    void cache();
    void setJoinUsable(bool on);
};

}  // namespace ludo
