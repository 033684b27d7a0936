/*
 * Builds the widgets the scenes share, from labels and buttons to popups and scrolling lists, out
 * of plain scene objects. Each builder creates its objects under a parent, styles them, wires
 * their own handlers and returns references to the parts a caller may change. Larger pieces are
 * made from smaller ones: a message panel is a popup with a label and an action button. Positions
 * are worked out when a layout function runs, so layoutRow and layoutList must be called again
 * after their children change. Popups are built hidden and opened with show().
 */
#include "scenes/ui_kit.h"

#include <algorithm>

#include "scenes/pop_in.h"
#include "scenes/shared_pictures.h"

namespace ludo::ui {

namespace {

ObjectRef make(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect) {
    ObjectRef o = e.CreateObject(name, parent);
    o->rect() = rect;
    return o;
}

// A strip across the parent's full width, hung from its top edge; y grows downwards. The
// horizontal anchors stretch, so sizeDelta.x is added to the parent's width: an inset of 20 in a
// parent 900 wide leaves 860.
RectTransform topStrip(float top, float height, float inset) {
    RectTransform r;
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.pivot = {0.5f, 0};
    r.anchoredPosition = {0, top};
    r.sizeDelta = {-2 * inset, height};
    return r;
}

// The mirror of topStrip: anchor and pivot sit on the bottom edge, so the offset is negated to
// move the strip up by `bottom`.
RectTransform bottomStrip(float bottom, float height, float inset) {
    RectTransform r;
    r.anchorMin = {0, 1};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 1};
    r.anchoredPosition = {0, -bottom};
    r.sizeDelta = {-2 * inset, height};
    return r;
}

}  // namespace

Label& addLabel(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                const std::string& text, float fontSize, Color color, bool bold, TextAlign align) {
    ObjectRef o = make(e, parent, name, rect);
    auto& l = o->AddComponent<Label>();
    l.text = text;
    l.fontSize = fontSize;
    l.color = color;
    l.bold = bold;
    l.align = align;
    return l;
}

Image& addShape(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                Color color, ImageShape shape, float cornerRadius) {
    ObjectRef o = make(e, parent, name, rect);
    auto& img = o->AddComponent<Image>();
    img.color = color;
    img.shape = shape;
    img.cornerRadius = cornerRadius;
    // Shapes are decoration and let the pointer through, so a toggle's track and knob do not block
    // the row beneath them. Something that must take taps needs its own Image, as in addButton.
    img.raycastTarget = false;
    return img;
}

ObjectRef addPageBackground(Engine& e, ObjectRef parent, Color color) {
    // Later siblings draw on top, so add the background before the page's other objects.
    return addShape(e, parent, "Background", RectTransform::stretch(), color).objectRef();
}

HeaderBar addHeaderBar(Engine& e, ObjectRef parent, const std::string& title) {
    HeaderBar out;
    out.root = addShape(e, parent, "HeaderBar", topStrip(0, kHeaderHeight, 0), kHeader).objectRef();
    out.title = &addLabel(e, out.root, "Title", RectTransform::stretch(), title, kHeaderFont, kWhite,
                          true);
    return out;
}

ObjectRef addCard(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                  Color color) {
    return addShape(e, parent, name, rect, color, ImageShape::RoundedRectangle, kCardRadius)
        .objectRef();
}

Color buttonColor(ButtonStyle style) {
    switch (style) {
        case ButtonStyle::Primary: return kGreen;
        case ButtonStyle::Secondary: return kBlue;
        case ButtonStyle::Destructive: return kRed;
        case ButtonStyle::Gold: return kGold;
    }
    // Reached only by a value without a case, so a style added to the enum stays green until it
    // gets one.
    return kGreen;
}

KitButton addButton(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                    const std::string& text, ButtonStyle style) {
    KitButton out;
    out.root = make(e, parent, name, rect);
    // Made directly and not through addShape, which would switch off raycastTarget on the surface
    // that has to take the press.
    auto& img = out.root->AddComponent<Image>();
    img.color = buttonColor(style);
    img.shape = ImageShape::RoundedRectangle;
    img.cornerRadius = kPill;
    out.background = &img;
    out.button = &out.root->AddComponent<Button>();
    out.label = &addLabel(e, out.root, "Label", RectTransform::stretch(), text, kButtonFont,
                          style == ButtonStyle::Gold ? kHeader : kWhite, true);
    return out;
}

InputRow addInputRow(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                     const std::string& label, const std::string& hint, ContentType contentType) {
    InputRow out;
    out.root = make(e, parent, name, rect);
    out.label = &addLabel(e, out.root, "Label", topStrip(0, kInputLabelHeight, 0), label, kLabelFont,
                          kHeader, false, TextAlign::Left);
    ObjectRef border = addShape(e, out.root, "Border", bottomStrip(0, kInputHeight, 0), kFieldBorder,
                                ImageShape::RoundedRectangle, kFieldRadius)
                           .objectRef();
    // The field is inset by one kPx inside the border shape, and the rim left showing is the
    // outline. Its corner radius shrinks by the same amount, so both curves stay parallel.
    out.fieldObject = make(e, border, "Field", RectTransform::stretch(kPx));
    auto& back = out.fieldObject->AddComponent<Image>();
    back.color = kCream;
    back.shape = ImageShape::RoundedRectangle;
    back.cornerRadius = kFieldRadius - kPx;
    // This label sits on the input field's own object and gets a font, colour and alignment but no
    // text. It is returned as fieldStyle for callers that want another look.
    auto& style = out.fieldObject->AddComponent<Label>();
    style.fontSize = kBodyFont;
    style.color = kHeader;
    style.align = TextAlign::Left;
    out.fieldStyle = &style;
    auto& field = out.fieldObject->AddComponent<InputField>();
    field.placeholder = hint;
    field.contentType = contentType;
    out.field = &field;
    // Inset by the corner radius, so the ends of the line stay clear of the rounded corners.
    out.underline = addShape(e, out.fieldObject, "Underline", bottomStrip(0, 3 * kPx, kFieldRadius),
                             kBlue)
                        .objectRef();
    out.underline->SetActive(false);
    ObjectRef underline = out.underline;
    // The handler keeps its own reference to the underline, not to the local result, and shows the
    // line only while the field has focus.
    field.onFocusChanged.add([underline](bool focused) {
        if (underline) underline->SetActive(focused);
    });
    return out;
}

// Makes the track colour and knob position match the toggle. It is const because it changes the
// objects behind the references, not the row, so copies held in handlers can call it. Without a
// toggle, track or knob it does nothing.
void ToggleRow::refresh() const {
    Toggle* t = toggle.get();
    if (!t || !track || !knob) return;
    const bool on = t->isOn();
    if (auto* img = track->GetComponent<Image>()) img->color = on ? kGreen : kSwitchOff;
    RectTransform& k = knob->rect();
    // Anchors and pivot move together to the right edge for on and the left for off. In kPx units
    // the knob is 26 in a 52 by 32 track, so the 3 left at the side matches the (32 - 26) / 2
    // above and below.
    k.anchorMin = k.anchorMax = k.pivot = {on ? 1.0f : 0.0f, 0.5f};
    k.anchoredPosition = {on ? -3 * kPx : 3 * kPx, 0};
}

ToggleRow addToggleRow(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                       const std::string& text, bool on, Color textColor) {
    constexpr float trackW = 52 * kPx, trackH = 32 * kPx, knobD = 26 * kPx;
    ToggleRow out;
    out.root = make(e, parent, name, rect);
    auto& toggle = out.root->AddComponent<Toggle>();
    toggle.setIsOnWithoutNotify(on);
    out.toggle = &toggle;
    RectTransform labelRect = RectTransform::stretch();
    // The label gives up the track's width and one gap. With the pivot on the left edge, that
    // space comes off the right, where the track stands.
    labelRect.sizeDelta = {-(trackW + kGap), 0};
    labelRect.pivot = {0, 0.5f};
    out.label = &addLabel(e, out.root, "Label", labelRect, text, kBodyFont, textColor, false,
                          TextAlign::Left);
    RectTransform trackRect;
    trackRect.anchorMin = trackRect.anchorMax = trackRect.pivot = {1, 0.5f};
    trackRect.sizeDelta = {trackW, trackH};
    out.track = addShape(e, out.root, "Track", trackRect, kSwitchOff, ImageShape::RoundedRectangle,
                         kPill)
                    .objectRef();
    RectTransform knobRect;
    knobRect.sizeDelta = {knobD, knobD};
    out.knob = addShape(e, out.track, "Knob", knobRect, kWhite, ImageShape::Ellipse).objectRef();
    // The knob has only a size so far and the track is in its off colour, so this call is what
    // shows the starting state.
    out.refresh();
    // The look follows the toggle only through this handler. Code that replaces the toggle's
    // handlers has to call refresh() itself, as the settings window does.
    toggle.onValueChanged.add([row = out](bool) { row.refresh(); });
    return out;
}

void Popup::show() const {
    if (!root) return;
    // Raised above its siblings before it appears. Only the order within the same parent changes,
    // so popups that may overlap should share one.
    root->SetAsLastSibling();
    root->SetActive(true);
}

void Popup::hide() const {
    if (root) root->SetActive(false);
}

// False while a parent is hidden, even if the popup itself was left switched on.
bool Popup::visible() const { return root && root->activeInHierarchy(); }

// Builds a full-size dim, a centred card, and in the card a title, a close control, an action row
// and a body. Callers put content in `body` and buttons in through addPopupAction. The close
// control and hide() only deactivate the root, so the popup can be shown again.
Popup addPopup(Engine& e, ObjectRef parent, const std::string& name, const std::string& title,
               Vec2 cardSize) {
    Popup out;
    // The dim takes the pointer, so nothing under the popup reacts while it is open.
    out.root = make(e, parent, name, RectTransform::stretch());
    out.root->AddComponent<Image>().color = kDim;
    out.card = make(e, out.root, "Card", RectTransform::centered({0, 0}, cardSize));
    auto& card = out.card->AddComponent<Image>();
    card.color = kCream;
    card.shape = ImageShape::RoundedRectangle;
    card.cornerRadius = kCardRadius;
    // The motion is on the card and not on the root, so the dim covers the whole parent at once
    // while the card grows.
    out.card->AddComponent<PopIn>().seconds = kPopInSeconds;

    const float titleH = 56 * kPx;
    // The title keeps one line between the close control and its mirror: a longer one takes the
    // smaller title size (bold DejaVu runs about 0.72 em a character), as it would wrap and be cut.
    const float titleInset = kGap + kCloseSize;
    const float titleWidth = cardSize.x - 2 * titleInset;
    // An estimate from the byte count: letters that take several bytes in UTF-8 count more than
    // once, so such a title may take the smaller size early. It is made once, and a title set
    // later keeps the size chosen here.
    const float titleFont =
        0.72f * kTitleFont * static_cast<float>(title.size()) > titleWidth ? kHeaderFont : kTitleFont;
    out.title = &addLabel(e, out.card, "Title", topStrip(kMargin, titleH, titleInset), title, titleFont,
                          kHeader, true);
    RectTransform closeRect;
    closeRect.anchorMin = closeRect.anchorMax = closeRect.pivot = {1, 0};
    closeRect.anchoredPosition = {-kGap, kGap};
    closeRect.sizeDelta = {kCloseSize, kCloseSize};
    ObjectRef close = make(e, out.card, "Close", closeRect);
    auto& closeImage = close->AddComponent<Image>();
    closeImage.color = kHeader;
    closeImage.shape = ImageShape::Ellipse;
    auto& closeButton = close->AddComponent<Button>();
    addLabel(e, close, "Label", RectTransform::stretch(), "\u00d7", kTitleFont, kWhite, true);
    out.closeButton = &closeButton;
    ObjectRef root = out.root;
    closeButton.onClick.add([root] {
        if (root) root->SetActive(false);
    });

    out.actions = make(e, out.card, "Actions", bottomStrip(kMargin, kButtonHeight, kMargin));
    RectTransform body = RectTransform::stretch();
    // The space above the body is margin, title and gap; below it is margin, buttons and gap. The
    // body's height is the card's less both, and its centre moves by half their difference. If the
    // buttons were 48 kPx high, the 56 kPx title would push it 4 kPx down.
    body.anchoredPosition = {0, (titleH - kButtonHeight) * 0.5f};
    body.sizeDelta = {-2 * kMargin, -(2 * kMargin + titleH + kButtonHeight + 2 * kGap)};
    out.body = make(e, out.card, "Body", body);
    // Hidden last, so the caller gets a closed popup. Showing the root also activates the card,
    // which starts PopIn.
    out.root->SetActive(false);
    return out;
}

// Shares the row's width equally among its active children, in child order. It uses the width and
// the active children of this moment, so call it again after hiding, showing or adding one.
void layoutRow(ObjectRef row, float gap) {
    if (!row) return;
    std::vector<SceneObject*> items;
    for (int i = 0; i < row->childCount(); ++i)
        if (SceneObject* c = row->child(i).get(); c && c->activeSelf()) items.push_back(c);
    // Also keeps the division by the item count below from meeting zero.
    if (items.empty()) return;
    const float width = row->size().x;
    const auto n = static_cast<float>(items.size());
    // A lone button does not stretch across a wide card.
    const float each = std::min((width - gap * (n - 1)) / n, 280 * kPx);
    // The group is centred in what is left. In kPx units, with a width of 400 and a gap of 16, two
    // buttons get 192 each and start at 0, while a lone one is capped at 280 and starts at 60.
    float x = (width - (each * n + gap * (n - 1))) * 0.5f;
    for (SceneObject* c : items) {
        RectTransform r;
        r.anchorMin = {0, 0};
        r.anchorMax = {0, 1};
        r.pivot = {0, 0.5f};
        r.anchoredPosition = {x, 0};
        r.sizeDelta = {each, 0};
        c->rect() = r;
        x += each + gap;
    }
}

KitButton addPopupAction(Engine& e, const Popup& popup, const std::string& name,
                         const std::string& text, ButtonStyle style) {
    // The stretched rect is a placeholder; layoutRow replaces it at once and narrows the buttons
    // already there to make room.
    KitButton b = addButton(e, popup.actions, name, RectTransform::stretch(), text, style);
    layoutRow(popup.actions);
    return b;
}

void MessagePanel::show(const std::string& text) const {
    // The text is set before the popup opens, so the old message is not seen. Calling this on an
    // open panel swaps its text and raises it.
    if (Label* l = message.get()) l->text = text;
    popup.show();
}

MessagePanel addMessagePanel(Engine& e, ObjectRef parent, const std::string& name,
                             const std::string& title, const std::string& okText) {
    MessagePanel out;
    out.popup = addPopup(e, parent, name, title, {880, 620});
    out.message = &addLabel(e, out.popup.body, "Message", RectTransform::stretch(), "", kBodyFont,
                            kHeader);
    out.ok = addPopupAction(e, out.popup, "OK", okText, ButtonStyle::Primary);
    ObjectRef root = out.popup.root;
    out.ok.button->onClick.add([root] {
        if (root) root->SetActive(false);
    });
    return out;
}

namespace {

// White fading from opaque at the top to clear at the bottom (or the other way), tinted by the
// Image's colour.
PicturePtr fadePicture(bool downwards) {
    // Each direction has its own key, because the cache would otherwise return whichever fade was
    // drawn first for both.
    return cachedPicture(downwards ? "uiKitFadeDown" : "uiKitFadeUp", [downwards] {
        constexpr int kSteps = 64;
        auto p = Picture::make(1, kSteps, kWhite, "edge fade");
        for (int y = 0; y < kSteps; ++y) {
            const int t = downwards ? y : kSteps - 1 - y;
            // The last step is 63, so alpha runs exactly from 255 to 0; a third of the way, at t =
            // 21, it is 255 - 85 = 170.
            p->set(0, y, {255, 255, 255, static_cast<std::uint8_t>(255 - t * 255 / (kSteps - 1))});
        }
        return p;
    });
}

}  // namespace

// The list starts with no content height and with its empty text showing. After adding rows to
// `content`, call layoutList to place them, size the content and settle the empty text.
ListView addList(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect,
                 const std::string& emptyText, Color fadeColor) {
    ListView out;
    out.root = make(e, parent, name, rect);
    out.content = make(e, out.root, "Content", topStrip(0, 0, 0));
    out.emptyText = &addLabel(e, out.root, "Empty", RectTransform::stretch(kMargin), emptyText,
                              kBodyFont, kMutedText);
    auto& scroll = out.root->AddComponent<ScrollRect>();
    scroll.content = out.content;
    // Both fades come after the content, so they lie over the rows, and as shapes they let the
    // pointer through. The colour tints the white picture, so pass the colour behind the list for
    // rows to seem to melt into it.
    Image& top = addShape(e, out.root, "TopFade", topStrip(0, kFadeHeight, 0), fadeColor);
    top.picture = fadePicture(true);
    Image& bottom = addShape(e, out.root, "BottomFade", bottomStrip(0, kFadeHeight, 0), fadeColor);
    bottom.picture = fadePicture(false);
    scroll.topFade = top.objectRef();
    scroll.bottomFade = bottom.objectRef();
    scroll.refresh();
    out.scroll = &scroll;
    return out;
}

// Stacks the active rows from the top and returns the total height. Rows must carry their height
// in sizeDelta.y. Only vertical values are written, so each row keeps its own width and horizontal
// anchors.
float layoutList(const ListView& list) {
    if (!list.content) return 0;
    float y = 0;
    int shown = 0;
    for (int i = 0; i < list.content->childCount(); ++i) {
        SceneObject* c = list.content->child(i).get();
        // A row being destroyed leaves at the frame's end: the rows replacing it take its place.
        if (!c || !c->activeSelf() || c->isDestroyed()) continue;
        // Spacing goes before each row but the first, so none trails the last: two rows of 100
        // with a spacing of 10 sit at 0 and 110 and give 210.
        if (shown++ > 0) y += list.spacing;
        RectTransform& r = c->rect();
        r.anchorMin.y = r.anchorMax.y = 0;
        r.pivot.y = 0;
        r.anchoredPosition.y = y;
        y += r.sizeDelta.y;
    }
    // The new height has to be in place before the scroll view refreshes, as the content is what
    // it scrolls.
    list.content->rect().sizeDelta.y = y;
    if (ScrollRect* scroll = list.scroll.get()) scroll->refresh();
    if (list.emptyText) list.emptyText->gameObject().SetActive(shown == 0);
    return y;
}

RectTransform rowAt(float top, float height, float inset) { return topStrip(top, height, inset); }

// Places an input row at the column's running `top`, then moves `top` past it and one gap.
// Controls therefore appear in the order of the calls, and after the last one `top` stands a gap
// below its bottom edge.
InputRow Column::input(const std::string& name, const std::string& label, const std::string& hint, ContentType type) {
    InputRow row = addInputRow(e, parent, name, rowAt(top, kInputRowHeight, inset), label, hint, type);
    top += kInputRowHeight + kGap;
    return row;
}

// The caller gives the height, and the column moves on by that and not by the measured text, so a
// value that wraps needs a height with room for its lines.
Label& Column::text(const std::string& name, const std::string& value, float height, Color color, float size,
                    bool bold) {
    Label& l = addLabel(e, parent, name, rowAt(top, height, inset), value, size, color, bold);
    top += height + kGap;
    return l;
}

// Takes the same step as the other column calls, with the kit's fixed button height.
KitButton Column::button(const std::string& name, const std::string& text, ButtonStyle style) {
    KitButton b = addButton(e, parent, name, rowAt(top, kButtonHeight, inset), text, style);
    top += kButtonHeight + kGap;
    return b;
}

}  // namespace ludo::ui
