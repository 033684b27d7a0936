/*
 * Builds the lobby: the main menu, four table screens, the matching screen and a top layer of
 * dialogs, created in that order so that later ones lie over earlier ones. One builder fills a
 * LobbyMenuObjects with handles as it goes, and the wiring steps read them back, so the popups
 * have to be built before they are wired. Buttons reach their controllers through handles that are
 * checked on each press. Small components poll the controllers or the GameManager every frame and
 * bring labels, fades and seat cards into line. Without services only the offline tables,
 * settings, sharing and quitting stay usable.
 */
#include "scenes/menu_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

#include "account/edit_profile_controller.h"
#include "account/profile_popup.h"
#include "account/refer_popup.h"
#include "account/verify_otp_popup.h"
#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/static_strings.h"
#include "lobby/set_my_data.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "match/game_gui_controller.h"
#include "platform/engine/settings_store.h"
#include "scenes/shared_pictures.h"
#include "scenes/ui_kit.h"

namespace ludo {
namespace {

using ui::kPx;

// Seconds on the matching screen before the long-wait note shows.
constexpr double kLongWaitSeconds = 30;

// An empty parent makes a top-level object; the menu, the table screens, the matching screen and
// the dialog layer are all made that way.
ObjectRef make(Engine& e, ObjectRef parent, const std::string& name, RectTransform rect) {
    ObjectRef o = e.CreateObject(name, parent);
    o->rect() = rect;
    return o;
}

// A full page over the menu: it takes every tap, so nothing under it reacts.
ObjectRef addPage(Engine& e, ObjectRef parent, const std::string& name, const std::string& title) {
    ObjectRef page = make(e, parent, name, RectTransform::stretch());
    // This image covers the whole page and keeps its raycast target on, which is what stops taps
    // from reaching the menu below.
    auto& back = page->AddComponent<Image>();
    back.color = ui::kPage;
    ui::addHeaderBar(e, page, title);
    return page;
}

// The round close control at the right end of a page's header bar.
Button& addHeaderClose(Engine& e, ObjectRef page) {
    RectTransform r;
    r.anchorMin = r.anchorMax = r.pivot = {1, 0};
    // Centres the control in the header's height: with a header of 120 and a control of 80, the
    // offset is 20 and the same 20 remains below. The horizontal offset is negative because the
    // anchor is the right edge.
    r.anchoredPosition = {-ui::kGap, (ui::kHeaderHeight - ui::kCloseSize) * 0.5f};
    r.sizeDelta = {ui::kCloseSize, ui::kCloseSize};
    ObjectRef close = make(e, page, "Close", r);
    auto& image = close->AddComponent<Image>();
    image.color = ui::kRed;
    image.shape = ImageShape::Ellipse;
    ui::addLabel(e, close, "Label", RectTransform::stretch(), "\u00d7", ui::kTitleFont, ui::kWhite, true);
    return close->AddComponent<Button>();
}

// A gold coin beside an amount.
void addCoinIcon(Engine& e, ObjectRef parent, Vec2 position, float diameter) {
    // The sign inside scales with the coin: a diameter of 44 * kPx gives it a font size of 24.2 *
    // kPx.
    Image& coin = ui::addShape(e, parent, "Coin", RectTransform::centered(position, {diameter, diameter}), ui::kGold,
                               ImageShape::Ellipse);
    ui::addLabel(e, coin.objectRef(), "Mark", RectTransform::stretch(), "\u20b9", diameter * 0.55f, ui::kHeader, true);
}

// The prize on a table screen's entry card: what the winner of a full table gets at the amount shown.
class PrizeLabel : public Component {
public:
    // The table screen whose chosen entry is read; its currentBidIndex points into
    // StaticStrings::bidValues.
    Ref<GameConfigrationController> screen;
    Ref<Label> text;
    int seats = 2;

protected:
    // Polls the controller each frame, so plus, minus and a reset all reach the prize without any
    // of them having to know this label.
    void Update() override {
        auto* s = screen.get();
        auto* label = text.get();
        if (!s || !label) return;
        // The cast turns a negative index into a very large one, so the single range test below
        // covers both ends. Out of range, the label keeps its last prize.
        const auto i = static_cast<std::size_t>(s->currentBidIndex);
        if (i >= StaticStrings::bidValues.size()) return;
        // The pool is the entry times the seats, and the fee comes off the pool, not off each
        // entry: an entry of 50 at a four-seat table hands 200 to prizeAfterFee.
        std::string prize = std::to_string(prizeAfterFee(StaticStrings::bidValues[i] * seats));
        if (label->text != prize) label->text = std::move(prize);
    }
};

// The mode tabs of a table screen: Classic again on every showing, the chosen tab lit.
class ModeTabs : public Component {
public:
    // Tabs and backgrounds are parallel by index, and index 0 has to be Classic because that is
    // the one switched on at every showing.
    std::array<Ref<Toggle>, 3> tabs;
    std::array<Ref<Image>, 3> backs;

    // Recolours every tab instead of just the pressed one, so the tab that lost the choice goes
    // dark in the same pass.
    void refresh() {
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (auto* t = tabs[i].get())
                if (auto* b = backs[i].get()) b->color = t->isOn() ? ui::kGold : ui::kBand;
    }

protected:
    void OnEnable() override {
        if (auto* classic = tabs[0].get()) classic->setIsOn(true);
        // Called directly so that the colours are right even if Classic was already on and the
        // toggle reports no change.
        refresh();
    }
};

// Shows the long-wait note after a while on the matching screen, and hides it when the screen goes.
class LongWaitTimer : public Component {
public:
    Ref<ControlAvatars> seats;

protected:
    void OnEnable() override {
        // The delayed call holds a handle to this component and checks it when the time is up,
        // instead of keeping a bare pointer for thirty seconds.
        Ref<LongWaitTimer> self(this);
        Invoke("longWait", kLongWaitSeconds, [self] {
            if (auto* me = self.get())
                if (auto* s = me->seats.get()) s->showLongTimeMessage();
        });
    }
    void OnDisable() override {
        // Leaving early cancels the pending call under the same name it was started with.
        // Otherwise a player who left after 20 seconds and came back would see the note 10 seconds
        // into the new wait.
        CancelInvoke("longWait");
        if (auto* s = seats.get()) s->hideLongTimeMessage();
    }
};

void onClick(const ui::KitButton& b, std::function<void()> call) { b.button->onClick.add(std::move(call)); }

// Draws a button faded while it cannot be pressed (stepping at its ends, join before a full code,
// start before a second player).
class FadeWhenUnusable : public Component {
public:
    // The button is only read and the background only written, so the code that sets interactable
    // needs to know nothing about the look.
    Ref<Button> button;
    Ref<Image> background;

protected:
    void Update() override {
        auto* b = button.get();
        auto* img = background.get();
        if (!b || !img) return;
        // An alpha of 110 out of 255 is about 43 per cent. Only the alpha changes, so the button
        // keeps the colour of its style.
        const std::uint8_t alpha = b->interactable ? 255 : 110;
        if (img->color.a != alpha) img->color.a = alpha;
    }
};

void fades(const ui::KitButton& b) {
    // Sits on the button's own root, so it runs only while the button itself is on show.
    auto& f = b.root->AddComponent<FadeWhenUnusable>();
    f.button = b.button;
    f.background = b.background;
}

// A button that cannot be used here: unusable, and drawn faded so the player sees it.
void unavailable(ObjectRef root) {
    // Set once, unlike FadeWhenUnusable, which follows the button. Code that later makes such a
    // button interactable again must also restore its alpha. An empty root, or one without these
    // components, is passed over.
    if (auto* b = root ? root->GetComponent<Button>() : nullptr) b->interactable = false;
    if (auto* image = root ? root->GetComponent<Image>() : nullptr) image->color.a = 110;
}

// Draws a popup over the others under the same parent before it shows.
void raise(ObjectRef popup) {
    if (popup) popup->SetAsLastSibling();
}

// What sets one table screen apart from the next. The two flags choose parts of the layout:
// playerCount swaps the entry card's content, and privateRoom swaps the single Play button for
// two.
struct TableKind {
    const char* name;
    const char* title;
    int seats;         // for the prize
    bool playerCount;  // the player-count choice instead of entry stepping
    bool privateRoom;
};

// The position in this array is the screen's index everywhere below: in tableScreens, in
// playButtons and in the number a menu button passes to ShowGameConfiguration. Free Play's seat
// count goes unused, since its card shows no prize.
constexpr TableKind kTables[4] = {
    {"GameConfigurationScreenTwoPlayer", "2 Players", 2, false, false},
    {"GameConfigurationScreenFourPlayer", "4 Players", 4, false, false},
    {"PrivateConfigurationScreen", "Private Room", 2, false, true},
    {"FreePlayConfigurationScreen", "Free Play", 2, true, false},
};

// One table-selection screen, hidden. Returns its controller; play and the private room's two
// buttons go to out.
GameConfigrationController& buildTableScreen(Engine& e, ObjectRef parent, const TableKind& kind, ObjectRef& play,
                                             ObjectRef* createRoom, ObjectRef* joinWithCode) {
    ObjectRef page = make(e, parent, kind.name, RectTransform::stretch());
    // Hidden before its components are added, so ModeTabs first runs when the screen is shown and
    // its tabs have been filled in.
    page->SetActive(false);
    auto& back = page->AddComponent<Image>();
    back.color = ui::kPage;
    ui::addHeaderBar(e, page, kind.title);
    auto& controller = page->AddComponent<GameConfigrationController>();
    Ref<GameConfigrationController> screen(&controller);
    // Closing also resets the entry stepping, so a half-made choice is not carried into the next
    // showing.
    addHeaderClose(e, page).onClick.add([screen] {
        if (auto* s = screen.get()) {
            s->HideThisScreen();
            s->ResetPlusMinus();
        }
    });

    // Mode tabs.
    float top = ui::kHeaderHeight + ui::kMargin;
    // From here on, top is a running position: each section is placed at it and then adds its own
    // height and gap, so a section added in between pushes the rest down.
    ui::addLabel(e, page, "ModeCaption", ui::rowAt(top, 30 * kPx), "Game mode", ui::kLabelFont, ui::kWhite, false,
                 TextAlign::Left);
    top += 30 * kPx + ui::kGap;
    ObjectRef tabsRow = make(e, page, "ModeTabs", ui::rowAt(top, ui::kButtonHeight));
    // Put on the page and not on the tab row, because it is the page that is hidden and shown.
    auto& tabs = page->AddComponent<ModeTabs>();
    auto& group = tabsRow->AddComponent<ToggleGroup>();
    const std::pair<const char*, MyGameMode> modes[] = {
        {"Classic", MyGameMode::Classic}, {"Master", MyGameMode::Master}, {"Quick", MyGameMode::Quick}};
    Ref<ModeTabs> tabsRef(&tabs);
    for (std::size_t i = 0; i < 3; ++i) {
        ObjectRef tab = make(e, tabsRow, std::string(modes[i].first) + "Tab", RectTransform::stretch());
        auto& image = tab->AddComponent<Image>();
        image.shape = ImageShape::RoundedRectangle;
        image.cornerRadius = ui::kPill;
        image.color = ui::kBand;
        auto& toggle = tab->AddComponent<Toggle>();
        // The toggle joins its group before its listener is attached below, so whatever joining
        // changes does not reach the controller as a choice by the player.
        toggle.setGroup(&group);
        ui::addLabel(e, tab, "Label", RectTransform::stretch(), modes[i].first, ui::kButtonFont, ui::kWhite, true);
        const MyGameMode mode = modes[i].second;
        // The controller is told whether the tab went on or off together with its mode, because
        // choosing one tab of the group also switches another off.
        toggle.onValueChanged.add([screen, tabsRef, mode](bool on) {
            if (auto* s = screen.get()) s->ChangeGameMode(on, mode);
            if (auto* t = tabsRef.get()) t->refresh();
        });
        tabs.tabs[i] = &toggle;
        tabs.backs[i] = &image;
    }
    ui::layoutRow(tabsRow);
    top += ui::kButtonHeight + ui::kMargin;

    // Colours: four round buttons, the chosen one ringed.
    ui::addLabel(e, page, "ColourCaption", ui::rowAt(top, 30 * kPx), "Your colour", ui::kLabelFont, ui::kWhite, false,
                 TextAlign::Left);
    top += 30 * kPx + ui::kGap;
    ObjectRef colours = make(e, page, "Colours", ui::rowAt(top, 72 * kPx));
    const std::pair<const char*, Color> seatColours[] = {
        {"Blue", ui::kSeatBlue}, {"Red", ui::kSeatRed}, {"Green", ui::kSeatGreen}, {"Yellow", ui::kSeatYellow}};
    const float d = 72 * kPx;
    for (int i = 0; i < 4; ++i) {
        // The offsets -1.5, -0.5, 0.5 and 1.5 place four buttons evenly around the row's middle,
        // each step being a button's width plus two margins.
        const float x = (static_cast<float>(i) - 1.5f) * (d + 2 * ui::kMargin);
        // Made before the coloured button, so it is drawn behind it. At 84 against 72 units, 6
        // units of white show all round.
        ObjectRef ring = make(e, colours, std::string(seatColours[i].first) + "Marker",
                              RectTransform::centered({x, 0}, {d + 12 * kPx, d + 12 * kPx}));
        auto& ringImage = ring->AddComponent<Image>();
        ringImage.color = ui::kWhite;
        ringImage.shape = ImageShape::Ellipse;
        // The ring reaches past the button on every side, and with taps left on it would catch
        // those meant for what lies around it.
        ringImage.raycastTarget = false;
        ObjectRef dot = make(e, colours, seatColours[i].first, RectTransform::centered({x, 0}, {d, d}));
        auto& dotImage = dot->AddComponent<Image>();
        dotImage.color = seatColours[i].second;
        dotImage.shape = ImageShape::Ellipse;
        // The index passed on counts blue, red, green, yellow, the same order as the colours above
        // and the markers below; the three have to change together.
        dot->AddComponent<Button>().onClick.add([screen, i] {
            if (auto* s = screen.get()) s->buttonClick(i);
        });
        // Picks the controller field that belongs to this colour. What goes into the pawn fields
        // is the white ring, not the coloured button.
        ObjectRef* marker[] = {&controller.bluePawn, &controller.redPawn, &controller.greenPawn, &controller.yellowPawn};
        *marker[i] = ring;
    }
    top += d + ui::kMargin;

    // The entry card: amount with minus and plus, and the prize; or the player count of a free table.
    const float cardH = 300 * kPx;
    ObjectRef card = ui::addCard(e, page, "EntryCard", ui::rowAt(top, cardH));
    // A free table has neither entry nor prize, so bidText, MinusButton and PlusButton stay unset
    // on its controller; on the other screens it is _2Player and _4Player that stay unset.
    if (kind.playerCount) {
        ui::addLabel(e, card, "Players", RectTransform::centered({0, -100 * kPx}, {440 * kPx, 40 * kPx}), "Players",
                     ui::kLabelFont, ui::kHeader, true);
        for (int n : {2, 4}) {
            const float x = (n == 2 ? -1.0f : 1.0f) * 90 * kPx;
            // The gold frame is 150 by 90 behind a button of 136 by 76, which leaves a border of 7
            // units on every side. It takes no taps, so a press goes to the button.
            ObjectRef marker = make(e, card, n == 2 ? "TwoMarker" : "FourMarker",
                                    RectTransform::centered({x, -10 * kPx}, {150 * kPx, 90 * kPx}));
            auto& ring = marker->AddComponent<Image>();
            ring.color = ui::kGold;
            ring.shape = ImageShape::RoundedRectangle;
            ring.cornerRadius = ui::kPill;
            ring.raycastTarget = false;
            ui::KitButton b = ui::addButton(e, card, n == 2 ? "TwoPlayers" : "FourPlayers",
                                            RectTransform::centered({x, -10 * kPx}, {136 * kPx, 76 * kPx}),
                                            n == 2 ? "2" : "4", ui::ButtonStyle::Secondary);
            // Passes the number of players itself, 2 or 4, where the colour buttons pass an index.
            onClick(b, [screen, n] {
                if (auto* s = screen.get()) s->playerbuttonClick(n);
            });
            (n == 2 ? controller._2Player : controller._4Player) = marker;
        }
        ui::addLabel(e, card, "Free", RectTransform::centered({0, 100 * kPx}, {440 * kPx, 40 * kPx}),
                     "Free Game: no entry, no prize", ui::kBodyFont, ui::kMutedText);
    } else {
        ui::addLabel(e, card, "EntryCaption", RectTransform::centered({0, -110 * kPx}, {440 * kPx, 36 * kPx}), "Entry",
                     ui::kLabelFont, ui::kHeader, true);
        addCoinIcon(e, card, {-70 * kPx, -45 * kPx}, 44 * kPx);
        controller.bidText = &ui::addLabel(e, card, "Bid", RectTransform::centered({20 * kPx, -45 * kPx}, {160 * kPx, 70 * kPx}),
                                           "50", 48 * kPx, ui::kHeader, true);
        ui::KitButton minus = ui::addButton(e, card, "Minus", RectTransform::centered({-180 * kPx, -45 * kPx}, {72 * kPx, 72 * kPx}),
                                            "\u2212", ui::ButtonStyle::Secondary);
        ui::KitButton plus = ui::addButton(e, card, "Plus", RectTransform::centered({180 * kPx, -45 * kPx}, {72 * kPx, 72 * kPx}),
                                           "+", ui::ButtonStyle::Secondary);
        onClick(minus, [screen] {
            if (auto* s = screen.get()) s->DecreaseBid();
        });
        onClick(plus, [screen] {
            if (auto* s = screen.get()) s->IncreaseBid();
        });
        // The controller gets the buttons themselves, and fades below only watches their
        // interactable state, so the two meet in that one flag.
        controller.MinusButton = minus.button;
        controller.PlusButton = plus.button;
        fades(minus);
        fades(plus);
        ui::addShape(e, card, "Rule", RectTransform::centered({0, 30 * kPx}, {440 * kPx, 2 * kPx}), ui::kFieldBorder);
        ui::addLabel(e, card, "PrizeCaption", RectTransform::centered({0, 70 * kPx}, {440 * kPx, 36 * kPx}), "Prize",
                     ui::kLabelFont, ui::kHeader, true);
        addCoinIcon(e, card, {-70 * kPx, 120 * kPx}, 36 * kPx);
        // Lives on the entry card, so it stops running while the screen is hidden and catches up
        // on the first frame after it shows.
        auto& prize = card->AddComponent<PrizeLabel>();
        prize.screen = screen;
        prize.seats = kind.seats;
        prize.text = &ui::addLabel(e, card, "Prize", RectTransform::centered({20 * kPx, 120 * kPx}, {160 * kPx, 56 * kPx}),
                                   "", 36 * kPx, ui::kGreen, true);
    }

    // The sit-down controls at the bottom.
    auto bottom = [](int fromBottom) {
        // Takes an ordinary row hung from the top and moves its vertical anchors and pivot to the
        // bottom edge. Slot 0 sits one margin above that edge; slot 1 sits a button's height and a
        // gap higher.
        RectTransform r = ui::rowAt(0, ui::kButtonHeight);
        r.anchorMin.y = r.anchorMax.y = r.pivot.y = 1;
        r.anchoredPosition.y = -(ui::kMargin + static_cast<float>(fromBottom) * (ui::kButtonHeight + ui::kGap));
        return r;
    };
    if (kind.privateRoom) {
        ui::KitButton create = ui::addButton(e, page, "CreateRoom", bottom(1), "Create Room");
        onClick(create, [screen] {
            if (auto* s = screen.get()) {
                // Has to come before startGame, which takes no argument: the choice to create a
                // room is known to the controller only through this call.
                s->setCreatedProvateRoom();
                s->startGame();
            }
        });
        // No listener is attached here, because the code dialog does not exist yet. BuildLobbyMenu
        // connects the button once it has built that dialog.
        ui::KitButton join = ui::addButton(e, page, "JoinWithCode", bottom(0), "Join with Code", ui::ButtonStyle::Secondary);
        *createRoom = create.root;
        *joinWithCode = join.root;
        // On the private screen the play handle stands for Create Room, so each of the four
        // screens gives its caller one button that starts a game.
        play = create.root;
    } else {
        ui::KitButton p = ui::addButton(e, page, "Play", bottom(0), "Play");
        onClick(p, [screen] {
            if (auto* s = screen.get()) s->startGame();
        });
        // The two private-room outputs are left untouched here, which lets the caller pass the
        // same pair for all four screens.
        play = p.root;
    }
    return controller;
}

// The code dialog over the private screen.
void buildCodeDialog(Engine& e, ObjectRef privateScreen, GameConfigrationController& privateController,
                     ObjectRef failedDialog, LobbyMenuObjects& out) {
    // The dialog is a child of the private screen, so it disappears with that screen and cannot
    // stay behind over the menu.
    ui::Popup popup = ui::addPopup(e, privateScreen, "EnterPrivateCodeDialog", "Join with Code", {900, 760});
    ui::InputRow row = ui::addInputRow(e, popup.body, "Code", ui::rowAt(0, ui::kInputRowHeight, 0), "Room code",
                                       "8-digit code", ContentType::IntegerNumber);
    // Matches the eight digits that the hint asks for, so a longer code cannot be typed.
    row.field->characterLimit = 8;
    Label& hint = ui::addLabel(e, popup.body, "ConfirmationText", ui::rowAt(ui::kInputRowHeight + ui::kGap, 30 * kPx, 0),
                               "The room code has 8 digits", ui::kLabelFont, ui::kRed);
    ui::KitButton join = ui::addPopupAction(e, popup, "Join", "Join");
    fades(join);
    // Made inactive before the controller is added, so it first runs when the dialog is shown.
    auto& controller = popup.root->AddComponent<EnterPrivateCodeDialogController>();
    // The controller takes the field, the hint and the button as objects, not as their components.
    controller.inputField = row.fieldObject;
    controller.confirmationText = hint.objectRef();
    controller.joinButton = join.root;
    controller.PrivateController = &privateController;
    // Shown from the dialog layer, not from the private screen, so the notice lies above this
    // dialog.
    controller.failedDialog = failedDialog;
    Ref<EnterPrivateCodeDialogController> dialog(&controller);
    // Every change of the text goes to the controller, which was given the hint and the join
    // button above; the fade then follows the button's state.
    row.field->onValueChanged.add([dialog](const std::string& text) {
        if (auto* d = dialog.get()) d->onValueChanged(text);
    });
    onClick(join, [dialog] {
        if (auto* d = dialog.get()) d->JoinByRoomID();
    });
    out.codeDialog = popup.root;
    out.codeController = dialog;
}

// Keeps the seat row centred and complete: the opponent seats show and hide one by one as players
// come and go, and every seat still free at the table shows as a placeholder card beside them, so
// the player sees how many are left to come.
class CentreShownSeats : public Component {
public:
    // The opponents' cards; whether each is shown is decided elsewhere, and this component only
    // reads it.
    std::array<ObjectRef, ControlAvatars::kSeats> seats;
    std::array<ObjectRef, ControlAvatars::kSeats> freeSeats;  // placeholders, used from the first
    float pitch = 0;  // from one seat's centre to the next

protected:
    void Update() override { place(); }
    std::uint64_t SkippableFrames(double) const override { return kAnyFrames; }
    // Does the same work on frames the engine skips, so a seat that appears or leaves during them
    // is still placed.
    void UpdateSkippedFrame() override { place(); }

private:
    void place() {
        // One bit for each visible card: with three seats, bits 0 to 2 are the opponents and bits
        // 3 to 5 the placeholders.
        unsigned mask = 0;
        int shownSeats = 0;
        for (std::size_t i = 0; i < seats.size(); ++i)
            if (seats[i] && seats[i]->activeSelf()) {
                mask |= 1u << i;
                ++shownSeats;
            }
        const GameManager& gm = GameManager::Instance(engine());
        // The player's own seat is not counted: a table of four has three opponents and a table of
        // two has one. The clamp turns a count not yet set into zero and keeps it within the cards
        // that exist.
        const int opponents = std::clamp(gm.requiredPlayers - 1, 0, ControlAvatars::kSeats);
        // With four players required and one opponent shown, two placeholders remain, and the mask
        // becomes bits 0, 3 and 4, which is 25. The lower bound of zero covers more opponents
        // shown than the table needs.
        const int placeholders = std::max(0, opponents - shownSeats);
        for (std::size_t i = 0; i < freeSeats.size(); ++i) {
            const bool on = static_cast<int>(i) < placeholders;
            if (freeSeats[i] && freeSeats[i]->activeSelf() != on) freeSeats[i]->SetActive(on);
            if (on) mask |= 1u << (seats.size() + i);
        }
        // The cards are moved only when the set of visible ones changes; on all other frames the
        // work ends here.
        if (mask == mask_) return;
        mask_ = mask;
        const int shown = std::popcount(mask);
        int at = 0;
        auto put = [&](ObjectRef seat) {
            // Spreads the cards around the middle: three give -1, 0 and 1 times the pitch, two
            // give -0.5 and 0.5. The counter runs on through both loops below, so placeholders
            // always follow the seated opponents.
            seat->rect().anchoredPosition.x = (static_cast<float>(at++) - static_cast<float>(shown - 1) * 0.5f) * pitch;
        };
        for (std::size_t i = 0; i < seats.size(); ++i)
            if (mask & (1u << i)) put(seats[i]);
        for (std::size_t i = 0; i < freeSeats.size(); ++i)
            if (mask & (1u << (seats.size() + i))) put(freeSeats[i]);
    }
    // All bits set is a value no real mask can have, as only six bits are in use, so the first
    // pass always places the cards.
    unsigned mask_ = ~0u;
};

// A filled seat's card shows who sits there: the name the seat was given in place of its waiting
// note, and the picture at full colour; an empty seat keeps the note over a muted circle. The
// waiting note below the row goes once every seat is taken, and the last joined name under the row
// is drawn only while a seat is filled, so a name from an earlier table does not linger.
class SeatCardsView : public Component {
public:
    // Plain pointers, not handles: the labels and pictures are children of the page this component
    // sits on and must be kept as long as the page is.
    Label* lastJoined = nullptr;
    std::array<Label*, ControlAvatars::kSeats> names{};
    std::array<Label*, ControlAvatars::kSeats> waiting{};
    std::array<Image*, ControlAvatars::kSeats> pictures{};
    ObjectRef waitingNote;

protected:
    void Update() override { refresh(); }
    std::uint64_t SkippableFrames(double) const override { return kAnyFrames; }
    void UpdateSkippedFrame() override { refresh(); }

private:
    void refresh() {
        const GameManager& gm = GameManager::Instance(engine());
        bool anyFilled = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A list shorter than the row is normal while players are still arriving. A seat
            // beyond its end reads as an empty name, which is also how a free seat is told apart.
            const std::string name = i < gm.opponentsNames.size() ? gm.opponentsNames[i] : std::string();
            const bool filled = !name.empty();
            anyFilled = anyFilled || filled;
            if (names[i]) {
                names[i]->text = name;
                if (names[i]->enabled() != filled) names[i]->setEnabled(filled);
            }
            // The note has to be the opposite of filled, so being equal to it is the wrong state,
            // and only then is it switched.
            if (waiting[i] && waiting[i]->enabled() == filled) waiting[i]->setEnabled(!filled);
            // White leaves the picture's own colours as they are; the other colour mutes the
            // circle.
            if (pictures[i]) pictures[i]->color = filled ? ui::kWhite : ui::kSwitchOff;
        }
        if (lastJoined && lastJoined->enabled() != anyFilled) lastJoined->setEnabled(anyFilled);
        if (waitingNote) {
            // With three of four players present the note stays; at four of four it goes. It
            // returns if someone leaves and the count drops again.
            const bool waitingForMore = gm.currentPlayersCount < gm.requiredPlayers;
            if (waitingNote->activeSelf() != waitingForMore) waitingNote->SetActive(waitingForMore);
        }
    }
};

// The matching screen: the own card, three opponent seats, the room code, and the leave controls.
ObjectRef buildMatchingScreen(Engine& e, ObjectRef parent, LobbyMenuObjects& out) {
    // One page carries the player's card, the seat logic, the seat views and the wait timer, so
    // hiding it stops them together. It is still active when this returns.
    ObjectRef page = addPage(e, parent, "MatchPlayersCanvas", "Finding Players");
    auto& card = page->AddComponent<SetMyData>();
    auto& seats = page->AddComponent<ControlAvatars>();
    Ref<ControlAvatars> seatsRef(&seats);
    // The card is given the page as an object; ControlAvatars sits on that same page.
    card.controlAvatars = page;
    seats.matchPlayersCanvas = page;

    float top = ui::kHeaderHeight + ui::kMargin;
    ObjectRef own = ui::addCard(e, page, "MyCard", ui::rowAt(top, 150 * kPx));
    Image& avatar = ui::addShape(e, own, "Avatar", RectTransform::topLeft({ui::kMargin, 15 * kPx}, {120 * kPx, 120 * kPx}),
                                 ui::kWhite, ImageShape::Ellipse);
    card.avatar = &avatar;
    // A picture to begin with, so the circle is not blank. The same image has been handed to
    // SetMyData through card.avatar.
    if (auto* pictures = StaticGameVariablesController::Find(e); pictures && !pictures->avatars.empty())
        avatar.picture = pictures->avatars.front();
    RectTransform nameRect = RectTransform::topLeft({170 * kPx, 30 * kPx}, {300 * kPx, 44 * kPx});
    card.name = &ui::addLabel(e, own, "Name", nameRect, "", ui::kTitleFont * 0.8f, ui::kHeader, true, TextAlign::Left);
    RectTransform amountRect = RectTransform::topLeft({170 * kPx, 84 * kPx}, {300 * kPx, 36 * kPx});
    card.amount = &ui::addLabel(e, own, "Amount", amountRect, "", ui::kBodyFont, ui::kHeader, false, TextAlign::Left);
    top += 150 * kPx + ui::kGap;
    ui::addLabel(e, page, "Versus", ui::rowAt(top, 44 * kPx), "VS", ui::kTitleFont, ui::kGold, true);
    top += 44 * kPx + ui::kGap;

    // Opponent seats: a card with the picture and a waiting note, and as many placeholders of the
    // same look as the table still has free seats.
    const float seatW = 140 * kPx, seatH = 180 * kPx;
    auto& centring = page->AddComponent<CentreShownSeats>();
    auto& seatCards = page->AddComponent<SeatCardsView>();
    // Builds both kinds of card and hands the picture and the note back through its reference
    // parameters. It reads top when called, so all cards must be made before top moves on, or they
    // would not share a row.
    auto seatCard = [&](const std::string& name, float x, Image*& picture, Label*& note) {
        RectTransform r = RectTransform::centered({x, 0}, {seatW, seatH});
        // Moves the centred card's vertical anchor and pivot to the page's top edge and leaves the
        // horizontal centring, which CentreShownSeats relies on.
        r.anchorMin.y = r.anchorMax.y = 0;
        r.pivot.y = 0;
        r.anchoredPosition.y = top;
        ObjectRef seat = ui::addCard(e, page, name, r);
        picture = &ui::addShape(e, seat, "Picture", RectTransform::centered({0, -20 * kPx}, {104 * kPx, 104 * kPx}),
                                ui::kSwitchOff, ImageShape::Ellipse);
        note = &ui::addLabel(e, seat, "Waiting", RectTransform::centered({0, 62 * kPx}, {seatW, 30 * kPx}), "Waiting...",
                             ui::kSmallFont, ui::kMutedText);
        return seat;
    };
    for (int i = 0; i < ControlAvatars::kSeats; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // A first position of -1, 0 or 1 steps from the middle; CentreShownSeats overwrites it
        // once it has counted the visible cards.
        const float x = (static_cast<float>(i) - 1.0f) * (seatW + ui::kMargin);
        Image* picture = nullptr;
        Label* note = nullptr;
        ObjectRef seat = seatCard("OppoAvatar" + std::to_string(i), x, picture, note);
        seats.OppoAvatar[s] = seat;
        seats.OppoAvatarImage[s] = picture;
        // The same note goes to two components: ControlAvatars gets its object, while
        // SeatCardsView switches only the label. The note is therefore drawn only when both leave
        // it on.
        seats.OppoProgressBar[s] = note->objectRef();
        seatCards.pictures[s] = picture;
        seatCards.waiting[s] = note;
        // Lies at the same height as the waiting note, so just one of the two may be enabled at a
        // time; SeatCardsView sees to that, and the name starts out disabled.
        seatCards.names[s] = &ui::addLabel(e, seat, "SeatName", RectTransform::centered({0, 62 * kPx}, {seatW - 8 * kPx, 30 * kPx}),
                                           "", ui::kSmallFont, ui::kHeader, true);
        seatCards.names[s]->setEnabled(false);
        Image* freePicture = nullptr;
        Label* freeNote = nullptr;
        // A placeholder never shows a player, so its picture and note are not kept after this.
        centring.freeSeats[s] = seatCard("FreeSeat" + std::to_string(i), x, freePicture, freeNote);
        centring.freeSeats[s]->SetActive(false);
    }
    // Copies the handles, so it has to come after the loop that fills them.
    centring.seats = seats.OppoAvatar;
    // The same step that the starting positions use, so the distance between cards stays equal
    // when the row is centred again.
    centring.pitch = seatW + ui::kMargin;
    top += seatH + ui::kGap;
    seats.opponentNameText = &ui::addLabel(e, page, "OpponentName", ui::rowAt(top, 40 * kPx), "", ui::kBodyFont, ui::kWhite, true);
    seatCards.lastJoined = seats.opponentNameText.get();
    top += 40 * kPx + ui::kGap;

    // The private room's code, its share button and the creator's start button.
    ObjectRef codePanel = ui::addCard(e, page, "RoomIDObject", ui::rowAt(top, 200 * kPx));
    seats.RoomIDObject = codePanel;
    ui::addLabel(e, codePanel, "Caption", RectTransform::centered({0, -70 * kPx}, {440 * kPx, 30 * kPx}), "Room code",
                 ui::kLabelFont, ui::kHeader);
    seats.RoomIDText = &ui::addLabel(e, codePanel, "RoomIDText", RectTransform::centered({0, -25 * kPx}, {440 * kPx, 50 * kPx}),
                                     "Fetching...", 40 * kPx, ui::kHeader, true);
    ui::KitButton share = ui::addButton(e, codePanel, "Share", RectTransform::centered({-110 * kPx, 55 * kPx}, {200 * kPx, ui::kButtonHeight}),
                                        "Share", ui::ButtonStyle::Secondary);
    onClick(share, [seatsRef] {
        if (auto* s = seatsRef.get()) s->ShareCode();
    });
    ui::KitButton start = ui::addButton(e, codePanel, "Start", RectTransform::centered({110 * kPx, 55 * kPx}, {200 * kPx, ui::kButtonHeight}),
                                        "Start");
    onClick(start, [seatsRef] {
        if (auto* s = seatsRef.get()) s->StartGamePrivate();
    });
    // ControlAvatars holds the start button and sets whether it can be pressed; the fade below
    // only follows.
    seats.startButtonPrivate = start.button;
    fades(start);
    top += 200 * kPx + ui::kGap;

    seats.loadingObj = ui::addLabel(e, page, "Loading", ui::rowAt(top, 36 * kPx), "Waiting for players...", ui::kBodyFont,
                                    ui::kWhite)
                           .objectRef();
    // ControlAvatars and SeatCardsView share this object, so a change in when the note shows has
    // to consider both.
    seatCards.waitingNote = seats.loadingObj;
    top += 36 * kPx;
    seats.longTimeMessage = ui::addLabel(e, page, "LongTimeMessage", ui::rowAt(top, 36 * kPx),
                                         "This is taking longer than usual.", ui::kLabelFont, ui::kGold)
                                .objectRef();
    seats.longTimeMessage->SetActive(false);
    // The timer's handle is set after the component is added. That works because the handle is
    // looked up only when the wait is over or the page is hidden, not when the timer starts.
    page->AddComponent<LongWaitTimer>().seats = seatsRef;

    // Leaving: at a random table the back button gives others three seconds to arrive; in a
    // private room the player leaves at once.
    RectTransform bottom = ui::rowAt(0, ui::kButtonHeight);
    // Cancel and Leave Room use this one rect, so only one of them may be visible at a time. Both
    // go to ControlAvatars, which can then choose between them.
    bottom.anchorMin.y = bottom.anchorMax.y = bottom.pivot.y = 1;
    bottom.anchoredPosition.y = -ui::kMargin;
    ui::KitButton backButton = ui::addButton(e, page, "Back", bottom, "Cancel", ui::ButtonStyle::Destructive);
    onClick(backButton, [seatsRef] {
        if (auto* s = seatsRef.get()) s->cancelMatching();
    });
    card.backButton = backButton.root;
    seats.cancelGameButton = backButton.root;
    ui::KitButton leave = ui::addButton(e, page, "CancelButton", bottom, "Leave Room", ui::ButtonStyle::Destructive);
    ObjectRef pageRef = page;
    // The wait is ended first and the page hidden after it. Hiding the page also stops the
    // long-wait timer. Cancel, above, leaves the hiding to cancelMatching.
    onClick(leave, [seatsRef, pageRef] {
        if (auto* s = seatsRef.get()) s->CancelWaitingForPlayer();
        if (pageRef) pageRef->SetActive(false);
    });
    seats.CancelButton = leave.root;

    ui::MessagePanel failed = ui::addMessagePanel(e, page, "FailedToJoinRoomWindow", "Room");
    failed.message->text = "Could not join the room.";
    // Acknowledging the failure takes the same way out as Leave Room, so no half-joined wait is
    // left behind the closed notice.
    onClick(failed.ok, [seatsRef, pageRef] {
        if (auto* s = seatsRef.get()) s->CancelWaitingForPlayer();
        if (pageRef) pageRef->SetActive(false);
    });
    seats.FailedToJoinRoomWindow = failed.popup.root;
    seats.FailedToJoinRoomText = failed.message;
    out.seats = seatsRef;
    return page;
}

// The wallet's popups from the money row, and the deposit popup wherever the menu or the backend
// client asks for more coins.
void wireWalletPopups(Engine& e, LobbyMenuObjects& out, const MenuSceneOptions& options, const ui::KitButton& walletButton,
                      const ui::KitButton& depositButton) {
    // The handles are copied into locals because the listeners capture them by value; capturing
    // out would leave them with a reference to a variable of the builder.
    Ref<InitMenuScript> script = out.script;
    Ref<WalletPopup> wallet = out.wallet.wallet;
    Ref<DepositPopup> deposit = out.wallet.deposit;
    if (auto* s = script.get()) s->depositPopupScreen = out.wallet.depositPopup;
    onClick(walletButton, [wallet] {
        if (auto* w = wallet.get()) w->ShowWallet();
    });
    onClick(depositButton, [deposit] {
        if (auto* d = deposit.get()) d->ShowDepositPopup();
    });
    if (auto* d = deposit.get()) {
        Engine* engine = &e;
        // The function given in the options is copied and asked on each call, so a resized window
        // is noticed. A height of zero or less, or no function, falls back to the canvas height.
        d->screenHeight = [engine, height = options.windowHeight] {
            const int pixels = height ? height() : 0;
            return pixels > 0 ? pixels : static_cast<int>(engine->canvasSize().y);
        };
    }
    // "Not enough balance" answered with OK: the table screens make way for the deposit popup.
    // Only a client that exists is told; the menu makes none of its own.
    if (auto* api = e.FindObjectOfType<APIManager>(true))
        api->openBuyCoinDirectly = [script, deposit] {
            // The handles are checked separately, so the deposit popup can still open if the
            // menu's script is gone.
            if (auto* s = script.get()) s->openBuyCoinDirectly();
            if (auto* d = deposit.get()) d->ShowDepositPopup();
        };
}

// The account's popups from the player row, the one-time code from the menu's listener, and the
// referral page with its way to the friend's-code dialog.
void wireAccountPopups(Engine& e, LobbyMenuObjects& out, const ui::KitButton& profileButton,
                       const ui::KitButton& referButton, Image& menuAvatar) {
    const AccountPopups& account = out.account;
    Ref<ProfilePopup> profile = account.profile;
    Ref<EditProfileController> editor = account.editProfile;
    Ref<ReferPopup> refer = account.refer;
    Ref<VerifyOTPPopup> verify = account.verifyOTP;
    Ref<Image> avatar = &menuAvatar;
    // Gives the editor a picture to start with; a press of the profile button below replaces it
    // with the one the menu is showing then.
    if (auto* ed = editor.get()) {
        if (auto* pictures = StaticGameVariablesController::Find(e); pictures && !pictures->avatars.empty())
            ed->defaultAvatar = pictures->avatars.front();
    }
    ObjectRef profileRoot = account.profilePopup;
    onClick(profileButton, [profile, editor, avatar, profileRoot] {
        // A player with no picture of his own keeps the one the menu shows him with.
        if (auto* ed = editor.get())
            if (auto* a = avatar.get(); a && a->picture) ed->defaultAvatar = a->picture;
        // Raised before it is shown: the popups share one parent, and the one used last must end
        // up on top of any still open.
        raise(profileRoot);
        if (auto* p = profile.get()) p->ShowProfile();
    });
    ObjectRef referRoot = account.referPopup;
    onClick(referButton, [refer, referRoot] {
        raise(referRoot);
        if (auto* r = refer.get()) r->ShowReferPopup();
    });
    if (auto* s = out.script.get()) {
        s->verifyOTPPopup = account.verifyOTPPopup;
        ObjectRef otpRoot = account.verifyOTPPopup;
        // The menu's listener hands over the number and the code, and this passes both on
        // unchanged after bringing the dialog to the front.
        s->showOtpDialogOnPopup = [verify, otpRoot](const std::string& mobile, const std::string& otp) {
            raise(otpRoot);
            if (auto* v = verify.get()) v->ShowOtpDialog(mobile, otp);
        };
    }
    // The page shows the player's own code; a friend's code is typed in the menu's dialog.
    if (referRoot) {
        // A popup handle put together from the finished page, as addPopupAction needs one and only
        // the root was kept. The card and its action row are found by name; if either is missing,
        // the page goes without the extra button.
        ui::Popup page;
        page.root = referRoot;
        page.card = referRoot->findChild("Card");
        page.actions = page.card ? page.card->findChild("Actions") : ObjectRef{};
        if (page.actions) {
            ui::KitButton enter = ui::addPopupAction(e, page, "EnterCode", "Enter a code", ui::ButtonStyle::Secondary);
            Ref<InitMenuScript> script = out.script;
            ObjectRef dialog = out.referralDialog;
            onClick(enter, [script, dialog] {
                // Needed because the account popups are created after the referral dialog and
                // would otherwise cover it.
                raise(dialog);
                if (auto* s = script.get()) s->ShowReferralDialog();
            });
            out.enterReferralCodeButton = enter.root;
        }
    }
}

}  // namespace

// Returns handles to what it built; the objects themselves belong to the engine's scene. The order
// of the steps is also the order of drawing, so moving a block changes what covers what.
LobbyMenuObjects BuildLobbyMenu(Engine& e, const MenuSceneOptions& options) {
    LobbyMenuObjects out;
    // Comes first because the menu card and the matching screen look up the built-in avatars while
    // they are being built.
    EnsureSharedPictures(e);
    ObjectRef menu = make(e, {}, "MainMenu", RectTransform::stretch());
    out.menu = menu;
    ui::addPageBackground(e, menu);
    ui::addHeaderBar(e, menu, "ORU Ludo");

    // Coins strip under the header.
    float top = ui::kHeaderHeight + ui::kGap;
    const RectTransform stripRect = ui::rowAt(top, 56 * kPx);
    out.currencyPanel = BuildCurrencyPanel(e, menu, stripRect);
    top += 56 * kPx + ui::kGap;

    // The player's card.
    ObjectRef playerCard = ui::addCard(e, menu, "PlayerCard", ui::rowAt(top, 120 * kPx));
    Image& avatar = ui::addShape(e, playerCard, "Avatar", RectTransform::topLeft({ui::kGap, 10 * kPx}, {100 * kPx, 100 * kPx}),
                                 ui::kWhite, ImageShape::Ellipse);
    Label& name = ui::addLabel(e, playerCard, "PlayerName", RectTransform::topLeft({130 * kPx, 36 * kPx}, {320 * kPx, 48 * kPx}),
                               "", ui::kTitleFont * 0.8f, ui::kHeader, true, TextAlign::Left);
    top += 120 * kPx + ui::kMargin;

    // The menu controller; the screens it opens are built below and handed to it.
    auto& script = menu->AddComponent<InitMenuScript>();
    Ref<InitMenuScript> s(&script);
    out.script = s;
    script.playerName = &name;
    script.playerAvatar = &avatar;
    // Until the menu picks the player's own or a random one: the first built-in avatar.
    if (auto* pictures = StaticGameVariablesController::Find(e); pictures && !pictures->avatars.empty())
        avatar.picture = pictures->avatars.front();

    // Places a button at the running position and moves that on, so the order of the calls is the
    // order on the page. The index selects the entry of kTables whose screen opens.
    auto tableButton = [&](const char* objectName, const char* text, ui::ButtonStyle style, int index) {
        ui::KitButton b = ui::addButton(e, menu, objectName, ui::rowAt(top, ui::kButtonHeight), text, style);
        top += ui::kButtonHeight + ui::kGap;
        onClick(b, [s, index] {
            if (auto* m = s.get()) m->ShowGameConfiguration(index);
        });
        return b.root;
    };
    out.twoPlayerButton = tableButton("TwoPlayers", "2 Players", ui::ButtonStyle::Primary, 0);
    out.fourPlayerButton = tableButton("FourPlayers", "4 Players", ui::ButtonStyle::Secondary, 1);
    out.privateButton = tableButton("PrivateRoom", "Private Room", ui::ButtonStyle::Gold, 2);
    out.freePlayButton = tableButton("FreePlay", "Free Play", ui::ButtonStyle::Secondary, 3);
    {
        // The tables against the computer, two and four seats: they need no services.
        ObjectRef row = make(e, menu, "OfflineRow", ui::rowAt(top, ui::kButtonHeight));
        top += ui::kButtonHeight + ui::kMargin;
        Engine* engine = &e;
        auto offline = [&](const char* objectName, const char* text, int seats) {
            ui::KitButton b = ui::addButton(e, row, objectName, RectTransform::stretch(), text, ui::ButtonStyle::Primary);
            // Half-width buttons: the smallest button type keeps "4 vs Computer" off the rounded ends.
            b.label->fontSize = 24 * kPx;
            // Each button takes its own copy of the options with its seat count and captures it by
            // value, as the options passed in may be gone when the button is pressed.
            OfflineTableOptions table = options.offlineTable;
            table.seats = seats;
            onClick(b, [s, table, engine] {
                // Order matters: the menu is told of the offline game, the table is prepared, and
                // only then is the scene loaded, so that the scene finds the table ready. The
                // scene's name is read at the press, not when the menu is built.
                if (auto* m = s.get()) m->playOffline();
                PrepareOfflineTable(*engine, table);
                engine->LoadScene(GameManager::Instance(*engine).GameScene);
            });
            return b.root;
        };
        out.offlineButton = offline("PlayVsComputer", "vs Computer", 2);
        out.offlineFourButton = offline("FourVsComputer", "4 vs Computer", 4);
        // The buttons were made stretched over the whole row; this shares the width among them, so
        // it must follow the last one added. The same holds for the rows below.
        ui::layoutRow(row);
    }

    // Two rows of smaller buttons: money, then the player's own things.
    ObjectRef rowMoney = make(e, menu, "MoneyRow", ui::rowAt(top, ui::kButtonHeight));
    top += ui::kButtonHeight + ui::kGap;
    ObjectRef rowPlayer = make(e, menu, "PlayerRow", ui::rowAt(top, ui::kButtonHeight));
    top += ui::kButtonHeight + ui::kGap;
    ui::KitButton wallet = ui::addButton(e, rowMoney, "Wallet", RectTransform::stretch(), "Wallet", ui::ButtonStyle::Gold);
    ui::KitButton deposit = ui::addButton(e, rowMoney, "Deposit", RectTransform::stretch(), "Deposit", ui::ButtonStyle::Gold);
    ui::KitButton refer = ui::addButton(e, rowMoney, "Refer", RectTransform::stretch(), "Refer", ui::ButtonStyle::Secondary);
    ui::KitButton profile = ui::addButton(e, rowPlayer, "Profile", RectTransform::stretch(), "Profile", ui::ButtonStyle::Secondary);
    ui::KitButton settings = ui::addButton(e, rowPlayer, "Settings", RectTransform::stretch(), "Settings", ui::ButtonStyle::Secondary);
    ui::KitButton shareGame = ui::addButton(e, rowPlayer, "ShareGame", RectTransform::stretch(), "Share", ui::ButtonStyle::Secondary);
    ui::layoutRow(rowMoney);
    ui::layoutRow(rowPlayer);
    ui::KitButton quit = ui::addButton(e, menu, "Quit", ui::rowAt(top, ui::kButtonHeight), "Quit", ui::ButtonStyle::Destructive);
    onClick(quit, [s] {
        if (auto* m = s.get()) m->Quit();
    });
    onClick(shareGame, [s] {
        if (auto* m = s.get()) m->Share();
    });
    out.walletButton = wallet.root;
    out.depositButton = deposit.root;
    out.referButton = refer.root;
    out.profileButton = profile.root;
    out.settingsButton = settings.root;
    out.shareButton = shareGame.root;
    out.quitButton = quit.root;

    // The table screens over the menu.
    ObjectRef screens = make(e, {}, "TableScreens", RectTransform::stretch());
    GameConfigrationController* privateController = nullptr;
    // The two private-room handles are passed on each round, but only the private screen writes
    // them. Its controller is remembered because the code dialog needs it.
    for (int i = 0; i < 4; ++i) {
        GameConfigrationController& c =
            buildTableScreen(e, screens, kTables[i], out.playButtons[i], &out.createRoomButton, &out.joinWithCodeButton);
        out.tableScreens[i] = c.objectRef();
        if (kTables[i].privateRoom) privateController = &c;
    }
    // These four assignments depend on the order of kTables; a change there has to be repeated
    // here.
    script.GameConfigurationScreenTwoPlayer = out.tableScreens[0];
    script.GameConfigurationScreenFourPlayer = out.tableScreens[1];
    script.PrivateConfigurationScreen = out.tableScreens[2];
    script.FreePlayConfigurationScreen = out.tableScreens[3];

    // The matching screen over the table screens; the menu hides it when it first runs.
    out.matching = buildMatchingScreen(e, {}, out);
    script.matchPlayer = out.matching;
    script.MatchPlayersCanvas = out.matching;

    // Dialogs above every screen.
    ObjectRef dialogs = make(e, {}, "Dialogs", RectTransform::stretch());
    out.dialogs = dialogs;
    ui::MessagePanel notEnough = ui::addMessagePanel(e, dialogs, "NotEnoughCoinsDialog", "Not enough coins");
    notEnough.message->text = "You need more main coins for this table.";
    // The GameManager is shared beyond the menu, so it is given the dialog of the menu just built
    // in place of any earlier one.
    GameManager::Instance(e).dialog = notEnough.popup.root;
    out.notEnoughCoinsDialog = notEnough.popup.root;
    ui::MessagePanel failed = ui::addMessagePanel(e, dialogs, "JoinFailedDialog", "Room not found");
    failed.message->text = "No open room has that code, or its entry is more than your coins.";
    out.joinFailedDialog = failed.popup.root;
    if (privateController) {
        // Comes after the failure notice, because the code dialog is handed that notice's root.
        buildCodeDialog(e, privateController->objectRef(), *privateController, failed.popup.root, out);
        ObjectRef code = out.codeDialog;
        ObjectRef join = out.joinWithCodeButton;
        if (auto* b = join ? join->GetComponent<Button>() : nullptr)
            b->onClick.add([code] {
                if (!code) return;
                // Brought to the front of the private screen before it is switched on, so none of
                // that screen's controls lie over it.
                code->SetAsLastSibling();
                code->SetActive(true);
            });
    }

    // The referral dialog: the player's own code to share, and a friend's code to apply.
    ui::Popup referral = ui::addPopup(e, dialogs, "ReferralDialog", "Referral Code", {900, 900});
    ui::addLabel(e, referral.body, "MyCodeCaption", ui::rowAt(0, 30 * kPx, 0), "Your code", ui::kLabelFont, ui::kHeader);
    // The code is read from the stored settings once, while the menu is built; the label is then
    // handed to the script as MyReferralCode for later changes.
    Label& myCode = ui::addLabel(e, referral.body, "MyReferralCode", ui::rowAt(32 * kPx, 48 * kPx, 0),
                                 e.settings().GetString(StaticStrings::MyReferCode), 40 * kPx, ui::kHeader, true);
    ui::InputRow newCode = ui::addInputRow(e, referral.body, "NewReferralCode", ui::rowAt(100 * kPx, ui::kInputRowHeight, 0),
                                           "Friend's code", "Referral code");
    ui::KitButton shareCode = ui::addPopupAction(e, referral, "ShareCode", "Share", ui::ButtonStyle::Secondary);
    ui::KitButton apply = ui::addPopupAction(e, referral, "Apply", "Apply");
    onClick(shareCode, [s] {
        if (auto* m = s.get()) m->OnShareClicked();
    });
    onClick(apply, [s] {
        if (auto* m = s.get()) m->AddReferCode();
    });
    script.referralDialog = referral.root;
    // The menu's own popup is what a single back press closes when no table screen is open.
    script.PlayerMatchHide = referral.root;
    script.MyReferralCode = &myCode;
    script.NewReferralCode = newCode.field;
    out.referralDialog = referral.root;

    // The wallet's and the account's popups, topmost.
    out.wallet = BuildWalletPopups(e, dialogs);
    out.account = BuildAccountPopups(e, dialogs);
    // Both wiring steps read handles from out, so they must follow the script, the referral dialog
    // and the popups. Run earlier, they would find empty handles and quietly connect nothing.
    wireWalletPopups(e, out, options, wallet, deposit);
    wireAccountPopups(e, out, profile, refer, avatar);

    // Settings: the app's window when it gives one, else the menu's own.
    out.settings = BuildSettingsWindow(e, dialogs);
    // Without services there is no account to leave, so the settings window is shown without its
    // logout button.
    if (!options.services) out.settings.logout.root->SetActive(false);
    const auto openSettings = options.openSettings;
    Engine* engine = &e;
    // The listener owns copies of the app's function and of the window handle, so it does not
    // depend on the options reference after the builder returns. An empty function selects the
    // menu's own window.
    onClick(settings, [openSettings, engine, window = out.settings.popup] {
        if (openSettings) openSettings(*engine);
        else window.show();
    });

    // Done last, when every button exists. The listeners stay attached, but a button that is not
    // interactable does not run them.
    if (!options.services)
        for (ObjectRef b : {out.twoPlayerButton, out.fourPlayerButton, out.privateButton, out.freePlayButton,
                            out.walletButton, out.depositButton, out.profileButton, out.referButton})
            unavailable(b);
    return out;
}

// The options are taken and captured by value because the builder runs at each load of the scene,
// long after the caller's own copy may have gone.
void RegisterMenuScene(Engine& engine, MenuSceneOptions options) {
    engine.RegisterScene("MenuScene", [options](Engine& e) { BuildLobbyMenu(e, options); });
}

}  // namespace ludo
