#include "scenes/game_scene.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "match/chat_window_controller.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "match/player_info_controller.h"
#include "matchmaking/check_if_player_is_friend.h"
#include "matchmaking/play_fab_add_friend.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/art/art.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/update_player_timer.h"
#include "scenes/scene_animations.h"
#include "scenes/shared_pictures.h"

namespace ludo {
namespace {

constexpr float kHalfBoard = board::kCellSize * board::kGridCells / 2;
const Color kClear{0, 0, 0, 0};
const Color kInk{40, 40, 48, 255};
const Color kPanel{250, 248, 240, 255};

ObjectRef make(Engine& e, const std::string& name, ObjectRef parent, RectTransform rect) {
    ObjectRef o = e.CreateObject(name, parent);
    o->rect() = rect;
    return o;
}

Image& image(ObjectRef o, Color color = {255, 255, 255, 255}, PicturePtr picture = nullptr) {
    auto& img = o->AddComponent<Image>();
    img.color = color;
    img.picture = std::move(picture);
    return img;
}

Label& label(ObjectRef o, const std::string& text, float size, Color color = kInk) {
    auto& l = o->AddComponent<Label>();
    l.text = text;
    l.fontSize = size;
    l.color = color;
    return l;
}

// A rounded button with a label; returns the button object.
ObjectRef button(Engine& e, const std::string& name, ObjectRef parent, RectTransform rect, const std::string& text,
                 std::function<void()> onClick, float fontSize = 34) {
    ObjectRef o = make(e, name, parent, rect);
    auto& img = image(o, {255, 255, 255, 255});
    img.shape = ImageShape::RoundedRectangle;
    img.cornerRadius = 18;
    auto& b = o->AddComponent<Button>();
    if (onClick) b.onClick.add(std::move(onClick));
    ObjectRef text_ = make(e, "Label", o, RectTransform::stretch());
    label(text_, text, fontSize);
    return o;
}

// Board position p's corner side: left for 0 and 1, bottom for 0 and 3.
bool leftSide(int p) { return p == 0 || p == 1; }
bool bottomSide(int p) { return p == 0 || p == 3; }

PicturePtr cached(const std::string& key, const std::function<PicturePtr()>& draw) { return cachedPicture(key, draw); }

const Color kGold = Color::rgb(0xf2c030);

// The pointer over the dice of the player who may roll: a gold arrow pointing down, dark rim.
PicturePtr arrowPicture(int size) {
    auto pic = Picture::make(size, size, {0, 0, 0, 0}, "dice arrow");
    const float n = static_cast<float>(size);
    auto inside = [n](float x, float y, float grow) {
        const float stemHalf = 0.16f * n + grow, headTop = 0.45f * n - grow;
        if (y >= 0.06f * n - grow && y < headTop && std::abs(x - n / 2) <= stemHalf) return true;  // stem
        const float tip = 0.94f * n + grow;
        if (y < headTop || y > tip) return false;
        const float half = (0.44f * n + grow) * (tip - y) / (tip - headTop);  // head narrows to the tip
        return std::abs(x - n / 2) <= half;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            if (inside(fx, fy, -0.05f * n)) pic->set(x, y, mixColor(Color::rgb(0xffe27a), kGold, fy / n));
            else if (inside(fx, fy, 0)) pic->set(x, y, Color::rgb(0x6b4a00));
        }
    return pic;
}

// What the table leaves to the scene: positions with no seat lose their dice too, the panel of
// the seat to move gets a gold frame, and the top bar names the table.
class SeatDecorations : public Component {
public:
    Ref<GameGUIController> table;
    std::array<ObjectRef, 4> frames;
    ObjectRef modeLabel;

protected:
    // The frames follow a handful of table facts. Once the table is seated this rests (no Update)
    // until the table or one of the objects it looks at says something changed, and the objects
    // are touched only when a fact did change.
    void Update() override {
        auto* t = table.get();
        if (!t || t->seatPosition.empty()) return;
        if (!watching_) watch(*t);
        const State now = stateOf(*t);
        if (applied_ && now == last_) {
            SetUpdating(false);
            return;
        }
        last_ = now;
        last_.diceShown = {};  // as they are once hidden below
        applied_ = true;
        for (std::size_t p = 0; p < 4; ++p) {
            if (t->PlayersDices[p] && now.seatAt[p] < 0) t->PlayersDices[p]->SetActive(false);
            if (frames[p]) frames[p]->SetActive(now.framed == static_cast<int>(p));
        }
        if (!named_ && modeLabel) {
            named_ = true;
            GameManager& gm = GameManager::Instance(engine());
            const char* modes[] = {"Classic", "Master", "Quick"};
            const int m = static_cast<int>(gm.MyGameMode);
            std::string text = std::string(m >= 0 && m < 3 ? modes[m] : "Classic") + " \u00b7 " +
                               std::to_string(t->playerObjects.size()) + " players";
            if (gm.offlineMode) text += " \u00b7 vs computer";
            if (auto* l = modeLabel->GetComponent<Label>()) l->text = text;
        }
        SetUpdating(false);
    }
    // Nothing changes the facts while frames are passed over. A change made before them is
    // applied in the first, passed over or not: applying it switches only turn frames, objects
    // nothing but the picture looks at. The first apply, and one that hides a seatless
    // position's dice (whose components' callbacks then run), wait for a frame that runs.
    std::uint64_t SkippableFrames(double) const override {
        const auto* t = table.get();
        if (!t || t->seatPosition.empty()) return kAnyFrames;
        if (!applied_ || (!named_ && modeLabel)) return 0;
        std::array<bool, 4> seated{};
        for (int p : t->seatPosition)
            if (p >= 0 && p < 4) seated[static_cast<std::size_t>(p)] = true;
        for (std::size_t p = 0; p < 4; ++p)
            if (const SceneObject* dice = t->PlayersDices[p].get(); !seated[p] && dice && dice->activeSelf()) return 0;
        return 1;
    }
    void UpdateSkippedFrame() override { Update(); }

private:
    struct State {
        std::array<int, 4> seatAt{-1, -1, -1, -1};
        int current = -1;
        bool ready = false, finished = false;
        int framed = -1;  // the position whose panel gets the frame
        std::array<bool, 4> diceShown{};
        friend bool operator==(const State&, const State&) = default;
    };
    // Only the seat to move can show a frame, so only its panel is looked at.
    static State stateOf(const GameGUIController& t) {
        State now;
        for (std::size_t s = 0; s < t.seatPosition.size(); ++s) {
            const int p = t.seatPosition[s];
            if (p >= 0 && p < 4) now.seatAt[static_cast<std::size_t>(p)] = static_cast<int>(s);
        }
        now.current = t.currentPlayerIndex;
        now.ready = t.AllPlayersReady;
        now.finished = t.FinishWindowActive;
        for (std::size_t p = 0; p < 4; ++p) {
            if (now.seatAt[p] < 0) {
                // A seatless position's dice stays hidden, whoever shows it.
                const SceneObject* dice = t.PlayersDices[p].get();
                now.diceShown[p] = dice && dice->activeSelf();
            } else if (now.seatAt[p] == now.current && now.ready && !now.finished) {
                auto* panel = t.Players[p].get();
                const SceneObject* main = panel && panel->Active ? panel->MainObject.get() : nullptr;
                now.framed = main && main->activeSelf() ? static_cast<int>(p) : -1;
            }
        }
        return now;
    }
    // The objects stateOf reads are set up with the table's seats, before it is seated.
    void watch(GameGUIController& t) {
        watching_ = true;
        keepConnection(t.seatFactsChanged.add([this] { SetUpdating(true); }));
        for (std::size_t p = 0; p < 4; ++p) {
            if (SceneObject* dice = t.PlayersDices[p].get()) dice->wakeOnActiveChange(*this);
            if (auto* panel = t.Players[p].get())
                if (SceneObject* main = panel->MainObject.get()) main->wakeOnActiveChange(*this);
        }
    }
    State last_;
    bool watching_ = false;
    bool applied_ = false;
    bool named_ = false;
};

// What the build steps share: the engine, the objects made so far and the table they wire.
struct SceneBuild {
    Engine& e;
    GameSceneObjects& out;
    GameGUIController& table;
    ObjectRef gui;
    Ref<GameGUIController> tableRef;
};

// Coloured controls with white captions, so they read as buttons on the dark table.
void paintButton(ObjectRef buttonObject, Color color) {
    buttonObject->GetComponent<Image>()->color = color;
    if (auto* caption = buttonObject->child(0)->GetComponent<Label>()) {
        caption->color = {255, 255, 255, 255};
        caption->bold = true;
    }
}

// The picture lists below are taken from the cache once per process, in the order they always
// were: each build then copies a list instead of building keys and looking each picture up.
const std::vector<PicturePtr>& placeBadgePictures() {
    static const std::vector<PicturePtr> badges =
        cachedPictures("badge", 1, 4, [](int place) { return art::placeBadgePicture(place, 64); });
    return badges;
}

const std::vector<PicturePtr>& diceFacePictures() {
    static const std::vector<PicturePtr> faces =
        cachedPictures("face", 1, 6, [](int face) { return art::diceFacePicture(face, 128); });
    return faces;
}

const std::vector<PicturePtr>& diceRollPictures() {
    static const std::vector<PicturePtr> frames = [] {
        std::vector<PicturePtr> drawn;  // all six at once, when the first is needed
        return cachedPictures("roll", 0, 6, [&drawn](int i) {
            if (drawn.empty()) drawn = art::diceRollFrames(128, 6);
            return drawn[static_cast<std::size_t>(i)];
        });
    }();
    return frames;
}

// The table: a lighter band across the middle with darker strips above and below, a top bar with
// the title, and a dark frame round the board. Drawn as few, small layers: a software renderer pays
// per pixel. Returns the top bar's label that names the table.
ObjectRef buildTableBackground(Engine& e) {
    ObjectRef background = make(e, "Background", {}, RectTransform::stretch());
    image(background, Color::rgb(0x24476d)).raycastTarget = false;
    const Vec2 canvas = e.canvasSize();
    const float bandHalf = 620;
    const float stripHeight = canvas.y / 2 - bandHalf;
    image(make(e, "TopStrip", background, RectTransform::topLeft({0, 0}, {canvas.x, stripHeight})), Color::rgb(0x1d3b5c))
        .raycastTarget = false;
    image(make(e, "BottomStrip", background, RectTransform::topLeft({0, canvas.y - stripHeight}, {canvas.x, stripHeight})),
          Color::rgb(0x1d3b5c))
        .raycastTarget = false;
    ObjectRef topBar = make(e, "TopBar", background, RectTransform::topLeft({0, 0}, {canvas.x, 150}));
    image(topBar, Color::rgb(0x142b45)).raycastTarget = false;
    ObjectRef title = make(e, "Title", topBar, RectTransform::centered({0, -22}, {1000, 70}));
    label(title, "ORU Ludo", 54, {255, 255, 255, 255}).bold = true;
    ObjectRef modeLabel = make(e, "Mode", topBar, RectTransform::centered({0, 40}, {1000, 44}));
    label(modeLabel, "", 30, Color::rgb(0xb8c8dc));
    constexpr float kFrame = 18;
    const float outer = kHalfBoard + kFrame;
    const Vec2 sides[4][2] = {{{0, -kHalfBoard - kFrame / 2}, {2 * outer, kFrame}},
                              {{0, kHalfBoard + kFrame / 2}, {2 * outer, kFrame}},
                              {{-kHalfBoard - kFrame / 2, 0}, {kFrame, 2 * kHalfBoard}},
                              {{kHalfBoard + kFrame / 2, 0}, {kFrame, 2 * kHalfBoard}}};
    for (const auto& side : sides)
        image(make(e, "BoardFrame", background, RectTransform::centered(side[0], side[1])), Color::rgb(0x0f2238))
            .raycastTarget = false;
    return modeLabel;
}

// The match table sits on the board's GUI object, drawn over the background.
GameGUIController& attachTable(GameBoardObjects& b) {
    b.root->SetAsLastSibling();
    b.gameGui->rect() = RectTransform::stretch();
    return b.gameGui->AddComponent<GameGUIController>();
}

// The board picture, unturned: Green at position 0, then Yellow, Blue, Red clockwise.
void paintBoard(SceneBuild& s) {
    art::BoardArtSpec boardArt = art::standardBoardArtSpec();
    boardArt.colors = {s.table.colorGreen, s.table.colorYellow, s.table.colorBlue, s.table.colorRed};
    s.out.board.ludoBoard->GetComponent<Image>()->picture = cached("board", [&boardArt] { return art::boardPicture(boardArt, 900); });
    for (auto& square : s.out.board.squares)
        if (auto* sq = square.get()) sq->gameObject().GetComponent<Image>()->color = kClear;
}

// Pin pictures per colour (the table picks them), joint tops tinted, tap highlights pulsing.
void dressPawns(SceneBuild& s) {
    GameGUIController& table = s.table;
    GameBoardObjects& b = s.out.board;
    table.pinSprites = {cached("pawnBlue", [&] { return art::pawnPicture(table.colorBlue, 96); }), cached("pawnRed", [&] { return art::pawnPicture(table.colorRed, 96); }),
                        cached("pawnGreen", [&] { return art::pawnPicture(table.colorGreen, 96); }), cached("pawnYellow", [&] { return art::pawnPicture(table.colorYellow, 96); })};
    PicturePtr joint = cached("joint", [] { return art::jointPawnPicture({255, 255, 255, 255}, 96); });
    PicturePtr highlight = cached("highlight", [] { return art::tapHighlightPicture(96); });
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 4; ++i) {
            LudoPawnController* pawn = b.pawns[p][i].get();
            ObjectRef po = pawn->objectRef();
            po->GetComponent<Image>()->color = kClear;  // the tops carry the picture
            table.PlayersPawns[p].objectsArray.push_back(po);
            table.playersPawnsColors[p].objectsArray.push_back(pawn->pawnTop);
            table.playersPawnsMultiple[p].objectsArray.push_back(pawn->pawnTopMultiple);
            pawn->pawnTopMultiple->GetComponent<Image>()->picture = joint;
            if (auto* hl = pawn->highlight->GetComponent<Image>()) {
                hl->picture = highlight;
                hl->color = Color::rgb(0xfff3a0);
            }
            pawn->highlight->AddComponent<Pulse>().amplitude = 0.14f;
        }
        table.HomeLockObjects[p] = b.homeLocks[p];
        if (auto* lock = b.homeLocks[p]->GetComponent<Image>()) lock->picture = cached("lock", [] { return art::homeLockPicture(96); });
    }
}

// Faces, roll frames, the shade while not interactable and the bobbing arrow over each dice.
void dressDice(SceneBuild& s) {
    const std::vector<PicturePtr>& faces = diceFacePictures();
    const std::vector<PicturePtr>& rollFrames = diceRollPictures();
    const PicturePtr arrowPic = cached("diceArrow", [] { return arrowPicture(96); });
    for (int p = 0; p < 4; ++p) {
        GameDiceController* dice = s.out.board.dice[p].get();
        ObjectRef d = dice->objectRef();
        d->GetComponent<Image>()->color = kClear;
        dice->diceValueSprites = faces;
        dice->diceValueObject->GetComponent<Image>()->picture = faces[5];
        dice->diceAnim->GetComponent<Image>()->picture = rollFrames.front();
        dice->diceAnim->AddComponent<DiceRollFrames>().frames = rollFrames;
        // Beside the panel, on the outer side of the table.
        const float dx = leftSide(p) ? -442.0f : 442.0f;
        const float dy = bottomSide(p) ? kHalfBoard + 120 : -kHalfBoard - 120;
        d->rect() = RectTransform::centered({dx, dy}, {124, 124});
        auto* shade = dice->notInteractable->GetComponent<Image>();
        shade->color = {10, 20, 35, 150};
        shade->shape = ImageShape::RoundedRectangle;
        shade->cornerRadius = 18;
        auto* arrow = dice->arrowObject->GetComponent<Image>();
        arrow->picture = arrowPic;
        // On the outer side of the dice, pointing at it: under the bottom dice, over the top ones.
        dice->arrowObject->rect() = RectTransform::centered({0, bottomSide(p) ? 112.0f : -112.0f}, {80, 80});
        if (bottomSide(p)) dice->arrowObject->rect().rotationZ = 180;
        auto& bobbing = dice->arrowObject->AddComponent<Pulse>();
        bobbing.amplitude = 0.06f;
        bobbing.bob = 10;
        bobbing.period = 0.8;
        if (auto* sound = d->GetComponent<SoundSource>()) sound->clip = "DiceRollSound";
        dice->rollSound = "DiceRollSound";
        s.table.PlayersDices[static_cast<std::size_t>(p)] = d;
    }
}

// Panels sit above and below the board, towards the middle from their dice.
Vec2 seatPanelCentre(int p) {
    return {leftSide(p) ? -212.0f : 212.0f, bottomSide(p) ? kHalfBoard + 120 : -kHalfBoard - 120};
}

// The gold frame shown round the panel of the seat to move (SeatDecorations switches it).
ObjectRef makeTurnFrame(SceneBuild& s, int p) {
    ObjectRef frame = make(s.e, "TurnFrame_" + std::to_string(p), s.gui, RectTransform::centered(seatPanelCentre(p), {332, 162}));
    auto& frameImage = image(frame, kGold);
    frameImage.shape = ImageShape::RoundedRectangle;
    frameImage.cornerRadius = 30;
    frameImage.raycastTarget = false;
    frame->SetActive(false);
    return frame;
}

// Avatar, name, crown, place badge, the "left" mark and its sound; the miss counter on the local one.
ObjectRef makeAvatarPanel(SceneBuild& s, int p, const std::vector<PicturePtr>& badges) {
    Engine& e = s.e;
    ObjectRef panel = make(e, "Player_" + std::to_string(p), s.gui, RectTransform::centered(seatPanelCentre(p), {316, 146}));
    auto& bodyImage = image(panel, kPanel);
    bodyImage.shape = ImageShape::RoundedRectangle;
    bodyImage.cornerRadius = 24;
    auto& avatarPanel = panel->AddComponent<PlayerAvatarController>();
    avatarPanel.MainObject = panel;
    // Backing disc, so an avatar with transparent corners still reads as round.
    image(make(e, "AvatarBack", panel, RectTransform::centered({-88, 0}, {116, 116})), Color::rgb(0xdfe6ee)).shape =
        ImageShape::Ellipse;
    avatarPanel.Avatar = make(e, "Avatar", panel, RectTransform::centered({-88, 0}, {108, 108}));
    image(avatarPanel.Avatar).shape = ImageShape::Ellipse;
    avatarPanel.Name = make(e, "Name", panel, RectTransform::centered({62, 0}, {170, 100}));
    label(avatarPanel.Name, "", 30).bold = true;
    avatarPanel.Crown = make(e, "Crown", panel, RectTransform::centered({-88, -78}, {72, 54}));
    image(avatarPanel.Crown, {255, 255, 255, 255}, cached("crown", [] { return art::crownPicture(96); })).raycastTarget = false;
    avatarPanel.Crown->SetActive(false);
    avatarPanel.Position = make(e, "Place", panel, RectTransform::centered({132, -52}, {58, 58}));
    image(avatarPanel.Position).raycastTarget = false;
    avatarPanel.Position->SetActive(false);
    avatarPanel.PositionSprites = badges;
    avatarPanel.leftRoomObject = make(e, "Left", panel, RectTransform::centered({-88, 0}, {108, 108}));
    image(avatarPanel.leftRoomObject, {255, 255, 255, 255}, cached("left", [] { return art::playerLeftPicture(96); })).raycastTarget = false;
    avatarPanel.leftRoomObject->SetActive(false);
    auto& leftSound = panel->AddComponent<SoundSource>();
    leftSound.clip = "PlayerLeftRoomAudio";
    avatarPanel.PlayerLeftRoomAudio = &leftSound;
    if (p == 0) {
        avatarPanel.MissCounterObj = make(e, "Misses", panel, RectTransform::centered({132, 50}, {50, 50}));
        auto& badge = image(avatarPanel.MissCounterObj, Color::rgb(0xd64545));
        badge.shape = ImageShape::Ellipse;
        avatarPanel.missCounterTxt = make(e, "Text", avatarPanel.MissCounterObj, RectTransform::stretch());
        label(avatarPanel.missCounterTxt, "2", 28, {255, 255, 255, 255}).bold = true;
    }
    s.table.Players[static_cast<std::size_t>(p)] = &avatarPanel;
    return panel;
}

// The clock rings the avatar and turns from green to red as it empties.
void ringAvatarWithClock(SceneBuild& s, int p, ObjectRef panel, const PicturePtr& ring) {
    UpdatePlayerTimer* clock = s.out.board.timers[p].get();
    ObjectRef clockObject = clock->objectRef();
    clockObject->setParent(panel);
    clockObject->rect() = RectTransform::centered({-88, 0}, {140, 140});
    auto* ringImage = clockObject->GetComponent<Image>();
    ringImage->picture = ring;
    ringImage->color = Color::rgb(0x3cc46b);
    clockObject->AddComponent<RingTint>();
    clock->timer = ringImage;
    if (auto* warn = clockObject->GetComponent<SoundSource>()) warn->clip = "ClockWarningSound";
    s.table.PlayersTimers[static_cast<std::size_t>(p)] = clockObject;
}

// Bubbles open over the board from the avatar: above the bottom panels, below the top ones, where
// the picture is mirrored so that its tail still points at the avatar.
void makeChatBubble(SceneBuild& s, int p, const PicturePtr& bubblePicture) {
    Engine& e = s.e;
    const Vec2 centre = seatPanelCentre(p);
    const bool below = !bottomSide(p);
    RectTransform bubbleRect = RectTransform::centered({centre.x - 88, below ? centre.y + 78 : centre.y - 78}, {300, 125});
    bubbleRect.pivot = {0.15f, below ? 0.0f : 1.0f};  // the tail: the pop grows out of it
    ObjectRef bubble = make(e, "ChatBubble_" + std::to_string(p), s.gui, bubbleRect);
    ObjectRef back = make(e, "Back", bubble, RectTransform::stretch());
    image(back, {255, 255, 255, 255}, bubblePicture).raycastTarget = false;
    if (below) {
        back->rect().rotationZ = 180;
        back->rect().scale = {-1, 1};
    }
    auto& anim = bubble->AddComponent<Animator>();
    anim.AddState("MessageBubbleAnimation", 2.5);
    anim.onStateEnd.add([bubbleRef = bubble](const std::string&) {
        if (bubbleRef) bubbleRef->SetActive(false);
    });
    bubble->AddComponent<BubblePop>();
    // The tail takes the bottom fifth: text and emoji stay in the box above it.
    RectTransform box = RectTransform::stretch(12);
    if (below) box.anchorMin = {0, 0.2f};
    else box.anchorMax = {1, 0.8f};
    ObjectRef text = make(e, "Text", bubble, box);
    label(text, "", 28);
    ObjectRef emoji = make(e, "Emoji", bubble, RectTransform::centered({0, below ? 12.0f : -12.0f}, {84, 84}));
    image(emoji).raycastTarget = false;
    bubble->SetActive(false);
    const auto seat = static_cast<std::size_t>(p);
    s.table.PlayersChatBubbles[seat] = bubble;
    s.table.PlayersChatBubblesText[seat] = text;
    s.table.PlayersChatBubblesImage[seat] = emoji;
}

// Per board position: the turn frame, the avatar panel with its clock, the chat bubble; then the
// decorations that follow the seats.
void buildSeatPanels(SceneBuild& s, ObjectRef modeLabel) {
    const PicturePtr ring = cached("ring", [] { return art::turnRingPicture(160); });
    const PicturePtr bubblePicture = cached("bubble", [] { return art::chatBubblePicture(300, 125); });
    const std::vector<PicturePtr>& badges = placeBadgePictures();
    std::array<ObjectRef, 4> turnFrames;
    for (int p = 0; p < 4; ++p) {
        turnFrames[static_cast<std::size_t>(p)] = makeTurnFrame(s, p);
        ObjectRef panel = makeAvatarPanel(s, p, badges);
        ringAvatarWithClock(s, p, panel, ring);
        makeChatBubble(s, p, bubblePicture);
    }
    auto& decorations = s.gui->AddComponent<SeatDecorations>();
    decorations.table = s.tableRef;
    decorations.frames = turnFrames;
    decorations.modeLabel = modeLabel;
}

void addTableSounds(SceneBuild& s) {
    ObjectRef audio = make(s.e, "AudioManager", s.gui, RectTransform::centered({0, 0}, {0, 0}));
    s.table.AudioManager = &audio->AddComponent<SoundSource>();
    auto& myTurn = audio->AddComponent<SoundSource>();
    myTurn.clip = "MyTurnSound";
    s.table.myTurnSourceRef = &myTurn;
    auto& oppoTurn = audio->AddComponent<SoundSource>();
    oppoTurn.clip = "OppoTurnSound";
    s.table.oppoTurnSource = &oppoTurn;
}

// The pot above the board and the chat, information and leave controls below it.
void buildPotAndControls(SceneBuild& s) {
    Engine& e = s.e;
    GameGUIController& table = s.table;
    table.betAmountObj = make(e, "Pot", s.gui, RectTransform::centered({0, -kHalfBoard - 250}, {320, 90}));
    auto& potImage = image(table.betAmountObj, Color::rgb(0xf2c030));
    potImage.shape = ImageShape::RoundedRectangle;
    potImage.cornerRadius = 30;
    table.betAmount = make(e, "Amount", table.betAmountObj, RectTransform::stretch());
    label(table.betAmount, "0", 40).bold = true;
    Ref<GameGUIController> t = s.tableRef;
    // Above the bottom strip, where the banner of a match goes (150 units high), and between the
    // bottom dice's bouncing hint arrows, so neither covers a control.
    const float controlsY = kHalfBoard + 280;
    const float controlsX = 290;
    const Vec2 controlSize{200, 90};
    s.out.chatButton = button(e, "ChatButton", s.gui, RectTransform::centered({-controlsX, controlsY}, controlSize), "Chat",
                              [t] { if (auto* g = t.get()) g->ShowHideChatWindow(); });
    s.out.infoButton = button(e, "InfoButton", s.gui, RectTransform::centered({0, controlsY}, controlSize), "Info", {});
    table.tableInfoObj = s.out.infoButton;
    s.out.leaveButton = button(e, "LeaveButton", s.gui, RectTransform::centered({controlsX, controlsY}, controlSize), "Leave",
                               [t] { if (auto* g = t.get()) g->LeaveGame(true); });
    paintButton(s.out.chatButton, Color::rgb(0x2f6fd6));
    paintButton(s.out.infoButton, Color::rgb(0x5a6b80));
    paintButton(s.out.leaveButton, Color::rgb(0xd64545));
}

// The table's information (players, entry fee, win amount, mode), opened by the Info control.
void buildInfoPanel(SceneBuild& s) {
    Engine& e = s.e;
    GameGUIController& table = s.table;
    ObjectRef panel = make(e, "InfoPanel", s.gui, RectTransform::centered({0, 0}, {700, 520}));
    s.out.infoPanel = panel;
    auto& infoImage = image(panel, kPanel);
    infoImage.shape = ImageShape::RoundedRectangle;
    infoImage.cornerRadius = 30;
    const char* infoNames[] = {"PlayerInfoText", "EntryFeeText", "WinAmountText", "ModeText"};
    const char* infoTitles[] = {"Players", "Entry fee", "Win amount", "Mode"};
    ObjectRef* infoFields[] = {&table.PlayerInfoText, &table.EntryFeeText, &table.WinAmountText, &table.ModeText};
    for (int i = 0; i < 4; ++i) {
        ObjectRef fieldTitle = make(e, std::string(infoTitles[i]), panel,
                                    RectTransform::centered({-150, -170.0f + 90 * i}, {300, 70}));
        label(fieldTitle, infoTitles[i], 32);
        *infoFields[i] = make(e, infoNames[i], panel, RectTransform::centered({150, -170.0f + 90 * i}, {300, 70}));
        label(*infoFields[i], "", 32).bold = true;
    }
    button(e, "Close", panel, RectTransform::centered({0, 200}, {220, 80}), "Close",
           [panel] { if (panel) panel->SetActive(false); });
    panel->SetActive(false);
    s.out.infoButton->GetComponent<Button>()->onClick.add([t = s.tableRef, panel] {
        if (auto* g = t.get()) g->OnInfoClicked();
        if (panel) panel->SetActive(true);
    });
}

// The seat information window, opened by tapping an avatar.
void buildSeatInfoWindow(SceneBuild& s) {
    Engine& e = s.e;
    ObjectRef seatWindow = make(e, "PlayerInfoWindow", s.gui, RectTransform::centered({0, 0}, {560, 460}));
    auto& seatImage = image(seatWindow, kPanel);
    seatImage.shape = ImageShape::RoundedRectangle;
    seatImage.cornerRadius = 30;
    auto& info = seatWindow->AddComponent<PlayerInfoController>();
    info.window = seatWindow;
    info.avatar = make(e, "Avatar", seatWindow, RectTransform::centered({0, -70}, {180, 180}));
    image(info.avatar).shape = ImageShape::Ellipse;
    info.playername = make(e, "Name", seatWindow, RectTransform::centered({0, 70}, {500, 70}));
    label(info.playername, "", 36).bold = true;
    info.defaultAvatar = cached("avatar0", [] { return art::avatarPicture(0, 128); });
    button(e, "Close", seatWindow, RectTransform::centered({0, 170}, {200, 70}), "Close",
           [seatWindow] { if (seatWindow) seatWindow->SetActive(false); });
    seatWindow->SetActive(false);
    s.out.playerInfo = &info;
    for (int p = 0; p < 4; ++p) {
        ObjectRef avatarObject = s.table.Players[static_cast<std::size_t>(p)]->Avatar;
        auto& tap = avatarObject->AddComponent<Button>();
        Ref<PlayerInfoController> infoRef = &info;
        tap.onClick.add([infoRef, t = s.tableRef, p] {
            auto* g = t.get();
            auto* i = infoRef.get();
            if (!g || !i) return;
            // Panels in use are numbered from the local player, who is 0.
            for (std::size_t k = 0; k < g->ActivePlayers.size(); ++k)
                if (g->ActivePlayers[k].get() == g->Players[p].get()) i->ShowPlayerInfo(static_cast<int>(k));
        });
    }
}

// Emoji rows above phrase rows; the local player's bubble shows what is sent.
void buildQuickChatWindow(SceneBuild& s) {
    Engine& e = s.e;
    GameGUIController& table = s.table;
    constexpr int kEmojiPerRow = 10;
    const int emojiRows = (art::emojiCount() + kEmojiPerRow - 1) / kEmojiPerRow;
    std::size_t phrases = StaticStrings::chatMessages.size();
    for (const auto& group : StaticStrings::chatMessagesExtended) phrases += group.size();
    const int phraseRows = static_cast<int>((phrases + 3) / 4);
    const float emojiTop = 96, phraseTop = emojiTop + 96.0f * emojiRows + 14;
    const float chatHeight = phraseTop + 64.0f * phraseRows + 24;
    ObjectRef chatWindow = make(e, "ChatWindow", s.gui, RectTransform::centered({0, 960 - chatHeight / 2 - 20}, {1040, chatHeight}));
    auto& chatImage = image(chatWindow, Color::rgb(0xfdf6e3));
    chatImage.shape = ImageShape::RoundedRectangle;
    chatImage.cornerRadius = 30;
    ObjectRef chatTitle = make(e, "Title", chatWindow, RectTransform::topLeft({30, 14}, {700, 70}));
    label(chatTitle, "Quick chat", 40).bold = true;
    chatTitle->GetComponent<Label>()->align = TextAlign::Left;
    button(e, "Close", chatWindow, RectTransform::topLeft({900, 14}, {120, 64}), "Close",
           [t = s.tableRef] { if (auto* g = t.get()) g->ShowHideChatWindow(); }, 28);
    auto& chat = chatWindow->AddComponent<ChatWindowController>();
    chat.chatWindow = chatWindow;
    chat.horizontalEmojiView = make(e, "Emoji", chatWindow, RectTransform::topLeft({25, emojiTop}, {990, 96.0f * emojiRows}));
    chat.gridView = make(e, "Phrases", chatWindow, RectTransform::topLeft({20, phraseTop}, {1000, 64.0f * phraseRows}));
    chat.phraseButtonTemplate = [](Engine& eng, ObjectRef parent) {
        const int index = parent->childCount();
        RectTransform r = RectTransform::topLeft({static_cast<float>(index % 4) * 250.0f, static_cast<float>(index / 4) * 64.0f},
                                                 {242, 56});
        ObjectRef o = button(eng, "Phrase", parent, r, "", {}, 22);
        o->GetComponent<Image>()->color = Color::rgb(0xffffff);
        return o;
    };
    chat.emojiButtonTemplate = [](Engine& eng, ObjectRef parent) {
        const int index = parent->childCount();
        ObjectRef o = make(eng, "EmojiButton", parent,
                           RectTransform::topLeft({static_cast<float>(index % kEmojiPerRow) * 99.0f,
                                                   static_cast<float>(index / kEmojiPerRow) * 96.0f},
                                                  {88, 88}));
        image(o);
        o->AddComponent<Button>();
        return o;
    };
    const std::size_t local = 0;
    chat.myChatBubble = table.PlayersChatBubbles[local];
    chat.myChatBubbleText = table.PlayersChatBubblesText[local];
    chat.myChatBubbleImage = table.PlayersChatBubblesImage[local];
    chatWindow->SetActive(false);
    table.ChatWindow = chatWindow;
    s.out.chat = &chat;
}

// Four ranked rows, the two prizes, "You lose", and the Home and Share controls.
void buildResultWindow(SceneBuild& s) {
    Engine& e = s.e;
    ObjectRef finishRoot = make(e, "GameFinishWindow", s.gui, RectTransform::stretch());
    image(finishRoot, {0, 0, 0, 150});
    auto& finish = finishRoot->AddComponent<GameFinishWindowController>();
    finish.Window = make(e, "Window", finishRoot, RectTransform::centered({0, 0}, {900, 1100}));
    auto& windowImage = image(finish.Window, kPanel);
    windowImage.shape = ImageShape::RoundedRectangle;
    windowImage.cornerRadius = 40;
    label(make(e, "Title", finish.Window, RectTransform::centered({0, -470}, {800, 90})), "Result", 56).bold = true;
    const std::vector<PicturePtr>& badges = placeBadgePictures();
    for (int r = 0; r < 4; ++r) {
        const auto i = static_cast<std::size_t>(r);
        finish.AvatarsMain[i] = make(e, "Row_" + std::to_string(r), finish.Window,
                                     RectTransform::centered({0, -320.0f + 150 * r}, {800, 130}));
        finish.Backgrounds[i] = make(e, "Background", finish.AvatarsMain[i], RectTransform::stretch());
        auto& rowImage = image(finish.Backgrounds[i], Color::rgb(0xffe8a3));
        rowImage.shape = ImageShape::RoundedRectangle;
        rowImage.cornerRadius = 20;
        finish.Backgrounds[i]->SetActive(false);
        finish.placeIndicators[i] = make(e, "Place", finish.AvatarsMain[i], RectTransform::centered({-340, 0}, {80, 80}));
        image(finish.placeIndicators[i], {255, 255, 255, 255}, badges[i]);
        finish.AvatarsImage[i] = make(e, "Avatar", finish.AvatarsMain[i], RectTransform::centered({-220, 0}, {110, 110}));
        image(finish.AvatarsImage[i]).shape = ImageShape::Ellipse;
        finish.Names[i] = make(e, "Name", finish.AvatarsMain[i], RectTransform::centered({80, 0}, {460, 100}));
        label(finish.Names[i], "", 40);
        finish.AvatarsMain[i]->SetActive(false);
    }
    for (int k = 0; k < 2; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // A gold pill that says what it is: a coin, its place's caption, and the amount under it.
        finish.PrizeMainObjects[i] = make(e, k == 0 ? "FirstPrize" : "SecondPrize", finish.Window,
                                          RectTransform::centered({k == 0 ? -190.0f : 190.0f, 300}, {340, 110}));
        auto& prizeImage = image(finish.PrizeMainObjects[i], Color::rgb(0xf2c030));
        prizeImage.shape = ImageShape::RoundedRectangle;
        prizeImage.cornerRadius = 30;
        ObjectRef coin = make(e, "CoinIcon", finish.PrizeMainObjects[i], RectTransform::centered({-115, 0}, {64, 64}));
        image(coin, kInk).shape = ImageShape::Ellipse;
        image(make(e, "Face", coin, RectTransform::centered({0, 0}, {50, 50})), Color::rgb(0xf2c030)).shape = ImageShape::Ellipse;
        Label& caption = label(make(e, "Caption", finish.PrizeMainObjects[i], RectTransform::centered({45, -24}, {230, 36})),
                               k == 0 ? "1st prize" : "2nd prize", 26);
        caption.align = TextAlign::Left;
        finish.prizeText[i] = make(e, "Prize", finish.PrizeMainObjects[i], RectTransform::centered({45, 16}, {230, 50}));
        Label& amount = label(finish.prizeText[i], "0", 40);
        amount.bold = true;
        amount.align = TextAlign::Left;
    }
    finish.YouloseText = make(e, "YouLose", finish.Window, RectTransform::centered({0, -150}, {800, 90}));
    label(finish.YouloseText, "You lose", 48, Color::rgb(0xd64545)).bold = true;
    finish.YouloseText->SetActive(false);
    Ref<GameGUIController> t = s.tableRef;
    s.out.homeButton = button(e, "HomeButton", finish.Window, RectTransform::centered({-180, 440}, {300, 100}), "Home",
                              [t] { if (auto* g = t.get()) g->GoBackToMenuScene(); });
    s.out.shareButton = button(e, "ShareButton", finish.Window, RectTransform::centered({180, 440}, {300, 100}), "Share",
                               [t] { if (auto* g = t.get()) g->ShareScreenShot(); });
    paintButton(s.out.homeButton, Color::rgb(0x2ea64e));
    paintButton(s.out.shareButton, Color::rgb(0x2f6fd6));
    finishRoot->SetActive(false);
    s.table.GameFinishWindow = finishRoot;
    s.out.finish = &finish;
}

// The player menu beside the pot: befriend the (first) other player. The menu hides itself when
// its hide state ends; offline or with a friend already, the add-friend control is gone.
void buildPlayerMenu(SceneBuild& s) {
    Engine& e = s.e;
    ObjectRef root = make(e, "PlayerMenu", s.gui, RectTransform::centered({360, -kHalfBoard - 5}, {360, 380}));
    auto& anim = root->AddComponent<Animator>();
    anim.AddState("ShowMenuAnimation", 0.2);
    anim.AddState("hideMenuAnimation", 0.2);
    ObjectRef panel = make(e, "SmallMenu", root, RectTransform::centered({0, 0}, {360, 380}));
    auto& panelImage = image(panel, kPanel);
    panelImage.shape = ImageShape::RoundedRectangle;
    panelImage.cornerRadius = 30;
    auto& add = root->AddComponent<PlayFabAddFriend>();
    add.menuObject = root;
    Ref<PlayFabAddFriend> addRef = &add;
    ObjectRef addButton = button(e, "AddFriendButton", panel, RectTransform::centered({0, -110}, {300, 90}), "Add friend",
                                 [addRef] { if (auto* a = addRef.get()) a->AddFriend(); });
    paintButton(addButton, Color::rgb(0x2ea64e));
    // Kept at the bottom edge, so it stays in the shorter menu without the add-friend control.
    RectTransform closeRect = RectTransform::centered({0, -25}, {300, 90});
    closeRect.anchorMin = closeRect.anchorMax = {0.5f, 1};
    closeRect.pivot = {0.5f, 1};
    button(e, "Close", panel, closeRect, "Close", [addRef] { if (auto* a = addRef.get()) a->hideMenu(); });
    auto& check = root->AddComponent<CheckIfPlayerIsFriend>();
    check.AddFriendButton = addButton;
    check.mainObject = panel;
    anim.onStateEnd.add([panel](const std::string& state) {
        if (state == "hideMenuAnimation" && panel) panel->SetActive(false);
    });
    panel->SetActive(false);
    s.out.playerMenu = panel;
    s.out.menuButton = button(e, "MenuButton", s.gui, RectTransform::centered({360, -kHalfBoard - 250}, {220, 90}), "Menu",
                              [addRef, panel] {
                                  if (panel) panel->SetActive(true);
                                  if (auto* a = addRef.get()) a->showMenu();
                              });
    paintButton(s.out.menuButton, Color::rgb(0x5a6b80));
}

void buildRibbon(SceneBuild& s) {
    s.table.RibbonEffect = make(s.e, "Ribbon", s.gui, RectTransform::centered({0, -kHalfBoard + 60}, {700, 160}));
    image(s.table.RibbonEffect, {255, 255, 255, 255}, cached("ribbon", [] { return art::ribbonPicture(700, 160); })).raycastTarget = false;
    s.table.RibbonEffect->SetActive(false);
}

}  // namespace

// The steps run in this order because creation order is draw order, input order and the order in
// which the components update.
GameSceneObjects BuildGameScene(Engine& e, const GameBoardOptions& options) {
    GameSceneObjects out;
    EnsureSharedPictures(e);
    const ObjectRef modeLabel = buildTableBackground(e);
    out.board = BuildGameBoard(e, options);
    GameGUIController& table = attachTable(out.board);
    out.table = &table;
    SceneBuild s{e, out, table, out.board.gameGui, &table};
    paintBoard(s);
    dressPawns(s);
    dressDice(s);
    buildSeatPanels(s, modeLabel);
    addTableSounds(s);
    buildPotAndControls(s);
    buildInfoPanel(s);
    buildSeatInfoWindow(s);
    buildQuickChatWindow(s);
    buildPlayerMenu(s);
    buildResultWindow(s);
    buildRibbon(s);
    table.ludoBoard = out.board.ludoBoard;
    s.gui->SetAsLastSibling();
    return out;
}

void RegisterMatchScene(Engine& engine, GameBoardOptions options) {
    engine.RegisterScene("GameScene", [options](Engine& e) { BuildGameScene(e, options); });
}

}  // namespace ludo
