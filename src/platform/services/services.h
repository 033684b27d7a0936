// The outside services one app talks to, held per engine instance (engine.Instance<Services>()).
// The app wires the real clients; tests put doubles or in-process forms here.
#pragma once

#include <memory>

#include "platform/services/playerdata_service.h"

namespace ludo {

struct Services {
    std::shared_ptr<PlayerDataService> playerData;
};

}  // namespace ludo
