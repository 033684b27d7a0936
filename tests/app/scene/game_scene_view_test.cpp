// The match scene as drawn: a seeded four-seat table on an offscreen target, pawns placed on the
// board, and the pixels read back where the board layout and the table put things.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/client.h"
#include "app/toast_overlay.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/picture_io.h"
#include "platform/services/ads/house_ad_network.h"
#include "platform/services/services.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"

using namespace ludo;

namespace {

using ColourTest = std::function<bool(Color)>;

bool blue(Color c) { return c.b > c.r + 60 && c.b > c.g + 20; }
bool red(Color c) { return c.r > c.g + 70 && c.r > c.b + 70; }
bool green(Color c) { return c.g > c.r + 50 && c.g > c.b + 30; }
bool yellow(Color c) { return c.r > 170 && c.g > 130 && c.b < 110; }
int luminance(Color c) { return (2 * c.r + 5 * c.g + c.b) / 8; }

struct SceneView : ::testing::Test {
    Engine engine;
    OffscreenApp app{engine, 720, 1280};  // two thirds of the canvas

    void SetUp() override {
        ASSERT_TRUE(app.valid());
        engine.random().seed(11);
        ClientOptions options;
        options.table.seats = 4;
        WireClient(engine, options);
        StartOfflineMatch(engine, options.table);
        ASSERT_TRUE(engine.RunUntil([&] { return table() && table()->AllPlayersReady; }, 5));
    }
    GameGUIController* table() { return GameManager::Instance(engine).gameGUIController.get(); }

    // True when some pixel within `radius` target pixels of the canvas point passes the test.
    bool near(Vec2 canvas, int radius, const ColourTest& test) {
        const Vec2 at = app.renderer().canvasToTarget(canvas);
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (test(app.target().pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy))) return true;
        return false;
    }
    Color pixelAt(Vec2 canvas) {
        const Vec2 at = app.renderer().canvasToTarget(canvas);
        return app.target().pixel(static_cast<int>(at.x), static_cast<int>(at.y));
    }
    Vec2 centreOf(ObjectRef o) { return o->toCanvas().apply(o->size() * 0.5f); }
    void save(const std::string& name) {
        const auto path = std::filesystem::path(::testing::TempDir()) / name;
        if (app.captureToPng(path)) std::cout << "capture: " << path.string() << "\n";
    }
};

}  // namespace

TEST_F(SceneView, PawnsOfEveryColourDiceFaceAndClockRingAreWhereTheLayoutPutsThem) {
    auto* t = table();
    GameManager& gm = GameManager::Instance(engine);
    ASSERT_EQ(t->playerObjects.size(), 4u);
    // Own colour Blue: the positions take Blue, Red, Green, Yellow from the bottom left, clockwise.
    const ColourTest colours[] = {blue, red, green, yellow};
    const int track = 10;  // an ordinary white track square on each position's path
    const Vec2 boardCentre = engine.canvasSize() * 0.5f;
    for (std::size_t seat = 0; seat < t->playerObjects.size(); ++seat) {
        auto* pawn = t->playerObjects[seat]->pawns[0]->GetComponent<LudoPawnController>();
        pawn->PlaceAt(track);
        pawn->RepositionPawns(1, track);
    }
    // The local dice at rest on a five: a centre pip with light face around it.
    auto* dice = gm.playerObjects[static_cast<std::size_t>(gm.myPlayerIndex)]->dice->GetComponent<GameDiceController>();
    dice->diceValueObject->GetComponent<Image>()->picture = dice->diceValueSprites[4];
    app.step();
    save("game_scene_seeded.png");

    for (std::size_t seat = 0; seat < t->playerObjects.size(); ++seat) {
        const int position = t->seatPosition[seat];
        const Vec2 square = boardCentre + board::anchoredPosition(board::squareCell(board::trackSquare(position, track)));
        EXPECT_TRUE(near(square, 4, colours[position])) << "pawn of position " << position;
        // The next square is empty: the colour is the pawn's, not the board's.
        const Vec2 next = boardCentre + board::anchoredPosition(board::squareCell(board::trackSquare(position, track + 1)));
        EXPECT_FALSE(near(next, 4, colours[position])) << "square after the pawn of position " << position;
    }

    const Vec2 face = centreOf(dice->diceValueObject);
    const float side = dice->diceValueObject->size().x;
    const Color pip = pixelAt(face);
    const Color gap = pixelAt({face.x, face.y - side * 0.25f});
    EXPECT_GT(luminance(gap), luminance(pip) + 60) << "dice face at " << face.x << "," << face.y;

    // Only the clock of the seat to move is shown: a green ring around its avatar.
    const int turnPosition = t->seatPosition[static_cast<std::size_t>(t->currentPlayerIndex)];
    for (int p = 0; p < 4; ++p) {
        ObjectRef avatar = t->Players[static_cast<std::size_t>(p)]->Avatar;
        const Vec2 c = centreOf(avatar);
        const float ringRadius = 0.94f * 70;  // the ring's middle, for a 140-unit ring
        const bool ring = near({c.x, c.y - ringRadius}, 2, green) && near({c.x + ringRadius, c.y}, 2, green);
        EXPECT_EQ(ring, p == turnPosition) << "clock ring of position " << p;
    }
}

TEST_F(SceneView, TheBouncingHintArrowAndTheBannerStripStayClearOfTheButtonsBelow) {
    GameManager& gm = GameManager::Instance(engine);
    auto* dice = gm.playerObjects[static_cast<std::size_t>(gm.myPlayerIndex)]->dice->GetComponent<GameDiceController>();
    ObjectRef arrow = dice->arrowObject;
    arrow->SetActive(true);
    auto bounds = [](ObjectRef o) {  // canvas rectangle around the object's corners
        const Affine m = o->toCanvas();
        const Vec2 s = o->size();
        Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        for (Vec2 c : {Vec2{0, 0}, Vec2{s.x, 0}, Vec2{0, s.y}, s}) {
            const Vec2 p = m.apply(c);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        return std::pair{lo, hi};
    };
    float lowest = -1e9f;
    for (int frame = 0; frame < 90; ++frame) {  // more than a whole bounce
        app.step();
        const auto [lo, hi] = bounds(arrow);
        lowest = std::max(lowest, hi.y);
        for (const char* name : {"ChatButton", "InfoButton", "LeaveButton"}) {
            ObjectRef button = engine.Find(name);
            if (!button) continue;  // not shown at this table
            const auto [blo, bhi] = bounds(button);
            const bool overlap = lo.x < bhi.x && blo.x < hi.x && lo.y < bhi.y && blo.y < hi.y;
            EXPECT_FALSE(overlap) << name << " at frame " << frame << ": arrow bottom " << hi.y << ", button top " << blo.y;
            // A banner covers the bottom strip and takes the presses there.
            EXPECT_LT(bhi.y, engine.canvasSize().y - HouseAdSettings{}.bannerHeight) << name;
        }
    }
    EXPECT_GT(lowest, bounds(dice->objectRef()).second.y);  // it does bounce below the dice
}

TEST_F(SceneView, ToastShowsAtTheBottomAndGoesAfterItsTime) {
    auto toast = std::dynamic_pointer_cast<ToastOverlay>(engine.Instance<Services>().toast);
    ASSERT_TRUE(toast);
    // A point inside the box (it is centred 230 units above the bottom), left of the text.
    const Vec2 inBox{540 - 130, 1920 - 230};
    app.step();
    const Color before = pixelAt(inBox);
    toast->Show("Hello there", 1.0f);
    app.step();
    EXPECT_EQ(toast->visibleText(), "Hello there");
    EXPECT_LT(luminance(pixelAt(inBox)), 45);
    EXPECT_NE(pixelAt(inBox), before);
    app.runFor(1.1);
    EXPECT_EQ(toast->visibleText(), "");
    EXPECT_EQ(pixelAt(inBox), before);
}

TEST_F(SceneView, ChatPhrasePopsUpInTheOwnBubbleAndLeavingShowsTheResult) {
    auto* t = table();
    ObjectRef chatButton = engine.Find("ChatButton");
    ASSERT_TRUE(chatButton);
    chatButton->GetComponent<Button>()->Click();
    app.step();
    save("game_scene_chat.png");
    ASSERT_TRUE(t->ChatWindow->activeSelf());

    // The phrase buttons carry their phrase on the first child's label.
    ObjectRef grid = t->ChatWindow->findChild("Phrases");
    ASSERT_TRUE(grid);
    Button* nice = nullptr;
    for (int i = 0; i < grid->childCount(); ++i)
        if (grid->child(i)->child(0)->GetComponent<Label>()->text == "Nice move") nice = grid->child(i)->GetComponent<Button>();
    ASSERT_NE(nice, nullptr);
    nice->Click();
    app.step();
    ObjectRef bubble = t->PlayersChatBubbles[0];
    EXPECT_FALSE(t->ChatWindow->activeSelf());
    ASSERT_TRUE(bubble->activeSelf());
    EXPECT_LT(bubble->rect().scale.x, 0.5f);  // just starting to pop
    app.runFor(0.4);
    EXPECT_FLOAT_EQ(bubble->rect().scale.x, 1.0f);
    save("game_scene_bubble.png");
    // White bubble over the board where the box is, with the phrase in it.
    const Vec2 box = bubble->toCanvas().apply({bubble->size().x * 0.1f, bubble->size().y * 0.4f});
    EXPECT_GT(luminance(pixelAt(box)), 235);
    app.runFor(2.5);
    EXPECT_FALSE(bubble->activeSelf());

    t->LeaveGame(true);
    app.runFor(0.5);
    save("game_scene_result.png");
    ASSERT_TRUE(t->GameFinishWindow->activeSelf());
    ObjectRef window = t->GameFinishWindow->findChild("Window");
    ASSERT_TRUE(window);
    const Vec2 corner = window->toCanvas().apply({40, window->size().y * 0.5f});
    EXPECT_GT(luminance(pixelAt(corner)), 200);  // the light panel over the dimmed table
}

TEST_F(SceneView, TheResultsPrizePillCarriesACoinAndItsCaption) {
    auto* t = table();
    GameManager::Instance(engine).isFreePlay = false;
    auto* finish = t->GameFinishWindow->GetComponent<GameFinishWindowController>();
    ASSERT_TRUE(finish);
    finish->showWindow({t->playerObjects[0]}, {t->playerObjects.begin() + 1, t->playerObjects.end()}, 90, 0, false);
    app.runFor(0.3);
    save("game_scene_result_prize.png");
    ObjectRef pill = finish->PrizeMainObjects[0];
    ASSERT_TRUE(pill->activeInHierarchy());
    EXPECT_EQ(finish->prizeText[0]->GetComponent<Label>()->text, "90");
    EXPECT_EQ(pill->findChild("Caption")->GetComponent<Label>()->text, "1st prize");
    // The coin: a gold face in a dark rim, on the gold pill.
    ObjectRef coin = pill->findChild("CoinIcon");
    const Vec2 face = centreOf(coin);
    const Vec2 rim = coin->toCanvas().apply({2, coin->size().y * 0.5f});
    EXPECT_TRUE(near(face, 1, yellow));
    EXPECT_LT(luminance(pixelAt(rim)), 80);
    // The caption and the amount are drawn in dark ink on the pill, beside the coin.
    for (ObjectRef text : {pill->findChild("Caption"), finish->prizeText[0]}) {
        bool ink = false;
        const Vec2 from = text->toCanvas().apply({0, 0});
        for (float x = from.x; x < from.x + 80 && !ink; x += 1)
            for (float y = from.y; y < from.y + text->size().y && !ink; y += 1) ink = luminance(pixelAt({x, y})) < 80;
        EXPECT_TRUE(ink) << text->name();
    }
}

TEST_F(SceneView, MenuDrawsTheComputerTablesSettingsAndQuitInTheirColours) {
    engine.LoadScene("MenuScene");
    app.step();
    app.step();
    save("menu_scene.png");
    struct Case {
        const char* name;
        ColourTest colour;
    } cases[] = {{"PlayVsComputer", green}, {"FourVsComputer", green}, {"Settings", blue}, {"Quit", red}};
    for (const Case& c : cases) {
        ObjectRef o = engine.Find(c.name);
        ASSERT_TRUE(o) << c.name;
        // Left of the caption, inside the rounded body.
        EXPECT_TRUE(near(o->toCanvas().apply({40, o->size().y / 2}), 2, c.colour)) << c.name;
    }
}

namespace {

// The table's own colours: background, strips, top bar, board frame, the bars round the canvas.
// Inside the board they can only show through a hole in the board picture.
bool tableColour(Color c) {
    for (std::uint32_t rgb : {0x24476du, 0x1d3b5cu, 0x142b45u, 0x0f2238u, 0x10243au, 0x000000u}) {
        const Color t = Color::rgb(rgb);
        if (std::abs(c.r - t.r) <= 12 && std::abs(c.g - t.g) <= 12 && std::abs(c.b - t.b) <= 12) return true;
    }
    return false;
}

struct BoardCase {
    int width, height;
    GameManager::PawnColor colour;  // turns the board picture by a different quarter each
};

std::vector<BoardCase> boardCases() {
    std::vector<BoardCase> cases;
    for (auto size : {std::pair{540, 960}, std::pair{1080, 1920}})
        for (auto colour : {GameManager::PawnColor::Blue, GameManager::PawnColor::Red, GameManager::PawnColor::Green,
                            GameManager::PawnColor::Yellow})
            cases.push_back({size.first, size.second, colour});
    return cases;
}

std::string describe(const BoardCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " colour " + std::to_string(static_cast<int>(c.colour));
}

// A four-seat match for the case's colour with the pawns hidden, so only the board picture is
// left inside the board.
void startBoardOnly(Engine& engine, const BoardCase& c, const std::function<void()>& frame) {
    ClientOptions options;
    options.table.seats = 4;
    options.table.color = c.colour;
    WireClient(engine, options);
    StartOfflineMatch(engine, options.table);
    frame();
    frame();
    for (ObjectRef pawn : engine.FindGameObjectsWithTag("Pawn")) pawn->SetActive(false);
    frame();
}

// Every pixel of the board, squares and bases, one pixel in from its edge: where the table
// shows, with a count. Empty when the board is whole.
std::string boardHoles(const Picture& frame, const SceneRenderer& renderer) {
    const Vec2 centre{540, 960};
    const float half = board::kCellSize * board::kGridCells / 2;
    const Vec2 from = renderer.canvasToTarget(centre - Vec2{half, half});
    const Vec2 to = renderer.canvasToTarget(centre + Vec2{half, half});
    int holes = 0;
    std::string first;
    for (int y = static_cast<int>(std::ceil(from.y)) + 1; y < static_cast<int>(to.y) - 1; ++y)
        for (int x = static_cast<int>(std::ceil(from.x)) + 1; x < static_cast<int>(to.x) - 1; ++x)
            if (tableColour(frame.get(x, y)) && holes++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    return holes == 0 ? "" : std::to_string(holes) + " pixels of the table, the first at " + first;
}

}  // namespace

// The software renderer once lost triangles of the turned board (dark patches, seam lines).
TEST(BoardPicture, NoTableShowsThroughTheBoardOffscreen) {
    for (const BoardCase& c : boardCases()) {
        Engine engine;
        OffscreenApp app(engine, c.width, c.height);
        ASSERT_TRUE(app.valid());
        startBoardOnly(engine, c, [&] { app.step(); });
        EXPECT_EQ(boardHoles(app.target().snapshot(), app.renderer()), "") << describe(c);
    }
}

// The window path, with the renderer SDL picks and with its software renderer. Under the dummy
// video driver both are software; the X11 run of this binary (xvfb-run) covers a GPU renderer.
TEST(BoardPicture, NoTableShowsThroughTheBoardInAWindow) {
    for (const char* driver : {"", "software"}) {
        for (const BoardCase& c : boardCases()) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
            Engine engine;
            WindowAppOptions options = ClientWindowOptions(c.width, c.height);
            options.window.resizable = false;
            options.window.vsync = false;
            options.audio = false;
            WindowApp app(engine, options);
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
            if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
            if (app.target().width() != c.width || app.target().height() != c.height) {
                ADD_FAILURE() << "the window is " << app.target().width() << "x" << app.target().height();
                continue;
            }
            startBoardOnly(engine, c, [&] { app.runOnce(); });
            // Named per process: ctest runs this binary on two displays at once.
            const auto path = std::filesystem::path(::testing::TempDir()) /
                              ("board_window_" + std::to_string(::getpid()) + ".png");
            ASSERT_TRUE(app.captureToPng(path));
            PicturePtr frame = loadPicture(path, engine.log());
            std::error_code ignored;
            std::filesystem::remove(path, ignored);  // every run would leave one behind
            ASSERT_TRUE(frame);
            EXPECT_EQ(boardHoles(*frame, app.renderer()), "") << describe(c) << " renderer \"" << driver << "\"";
        }
    }
}

// Whose colour is whose: each shown panel and its avatar are ringed in the colour of the pawns at
// that position, the local player's too, and no two panels show one picture.
TEST(SeatPanels, EachPanelAndAvatarIsRingedInItsSeatsColourAndNoTwoShareAPicture) {
    using PC = GameManager::PawnColor;
    const PC cycle[] = {PC::Blue, PC::Red, PC::Green, PC::Yellow};  // clockwise from the own colour
    const ColourTest looks[] = {blue, red, green, yellow};
    struct Case {
        int seats;
        PC colour;
    } cases[] = {{2, PC::Yellow}, {2, PC::Blue}, {4, PC::Red}, {4, PC::Green}};
    for (const Case& c : cases) {
        Engine engine;
        OffscreenApp app(engine, 540, 960);
        ClientOptions options;
        options.table.seats = c.seats;
        options.table.color = c.colour;
        WireClient(engine, options);
        StartOfflineMatch(engine, options.table);
        app.step();
        app.step();
        auto* t = GameManager::Instance(engine).gameGUIController.get();
        ASSERT_TRUE(t);
        const int own = static_cast<int>(std::find(std::begin(cycle), std::end(cycle), c.colour) - std::begin(cycle));
        int shown = 0;
        for (int p = 0; p < 4; ++p) {
            PlayerAvatarController* panel = t->Players[static_cast<std::size_t>(p)].get();
            if (!panel || !panel->gameObject().activeInHierarchy()) continue;
            ++shown;
            const ColourTest& seatColour = looks[(own + p) % 4];
            auto near = [&](ObjectRef o, Vec2 local) {
                const Vec2 at = app.renderer().canvasToTarget(o->toCanvas().apply(local));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (seatColour(app.target().pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy))) return true;
                return false;
            };
            ObjectRef body = panel->MainObject;
            EXPECT_TRUE(near(body, {3, body->size().y / 2})) << c.seats << " seats, position " << p << ": panel ring";
            EXPECT_TRUE(near(body, {body->size().x / 2, body->size().y - 3})) << c.seats << " seats, position " << p << ": panel ring";
            ObjectRef avatar = panel->Avatar;
            const Vec2 centre = avatar->size() * 0.5f;
            EXPECT_TRUE(near(avatar, {centre.x - avatar->size().x / 2 - 3, centre.y})) << c.seats << " seats, position " << p << ": avatar ring";
        }
        EXPECT_EQ(shown, c.seats);
    }
    // The avatars are drawn at random; over many tables no two seats ever get one picture.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        EngineOptions eo;
        eo.seed = seed;
        Engine engine(eo);
        ClientOptions options;
        options.table.seats = 4;
        WireClient(engine, options);
        StartOfflineMatch(engine, options.table);
        engine.Step();
        engine.Step();
        auto* t = GameManager::Instance(engine).gameGUIController.get();
        ASSERT_TRUE(t);
        std::set<const Picture*> pictures, seatPictures;
        for (const auto& panel : t->Players)
            if (panel && panel->gameObject().activeInHierarchy()) pictures.insert(panel->Avatar->GetComponent<Image>()->picture.get());
        for (const auto& seat : t->playerObjects) seatPictures.insert(seat->avatar.get());
        EXPECT_EQ(pictures.size(), 4u) << "seed " << seed;
        EXPECT_EQ(seatPictures, pictures) << "seed " << seed << ": the seats' own pictures are the ones shown";
    }
}
