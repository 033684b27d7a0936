/*
 * Sets up a seat's identity and picks the source of its statistics by its id. A bot's are drawn
 * from the engine's random generator before the constructor returns. A human's record starts
 * without a map, so its numbers read 0 until the service answers, and stay so if the request
 * fails.
 */
#include "foundations/player_object.h"

#include "platform/engine/engine.h"
#include "platform/services/services.h"

namespace ludo {

PlayerObject::PlayerObject(Engine& engine, std::string name_, std::string id_, PicturePtr avatar_)
    : name(std::move(name_)), avatar(std::move(avatar_)), id(std::move(id_)), data(engine) {
    if (id.find("_BOT") == std::string::npos) {
        isBot = false;
        auto service = engine.Instance<Services>().playerData;
        if (!service) return;
        // The success callback writes through this, and the seat may be gone by then. alive_ dies
        // with the seat, so the expired weak pointer stops that write.
        std::weak_ptr<int> alive = alive_;
        Engine* e = &engine;
        service->getUserData(
            id,
            [this, alive, e](const UserDataMap& map) {
                if (alive.expired()) return;
                data = MyPlayerData(*e, map, false);
            },
            [](const PlayerDataError&) {}, alive);
        return;
    }
    isBot = true;
    Random& r = engine.random();
    UserDataMap made;
    auto put = [&made](const std::string& key, long long v) {
        made[key] = {std::to_string(v), UserDataPermission::Public};
    };
    put(MyPlayerData::GamesPlayedKey, r.range(500, 1000));
    put(MyPlayerData::TwoPlayerWinsKey, r.range(1, 250));
    put(MyPlayerData::FourPlayerWinsKey, r.range(1, 250));
    // Amounts are whole hundreds: a draw of 12345 becomes 1234500.
    put(MyPlayerData::TotalEarningsKey, 100LL * r.range(10000, 50000));
    put(MyPlayerData::CoinsKey, 100LL * r.range(1, 10000));
    data = MyPlayerData(engine, std::move(made), false);
}

}  // namespace ludo
