#include "match/player_info_controller.h"

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void PlayerInfoController::ShowPlayerInfo(int seatIndex) {
    GameManager& gm = GameManager::Instance(engine());
    if (window) window->SetActive(true);
    index = seatIndex;
    PicturePtr picture;
    std::string name;
    if (seatIndex == 0) {
        picture = gm.avatarMy;
        name = gm.nameMy;
    } else if (seatIndex > 0 && seatIndex < static_cast<int>(gm.playerObjects.size())) {
        picture = gm.playerObjects[static_cast<std::size_t>(seatIndex)]->avatar;
        name = gm.playerObjects[static_cast<std::size_t>(seatIndex)]->name;
    }
    if (avatar)
        if (auto* image = avatar->GetComponent<Image>()) image->picture = picture ? picture : defaultAvatar;
    if (playername)
        if (auto* label = playername->GetComponent<Label>()) label->text = name;
}

}  // namespace ludo
