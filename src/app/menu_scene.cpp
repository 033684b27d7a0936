/*
 * Builds the offline menu out of plain engine objects: a background that also listens for the back
 * key, an emblem, a title, three buttons and a hint. Registration keeps a copy of the table
 * options in the scene's builder, and a play button copies them again, puts in its own seat count
 * and hands the result to StartOfflineMatch. The handles returned by BuildMenuScene are for direct
 * callers; the registered scene drops them.
 */
#include "app/menu_scene.h"

#include <string>

#include "app/client.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/art/art.h"
#include "scenes/shared_pictures.h"

namespace ludo {
namespace {


class MenuBackKey : public Component {
protected:
    void Update() override {
        if (engine().input().backPressed()) engine().Quit();
    }
};

// y is the offset from the centre and grows downwards. At a height of 130, the steps of 170
// between the callers' values (120, 290, 460) leave gaps of 40. The label is a child stretched
// over the button, so it follows any change of the button's rectangle.
ObjectRef menuButton(Engine& e, const std::string& name, float y, const std::string& text, Color color,
                     std::function<void()> onClick) {
    ObjectRef o = e.CreateObject(name);
    o->rect() = RectTransform::centered({0, y}, {760, 130});
    auto& img = o->AddComponent<Image>();
    img.color = color;
    img.shape = ImageShape::RoundedRectangle;
    img.cornerRadius = 40;
    o->AddComponent<Button>().onClick.add(std::move(onClick));
    ObjectRef label = e.CreateObject("Label", o);
    label->rect() = RectTransform::stretch();
    auto& l = label->AddComponent<Label>();
    l.text = text;
    l.fontSize = 48;
    l.bold = true;
    return o;
}

}  // namespace

MenuSceneObjects BuildMenuScene(Engine& e, const OfflineTableOptions& table) {
    MenuSceneObjects out;
    ObjectRef background = e.CreateObject("Background");
    background->rect() = RectTransform::stretch();
    auto& back = background->AddComponent<Image>();
    back.color = Color::rgb(0x1d3b5c);
    // A picture over the whole screen that takes no pointer hits; the emblem is set the same way,
    // which leaves the buttons as the targets.
    back.raycastTarget = false;
    background->AddComponent<MenuBackKey>();

    // The board picture as the emblem above the title.
    ObjectRef emblem = e.CreateObject("Emblem");
    emblem->rect() = RectTransform::centered({0, -480}, {520, 520});
    auto& emblemImage = emblem->AddComponent<Image>();
    // The picture is drawn at 520, the side of the square it is shown in, so change both numbers
    // together.
    emblemImage.picture = cachedPicture("menuBoard", [] { return art::boardPicture(art::standardBoardArtSpec(), 520); });
    emblemImage.raycastTarget = false;

    out.title = e.CreateObject("Title");
    out.title->rect() = RectTransform::centered({0, -110}, {1000, 140});
    auto& title = out.title->AddComponent<Label>();
    title.text = "ORU Ludo";
    title.fontSize = 110;
    title.bold = true;

    // Makes the click handler for one seat count. The table is captured by value since a click
    // comes after this function has returned, when the caller's reference may be gone. The engine
    // is captured by reference and must outlive the handlers. The inner copy is needed because a
    // captured value is const in a lambda that is not mutable.
    auto play = [&e, table](int seats) {
        return [&e, table, seats] {
            OfflineTableOptions t = table;
            t.seats = seats;
            StartOfflineMatch(e, t);
        };
    };
    out.twoSeats = menuButton(e, "PlayVsComputer", 120, "Play vs Computer", Color::rgb(0x2ea64e), play(2));
    out.fourSeats = menuButton(e, "FourPlayers", 290, "4 Players vs Computer", Color::rgb(0x2f6fd6), play(4));
    out.quit = menuButton(e, "Quit", 460, "Quit", Color::rgb(0xd64545), [&e] { e.Quit(); });

    ObjectRef hint = e.CreateObject("Hint");
    hint->rect() = RectTransform::centered({0, 820}, {1000, 60});
    auto& h = hint->AddComponent<Label>();
    h.text = "Offline play against the computer";
    h.fontSize = 30;
    h.color = {200, 210, 225, 255};
    return out;
}

// Taken by value and copied into the builder, which runs at a later scene load.
void RegisterMenuScene(Engine& engine, OfflineTableOptions table) {
    engine.RegisterScene("MenuScene", [table](Engine& e) { BuildMenuScene(e, table); });
}

}  // namespace ludo
