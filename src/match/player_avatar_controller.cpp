/*
 * Keeps one seat panel of the match table in step with the game: name, avatar, seat colour,
 * finishing place, the left-the-room look and the miss counter. The table calls the setters as
 * things happen, and they check their object references first, so a panel with parts unset still
 * works. Only the counter is polled, by Update, which compares the remaining misses with the last
 * number written and switches itself off where there is no counter to show.
 */
#include "match/player_avatar_controller.h"

#include <algorithm>

#include "foundations/game_manager.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

// A player who has finished keeps his name and place when he leaves, so the panel changes only for
// one who leaves mid-game.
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
    // Places count from 1, so place 1 takes PositionSprites[0]. A place outside the list keeps the
    // badge's previous picture, though the badge is shown.
    if (place >= 1 && place <= static_cast<int>(PositionSprites.size()))
        if (auto* image = Position->GetComponent<Image>()) image->picture = PositionSprites[static_cast<std::size_t>(place - 1)];
}

void PlayerAvatarController::setName(const std::string& name) {
    if (Name)
        if (auto* label = Name->GetComponent<Label>()) label->text = name;
}

namespace {

constexpr float kPanelRing = 6;   // layout units of the panel's ring
constexpr float kAvatarRing = 6;  // and of the avatar's

Image* imageOf(ObjectRef o) { return o ? o->GetComponent<Image>() : nullptr; }

}  // namespace

void PlayerAvatarController::setAvatar(const PicturePtr& picture) {
    Image* image = imageOf(Avatar);
    if (!image || !picture) return;
    // Inactive panels don't count, so a picture left on a hidden panel can be used again.
    auto shownElsewhere = [&](const PicturePtr& p) {
        for (auto* other : engine().FindObjectsOfType<PlayerAvatarController>())
            if (other != this && other->gameObject().activeInHierarchy())
                if (Image* shown = imageOf(other->Avatar); shown && shown->picture == p) return true;
        return false;
    };
    // The requested picture stays chosen when there is no store or no spare avatar is free.
    PicturePtr chosen = picture;
    if (shownElsewhere(chosen))
        if (auto* store = StaticGameVariablesController::Find(engine()))
            for (const PicturePtr& spare : store->avatars)
                if (spare && !shownElsewhere(spare)) {
                    chosen = spare;
                    break;
                }
    image->picture = chosen;
}

void PlayerAvatarController::setSeatColor(Color color) {
    Image* body = imageOf(MainObject);
    if (!body) return;
    // The face must copy the body's colour before the body is recoloured below; later calls find
    // PanelFace set and leave the face alone.
    if (!PanelFace) {
        PanelFace = engine().CreateObject("SeatFace", MainObject);
        PanelFace->rect() = RectTransform::stretch(kPanelRing);
        PanelFace->SetAsFirstSibling();  // under everything else on the panel
        auto& face = PanelFace->AddComponent<Image>();
        face.color = body->color;
        face.shape = body->shape;
        // Keeps the ring evenly wide around the corners: a body radius of 20 gives the face 14,
        // and a radius below 6 gives 0.
        face.cornerRadius = std::max(0.0f, body->cornerRadius - kPanelRing);
        face.raycastTarget = false;
    }
    body->color = color;
    if (Avatar && !AvatarRing) {
        AvatarRing = engine().CreateObject("SeatRing", Avatar->parent());
        RectTransform r = Avatar->rect();
        // Six units on each side: an avatar size of 100 gives a disc size of 112.
        r.sizeDelta = r.sizeDelta + Vec2{2 * kAvatarRing, 2 * kAvatarRing};
        AvatarRing->rect() = r;
        AvatarRing->SetSiblingIndex(Avatar->siblingIndex());  // just behind the avatar
        auto& disc = AvatarRing->AddComponent<Image>();
        disc.shape = ImageShape::Ellipse;
        disc.raycastTarget = false;
    }
    // Stands outside the creation block so that a later call recolours the existing disc.
    if (Image* disc = imageOf(AvatarRing)) disc->color = color;
}

std::uint64_t PlayerAvatarController::SkippableFrames(double) const {
    if (!MissCounterObj || !MissCounterObj->activeSelf()) return 0;
    // Frames may be skipped only while the written number is current; a missing label or callback
    // gives 0.
    return missCounterTxt && remainingMisses && remainingMisses() == shownMisses_ ? kAnyFrames : 0;
}

void PlayerAvatarController::Update() {
    // Only a panel with a counter has anything to show, and at a free table not even that (free
    // play is decided before the match scene loads).
    if (!MissCounterObj) {
        SetUpdating(false);
        return;
    }
    const bool show = !GameManager::Instance(engine()).isFreePlay;
    MissCounterObj->SetActive(show);
    if (!show) {
        SetUpdating(false);
        return;
    }
    if (missCounterTxt && remainingMisses) {
        const int misses = remainingMisses();
        // shownMisses_ starts at -1, so the first count of 0 or more is written.
        if (misses == shownMisses_) return;
        if (auto* label = missCounterTxt->GetComponent<Label>()) label->text = std::to_string(misses);
        shownMisses_ = misses;
    }
}

}  // namespace ludo
