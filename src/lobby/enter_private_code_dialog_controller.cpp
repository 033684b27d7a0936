/*
 * Turns a typed room code into a join request. The text callbacks keep the join button in step
 * with the code's length; JoinByRoomID then checks the balance, searches the lobby list and stores
 * the room's pot as BetAmount. After a join request it calls the private screen's startGame, whose
 * balance answer reads the BetAmount and JoinedByID set here.
 */
#include "lobby/enter_private_code_dialog_controller.h"

#include <limits>

#include "foundations/game_manager.h"
#include "platform/engine/parse_number.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

constexpr std::size_t kCodeLength = 8;

void show(ObjectRef object, bool on) {
    if (object) object->SetActive(on);
}

}  // namespace

void EnterPrivateCodeDialogController::cache() {
    // A reference that is already set is kept, so calling this from both OnEnable and Start costs
    // no second lookup.
    if (!field && inputField) field = inputField->GetComponent<InputField>();
    if (!join && joinButton) join = joinButton->GetComponent<Button>();
}

void EnterPrivateCodeDialogController::setJoinUsable(bool on) {
    if (auto* b = join.get()) b->interactable = on;
}

void EnterPrivateCodeDialogController::Start() {
    cache();
    setJoinUsable(false);
}

// Shown runs before the first run, so the controls are looked up here too.
void EnterPrivateCodeDialogController::OnEnable() {
    cache();
    if (auto* f = field.get()) f->setText("");
    show(confirmationText, false);
    setJoinUsable(false);
}

void EnterPrivateCodeDialogController::onValueChanged(const std::string& text) {
    const bool longEnough = text.size() >= kCodeLength;
    // Seven characters show the hint and lock the button; the eighth hides the hint and unlocks
    // it.
    show(confirmationText, !longEnough);
    setJoinUsable(longEnough);
}

void EnterPrivateCodeDialogController::JoinByRoomID() {
    GameManager& gm = GameManager::Instance(engine());
    // 50 is the lowest entry amount in bidValues, so a player with fewer coins is turned away
    // before the list is searched.
    gm.BetAmount = 50;
    const int coins = gm.GetCoins();
    if (coins < 50) {
        show(gm.dialog, true);
        return;
    }
    // Must be set before startGame, or the balance answer would create a new room.
    gm.JoinedByID = true;
    const std::string code = field ? field->text() : std::string();
    auto room = engine().Instance<Services>().room;
    bool matched = false;
    // Without a room service the list is empty, matched stays false and the failure dialog appears
    // below.
    for (const RoomInfo& listed : room ? room->roomList() : std::vector<RoomInfo>{}) {
        if (listed.name != code) continue;
        matched = true;
        const PropertyValue* pot = findProperty(listed.lobbyProperties, "pc");
        if (!pot) {
            // Not a private room: the balance test on the private screen refuses it.
            gm.BetAmount = std::numeric_limits<std::int32_t>::max();
            if (auto* screen = PrivateController.get()) screen->startGame();
            continue;
        }
        const std::optional<int> amount = parseNumber<int>(propertyText(*pot));
        if (!amount) {
            engine().log().warning("room " + code + " has a pot that is no number; not joined");
            show(failedDialog, true);
            continue;
        }
        gm.BetAmount = *amount;
        gm.isNeedtoSetCoins = true;
        // With 300 coins a pot of 250 is joined, while one of 500 clears the flag again and shows
        // the failure dialog. Bonus does not count here.
        if (coins < *amount) {
            gm.isNeedtoSetCoins = false;
            show(failedDialog, true);
            continue;
        }
        room->joinRoom(listed.name);
        if (auto* screen = PrivateController.get()) screen->startGame();
        return;
    }
    if (!matched) show(failedDialog, true);
}

}  // namespace ludo
