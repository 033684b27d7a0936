#include "match/player_avatar_controller.h"

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void PlayerAvatarController::PlayerLeftRoom() {
    if (finished) return;
    if (auto* audio = PlayerLeftRoomAudio.get()) audio->Play();
    Active = false;
    setName("");
    if (MainObject) MainObject->rect().scale = {0.8f, 0.8f};
    if (leftRoomObject) leftRoomObject->SetActive(true);
}

void PlayerAvatarController::setPositionSprite(int place) {
    if (!Position) return;
    Position->SetActive(true);
    if (place >= 1 && place <= static_cast<int>(PositionSprites.size()))
        if (auto* image = Position->GetComponent<Image>()) image->picture = PositionSprites[static_cast<std::size_t>(place - 1)];
}

void PlayerAvatarController::setName(const std::string& name) {
    if (Name)
        if (auto* label = Name->GetComponent<Label>()) label->text = name;
}

void PlayerAvatarController::setAvatar(const PicturePtr& picture) {
    if (Avatar && picture)
        if (auto* image = Avatar->GetComponent<Image>()) image->picture = picture;
}

void PlayerAvatarController::Update() {
    if (!MissCounterObj) return;
    const bool show = !GameManager::Instance(engine()).isFreePlay;
    MissCounterObj->SetActive(show);
    if (show && missCounterTxt && remainingMisses)
        if (auto* label = missCounterTxt->GetComponent<Label>()) label->text = std::to_string(remainingMisses());
}

}  // namespace ludo
