// Small pieces every account screen shares: the live event holder for unsubscribing (at shutdown it
// may already be gone and must not be made again), messages on the app's message panel, and text
// lengths in characters rather than bytes.
#pragma once

#include <cstddef>
#include <string>

#include "foundations/my_event_manager.h"
#include "platform/engine/engine.h"

namespace ludo::account {

// The event holder if one lives; never creates it.
inline MyEventManager* liveEvents(Engine& engine) {
    return static_cast<MyEventManager*>(engine.resolveComponent(engine.singletonSlot(typeid(MyEventManager))));
}

// Fires ShowMessage with the text for the message panel (no KYC popup).
inline void showMessage(Engine& engine, const std::string& text) {
    MyEventManager::Instance(engine).ShowMessage.Dispatch(text, false);
}

// Characters of UTF-8 text (continuation bytes are not counted).
inline std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace ludo::account
