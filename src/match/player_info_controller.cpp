/*
 * Fills the seat information window with the picture and name of the player at a given table
 * panel. The local player's data comes straight from GameManager, the others' from the seat whose
 * avatar object is that panel.
 */
#include "match/player_info_controller.h"

#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void PlayerInfoController::ShowPlayerInfo(int panelIndex) {
    GameManager& gm = GameManager::Instance(engine());
    if (window) window->SetActive(true);
    // Stored before the lookup, so it holds the requested number even when no seat is found.
    index = panelIndex;
    PicturePtr picture;
    std::string name;
    if (panelIndex == 0) {
        picture = gm.avatarMy;
        name = gm.nameMy;
    } else if (auto* table = gm.gameGUIController.get();
               table && panelIndex > 0 && panelIndex < static_cast<int>(table->ActivePlayers.size())) {
        // Panel and seat numbers may differ, so the seat is found by comparing its AvatarObject
        // with the panel's game object.
        if (auto* panel = table->ActivePlayers[static_cast<std::size_t>(panelIndex)].get())
            for (const auto& seat : gm.playerObjects)
                if (seat && seat->AvatarObject == panel->gameObject().ref()) {
                    picture = seat->avatar;
                    name = seat->name;
                    break;
                }
    }
    // A panel without a matching seat ends up with the default avatar and an empty name, which
    // replaces what the window showed before.
    if (avatar)
        if (auto* image = avatar->GetComponent<Image>()) image->picture = picture ? picture : defaultAvatar;
    if (playername)
        if (auto* label = playername->GetComponent<Label>()) label->text = name;
}

}  // namespace ludo
