/*
 * Masks an integer with the engine's current offset, keeping a copy so later redraws don't disturb
 * it.
 */
#include "foundations/safe_int.h"

#include "platform/engine/engine.h"

namespace ludo {

SafeInt::SafeInt(Engine& engine, std::int32_t v) : SafeInt(v, engine.Instance<BackendClientState>().offsetVal) {}

}  // namespace ludo
