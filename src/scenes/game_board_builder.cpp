/*
 * Builds the playing part of the match scene as engine objects and wires them together by
 * reference. Squares come first because each pawn's path is a list of references to them, and the
 * two bare objects GameGUI and GameSpecific exist before the dice and clocks that point at them.
 * The board controller is added last, when there are dice and pawns to hand to it. The result is
 * also returned as GameBoardObjects, which BuildGameScene uses to dress the parts and attach the
 * match table.
 */
#include "scenes/game_board_builder.h"

#include <string>
#include <vector>

#include "platform/engine/ui_elements.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/update_player_timer.h"

namespace ludo {
namespace {

constexpr float kBoardSize = board::kCellSize * board::kGridCells;
constexpr float kPawnScale = 1.3f;  // single pawns are drawn larger than stacked ones
constexpr double kRollAnimationSeconds = 0.5;

ObjectRef child(Engine& engine, const std::string& name, ObjectRef parent, RectTransform rect) {
    ObjectRef object = engine.CreateObject(name, parent);
    object->rect() = rect;
    return object;
}

// Dice and clocks sit beside the board corner of their position.
Vec2 besideCorner(int position, float outward) {
    // Y grows downwards here, so the bottom positions get the positive value. Position 2 lands at
    // x = half - 120, y = -half - outward, the top right. The callers pass 110 for the dice and
    // 230 for the clocks: a dice 110 high ends 165 beyond the board edge and a clock 120 high
    // begins at 170, which leaves 5 units between them.
    const float half = kBoardSize / 2;
    // Positions run clockwise from the bottom-left: 0 and 1 on the left, 0 and 3 at the bottom.
    const float x = (position == 0 || position == 1) ? -half + 120 : half - 120;
    const float y = (position == 0 || position == 3) ? half + outward : -half - outward;
    return {x, y};
}

}  // namespace

GameBoardObjects BuildGameBoard(Engine& engine, const GameBoardOptions& options) {
    GameBoardObjects out;
    out.root = child(engine, "Board", {}, RectTransform::centered({0, 0}, {kBoardSize, kBoardSize}));
    out.ludoBoard = child(engine, "LudoBoard", out.root, RectTransform::stretch());
    // Pictures that only decorate give up raycastTarget so that they do not take clicks. In this
    // builder only the pawn's and the dice's own Image keep it, as those objects carry the
    // buttons.
    out.ludoBoard->AddComponent<Image>().raycastTarget = false;

    // The container stretches over the whole board, so anchoredPosition means the same place here
    // as under Pawns or directly under the root.
    ObjectRef squares = child(engine, "Squares", out.root, RectTransform::stretch());
    for (int s = 0; s < board::kSquareCount; ++s) {
        ObjectRef square = child(engine, "Square_" + std::to_string(s), squares,
                                 RectTransform::centered(board::anchoredPosition(board::squareCell(s)),
                                                         {board::kCellSize, board::kCellSize}));
        square->AddComponent<Image>().raycastTarget = false;
        auto& controller = square->AddComponent<LudoPathObjectController>();
        controller.isProtectedPlace = board::isSafeSquare(s);
        out.squares[s] = &controller;
    }

    // Made after the squares and before the pawns: creation order is draw order, so a lock covers
    // its square and a pawn is drawn over the lock.
    for (int p = 0; p < board::kPositions; ++p) {
        // The lock sits on the square before the home column.
        Vec2 at = board::anchoredPosition(board::squareCell(board::trackSquare(p, board::kHomeColumnStart - 1)));
        out.homeLocks[p] = child(engine, "HomeLock_" + std::to_string(p), out.root,
                                 RectTransform::centered(at, {board::kCellSize, board::kCellSize}));
        out.homeLocks[p]->AddComponent<Image>().raycastTarget = false;
        out.homeLocks[p]->SetActive(false);
    }

    ObjectRef pawns = child(engine, "Pawns", out.root, RectTransform::stretch());
    for (int p = 0; p < board::kPositions; ++p) {
        // A position's pawns share one path: made once, each pawn gets a copy of it.
        std::vector<Ref<LudoPathObjectController>> path;
        path.reserve(board::kPathLength);
        // Step k of position p is looked up as a board square. The entries refer to the
        // controllers made above, so positions whose tracks pass the same square share one
        // controller there.
        for (int k = 0; k < board::kPathLength; ++k) path.emplace_back(out.squares[board::trackSquare(p, k)]);
        for (int i = 0; i < board::kPawnsPerPosition; ++i) {
            // The size is before scaling: 44 units at 1.3 are drawn 57.2 wide.
            auto rect = RectTransform::centered(board::anchoredPosition(board::baseCell(p, i)), {44, 44});
            rect.scale = {kPawnScale, kPawnScale};
            ObjectRef pawn = child(engine, "Pawn_" + std::to_string(p) + "_" + std::to_string(i), pawns, rect);
            pawn->setTag("Pawn");
            pawn->AddComponent<Image>().shape = ImageShape::Ellipse;
            auto& button = pawn->AddComponent<Button>();
            auto& controller = pawn->AddComponent<LudoPawnController>();
            // The turn and the board's readers ask each pawn object for its controller many
            // times a turn: asked for first (once all its components are on), its by-type answer
            // is the first the object tries.
            pawn->GetComponent<LudoPawnController>();
            controller.index = i;
            controller.parentTransform = pawns;
            controller.path = path;
            controller.pawnTop = child(engine, "PawnTop", pawn, RectTransform::stretch());
            controller.pawnTop->AddComponent<Image>().raycastTarget = false;
            // A pawn starts with its single top showing; the top for stacked pawns and the
            // highlight start hidden.
            controller.pawnTopMultiple = child(engine, "PawnTopMultiple", pawn, RectTransform::stretch());
            controller.pawnTopMultiple->AddComponent<Image>().raycastTarget = false;
            controller.pawnTopMultiple->SetActive(false);
            // The negative margin lets the highlight reach 6 units past the pawn on each side, 56
            // units across before scaling.
            controller.highlight = child(engine, "Highlight", pawn, RectTransform::stretch(-6));
            controller.highlight->AddComponent<Image>().raycastTarget = false;
            controller.highlight->SetActive(false);
            // The handler keeps a Ref and tests it on each click, so a click does nothing once the
            // controller is gone.
            Ref<LudoPawnController> ref(&controller);
            button.onClick.add([ref] {
                if (auto* c = ref.get()) c->MakeMove();
            });
            out.pawns[p][i] = ref;
        }
    }

    // Both are still without components here. Dice and clocks store the object itself, so what is
    // added later can be found through it: a clock looks for the table on GameGUI only when it
    // runs out.
    out.gameGui = engine.CreateObject("GameGUI");
    out.gameSpecific = engine.CreateObject("GameSpecific");

    for (int p = 0; p < board::kPositions; ++p) {
        // Dice and clocks are not children of the board. BuildGameScene later moves each dice
        // beside its seat panel and puts each clock inside the avatar panel, so these places last
        // only when the board is built alone.
        ObjectRef diceObject = child(engine, "Dice_" + std::to_string(p), {},
                                     RectTransform::centered(besideCorner(p, 110), {110, 110}));
        diceObject->AddComponent<Image>();
        auto& button = diceObject->AddComponent<Button>();
        diceObject->AddComponent<SoundSource>();
        auto& dice = diceObject->AddComponent<GameDiceController>();
        diceObject->GetComponent<GameDiceController>();  // asked for first, as the pawns' controllers
        dice.isMyDice = p == 0;
        dice.LudoController = out.gameSpecific;
        dice.arrowObject = child(engine, "Arrow", diceObject, RectTransform::centered({0, -90}, {50, 50}));
        dice.arrowObject->AddComponent<Image>().raycastTarget = false;
        dice.arrowObject->SetActive(false);
        dice.diceValueObject = child(engine, "DiceValue", diceObject, RectTransform::stretch());
        dice.diceValueObject->AddComponent<Image>().raycastTarget = false;
        dice.diceAnim = child(engine, "DiceAnim", diceObject, RectTransform::stretch());
        dice.diceAnim->AddComponent<Image>().raycastTarget = false;
        dice.diceAnim->AddComponent<Animator>().AddState(GameDiceController::RollAnimationState, kRollAnimationSeconds);
        dice.diceAnim->AddComponent<DiceController2>().mainDice = &dice;
        dice.diceAnim->SetActive(false);
        dice.notInteractable = child(engine, "NotInteractable", diceObject, RectTransform::stretch());
        dice.notInteractable->AddComponent<Image>().raycastTarget = false;
        // Unlike the other overlays this one starts visible, so every dice begins marked as not
        // interactable.
        dice.notInteractable->SetActive(true);
        // Only the local dice can get the number entry, and only when the option asks for it;
        // otherwise numberInputField is not assigned here.
        if (p == 0 && options.diceTestEntry) {
            ObjectRef entry = child(engine, "NumberInput", diceObject, RectTransform::centered({0, 90}, {110, 50}));
            auto& field = entry->AddComponent<InputField>();
            field.contentType = ContentType::IntegerNumber;
            dice.numberInputField = &field;
            entry->SetActive(false);
        }
        Ref<GameDiceController> ref(&dice);
        button.onClick.add([ref] {
            if (auto* d = ref.get()) d->RollDice();
        });
        out.dice[p] = ref;

        ObjectRef timerObject = child(engine, "Timer_" + std::to_string(p), {},
                                      RectTransform::centered(besideCorner(p, 230), {120, 120}));
        // The ring goes on before UpdatePlayerTimer, whose OnEnable looks for an Image on the same
        // object. The clock then drives fillAmount, so a fill of 0.25 shows a quarter of the ring.
        auto& ring = timerObject->AddComponent<Image>();
        ring.fillMethod = FillMethod::Radial360;
        ring.raycastTarget = false;
        auto& warning = timerObject->AddComponent<SoundSource>();
        warning.clip = "timerWarning";
        auto& timer = timerObject->AddComponent<UpdatePlayerTimer>();
        // On running out, every clock makes the table check for the end of the game, but only one
        // with myTimer set also sends the finished turn.
        timer.myTimer = p == 0;
        timer.GUIController = out.gameGui;
        // The clock plays and stops the first entry of this list, so the warning sound must stay
        // at the front.
        timer.audioSources.emplace_back(&warning);
        timerObject->SetActive(false);
        out.timers[p] = &timer;
    }

    // The fields below are filled after AddComponent returns, so nothing the controller does while
    // being created can rely on them.
    auto& controller = out.gameSpecific->AddComponent<LudoGameController>();
    controller.GameGui = out.gameGui;
    for (int p = 0; p < board::kPositions; ++p) {
        controller.dice[p] = out.dice[p]->objectRef();
        controller.positionPawns(p) = out.pawns[p];
    }
    out.controller = &controller;
    return out;
}

void RegisterGameScene(Engine& engine, GameBoardOptions options) {
    // The options are captured by value because the builder runs after this function has returned.
    // The returned references are dropped, as the objects already hold the links they need to each
    // other.
    engine.RegisterScene("GameScene", [options](Engine& e) { BuildGameBoard(e, options); });
}

}  // namespace ludo
