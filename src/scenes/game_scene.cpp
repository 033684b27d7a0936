#include "scenes/game_scene.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "foundations/static_strings.h"
#include "lobby/static_game_variables_controller.h"
#include "match/chat_window_controller.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "match/player_info_controller.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/art/art.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/update_player_timer.h"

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

// Art is the same for every build of the scene: draw each picture once per process. The pictures
// are never changed after they are made, so engines may share them.
PicturePtr cached(const std::string& key, const std::function<PicturePtr()>& draw) {
    static std::mutex mutex;
    static std::map<std::string, PicturePtr> pictures;
    std::lock_guard lock(mutex);
    auto it = pictures.find(key);
    if (it == pictures.end()) it = pictures.emplace(key, draw()).first;
    return it->second;
}

}  // namespace

GameSceneObjects BuildGameScene(Engine& e, const GameBoardOptions& options) {
    GameSceneObjects out;
    // The shared pictures holder survives scenes; make it once.
    if (!StaticGameVariablesController::Find(e)) {
        ObjectRef holder = e.CreateObject("StaticGameVariablesContainer");
        auto& store = holder->AddComponent<StaticGameVariablesController>();
        for (int i = 0; i < art::kAvatarCount; ++i) store.avatars.push_back(cached("avatar" + std::to_string(i), [i] { return art::avatarPicture(i, 128); }));
        for (int i = 0; i < art::emojiCount(); ++i) store.emoji.push_back(cached("emoji" + std::to_string(i), [i] { return art::emojiPicture(i, 96); }));
        store.emojiPerPack = art::emojiCount();
        store.packsCount = 1;
    }

    ObjectRef background = make(e, "Background", {}, RectTransform::stretch());
    image(background, Color::rgb(0x1d3b5c)).raycastTarget = false;
    out.board = BuildGameBoard(e, options);
    GameBoardObjects& b = out.board;
    b.root->SetAsLastSibling();

    ObjectRef gui = b.gameGui;
    gui->rect() = RectTransform::stretch();
    auto& table = gui->AddComponent<GameGUIController>();
    out.table = &table;

    // --- the board picture, unturned: Green at position 0, then Yellow, Blue, Red clockwise ---
    art::BoardArtSpec spec = art::standardBoardArtSpec();
    spec.colors = {table.colorGreen, table.colorYellow, table.colorBlue, table.colorRed};
    b.ludoBoard->GetComponent<Image>()->picture = cached("board", [&spec] { return art::boardPicture(spec, 900); });
    for (auto& square : b.squares)
        if (auto* sq = square.get()) sq->gameObject().GetComponent<Image>()->color = kClear;

    // --- pawns: pin pictures per colour (the table picks them), joint tops tinted ---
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
            if (auto* hl = pawn->highlight->GetComponent<Image>()) hl->picture = highlight;
        }
        table.HomeLockObjects[p] = b.homeLocks[p];
        if (auto* lock = b.homeLocks[p]->GetComponent<Image>()) lock->picture = cached("lock", [] { return art::homeLockPicture(96); });
    }

    // --- dice ---
    std::vector<PicturePtr> faces;
    for (int f = 1; f <= 6; ++f) faces.push_back(cached("face" + std::to_string(f), [f] { return art::diceFacePicture(f, 128); }));
    PicturePtr rolling = cached("rolling", [] { return art::diceRollFrames(128, 1).front(); });
    for (int p = 0; p < 4; ++p) {
        GameDiceController* dice = b.dice[p].get();
        ObjectRef d = dice->objectRef();
        d->GetComponent<Image>()->color = kClear;
        dice->diceValueSprites = faces;
        dice->diceValueObject->GetComponent<Image>()->picture = faces[5];
        dice->diceAnim->GetComponent<Image>()->picture = rolling;
        auto* shade = dice->notInteractable->GetComponent<Image>();
        shade->color = {0, 0, 0, 110};
        shade->shape = ImageShape::RoundedRectangle;
        shade->cornerRadius = 16;
        auto* arrow = dice->arrowObject->GetComponent<Image>();
        arrow->picture = highlight;
        if (auto* sound = d->GetComponent<SoundSource>()) sound->clip = "DiceRollSound";
        dice->rollSound = "DiceRollSound";
        table.PlayersDices[p] = d;
    }

    // --- avatar panels, clocks around the avatars, chat bubbles ---
    const PicturePtr ring = cached("ring", [] { return art::turnRingPicture(160); });
    const PicturePtr bubblePicture = cached("bubble", [] { return art::chatBubblePicture(240, 100); });
    std::vector<PicturePtr> badges;
    for (int place = 1; place <= 4; ++place) badges.push_back(cached("badge" + std::to_string(place), [place] { return art::placeBadgePicture(place, 64); }));
    for (int p = 0; p < 4; ++p) {
        const float x = leftSide(p) ? -110.0f : 110.0f;
        const float y = bottomSide(p) ? kHalfBoard + 110 : -kHalfBoard - 110;
        ObjectRef panel = make(e, "Player_" + std::to_string(p), gui, RectTransform::centered({x, y}, {200, 120}));
        auto& bodyImage = image(panel, kPanel);
        bodyImage.shape = ImageShape::RoundedRectangle;
        bodyImage.cornerRadius = 20;
        auto& avatarPanel = panel->AddComponent<PlayerAvatarController>();
        avatarPanel.MainObject = panel;
        avatarPanel.Avatar = make(e, "Avatar", panel, RectTransform::centered({-50, 0}, {90, 90}));
        image(avatarPanel.Avatar).shape = ImageShape::Ellipse;
        avatarPanel.Name = make(e, "Name", panel, RectTransform::centered({45, 0}, {110, 100}));
        label(avatarPanel.Name, "", 24).bold = true;
        avatarPanel.Crown = make(e, "Crown", panel, RectTransform::centered({-50, -62}, {60, 44}));
        image(avatarPanel.Crown, {255, 255, 255, 255}, cached("crown", [] { return art::crownPicture(96); })).raycastTarget = false;
        avatarPanel.Crown->SetActive(false);
        avatarPanel.Position = make(e, "Place", panel, RectTransform::centered({80, -48}, {48, 48}));
        image(avatarPanel.Position).raycastTarget = false;
        avatarPanel.Position->SetActive(false);
        avatarPanel.PositionSprites = badges;
        avatarPanel.leftRoomObject = make(e, "Left", panel, RectTransform::centered({-50, 0}, {90, 90}));
        image(avatarPanel.leftRoomObject, {255, 255, 255, 255}, cached("left", [] { return art::playerLeftPicture(96); })).raycastTarget = false;
        avatarPanel.leftRoomObject->SetActive(false);
        auto& leftSound = panel->AddComponent<SoundSource>();
        leftSound.clip = "PlayerLeftRoomAudio";
        avatarPanel.PlayerLeftRoomAudio = &leftSound;
        if (p == 0) {
            avatarPanel.MissCounterObj = make(e, "Misses", panel, RectTransform::centered({80, 48}, {44, 44}));
            auto& badge = image(avatarPanel.MissCounterObj, Color::rgb(0xd64545));
            badge.shape = ImageShape::Ellipse;
            avatarPanel.missCounterTxt = make(e, "Text", avatarPanel.MissCounterObj, RectTransform::stretch());
            label(avatarPanel.missCounterTxt, "2", 26, {255, 255, 255, 255});
        }
        table.Players[p] = &avatarPanel;

        // The clock rings the avatar.
        UpdatePlayerTimer* clock = b.timers[p].get();
        ObjectRef clockObject = clock->objectRef();
        clockObject->setParent(panel);
        clockObject->rect() = RectTransform::centered({-50, 0}, {112, 112});
        auto* ringImage = clockObject->GetComponent<Image>();
        ringImage->picture = ring;
        ringImage->color = Color::rgb(0x3cc46b);
        clock->timer = ringImage;
        if (auto* warn = clockObject->GetComponent<SoundSource>()) warn->clip = "ClockWarningSound";
        table.PlayersTimers[p] = clockObject;

        const float by = bottomSide(p) ? y - 130 : y + 130;
        ObjectRef bubble = make(e, "ChatBubble_" + std::to_string(p), gui, RectTransform::centered({x, by}, {240, 100}));
        image(bubble, {255, 255, 255, 255}, bubblePicture).raycastTarget = false;
        auto& anim = bubble->AddComponent<Animator>();
        anim.AddState("MessageBubbleAnimation", 2.5);
        anim.onStateEnd.add([bubbleRef = bubble](const std::string&) {
            if (bubbleRef) bubbleRef->SetActive(false);
        });
        ObjectRef text = make(e, "Text", bubble, RectTransform::stretch(10));
        label(text, "", 26);
        ObjectRef emoji = make(e, "Emoji", bubble, RectTransform::centered({0, -6}, {70, 70}));
        image(emoji).raycastTarget = false;
        bubble->SetActive(false);
        table.PlayersChatBubbles[p] = bubble;
        table.PlayersChatBubblesText[p] = text;
        table.PlayersChatBubblesImage[p] = emoji;
    }

    // --- sounds ---
    ObjectRef audio = make(e, "AudioManager", gui, RectTransform::centered({0, 0}, {0, 0}));
    table.AudioManager = &audio->AddComponent<SoundSource>();
    auto& myTurn = audio->AddComponent<SoundSource>();
    myTurn.clip = "MyTurnSound";
    table.myTurnSourceRef = &myTurn;
    auto& oppoTurn = audio->AddComponent<SoundSource>();
    oppoTurn.clip = "OppoTurnSound";
    table.oppoTurnSource = &oppoTurn;

    // --- the pot and the controls below the board ---
    table.betAmountObj = make(e, "Pot", gui, RectTransform::centered({0, -kHalfBoard - 250}, {320, 90}));
    auto& potImage = image(table.betAmountObj, Color::rgb(0xf2c030));
    potImage.shape = ImageShape::RoundedRectangle;
    potImage.cornerRadius = 30;
    table.betAmount = make(e, "Amount", table.betAmountObj, RectTransform::stretch());
    label(table.betAmount, "0", 40).bold = true;
    Ref<GameGUIController> t = &table;
    const float controlsY = kHalfBoard + 320;
    out.chatButton = button(e, "ChatButton", gui, RectTransform::centered({-330, controlsY}, {220, 90}), "Chat",
                            [t] { if (auto* g = t.get()) g->ShowHideChatWindow(); });
    out.infoButton = button(e, "InfoButton", gui, RectTransform::centered({0, controlsY}, {220, 90}), "Info", {});
    table.tableInfoObj = out.infoButton;
    out.leaveButton = button(e, "LeaveButton", gui, RectTransform::centered({330, controlsY}, {220, 90}), "Leave",
                             [t] { if (auto* g = t.get()) g->LeaveGame(true); });

    // --- information panel ---
    out.infoPanel = make(e, "InfoPanel", gui, RectTransform::centered({0, 0}, {700, 520}));
    auto& infoImage = image(out.infoPanel, kPanel);
    infoImage.shape = ImageShape::RoundedRectangle;
    infoImage.cornerRadius = 30;
    const char* infoNames[] = {"PlayerInfoText", "EntryFeeText", "WinAmountText", "ModeText"};
    const char* infoTitles[] = {"Players", "Entry fee", "Win amount", "Mode"};
    ObjectRef* infoFields[] = {&table.PlayerInfoText, &table.EntryFeeText, &table.WinAmountText, &table.ModeText};
    for (int i = 0; i < 4; ++i) {
        ObjectRef title = make(e, std::string(infoTitles[i]), out.infoPanel,
                               RectTransform::centered({-150, -170.0f + 90 * i}, {300, 70}));
        label(title, infoTitles[i], 32);
        *infoFields[i] = make(e, infoNames[i], out.infoPanel, RectTransform::centered({150, -170.0f + 90 * i}, {300, 70}));
        label(*infoFields[i], "", 32).bold = true;
    }
    ObjectRef infoPanelRef = out.infoPanel;
    button(e, "Close", out.infoPanel, RectTransform::centered({0, 200}, {220, 80}), "Close",
           [infoPanelRef] { if (infoPanelRef) infoPanelRef->SetActive(false); });
    out.infoPanel->SetActive(false);
    out.infoButton->GetComponent<Button>()->onClick.add([t, infoPanelRef] {
        if (auto* g = t.get()) g->OnInfoClicked();
        if (infoPanelRef) infoPanelRef->SetActive(true);
    });

    // --- seat information window, opened from an avatar ---
    ObjectRef seatWindow = make(e, "PlayerInfoWindow", gui, RectTransform::centered({0, 0}, {560, 460}));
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
    out.playerInfo = &info;
    for (int p = 0; p < 4; ++p) {
        ObjectRef avatarObject = table.Players[p]->Avatar;
        auto& tap = avatarObject->AddComponent<Button>();
        Ref<PlayerInfoController> infoRef = &info;
        tap.onClick.add([infoRef, t, p] {
            auto* g = t.get();
            auto* i = infoRef.get();
            if (!g || !i) return;
            // Panels in use are numbered from the local player, who is 0.
            for (std::size_t k = 0; k < g->ActivePlayers.size(); ++k)
                if (g->ActivePlayers[k].get() == g->Players[p].get()) i->ShowPlayerInfo(static_cast<int>(k));
        });
    }

    // --- quick chat window ---
    ObjectRef chatWindow = make(e, "ChatWindow", gui, RectTransform::centered({0, 330}, {1040, 1000}));
    auto& chatImage = image(chatWindow, Color::rgb(0xfdf6e3));
    chatImage.shape = ImageShape::RoundedRectangle;
    chatImage.cornerRadius = 30;
    auto& chat = chatWindow->AddComponent<ChatWindowController>();
    chat.chatWindow = chatWindow;
    chat.horizontalEmojiView = make(e, "Emoji", chatWindow, RectTransform::topLeft({20, 20}, {1000, 90}));
    chat.gridView = make(e, "Phrases", chatWindow, RectTransform::topLeft({20, 120}, {1000, 860}));
    chat.phraseButtonTemplate = [](Engine& eng, ObjectRef parent) {
        const int index = parent->childCount();
        RectTransform r = RectTransform::topLeft({static_cast<float>(index % 4) * 250.0f, static_cast<float>(index / 4) * 66.0f},
                                                 {240, 58});
        return button(eng, "Phrase", parent, r, "", {}, 24);
    };
    chat.emojiButtonTemplate = [](Engine& eng, ObjectRef parent) {
        const int index = parent->childCount();
        ObjectRef o = make(eng, "EmojiButton", parent, RectTransform::topLeft({static_cast<float>(index) * 41.0f, 0}, {40, 40}));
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
    out.chat = &chat;

    // --- result window ---
    ObjectRef finishRoot = make(e, "GameFinishWindow", gui, RectTransform::stretch());
    image(finishRoot, {0, 0, 0, 150});
    auto& finish = finishRoot->AddComponent<GameFinishWindowController>();
    finish.Window = make(e, "Window", finishRoot, RectTransform::centered({0, 0}, {900, 1100}));
    auto& windowImage = image(finish.Window, kPanel);
    windowImage.shape = ImageShape::RoundedRectangle;
    windowImage.cornerRadius = 40;
    label(make(e, "Title", finish.Window, RectTransform::centered({0, -470}, {800, 90})), "Result", 56).bold = true;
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
        finish.PrizeMainObjects[i] = make(e, k == 0 ? "FirstPrize" : "SecondPrize", finish.Window,
                                          RectTransform::centered({k == 0 ? -200.0f : 200.0f, 300}, {300, 90}));
        auto& prizeImage = image(finish.PrizeMainObjects[i], Color::rgb(0xf2c030));
        prizeImage.shape = ImageShape::RoundedRectangle;
        prizeImage.cornerRadius = 30;
        finish.prizeText[i] = make(e, "Prize", finish.PrizeMainObjects[i], RectTransform::stretch());
        label(finish.prizeText[i], "0", 40).bold = true;
    }
    finish.YouloseText = make(e, "YouLose", finish.Window, RectTransform::centered({0, -150}, {800, 90}));
    label(finish.YouloseText, "You lose", 48, Color::rgb(0xd64545)).bold = true;
    finish.YouloseText->SetActive(false);
    out.homeButton = button(e, "HomeButton", finish.Window, RectTransform::centered({-180, 440}, {300, 100}), "Home",
                            [t] { if (auto* g = t.get()) g->GoBackToMenuScene(); });
    out.shareButton = button(e, "ShareButton", finish.Window, RectTransform::centered({180, 440}, {300, 100}), "Share",
                             [t] { if (auto* g = t.get()) g->ShareScreenShot(); });
    finishRoot->SetActive(false);
    table.GameFinishWindow = finishRoot;
    out.finish = &finish;

    table.RibbonEffect = make(e, "Ribbon", gui, RectTransform::centered({0, -kHalfBoard + 60}, {700, 160}));
    image(table.RibbonEffect, {255, 255, 255, 255}, cached("ribbon", [] { return art::ribbonPicture(700, 160); })).raycastTarget = false;
    table.RibbonEffect->SetActive(false);

    table.ludoBoard = b.ludoBoard;
    gui->SetAsLastSibling();
    return out;
}

void RegisterMatchScene(Engine& engine, GameBoardOptions options) {
    engine.RegisterScene("GameScene", [options](Engine& e) { BuildGameScene(e, options); });
}

}  // namespace ludo
