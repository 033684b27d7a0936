// "MenuScene" of the desktop client: the title and the offline tables against the computer, and
// Quit. Escape quits too.
#pragma once

#include "match/offline_table.h"
#include "platform/engine/engine.h"

namespace ludo {

struct MenuSceneObjects {
    ObjectRef title, twoSeats, fourSeats, quit;
};

// table: mode and colour for both play buttons (the seats are the button's).
MenuSceneObjects BuildMenuScene(Engine& engine, const OfflineTableOptions& table);
void RegisterMenuScene(Engine& engine, OfflineTableOptions table);

}  // namespace ludo
