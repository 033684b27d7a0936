#include "rules/game_table.h"

#include "platform/engine/engine.h"

namespace ludo {

// The object's by-type table answers after the first search.
IGameTable* findGameTable(ObjectRef object) { return object ? object->GetComponent<IGameTable>() : nullptr; }

}  // namespace ludo
