#include "rules/ludo_pawn_controller.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "rules/game_dice_controller.h"
#include "rules/game_table.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"

namespace ludo {

GameManager& LudoPawnController::game() const {
    // One per engine, kept until after the last scene object is gone: looked up once.
    if (!game_) game_ = &GameManager::Instance(engine());
    return *game_;
}

void LudoPawnController::Start() {
    if (ObjectRef specific = engine().Find("GameSpecific"))
        ludoController = specific->GetComponent<LudoGameController>();
    game().ludoController = ludoController;
    initScale = gameObject().rect().scale;
    initPosition = gameObject().rect().anchoredPosition;
    if (auto* button = gameObject().GetComponent<Button>()) {
        button->setEnabled(true);
        button->interactable = false;
    }
    canMakeJoint = game().MyGameMode == MyGameMode::Master;
    pawnTransforms.clear();
    if (parentTransform)
        for (ObjectId id : parentTransform->childIds())
            if (SceneObject* child = engine().resolve(id))
                if (child->compareTag("Pawn")) pawnTransforms.push_back(child->ref());
    currentPosition = -1;
}

// The seat must already be in the game manager's list, since the dice are copied from it here.
// With no such seat the index is still stored and the old dice stay.
void LudoPawnController::setPlayerIndex(int i) {
    playerIndex = i;
    if (PlayerObject* seat = owner()) {
        dice = seat->dice;
        diceController = dice ? dice->GetComponent<GameDiceController>() : nullptr;
    }
}

PlayerObject* LudoPawnController::owner() const {
    auto& seats = game().playerObjects;
    if (playerIndex < 0 || playerIndex >= static_cast<int>(seats.size())) return nullptr;
    return seats[playerIndex].get();
}

void LudoPawnController::playClip(const std::string& clip) {
    if (auto* source = AudioManager.get())
        source->PlayOneShot(clip);
    else
        engine().audio().play(clip, 1.0f);
}

// --- movability ---------------------------------------------------------------------------------

bool LudoPawnController::canMove(int steps) const {
    const int p = currentPosition;
    const int L = pathLength();
    if (p < 0) return steps == 6;
    if (isInJoint()) {
        if (steps % 2 != 0) return false;
        steps /= 2;
    }
    const int t = p + steps;
    if (t > L - 1) return false;  // the finishing square needs the exact count
    // Squares are resolved once each (the target is also the walk's last square), and a square
    // listing fewer than two pawns is passed without counting the live ones.
    const auto jointOn = [](const LudoPathObjectController* s) {
        return s && s->pawns.size() > 1 && s->count() > 1 && s->first()->isInJoint();
    };
    auto* target = square(t);
    if (target && target->pawns.size() > 1 && target->count() == 2 && target->first()->isInJoint()) {
        if (!isInJoint()) return false;
        if (target->first()->playerIndex == playerIndex) return false;
        return true;  // a joint may land on an opposing joint
    }
    for (int i = 1; i < steps; ++i)
        if (jointOn(square(p + i))) return false;
    if (steps >= 1 && jointOn(target)) return false;
    if (p == L - 1) return false;
    auto& gm = game();
    if (t > L - 7 && gm.needToKillOpponentToEnterHome) {
        PlayerObject* seat = owner();
        if (!seat || !seat->canEnterHome) return false;
    }
    return true;
}

// Unlike canMove, this has a side effect: a playable pawn is lit. A refusal leaves an earlier
// highlight as it was.
bool LudoPawnController::CheckIfCanMove(int steps) {
    if (!canMove(steps)) return false;
    Highlight(true);
    return true;
}

void LudoPawnController::Highlight(bool active) {
    auto& gm = game();
    bool show = active && gm.currentPlayer && !gm.currentPlayer->isBot;
    if (auto* button = gameObject().GetComponent<Button>()) button->interactable = show;
    if (SceneObject* object = highlight.get()) object->SetActive(show);
}

// --- starting a move ----------------------------------------------------------------------------

void LudoPawnController::MakeMove() {
    auto* controller = ludoController.get();
    if (!controller) return;
    IGameTable* table = controller->gUIController();
    int seat = table ? table->GetCurrentPlayerIndex() : playerIndex;
    // The whole roll travels; the receiver halves it for a joint as we do below.
    controller->sendBoardEvent(EnumGame::PawnMove,
                               std::to_string(index) + ";" + std::to_string(seat) + ";" +
                                   std::to_string(controller->steps));
    if (isInJoint()) controller->steps /= 2;
    game().diceShot = true;
    myTurn = true;
    // Either pawn of a joint may be the one whose arrival decides the turn: both carry the mover.
    if (auto* other = partner()) other->myTurn = true;
    if (table) table->PauseTimers();
    controller->Unhighlight();
    if (isOnBoard && currentPosition >= 0) {
        if (auto* other = partner()) other->MoveBySteps(controller->steps);
        MoveBySteps(controller->steps);
    } else {
        GoToStartPosition();
    }
    isOnBoard = true;
}

// Plays a move without announcing it to the other clients. With myTurn cleared on both pawns, the
// arrival settles the turn only if the current player is a bot; otherwise it just restarts the
// timer.
void LudoPawnController::MakeMovePC() {
    auto* controller = ludoController.get();
    if (!controller) return;
    if (isInJoint()) controller->steps /= 2;
    myTurn = false;
    if (auto* other = partner()) other->myTurn = false;
    if (IGameTable* table = controller->gUIController()) table->PauseTimers();
    if (isOnBoard && currentPosition >= 0) {
        if (auto* other = partner()) other->MoveBySteps(controller->steps);
        MoveBySteps(controller->steps);
    } else {
        GoToStartPosition();
    }
    isOnBoard = true;
}

// --- motion -------------------------------------------------------------------------------------

void LudoPawnController::stopMotion() {
    // A new walk replaces one still playing (a back-walk after a capture can outlast the owner's
    // next six); the old one must not finish on top of the new one.
    for (SequenceId id : motionSequences_) StopCoroutine(id);
    // Both lists are needed: once a step's wait is over its sequence has ended, and the step lives
    // on only as a tween.
    for (TweenId id : motionTweens_) CancelTween(id);
    motionSequences_.clear();
    motionTweens_.clear();
}

void LudoPawnController::startWalkSequence(Sequence s) { motionSequences_.push_back(StartCoroutine(std::move(s))); }

void LudoPawnController::GoToStartPosition() {
    stopMotion();
    gameObject().SetAsLastSibling();
    // The pawn counts as on the start square from now on, though it joins that square's list only
    // when the tween ends and MoveFinished runs.
    currentPosition = 0;
    walking_ = true;
    playClip(PawnOpenSound);
    Vec2 to = square(0) ? square(0)->anchor() : initPosition;
    motionTweens_.push_back(Tween(tweenPoint(
        initPosition, to, MoveToStartPositionSpeed, easeType, [this](Vec2 v) { UpdatePosition(v); },
        [this] { MoveFinished(); })));
    if (auto* other = partner()) {
        // The partner's link is cleared before the call, so its own run finds no partner and the
        // recursion stops after one level.
        other->pawnInJoint = {};
        other->mainInJoint = false;
        other->GoToStartPosition();
        pawnInJoint = {};
        mainInJoint = false;
    }
}

void LudoPawnController::MoveBySteps(int steps) {
    stopMotion();
    const int p = currentPosition;
    if (auto* here = square(p)) {
        here->RemovePawn(*this);
        RepositionPawns(here->count(), p);
    }
    gameObject().SetAsLastSibling();
    // Event checks keep walks on the path; this only guards against running off its end.
    steps = std::clamp(steps, 0, std::max(0, pathLength() - 1 - p));
    walking_ = true;
    if (steps == 0) {
        MoveFinished();
        return;
    }
    walkPoints_.clear();
    for (int k = 0; k <= steps; ++k) walkPoints_.push_back(square(p + k)->anchor());
    currentPosition += steps;
    startWalk(steps, false);
}

namespace {

// The scheduler counts a timed wait as over this close to its end.
constexpr double kWaitTolerance = 1e-9;

// When step k of a walk starts, after the walk's start; the walk back to base goes five times as
// fast (its tweens still take a whole step's time each).
double stepDelay(int k, bool back, float speed) { return back ? (speed / 5.0) * k : speed * k; }

}  // namespace

void LudoPawnController::startWalk(int steps, bool back) {
    // One sequence walks every step when it can wait for each exactly as a sequence of the step's
    // own, started with the walk, would. Its later waits are counted from the time it resumed at;
    // that subtraction is exact, so each step's time is met to the last bit, once the walk starts
    // no earlier than its longest delay. Earlier than that, or on an inactive pawn (where
    // StartCoroutine refuses every step with a warning), each step gets its own sequence.
    const double start = engine().scheduler().now();
    const float speed = singlePathSpeed;
    if (start >= stepDelay(steps - 1, back, speed) && !isDestroyed() && gameObject().activeInHierarchy()) {
        startWalkSequence(walkSteps(0, steps, steps, back, start, speed));
        return;
    }
    for (int k = 0; k < steps; ++k) startWalkSequence(walkSteps(k, k + 1, steps, back, start, speed));
}

Sequence LudoPawnController::walkSteps(int first, int end, int steps, bool back, double start, float speed) {
    Scheduler& scheduler = engine().scheduler();
    gameObject().rect().scale = {initScale.x * 1.2f, initScale.y * 1.2f};
    for (int k = first; k < end; ++k) {
        const double due = start + stepDelay(k, back, speed);
        // The first wait begins at the walk's start; a later step already due starts in this
        // frame, as its own sequence would have.
        if (k == first)
            co_await WaitSeconds{stepDelay(k, back, speed)};
        else if (scheduler.now() + kWaitTolerance < due)
            co_await WaitSeconds{due - scheduler.now()};
        if (!back && currentPosition != 0) playClip(MoveSound);
        // Without drawing, a step before the last is put straight where its tween would end:
        // what it passes through shows in no frame. The last step keeps its tween, so the walk
        // ends in the same frame and place in the frame as before; going back, the last step's
        // tween is also the one whose place wins every frame it plays, as it is made last.
        if (k < steps - 1 && !engine().drawsFrames()) {
            UpdatePosition(lerp(walkPoints_[k], walkPoints_[k + 1], applyEase(easeType, 1.0f)));
            continue;
        }
        std::function<void()> done;
        if (k == steps - 1) {
            if (back)
                done = [this] { GoBackToInit(); };
            else
                done = [this] { MoveFinished(); };
        }
        motionTweens_.push_back(Tween(tweenPoint(walkPoints_[k], walkPoints_[k + 1], speed, easeType,
                                                 [this](Vec2 v) { UpdatePosition(v); }, std::move(done))));
    }
}

void LudoPawnController::finishWalk() {
    if (!walking_) return;
    stopMotion();
    if (auto* s = square(currentPosition)) UpdatePosition(s->anchor());
    MoveFinished();
}

void LudoPawnController::UpdatePosition(Vec2 position) { gameObject().rect().anchoredPosition = position; }

void LudoPawnController::resetScale() { gameObject().rect().scale = initScale; }

// --- arrival ------------------------------------------------------------------------------------

void LudoPawnController::MoveFinished() {
    walking_ = false;
    // Both pawns of a joint finish their walks in the same frame, and the rules need the main
    // pawn's arrival first (it may break the joint, and then the partner's arrival is the one
    // that decides the turn). A partner that arrives first waits for the main pawn.
    LudoPawnController* other = partner();
    if (other && !mainInJoint && other->walking_) {
        arrivalPending_ = true;
        return;
    }
    // The waiting partner is remembered before arrive runs, because arrive may dissolve the joint
    // and with it the link to the partner.
    Ref<LudoPawnController> waiting = (other && other->arrivalPending_) ? Ref<LudoPawnController>(other) : nullptr;
    arrive();
    // The main pawn no longer walks, so this second call passes the test above and runs the
    // partner's arrival.
    if (auto* w = waiting.get(); w && w->arrivalPending_) {
        w->arrivalPending_ = false;
        w->MoveFinished();
    }
}

bool LudoPawnController::breaksJoint(int position) const {
    // The finishing square is treated like a safe square for joints: a joint arriving there
    // breaks up (so both pawns count as finished) and none forms there (a joint on it would
    // block the owner's last pawns from finishing).
    auto* s = square(position);
    return (s && s->isProtectedPlace) || position == pathLength() - 1;
}

void LudoPawnController::arrive() {
    auto& gm = game();
    auto* controller = ludoController.get();
    IGameTable* table = controller ? controller->gUIController() : nullptr;
    const int L = pathLength();

    resetScale();
    if (currentPosition < 0) {
        fixOverlapping();
        return;
    }
    LudoPathObjectController* here = square(currentPosition);
    if (here) here->AddPawn(*this);
    if (isInJoint() && !mainInJoint) {
        fixOverlapping();
        return;
    }
    const int n = here ? here->count() : 1;
    bool decidesTurn = true;

    if (here && here->isProtectedPlace && currentPosition > 0) StartCoroutine(PlaySafeSound());
    if (breaksJoint(currentPosition)) {
        if (auto* other = partner()) {
            other->showJointTop(false);
            showJointTop(false);
            other->pawnInJoint = {};
            other->mainInJoint = false;
            pawnInJoint = {};
            mainInJoint = false;
            decidesTurn = false;
        }
    } else if (n >= 2 && here) {
        // Walk a snapshot: a capture removes pawns (a whole joint) from the live list.
        std::vector<Ref<LudoPawnController>> others = here->pawns;
        for (int i = std::min(n - 2, static_cast<int>(others.size()) - 1); i >= 0; --i) {
            LudoPawnController* pawn = others[i].get();
            if (!pawn || pawn == this || !here->contains(*pawn)) continue;
            if (pawn->playerIndex != playerIndex) {
                int c = 0;
                for (const Ref<LudoPawnController>& ref : here->pawns)
                    if (auto* q = ref.get(); q && q->playerIndex == pawn->playerIndex) ++c;
                if (c == 1 || canMakeJoint) {
                    if (controller) controller->nextShotPossible = true;
                    if (PlayerObject* mover = owner()) {
                        mover->canEnterHome = true;
                        if (mover->homeLockObjects) mover->homeLockObjects->SetActive(false);
                    }
                    pawn->GoToInitPosition(false);
                }
            } else if (canMakeJoint && !isInJoint() && !pawn->isInJoint()) {
                JoinWith(*pawn);
            }
        }
    }
    if (!isInJoint() && here) RepositionPawns(here->count(), currentPosition);
    if (currentPosition == L - 1) playClip(inHomeSound);

    const bool botToMove = gm.currentPlayer && gm.currentPlayer->isBot;
    if ((myTurn || botToMove) && currentPosition == L - 1 && gm.currentPlayer) {
        int finished = ++gm.currentPlayer->finishedPawns;
        int needed = gm.MyGameMode == MyGameMode::Quick ? 1 : 4;
        if (finished == needed) {
            if (table) table->FinishedGame();
            return;
        }
        if (controller) controller->nextShotPossible = true;
    }

    if (!decidesTurn || (!botToMove && (!myTurn || !gm.diceShot))) {
        if (table) table->restartTimer();
    } else if (controller && controller->nextShotPossible) {
        if (gm.currentPlayer && gm.currentPlayer->dice)
            if (auto* d = gm.currentPlayer->dice->GetComponent<GameDiceController>()) d->EnableShot();
        if (table) table->restartTimer();
    } else {
        StartCoroutine(CheckTurnDelay());
    }
    fixOverlapping();
}

Sequence LudoPawnController::CheckTurnDelay() {
    co_await WaitSeconds{1.0};
    // The controller and table are looked up after the wait, since either may have gone during it.
    if (auto* controller = ludoController.get())
        if (IGameTable* table = controller->gUIController()) table->SendFinishTurn();
}

Sequence LudoPawnController::PlaySafeSound() {
    co_await EndOfFrame{};
    playClip(ProtectedPlaceSound);
}

// --- capture ------------------------------------------------------------------------------------

void LudoPawnController::GoToInitPosition(bool /*callEnd*/) {
    playClip(killedPawnSound);
    gameObject().SetAsLastSibling();
    isOnBoard = false;
    showJointTop(false);
    // This runs while the joint link still holds, so the respreading of the square leaves the
    // partner, which has yet to go, untouched.
    MoveBackToInit();
    if (auto* other = partner()) {
        // The partner is sent home too. Unlinking it first keeps its call from coming back to this
        // pawn.
        other->pawnInJoint = {};
        other->mainInJoint = false;
        other->GoToInitPosition(false);
        pawnInJoint = {};
        mainInJoint = false;
    }
}

void LudoPawnController::MoveBackToInit() {
    if (currentPosition == -1) return;
    stopMotion();
    walking_ = false;
    arrivalPending_ = false;
    const int p = currentPosition;
    if (auto* here = square(p)) {
        here->RemovePawn(*this);
        RepositionPawns(here->count(), p);
    }
    if (p > 0) {
        walkPoints_.clear();
        for (int k = 0; k <= p; ++k) walkPoints_.push_back(square(p - k)->anchor());
        currentPosition = 0;
        startWalk(p, true);
    }
    // In base at once while the walk back plays. Sliding home now would fight the walk, so the
    // slide waits for the walk's last step; from the start square it goes at once.
    if (p == 0)
        GoBackToInit();
    else
        GoBackToInitLogical();
}

void LudoPawnController::GoBackToInitLogical() { currentPosition = -1; }

// The slide starts from where the pawn is drawn now and has no completion: a captured pawn's
// return applies no arrival rules and settles no turn.
void LudoPawnController::GoBackToInit() {
    motionTweens_.push_back(Tween(tweenPoint(gameObject().rect().anchoredPosition, initPosition,
                                             MoveToStartPositionSpeed, easeType,
                                             [this](Vec2 v) { UpdatePosition(v); })));
    // For a walk back this runs late, at its last step. A new move must therefore stop the old
    // motion first, or a pawn already back on the path would be put in base again.
    currentPosition = -1;
}

// --- layout -------------------------------------------------------------------------------------

void LudoPawnController::RepositionPawns(int otherCount, int position) {
    auto* s = square(position);
    if (!s) return;
    Vec2 c = s->anchor();
    // The first otherCount live pawns of the square, in arrival order; i is the place of each.
    int i = -1;
    for (const Ref<LudoPawnController>& ref : s->pawns) {
        LudoPawnController* pawn = ref.get();
        if (!pawn) continue;
        if (++i >= otherCount) break;
        if (pawn->isInJoint()) continue;  // a joint stands together on the anchor
        RectTransform& r = pawn->gameObject().rect();
        switch (otherCount) {
            case 1:
                r.scale = initScale;
                r.anchoredPosition = c;
                break;
            case 2:
                r.scale = {1.2f, 1.2f};
                r.anchoredPosition = {c.x + (i == 0 ? -12.f : 12.f), c.y};
                break;
            case 3: {
                static constexpr Vec2 kOffsets[3] = {{-12, 5}, {12, 5}, {0, -5}};
                r.scale = {1.1f, 1.1f};
                r.anchoredPosition = c + kOffsets[i];
                break;
            }
            case 4: {
                static constexpr Vec2 kOffsets[4] = {{-12, 6}, {12, 6}, {-12, -6}, {12, -6}};
                r.scale = {1.0f, 1.0f};
                r.anchoredPosition = c + kOffsets[i];
                break;
            }
            default:
                r.scale = {0.8f, 0.8f};
                break;
        }
    }
}

namespace {

// Stable, by insertion: a board's sixteen pawns are too few for a merge sort's buffer to pay,
// and a list already nearly in order costs little. An entry is shifted past the ones it passes
// rather than swapped with each: a pawn that moved far crosses many.
template <class Entry, class Before>
void insertionSort(std::vector<Entry>& entries, Before before) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!before(entries[i], entries[i - 1])) continue;
        const Entry moving = entries[i];
        std::size_t j = i;
        do {
            entries[j] = entries[j - 1];
            --j;
        } while (j > 0 && before(moving, entries[j - 1]));
        entries[j] = moving;
    }
}

// Sends the objects to the back of their sibling list in turn, as SceneObject::SetAsFirstSiblings.
// After the first time they lead their parent's list, and a move reorders only a few of them:
// those are put in place one by one. The others keep their order either way, so falling back to
// the whole reorder once an object is found outside the lead gives the same list.
void sendToBackInTurn(const std::vector<LudoPawnController::OverlapEntry>& entries) {
    const auto whole = [&entries] {
        std::vector<SceneObject*> objects;
        objects.reserve(entries.size());
        for (const auto& e : entries) objects.push_back(e.object);
        SceneObject::SetAsFirstSiblings(objects);
    };
    const SceneObject* parent = entries.empty() ? nullptr : entries.front().object->parent().get();
    if (!parent) {
        whole();
        return;
    }
    const std::vector<ObjectId>& kids = parent->childIds();
    const std::size_t n = entries.size();
    if (kids.size() < n) {
        whole();
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        SceneObject& wanted = *entries[n - 1 - i].object;
        if (kids[i] == wanted.id()) continue;
        const auto lead = kids.begin() + static_cast<std::ptrdiff_t>(n);
        if (std::find(kids.begin() + static_cast<std::ptrdiff_t>(i) + 1, lead, wanted.id()) == lead) {
            whole();
            return;
        }
        wanted.SetSiblingIndex(static_cast<int>(i));
    }
}

}  // namespace

void LudoPawnController::fixOverlapping() {
    // Without drawing the whole reorder happens at once, so it needs no sequence; an inactive
    // pawn still goes through StartCoroutine, which refuses it with its warning.
    if (!engine().drawsFrames() && !isDestroyed() && gameObject().activeInHierarchy())
        sendPawnsBackAtOnce();
    else
        StartCoroutine(FixOverlapping());
}

namespace {

// The high half of an overlap key: heights as integers that rise as the height falls (lower on
// the screen first). Not for NaN. Adding 0 makes -0 the 0 it equals.
std::uint64_t heightKey(float y) {
    const auto bits = std::bit_cast<std::uint32_t>(y + 0.0f);
    const std::uint32_t rising = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return static_cast<std::uint64_t>(~rising) << 32;
}

}  // namespace

void LudoPawnController::sendPawnsBackAtOnce() {
    // Ordered by (y, place in pawnTransforms), the sort's result does not depend on where it
    // starts: it starts from the last arrival's order, which a move disturbs only a little. The
    // board keeps that order for all its pawns (a pawn's own last order can be many moves old).
    LudoGameController* board = ludoController.get();
    std::vector<OverlapEntry>& entries = board ? board->pawnDrawOrder : overlapOrder_;
    // Each pawn is resolved and keyed in one pass. A NaN height keeps the entry's old key: the
    // order for it is then made from the heights themselves.
    bool finite = true;
    const auto key = [&finite](OverlapEntry& e) {
        const float y = e.object->rect().anchoredPosition.y;
        if (std::isnan(y))
            finite = false;
        else
            e.key = heightKey(y) | e.index();
    };
    bool whole = entries.size() == pawnTransforms.size();
    for (std::size_t i = 0; whole && i < entries.size(); ++i) {
        entries[i].object = pawnTransforms[entries[i].index()].get();
        whole = entries[i].object != nullptr;
        if (whole) key(entries[i]);
    }
    if (!whole) {
        entries.clear();
        for (std::size_t i = 0; i < pawnTransforms.size(); ++i)
            if (SceneObject* o = pawnTransforms[i].get()) entries.push_back({i, o});
        finite = true;
        for (OverlapEntry& e : entries) key(e);
    }
    if (finite) {
        insertionSort(entries, [](const OverlapEntry& a, const OverlapEntry& b) { return a.key < b.key; });
    } else {
        // A NaN height orders with nothing, so the order is the float comparison's from this start.
        std::vector<std::pair<float, OverlapEntry>> byHeight;
        byHeight.reserve(entries.size());
        for (const OverlapEntry& e : entries) byHeight.emplace_back(e.object->rect().anchoredPosition.y, e);
        insertionSort(byHeight, [](const auto& a, const auto& b) {
            return a.first > b.first || (a.first == b.first && a.second.index() < b.second.index());
        });
        for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {byHeight[i].second.index(), byHeight[i].second.object};
    }
    sendToBackInTurn(entries);
}

Sequence LudoPawnController::FixOverlapping() {
    // Pawns lower on the screen are drawn over the ones above them: the highest pawn (smallest y)
    // is sent to the very back last. One pawn a frame where frames are drawn; the order only
    // shows in a drawn frame, so without drawing all are sent back at once, in the same order.
    if (!engine().drawsFrames()) {
        sendPawnsBackAtOnce();
        co_return;
    }
    // Each pawn's y is read once, before any is moved.
    std::vector<std::pair<float, ObjectRef>> sorted;
    sorted.reserve(pawnTransforms.size());
    for (const ObjectRef& pawn : pawnTransforms) {
        const SceneObject* o = pawn.get();
        sorted.emplace_back(o ? o->rect().anchoredPosition.y : 0.0f, pawn);
    }
    // Lowest on the screen first (the layout's y grows downwards).
    insertionSort(sorted, [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : sorted) {
        if (SceneObject* o = entry.second.get()) o->SetAsFirstSibling();
        co_await NextFrame{};
    }
}

// --- joints -------------------------------------------------------------------------------------

void LudoPawnController::showJointTop(bool joint) {
    if (SceneObject* object = pawnTop.get()) object->SetActive(!joint);
    if (SceneObject* object = pawnTopMultiple.get()) object->SetActive(joint);
}

// Old links are overwritten without being released, so both pawns must be single; arrive checks
// this before calling.
void LudoPawnController::JoinWith(LudoPawnController& other) {
    mainInJoint = true;
    other.mainInJoint = false;
    pawnInJoint = &other;
    other.pawnInJoint = this;
    showJointTop(true);
    other.showJointTop(true);
}

// Clears this side alone. The caller must release the partner as well, or it would still point
// here.
void LudoPawnController::leaveJoint() {
    pawnInJoint = {};
    mainInJoint = false;
    showJointTop(false);
}

// Puts the pawn on a square at once, with no walk and no arrival rules: nothing is captured or
// joined and the turn does not change.
void LudoPawnController::PlaceAt(int position) {
    stopMotion();
    walking_ = false;
    arrivalPending_ = false;
    if (auto* here = square(currentPosition)) here->RemovePawn(*this);
    // The partner is released first, because leaving the joint drops the link used to reach it.
    if (auto* other = partner()) other->leaveJoint();
    leaveJoint();
    // Anything below -1 becomes base and anything past the end becomes the finishing square.
    currentPosition = std::clamp(position, -1, pathLength() - 1);
    isOnBoard = currentPosition >= 0;
    resetScale();
    if (auto* s = square(currentPosition)) {
        s->AddPawn(*this);
        UpdatePosition(s->anchor());
    } else {
        UpdatePosition(initPosition);
    }
}

// --- bot scoring --------------------------------------------------------------------------------

int LudoPawnController::GetMoveScore(int steps) {
    auto& gm = game();
    if (currentPosition < 0) return steps == 6 ? 300 : 0;
    if (gm.MyGameMode == MyGameMode::Quick && gm.currentPlayer && gm.currentPlayer->canEnterHome) return 500;
    if (isInJoint()) steps /= 2;
    const int t = currentPosition + steps;
    if (t == pathLength() - 1) return 1000;
    auto* here = square(currentPosition);
    auto* target = square(t);
    const bool onSafe = here && here->isProtectedPlace;
    if (!onSafe && target && target->isProtectedPlace) return 400;
    if (target) {
        bool own = false, foreign = false;
        for (const Ref<LudoPawnController>& ref : target->pawns) {
            auto* q = ref.get();
            if (!q || q == this) continue;
            (q->playerIndex == playerIndex ? own : foreign) = true;
        }
        if (own) return 700;
        if (foreign) return 500;
    }
    if (onSafe) return -100;
    return 0;
}

}  // namespace ludo
