// A headless app for the lobby components: an engine on the virtual clock with the event holder,
// plain scene objects standing in for the screens, and a recorder of the messages and events the
// components fire.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/static_strings.h"
#include "lobby/game_configration_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/ui_elements.h"

namespace ludo::test {

class LobbyApp {
public:
    LobbyApp() {
        engine.log().setPrintLevel(LogLevel::Error);
        MyEventManager& events = MyEventManager::Instance(engine);
        events.ShowMessage.AddListener(MyEvent<std::string, bool>::Listener::Keyed(
            this, [this](std::string text, bool) { messages.push_back(std::move(text)); }));
        events.WinnerAPI.AddListener(
            MyEvent<WinApiData&>::Listener::Keyed(this, [this](WinApiData&) { ++winnerReports; }));
    }

    GameManager& gm() { return GameManager::Instance(engine); }

    // A plain object; hidden ones are made inactive before anything is added to them.
    ObjectRef object(const std::string& name, bool active = true, ObjectRef parent = {}) {
        ObjectRef o = engine.CreateObject(name, parent);
        if (!active) o->SetActive(false);
        return o;
    }
    Button& button(const std::string& name, ObjectRef parent = {}) {
        return object(name, true, parent)->AddComponent<Button>();
    }

    // A table-selection screen, hidden: stepping (plus, minus, label) or the player-count choice.
    GameConfigrationController& tableScreen(const std::string& name, bool playerCount) {
        ObjectRef screen = object(name, false);
        auto& c = screen->AddComponent<GameConfigrationController>();
        if (playerCount) {
            c._2Player = object("TwoMarker", true, screen);
            c._4Player = object("FourMarker", true, screen);
        } else {
            c.PlusButton = &button("Plus", screen);
            c.MinusButton = &button("Minus", screen);
            c.bidText = &object("Bid", true, screen)->AddComponent<Label>();
        }
        c.bluePawn = object("Blue", true, screen);
        c.redPawn = object("Red", true, screen);
        c.greenPawn = object("Green", true, screen);
        c.yellowPawn = object("Yellow", true, screen);
        return c;
    }

    void setBalance(int coins, int bonus) {
        engine.settings().SetString(StaticStrings::Coins, std::to_string(coins));
        engine.settings().SetString(StaticStrings::Bonus, std::to_string(bonus));
    }

    void pressBack() { engine.input().key(Key::Escape); }
    void step(double dt = 1.0 / 60.0) { engine.Step(dt); }
    void runFor(double seconds) { engine.RunFor(seconds); }

    Engine engine;
    std::vector<std::string> messages;
    int winnerReports = 0;
};

inline bool shown(ObjectRef o) { return o && o->activeSelf(); }

}  // namespace ludo::test
