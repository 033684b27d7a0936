#include "rules/game_table.h"

#include "platform/engine/engine.h"

namespace ludo {

IGameTable* findGameTable(ObjectRef object) {
    if (!object) return nullptr;
    for (const auto& component : object->components())
        if (!component->isDestroyed())
            if (auto* table = dynamic_cast<IGameTable*>(component.get())) return table;
    return nullptr;
}

}  // namespace ludo
