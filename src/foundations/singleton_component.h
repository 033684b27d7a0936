// Find-or-create singletons of one engine. Instance() returns the live instance: the one cached,
// else the first T found in the loaded scenes (placed there with its settings), else a new object
// named "<T> - singleton" carrying a fresh T and surviving scene loads. A destroyed instance is
// noticed and replaced on the next access. T names itself with `static constexpr const char*
// TypeName`.
#pragma once

#include <mutex>
#include <string>
#include <typeindex>

#include "platform/engine/engine.h"

namespace ludo {

template <class T>
class SingletonComponent : public Component {
public:
    static T& Instance(Engine& engine) {
        std::lock_guard lock(engine.singletonLock());
        SlotId& cached = engine.singletonSlot(std::type_index(typeid(T)));
        if (Component* live = engine.resolveComponent(cached)) return static_cast<T&>(*live);
        std::vector<T*> found = engine.FindObjectsOfType<T>(true);
        if (!found.empty()) {
            cached = found.front()->id();
            return *found.front();
        }
        ObjectRef object = engine.CreateObject(std::string(T::TypeName) + " - singleton");
        object->DontDestroyOnLoad();
        T& made = object->template AddComponent<T>();
        cached = made.id();
        return made;
    }
};

}  // namespace ludo
