// The class-wide `Inst` of an ad manager, kept per engine: a manager registers itself when it
// awakes and leaves when it is destroyed, so callers of another engine never see it.
#pragma once

#include <typeindex>

#include "platform/engine/engine.h"

namespace ludo::ads_detail {

template <class T>
Ref<T> registeredInstance(Engine& engine) {
    std::lock_guard lock(engine.singletonLock());
    Component* live = engine.resolveComponent(engine.singletonSlot(std::type_index(typeid(T))));
    if (!live || live->isDestroyed()) return {};
    return Ref<T>(static_cast<T*>(live));
}

template <class T>
void registerInstance(T& manager) {
    std::lock_guard lock(manager.engine().singletonLock());
    manager.engine().singletonSlot(std::type_index(typeid(T))) = manager.id();
}

template <class T>
void unregisterInstance(T& manager) {
    std::lock_guard lock(manager.engine().singletonLock());
    SlotId& slot = manager.engine().singletonSlot(std::type_index(typeid(T)));
    if (slot == manager.id()) slot = {};
}

}  // namespace ludo::ads_detail
