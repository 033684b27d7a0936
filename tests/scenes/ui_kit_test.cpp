/*
 * Builds kit widgets in a fresh engine for each test, feeds them taps, text and wheel turns
 * through the engine's input, and checks the state they end in. Input takes effect in a step, so
 * the tests step the engine between giving input and checking its result. List layout works
 * differently: the test calls layoutList itself after rows change, and heights, positions and
 * fades are checked straight after that call. Tap points come from centreOf, which reads an
 * object's transform at the moment of the call.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "scenes/ui_kit.h"

using namespace ludo;

namespace {

// The canvas point at the centre of an object.
Vec2 centreOf(ObjectRef o) {
    // Half the size is the middle in the object's own space; toCanvas then carries it through the
    // object's placement, so nested objects can be tapped with the same helper.
    Vec2 s = o->size();
    return o->toCanvas().apply({s.x / 2, s.y / 2});
}

}  // namespace

TEST(UiKit, PopupSwallowsTapsScalesInAndClosesFromItsCorner) {
    Engine e;
    int under = 0;
    ui::KitButton behind = ui::addButton(e, {}, "Behind", RectTransform::centered({0, 700}, {400, ui::kButtonHeight}), "Play");
    behind.button->onClick.add([&] { ++under; });
    ui::Popup popup = ui::addPopup(e, {}, "Popup", "Title");
    EXPECT_FALSE(popup.visible());

    popup.show();
    // A step of 0.01 s leaves the scale-in partway, so the card must still be smaller than full
    // size.
    e.Step(0.01);
    EXPECT_LT(popup.card->rect().scale.x, 1.0f);  // the scale-in has begun
    // The extra 0.05 s carries the run past the end of the animation, so the scale can be compared
    // with exactly 1.
    e.RunFor(ui::kPopInSeconds + 0.05);
    EXPECT_FLOAT_EQ(popup.card->rect().scale.x, 1.0f);

    e.input().tap(centreOf(behind.root));  // on the dim, over the button
    e.Step();
    EXPECT_EQ(under, 0);

    e.input().tap(centreOf(popup.closeButton->objectRef()));
    e.Step();
    EXPECT_FALSE(popup.visible());
    // The same point that gave no click under the popup now gives one, which shows that the
    // earlier zero came from the popup and not from a missed button.
    e.input().tap(centreOf(behind.root));
    e.Step();
    EXPECT_EQ(under, 1);

    // Shown again, it scales in again from the start.
    popup.show();
    e.Step(0.01);
    EXPECT_LT(popup.card->rect().scale.x, 1.0f);
}

TEST(UiKit, MessagePanelShowsItsTextAndOkHidesIt) {
    Engine e;
    ui::MessagePanel panel = ui::addMessagePanel(e, {}, "MessagePanel");
    panel.show("Please enter a valid number");
    e.RunFor(0.3);
    EXPECT_TRUE(panel.popup.visible());
    EXPECT_EQ(panel.message->text, "Please enter a valid number");
    e.input().tap(centreOf(panel.ok.root));
    e.Step();
    EXPECT_FALSE(panel.popup.visible());
}

TEST(UiKit, ToggleRowFlipsOnATapAnywhereAndTheSwitchFollows) {
    Engine e;
    ui::ToggleRow row = ui::addToggleRow(e, {}, "Sound", ui::rowAt(200, ui::kToggleRowHeight), "Sound", true);
    // Looks the colour up again on each call, so a check after a step sees the new value.
    auto trackColour = [&] { return row.track->GetComponent<Image>()->color; };
    EXPECT_EQ(trackColour(), ui::kGreen);
    e.input().tap(centreOf(row.label->objectRef()));
    e.Step();
    EXPECT_FALSE(row.toggle->isOn());
    EXPECT_EQ(trackColour(), ui::kSwitchOff);
    // Measured while the switch is off; only the direction of the knob's move is fixed, not its
    // distance.
    const float offX = centreOf(row.knob).x;
    e.input().tap(centreOf(row.knob));
    e.Step();
    EXPECT_TRUE(row.toggle->isOn());
    EXPECT_GT(centreOf(row.knob).x, offX);
}

TEST(UiKit, InputRowTakesTextAndShowsTheUnderlineOnlyWhileFocused) {
    Engine e;
    ui::InputRow row = ui::addInputRow(e, {}, "Mobile", ui::rowAt(300, ui::kInputRowHeight), "Mobile number",
                                       "Enter mobile number", ContentType::IntegerNumber);
    EXPECT_EQ(row.field->placeholder, "Enter mobile number");
    EXPECT_FALSE(row.underline->activeSelf());
    e.input().tap(centreOf(row.fieldObject));
    // The tap and the text share one step, so focus has to be in place before the text is
    // delivered. The integer content type drops the "a" and keeps the digits around it.
    e.input().text("98a76");
    e.Step();
    EXPECT_EQ(row.field->text(), "9876");
    EXPECT_TRUE(row.underline->activeSelf());
    e.input().tap({10, 1900});  // nothing there: the field lets the keyboard go
    e.Step();
    EXPECT_FALSE(row.underline->activeSelf());
}

TEST(UiKit, ListStacksActiveRowsAndSaysSoWhenEmpty) {
    Engine e;
    ui::ListView list = ui::addList(e, {}, "List", RectTransform::centered({0, 0}, {900, 600}), "No transactions yet.");
    EXPECT_EQ(ui::layoutList(list), 0.0f);
    EXPECT_TRUE(list.emptyText->gameObject().activeSelf());

    std::vector<ObjectRef> rows;
    for (float h : {100.0f, 150.0f, 80.0f}) rows.push_back(ui::addCard(e, list.content, "Row", ui::rowAt(0, h, 0)));
    rows[1]->SetActive(false);
    // The inactive 150 row takes neither height nor a gap, so one spacing remains between the 100
    // and 80 rows.
    EXPECT_FLOAT_EQ(ui::layoutList(list), 100 + list.spacing + 80);
    EXPECT_FLOAT_EQ(rows[2]->rect().anchoredPosition.y, 100 + list.spacing);
    EXPECT_FALSE(list.emptyText->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(list.content->size().y, 100 + list.spacing + 80);
    EXPECT_FALSE(list.scroll->bottomFade->activeSelf());  // it all fits

    // Longer than the view: it scrolls, the fades follow, and a shorter list is clamped again.
    for (int i = 0; i < 8; ++i) ui::addCard(e, list.content, "Row", ui::rowAt(0, 100, 0));
    // Ten active rows now add up to 100 + 80 + 8 * 100 = 980 plus their gaps, more than the 600
    // view.
    const float height = ui::layoutList(list);
    EXPECT_TRUE(list.scroll->bottomFade->activeSelf());
    e.input().wheel(centreOf(list.root), -100);
    e.Step();
    // The wheel turn is large enough to reach the end, where the offset stops at the content
    // height less the view.
    EXPECT_FLOAT_EQ(list.scroll->scrollOffset(), height - 600);
    EXPECT_TRUE(list.scroll->topFade->activeSelf());
    EXPECT_FALSE(list.scroll->bottomFade->activeSelf());
    for (int i = 3; i < list.content->childCount(); ++i) list.content->child(i)->SetActive(false);
    ui::layoutList(list);
    EXPECT_FLOAT_EQ(list.scroll->scrollOffset(), 0);

    // Rows replaced in one go: the new ones start at the top while the old ones wait to go.
    e.Destroy(rows[0]);
    e.Destroy(rows[2]);
    ObjectRef fresh = ui::addCard(e, list.content, "Row", ui::rowAt(0, 90, 0));
    // No step has run since the two Destroy calls, yet the rows of 100 and 80 must already count
    // for nothing.
    EXPECT_FLOAT_EQ(ui::layoutList(list), 90);
    EXPECT_FLOAT_EQ(fresh->rect().anchoredPosition.y, 0);
}
