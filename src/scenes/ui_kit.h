// The house UI kit: the colours, sizes and small builders every lobby screen is made of (page,
// header bar, cards, buttons, labelled inputs, switches, popups, message panels, lists), so all
// screens share one look. Builders only create objects and components; screens place and wire them.
//
// Units: every size here is in canvas units. The engine's canvas is 1080 x 1920 and the house
// layout is drawn for 540 x 960, so one layout pixel is kPx = 2 canvas units.
//
// Pointer input: elements a builder adds for looks only never take the pointer (raycastTarget is
// off), so a tap goes to the button, field or toggle the screen sees.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo::ui {

// --- palette -----------------------------------------------------------------------------------
inline constexpr Color kPage = Color::rgb(0x1d3b5c);        // page background
inline constexpr Color kBand = Color::rgb(0x24476d);        // bands behind content
inline constexpr Color kHeader = Color::rgb(0x142b45);      // header bar, dark text on cream
inline constexpr Color kDeep = Color::rgb(0x0f2238);        // deepest shade
inline constexpr Color kCream = Color::rgb(0xfaf8f0);       // cards, panels, dialogs
inline constexpr Color kGreen = Color::rgb(0x2ea64e);       // primary action
inline constexpr Color kBlue = Color::rgb(0x2f6fd6);        // secondary action, focus accent
inline constexpr Color kRed = Color::rgb(0xd64545);         // leave, cancel, destructive
inline constexpr Color kGold = Color::rgb(0xf2c030);        // coins, prizes, highlights
inline constexpr Color kWhite = Color::rgb(0xffffff);
inline constexpr Color kMutedText = Color::rgb(0x7d8794);   // hints, secondary text on cream
inline constexpr Color kFieldBorder = Color::rgb(0xc9ced6); // the outline of a text field
inline constexpr Color kSwitchOff = Color::rgb(0xaab2bd);   // a switch's track while off
inline constexpr Color kDim = {0, 0, 0, 153};               // the page behind a popup (60 %)
inline constexpr Color kSeatRed = Color::rgb(0xdc3939);
inline constexpr Color kSeatGreen = kGreen;
inline constexpr Color kSeatBlue = kBlue;
inline constexpr Color kSeatYellow = kGold;

// --- sizes (canvas units) ----------------------------------------------------------------------
inline constexpr float kPx = 2.0f;  // canvas units per layout pixel
inline constexpr float kMargin = 24 * kPx;
inline constexpr float kGap = 12 * kPx;             // between stacked controls
inline constexpr float kHeaderHeight = 64 * kPx;
inline constexpr float kButtonHeight = 64 * kPx;
inline constexpr float kInputHeight = 56 * kPx;
inline constexpr float kInputLabelHeight = 28 * kPx;
inline constexpr float kInputRowHeight = kInputLabelHeight + 4 * kPx + kInputHeight;
inline constexpr float kToggleRowHeight = 56 * kPx;
inline constexpr float kCardRadius = 16 * kPx;
inline constexpr float kFieldRadius = 10 * kPx;
inline constexpr float kCloseSize = 44 * kPx;
inline constexpr float kFadeHeight = 24 * kPx;
inline constexpr float kPill = 1e5f;  // a corner radius that rounds the ends fully
inline constexpr double kPopInSeconds = 0.15;

// Type sizes (canvas units): bold titles 32-48 px, bold buttons 24-28 px, body 20-22 px, >= 16 px.
inline constexpr float kTitleFont = 36 * kPx;
inline constexpr float kHeaderFont = 32 * kPx;
inline constexpr float kButtonFont = 26 * kPx;
inline constexpr float kBodyFont = 21 * kPx;
inline constexpr float kLabelFont = 20 * kPx;
inline constexpr float kSmallFont = 16 * kPx;

// --- builders ----------------------------------------------------------------------------------
// Each takes the parent (none: a root of the active scene) and a layout rectangle, and returns the
// parts a screen wires or restyles.

// A label with the house defaults (white, centred, body size).
Label& addLabel(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                const std::string& text, float fontSize = kBodyFont, Color color = kWhite,
                bool bold = false, TextAlign align = TextAlign::Center);

// A plain shape that never takes the pointer.
Image& addShape(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                Color color, ImageShape shape = ImageShape::Rectangle, float cornerRadius = 0);

// The page colour over the whole parent (or canvas).
ObjectRef addPageBackground(Engine& e, ObjectRef parent = {}, Color color = kPage);

// The bar across the top of the parent with the screen's title in bold white.
struct HeaderBar {
    ObjectRef root;
    Ref<Label> title;
};
HeaderBar addHeaderBar(Engine& e, ObjectRef parent, const std::string& title);

// A rounded cream panel.
ObjectRef addCard(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                  Color color = kCream);

enum class ButtonStyle { Primary, Secondary, Destructive, Gold };
Color buttonColor(ButtonStyle style);

// A pill-shaped button with a bold centred caption (dark on gold, white on the others).
struct KitButton {
    ObjectRef root;
    Ref<Button> button;
    Ref<Image> background;
    Ref<Label> label;
};
KitButton addButton(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                    const std::string& text, ButtonStyle style = ButtonStyle::Primary);

// A dark label above a cream text field with an outline; the hint shows inside while the field is
// empty, and an accent underline while it is focused. `rect` is the whole row (kInputRowHeight
// high); the field fills its width.
struct InputRow {
    ObjectRef root;
    Ref<Label> label;
    ObjectRef fieldObject;
    Ref<InputField> field;
    Ref<Label> fieldStyle;  // the style of the field's text (size, colour, alignment)
    ObjectRef underline;
};
InputRow addInputRow(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                     const std::string& label, const std::string& hint,
                     ContentType contentType = ContentType::Standard);

// A text on the left and a switch on the right; the whole row toggles. The switch follows the
// toggle's value through its signal; after setIsOnWithoutNotify call SwitchLook::refresh.
struct ToggleRow {
    ObjectRef root;
    Ref<Toggle> toggle;
    Ref<Label> label;
    ObjectRef track, knob;
    // Shows the toggle's current value on the switch.
    void refresh() const;
};
ToggleRow addToggleRow(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                       const std::string& text, bool on = false, Color textColor = kHeader);

// A popup: the dimmed page (swallows every tap under it) with a centred cream card of cardSize
// holding a bold title at the top, a close control at the top right and an action row at the
// bottom; `body` is the card's area between them. Built hidden: show() activates it and the card
// scales in; the close control hides it (screens may add listeners to closeButton).
struct Popup {
    ObjectRef root, card, body, actions;
    Ref<Label> title;
    Ref<Button> closeButton;
    void show() const;
    void hide() const;
    bool visible() const;
};
Popup addPopup(Engine& e, ObjectRef parent, const std::string& name, const std::string& title,
               Vec2 cardSize = {900, 760});

// Adds a button to a popup's action row and spreads the row's buttons evenly across it.
KitButton addPopupAction(Engine& e, const Popup& popup, const std::string& name,
                         const std::string& text, ButtonStyle style = ButtonStyle::Primary);

// A popup with a wrapped message and one OK button that hides it.
struct MessagePanel {
    Popup popup;
    Ref<Label> message;
    KitButton ok;
    void show(const std::string& text) const;
};
MessagePanel addMessagePanel(Engine& e, ObjectRef parent, const std::string& name,
                             const std::string& title = "", const std::string& okText = "OK");

// A vertical list: a scroll view over `rect` whose `content` child holds the rows, stacked from
// the top by layoutList (which also sizes content to its rows, clamps the scroll and shows
// `emptyText` when there are none). Edge fades in fadeColor (the colour behind the list) show
// while more rows lie past the top or bottom edge.
// A row's height is its sizeDelta.y: rows are anchored to one vertical point, never stretched.
struct ListView {
    ObjectRef root, content;
    Ref<ScrollRect> scroll;
    Ref<Label> emptyText;
    float spacing = kGap;
};
ListView addList(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                 const std::string& emptyText, Color fadeColor = kCream);
// Stacks content's active children (each keeps its own height) and returns the content height.
float layoutList(const ListView& list);

// Spreads the active children of `row` evenly across its width with `gap` between them, each the
// row's full height.
void layoutRow(ObjectRef row, float gap = kGap);

// A rectangle anchored across the parent's width at the given top offset and height, inset by
// `inset` on both sides: the usual placing of one control in a column.
RectTransform rowAt(float top, float height, float inset = kMargin);

// A column of controls inside a parent, placed one under the other from `top`, each across the
// parent's width less `inset` on both sides.
struct Column {
    Engine& e;
    ObjectRef parent;
    float top = 0;
    float inset = 0;

    InputRow input(const std::string& name, const std::string& label, const std::string& hint,
                   ContentType type = ContentType::Standard);
    Label& text(const std::string& name, const std::string& value, float height, Color color = kHeader,
                float size = kBodyFont, bool bold = false);
    KitButton button(const std::string& name, const std::string& text, ButtonStyle style);
};

}  // namespace ludo::ui
