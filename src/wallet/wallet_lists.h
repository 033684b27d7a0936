// What the wallet's list screens share: the row template the scene supplies, emptying a list at
// once, and reaching the app's event holder and backend client without creating them while the
// app shuts down.
#pragma once

#include <functional>

#include "platform/engine/engine.h"

namespace ludo {

class APIManager;
class MyEventManager;

// Makes one row (an object carrying the row component) as a child of the list container.
using RowTemplate = std::function<ObjectRef(Engine&, ObjectRef parent)>;

// Hides every row of the container and destroys it (at the end of the frame): a list filled in
// the same frame shows only its new rows.
void ClearRows(ObjectRef container);

// The live instances, or null; never made here (a screen being hidden at shutdown must not bring
// a fresh backend client or event holder to life).
MyEventManager* LiveEvents(Engine& engine);
APIManager* LiveApi(Engine& engine);

}  // namespace ludo
