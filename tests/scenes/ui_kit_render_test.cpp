// The kit's look drawn offscreen at the house's logical size, checked at a few pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"
#include "scenes/ui_kit.h"

using namespace ludo;

namespace {

bool near(Color a, Color b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Black at the dim's opacity over a colour.
Color dimmed(Color c) {
    auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * (255 - ui::kDim.a) / 255); };
    return {f(c.r), f(c.g), f(c.b), 255};
}

}  // namespace

TEST(UiKitLook, ScreenAndPopupDrawInTheHousePalette) {
    Engine e;
    ui::addPageBackground(e);
    ui::addHeaderBar(e, {}, "Sign in");
    ObjectRef card = ui::addCard(e, {}, "Card", ui::rowAt(200, 700));
    ui::InputRow mobile = ui::addInputRow(e, card, "Mobile", ui::rowAt(60, ui::kInputRowHeight), "Mobile number", "Enter mobile number",
                    ContentType::IntegerNumber);
    ui::addToggleRow(e, card, "Remember", ui::rowAt(340, ui::kToggleRowHeight), "Remember me", true);
    ui::addButton(e, {}, "SignIn", ui::rowAt(1400, ui::kButtonHeight), "Sign in", ui::ButtonStyle::Primary);
    // A list of gold rows inside the card's lower part, longer than its view.
    ui::ListView list = ui::addList(e, card, "List", ui::rowAt(480, 200), "Nothing yet.");
    for (int i = 0; i < 4; ++i) ui::addCard(e, list.content, "Row", ui::rowAt(0, 90, 0), ui::kGold);
    ui::layoutList(list);
    ui::MessagePanel panel = ui::addMessagePanel(e, {}, "Message", "Notice");

    OffscreenTarget target(540, 960, e.log());
    SceneRenderer renderer(e, target);
    renderer.attachToEngine();
    e.Step();
    // Canvas 1080 x 1920 on 540 x 960: half a canvas unit per pixel.
    EXPECT_TRUE(near(target.pixel(5, 900), ui::kPage));
    EXPECT_TRUE(near(target.pixel(5, 5), ui::kHeader));
    EXPECT_TRUE(near(target.pixel(270, 130), ui::kCream));
    EXPECT_TRUE(near(target.pixel(60, 706), ui::kGreen));
    // The list: its first row at the top of the view; nothing of it past the view's bottom
    // (card y 680 = canvas 880: pixel 440), and the bottom fade over its last part.
    EXPECT_TRUE(near(target.pixel(270, 350 + 20), ui::kGold));
    EXPECT_TRUE(near(target.pixel(270, 444), ui::kCream));
    EXPECT_FALSE(near(target.pixel(270, 438), ui::kGold, 10));
    // The button's ends are rounded: its corner shows the page.
    EXPECT_TRUE(near(target.pixel(ui::kMargin / 2 + 1, 700 + 1), ui::kPage));

    // Focused: the accent underline along the field's bottom edge (card y 60 + row 172 = canvas
    // 432, minus the field's outline: pixel 214), with the typed digits and their selection.
    EXPECT_FALSE(near(target.pixel(270, 214), ui::kBlue));
    mobile.field->ActivateInputField();
    e.input().text("98765");
    e.input().key(Key::Left, true);
    e.Step();
    EXPECT_TRUE(near(target.pixel(270, 214), ui::kBlue));
    if (const char* dir = std::getenv("LUDO_TEST_SHOTS"))
        target.savePng(std::filesystem::path(dir) / "ui_kit_screen.png");
    panel.show("Please enter a valid number");
    e.RunFor(0.3);
    EXPECT_TRUE(near(target.pixel(5, 900), dimmed(ui::kPage)));
    EXPECT_TRUE(near(target.pixel(270, 480 + 40), ui::kCream));  // the card, below the message
    if (const char* dir = std::getenv("LUDO_TEST_SHOTS"))
        target.savePng(std::filesystem::path(dir) / "ui_kit_popup.png");
}
