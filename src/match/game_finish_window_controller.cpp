/*
 * Fills the result window when a match ends. showWindow first sets the prize texts and then takes
 * one of two paths. A player who leaves early gets a single losing row and is taken out of the
 * room. Otherwise the finished players fill the rows from the top and the unplaced ones follow.
 * fillRow writes one row and shownRows reads the rows back from the scene objects, so no copy of
 * the result is kept here.
 */
#include "match/game_finish_window_controller.h"

#include "ads/ad_placements.h"
#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

void show(ObjectRef o, bool on) {
    if (SceneObject* object = o.get()) object->SetActive(on);
}
void setText(ObjectRef o, const std::string& text) {
    if (o)
        if (auto* label = o->GetComponent<Label>()) label->text = text;
}

}  // namespace

void GameFinishWindowController::fillRow(int row, const PlayerObject& player) {
    const auto r = static_cast<std::size_t>(row);
    show(AvatarsMain[r], true);
    // A player without a picture leaves the row's existing image in place.
    if (AvatarsImage[r] && player.avatar)
        if (auto* image = AvatarsImage[r]->GetComponent<Image>()) image->picture = player.avatar;
    setText(Names[r], player.name);
    show(Backgrounds[r], player.id == myId);
}

void GameFinishWindowController::showWindow(const std::vector<std::shared_ptr<PlayerObject>>& playersFinished,
                                            const std::vector<std::shared_ptr<PlayerObject>>& otherPlayers,
                                            int firstPlacePrize, int secondPlacePrize, bool leavingEarly) {
    GameManager& gm = GameManager::Instance(engine());
    show(YouloseText, false);
    gameObject().SetActive(true);
    if (gm.isFreePlay) {
        show(PrizeMainObjects[0], false);
        show(PrizeMainObjects[1], false);
    }
    // A match without a second prize hides that prize even when it is not free play.
    if (secondPlacePrize == 0) show(PrizeMainObjects[1], false);
    setText(prizeText[0], std::to_string(firstPlacePrize));
    setText(prizeText[1], std::to_string(secondPlacePrize));
    show(Window, true);

    if (leavingEarly) {
        for (const auto& player : otherPlayers) {
            if (!player || player->id != myId) continue;
            // The leaver goes into row 3, the last one, whatever places were already taken.
            fillRow(3, *player);
            show(Backgrounds[3], true);
            show(YouloseText, true);
            show(placeIndicators[3], false);
        }
        if (auto room = engine().Instance<Services>().room; room && room->inRoom()) room->leaveRoom();
        return;
    }

    int row = 0;
    for (const auto& player : playersFinished) {
        if (row > 3) break;
        if (player) fillRow(row, *player);
        // An empty finished entry still uses up its row, so later finishers keep their place
        // numbers.
        ++row;
    }
    for (const auto& player : otherPlayers) {
        if (row > 3) break;
        if (!player) continue;
        fillRow(row, *player);
        if (row == 1) show(PrizeMainObjects[1], false);
        // With two or more unplaced players their order is undecided, so the place marks go; a
        // lone one really is last and keeps its mark.
        if (otherPlayers.size() > 1) show(placeIndicators[static_cast<std::size_t>(row)], false);
        ++row;
    }
    show(prizeText[0], true);
    show(prizeText[1], true);
    AdsResultShown(engine());
}

std::vector<GameFinishWindowController::Row> GameFinishWindowController::shownRows() const {
    std::vector<Row> rows;
    for (int r = 0; r < 4; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (!AvatarsMain[i] || !AvatarsMain[i]->activeSelf()) continue;
        std::string name;
        if (Names[i])
            if (auto* label = Names[i]->GetComponent<Label>()) name = label->text;
        rows.push_back({r, name, Backgrounds[i] && Backgrounds[i]->activeSelf(),
                        placeIndicators[i] && placeIndicators[i]->activeSelf()});
    }
    return rows;
}

}  // namespace ludo
