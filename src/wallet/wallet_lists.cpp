/*
 * Empties list containers and looks up singletons without creating them.
 */
#include "wallet/wallet_lists.h"

#include <typeindex>
#include <vector>

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"

namespace ludo {

void ClearRows(ObjectRef container) {
    if (!container) return;
    std::vector<ObjectRef> rows;
    // The children are collected first, so hiding and destroying rows cannot disturb the indexing.
    for (int i = 0; i < container->childCount(); ++i) rows.push_back(container->child(i));
    for (ObjectRef row : rows) {
        if (!row) continue;
        row->SetActive(false);
        container->engine().Destroy(row);
    }
}

namespace {
template <class T>
T* live(Engine& engine) {
    // The lock is held for both steps: the registered slot is tried first, then a search by type,
    // which may also yield null.
    std::lock_guard lock(engine.singletonLock());
    if (Component* c = engine.resolveComponent(engine.singletonSlot(std::type_index(typeid(T)))))
        return static_cast<T*>(c);
    return engine.FindObjectOfType<T>(true);
}
}  // namespace

MyEventManager* LiveEvents(Engine& engine) { return live<MyEventManager>(engine); }
APIManager* LiveApi(Engine& engine) { return live<APIManager>(engine); }

}  // namespace ludo
