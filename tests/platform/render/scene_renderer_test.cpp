// The scene drawn offscreen, checked by the colours at known pixels (never a golden image).
#include "platform/render/scene_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/picture_io.h"
#include "platform/render/render_target.h"

using namespace ludo;

namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kYellow{255, 255, 0, 255};

// Channels are compared one by one, inclusive of the tolerance; alpha is ignored. Tolerance 0 asks
// for an exact match.
bool closeRgb(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult rgbNear(Color actual, Color expected, int tolerance = 1) {
    // The message carries both colours, so a failed check shows what was drawn. The casts to int
    // keep an 8-bit channel from being streamed as a character.
    if (!closeRgb(actual, expected, tolerance))
        return ::testing::AssertionFailure()
               << "rgb(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
               << "), expected rgb(" << int(expected.r) << "," << int(expected.g) << ","
               << int(expected.b) << ")";
    return ::testing::AssertionSuccess();
}

// Tests that give the target the same size as this canvas get a scale of 1, so their canvas
// coordinates are also pixel coordinates.
EngineOptions canvas(float w, float h) {
    EngineOptions o;
    o.canvasSize = {w, h};
    return o;
}

// The position is the top-left corner inside the parent's rectangle; without a parent it is taken
// from the canvas. Siblings are drawn in the order in which they are created.
ObjectRef box(Engine& e, const char* name, Vec2 pos, Vec2 size, Color color,
              ObjectRef parent = {}) {
    auto o = e.CreateObject(name, parent);
    o->rect() = RectTransform::topLeft(pos, size);
    o->AddComponent<Image>().color = color;
    return o;
}

// Centred on the canvas: a 100 by 100 box on the 200 by 200 canvas covers 50 to 150 both ways,
// which the sample points in the tests rely on.
ObjectRef centredBox(Engine& e, const char* name, Vec2 size, Color color) {
    auto o = e.CreateObject(name);
    o->rect() = RectTransform::centered({0, 0}, size);
    o->AddComponent<Image>().color = color;
    return o;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time in separate
        // processes out of each other's folder. Two of these alive in one test would share a
        // folder, and the first one destroyed would remove it for both.
        path = std::filesystem::temp_directory_path() /
               (std::string("ludo-render-") + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        // With an error code `remove_all` reports a failure instead of throwing, and an exception
        // must not leave a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string fileBytes(const std::filesystem::path& p) {
    // Binary mode, so no byte is translated. A file that can't be opened gives an empty string, so
    // callers have to check first that it was written.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Pixels of a colour (within a tolerance) inside and outside a target rectangle.
struct ColourCount {
    int inside = 0, outside = 0;
    // The mean column of the matching pixels inside the rectangle only; it stays 0 when there are
    // none.
    float meanX = 0;
};
ColourCount countColour(const OffscreenTarget& t, Color c, PixelRect r, int tolerance) {
    ColourCount n;
    float sumX = 0;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            if (!closeRgb(t.pixel(x, y), c, tolerance)) continue;
            // Half open: the column `r.x + r.w` and the row `r.y + r.h` already count as outside.
            bool in = x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
            (in ? n.inside : n.outside)++;
            if (in) sumX += static_cast<float>(x);
        }
    if (n.inside) n.meanX = sumX / static_cast<float>(n.inside);
    return n;
}

// Any pixel other than the background inside a target rectangle.
int paintedPixels(const OffscreenTarget& t, PixelRect r, Color background = kBlack) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (!closeRgb(t.pixel(x, y), background, 0)) ++n;
    return n;
}

class RenderTest : public ::testing::Test {
protected:
    // Order matters: the target takes the engine's log and the renderer takes both, and members
    // are built from top to bottom and destroyed in reverse. Canvas and target have the same size,
    // so coordinates in these tests are pixels.
    Engine engine{canvas(200, 200)};
    OffscreenTarget target{200, 200, engine.log()};
    SceneRenderer renderer{engine, target};
    Color at(int x, int y) const { return target.pixel(x, y); }
};

}  // namespace

TEST_F(RenderTest, ChildrenDrawOverParentsAndLaterSiblingsOverEarlierOnes) {
    auto red = box(engine, "red", {10, 10}, {100, 100}, kRed);
    // 25 inside a parent at 10 puts blue at 35 to 85 on the canvas, so (20, 20) is still red and
    // (60, 60) is blue.
    box(engine, "blue", {25, 25}, {50, 50}, kBlue, red);  // child position is in the parent's rect
    auto green = box(engine, "green", {90, 90}, {40, 40}, kGreen);
    renderer.render();
    EXPECT_TRUE(rgbNear(at(20, 20), kRed));
    EXPECT_TRUE(rgbNear(at(60, 60), kBlue));
    EXPECT_TRUE(rgbNear(at(100, 100), kGreen));  // over red
    EXPECT_TRUE(rgbNear(at(150, 150), kBlack));

    // Red covers 10 to 110 and green 90 to 130. At (100, 100) they overlap and the order decides;
    // (120, 120) belongs to green alone.
    green->SetAsFirstSibling();
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 100), kRed));
    EXPECT_TRUE(rgbNear(at(120, 120), kGreen));  // where red does not reach

    // Inactive objects, disabled images and objects destroyed this frame are not drawn.
    red->SetActive(false);
    green->GetComponent<Image>()->setEnabled(false);
    auto doomed = box(engine, "doomed", {0, 150}, {50, 50}, kYellow);
    // No engine step runs before the next render, so the object must already be skipped while its
    // destruction is pending.
    engine.Destroy(doomed);
    renderer.render();
    EXPECT_EQ(paintedPixels(target, {0, 0, 200, 200}), 0);
}

TEST_F(RenderTest, RotationAndScaleApplyToTheShape) {
    auto square = centredBox(engine, "square", {100, 100}, kRed);
    // The diamond's corners lie 50 * sqrt(2), about 71, from the centre, so it holds the points
    // whose x and y distances add up to less than that. (100, 35) gives 65 and is inside; (55, 55)
    // gives 90 and is outside.
    square->rect().rotationZ = 45;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 100), kRed));
    EXPECT_TRUE(rgbNear(at(100, 35), kRed));   // the top corner of the diamond reaches y ~29
    EXPECT_TRUE(rgbNear(at(55, 55), kBlack));  // where the unrotated corner was
    EXPECT_TRUE(rgbNear(at(144, 144), kBlack));

    square->rect().rotationZ = 0;
    // The scale works about the centre: 100 by 100 becomes 50 by 150, covering x from 75 to 125
    // and y from 25 to 175.
    square->rect().scale = {0.5f, 1.5f};
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 100), kRed));
    EXPECT_TRUE(rgbNear(at(60, 100), kBlack));  // narrower
    EXPECT_TRUE(rgbNear(at(100, 40), kRed));    // taller
}

TEST_F(RenderTest, FillAmountShowsPartOfTheImage) {
    struct Case {
        const char* name;
        FillMethod method;
        float amount;
        bool clockwise;
        // The quarters expected to be filled, in clockwise order from the top right.
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {"radial quarter", FillMethod::Radial360, 0.25f, true, true, false, false, false},
        {"radial quarter anticlockwise", FillMethod::Radial360, 0.25f, false, false, false, false,
         true},
        {"radial three quarters", FillMethod::Radial360, 0.75f, true, true, true, true, false},
        {"radial none", FillMethod::Radial360, 0, true, false, false, false, false},
        {"horizontal half", FillMethod::Horizontal, 0.5f, true, false, false, true, true},
        {"vertical half", FillMethod::Vertical, 0.5f, true, false, true, true, false},
    };
    auto ring = centredBox(engine, "clock", {100, 100}, kGreen);
    auto& image = *ring->GetComponent<Image>();
    // One image is reused, so each case sets all three fill fields and nothing carries over from
    // the case before.
    for (const auto& c : cases) {
        image.fillMethod = c.method;
        image.fillAmount = c.amount;
        image.fillClockwise = c.clockwise;
        renderer.render();
        auto expect = [&](int x, int y, bool filled, const char* where) {
            EXPECT_TRUE(rgbNear(at(x, y), filled ? kGreen : kBlack)) << c.name << ", " << where;
        };
        // The box covers 50 to 150, so these points are the middles of its quarters, 25 away from
        // every fill boundary.
        expect(125, 75, c.topRight, "top right");
        expect(125, 125, c.bottomRight, "bottom right");
        expect(75, 125, c.bottomLeft, "bottom left");
        expect(75, 75, c.topLeft, "top left");
    }
}

TEST_F(RenderTest, ShapesWithoutAPictureAreDrawnInTheirColour) {
    auto o = centredBox(engine, "shape", {100, 100}, kBlue);
    auto& image = *o->GetComponent<Image>();
    image.shape = ImageShape::Ellipse;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 100), kBlue));
    EXPECT_TRUE(rgbNear(at(100, 52), kBlue));  // top of the circle
    // The circle has a radius of 50, and this point is about 64 from its centre.
    EXPECT_TRUE(rgbNear(at(55, 55), kBlack));  // outside it, inside the rect

    image.shape = ImageShape::RoundedRectangle;
    // The top-left arc is centred on (80, 80) with radius 30. (52, 52) is about 40 from there and
    // cut away; (62, 62) is about 25 from there and filled.
    image.cornerRadius = 30;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(52, 100), kBlue));  // a straight side
    EXPECT_TRUE(rgbNear(at(52, 52), kBlack));  // a cut corner
    EXPECT_TRUE(rgbNear(at(62, 62), kBlue));   // inside the corner's arc

    // Half-transparent colour blends over what is behind.
    image.shape = ImageShape::Rectangle;
    // Alpha 128 over black gives 255 * 128 / 255 = 128 in the blue channel; the tolerance of 2
    // leaves room for rounding in the blend.
    image.color = {0, 0, 255, 128};
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 100), {0, 0, 128, 255}, 2));
}

TEST_F(RenderTest, PicturesAreTintedAndReuploadedWhenTheirVersionChanges) {
    // Left half white, right half mid grey.
    auto picture = Picture::make(4, 4, {255, 255, 255, 255}, "test");
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            picture->set(x, y, {128, 128, 128, 255});
    auto o = box(engine, "picture", {0, 0}, {200, 200}, kRed);
    auto& image = *o->GetComponent<Image>();
    // Each picture pixel covers 50 by 50 target pixels. The tint multiplies the channels: white
    // under red stays red, and grey 128 becomes (128, 0, 0).
    image.picture = picture;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(50, 100), kRed));
    EXPECT_TRUE(rgbNear(at(150, 100), {128, 0, 0, 255}));

    // Pixels changed without a new version keep the cached texture; a new version shows them.
    picture->set(0, 0, {0, 0, 0, 255});
    picture->set(1, 0, {0, 0, 0, 255});
    renderer.render();
    EXPECT_TRUE(rgbNear(at(10, 10), kRed));
    // The version is the only sign that the pixels changed, so code that edits a picture already
    // drawn must raise it.
    picture->version++;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(10, 10), kBlack));
    // The new texture replaced the old one instead of joining it.
    EXPECT_EQ(renderer.cachedPictureCount(), 1u);

    // A wide picture keeping its aspect leaves bands above and below; a circle crops it.
    image.picture = Picture::make(2, 1, {255, 255, 255, 255}, "wide");
    image.preserveAspect = true;
    image.color = {255, 255, 255, 255};
    renderer.render();
    EXPECT_TRUE(rgbNear(at(100, 20), kBlack));
    EXPECT_TRUE(rgbNear(at(100, 100), {255, 255, 255, 255}));
    image.preserveAspect = false;
    image.shape = ImageShape::Ellipse;
    renderer.render();
    EXPECT_TRUE(rgbNear(at(5, 5), kBlack));
    EXPECT_TRUE(rgbNear(at(100, 100), {255, 255, 255, 255}));

    // A dropped picture's texture goes; a picture with the wrong byte count is reported, not drawn.
    picture.reset();
    renderer.render();
    EXPECT_EQ(renderer.cachedPictureCount(), 1u);
    LogCapture log(engine.log());
    // Claims 8 by 8 but never gets any pixel bytes. It is rendered twice to show that the error is
    // logged once and not on every frame.
    auto broken = std::make_shared<Picture>();
    broken->width = broken->height = 8;
    broken->name = "broken";
    image.picture = broken;
    renderer.render();
    renderer.render();
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "broken"));
}

TEST_F(RenderTest, ASmallPictureDrawnLargeInACircleKeepsItsPixelsInPlace) {
    // Many triangles sample a 4x4 checkerboard; every cell centre inside the circle keeps its
    // colour.
    auto checker = Picture::make(4, 4, {255, 255, 255, 255}, "checker");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) checker->set(x, y, kBlack);
    auto o = box(engine, "avatar", {0, 0}, {200, 200}, {255, 255, 255, 255});
    auto& image = *o->GetComponent<Image>();
    image.picture = checker;
    image.shape = ImageShape::Ellipse;
    // The missing thousandth is a slice of 0.36 degrees at the top, under a pixel wide even at the
    // rim. The nearest sample columns are 95 and 105, so no sample falls into it.
    for (float amount : {1.0f, 0.999f}) {  // a radial fill cuts the circle into more triangles
        image.fillMethod = FillMethod::Radial360;
        image.fillAmount = amount;
        renderer.render();
        // Points 5 pixels in from each cell's corners and its centre, where inside the circle.
        std::vector<int> along;
        // Gives 5, 25, 45, 55, 75 and so on up to 195. Staying 5 pixels from the cell borders
        // avoids columns and rows where two cells might blend.
        for (int cell = 0; cell < 4; ++cell)
            for (int inset : {5, 25, 45})
                along.push_back(cell * 50 + inset);
        for (int y : along)
            for (int x : along) {
                // The circle's radius is 100. Keeping to 90 leaves its smoothed edge out of the
                // check.
                if ((x - 100) * (x - 100) + (y - 100) * (y - 100) > 90 * 90) continue;
                // Integer division finds the cell: (55, 5) is in column 1, row 0, an odd sum, so
                // black.
                Color expected = (x / 50 + y / 50) % 2 ? kBlack : Color{255, 255, 255, 255};
                EXPECT_TRUE(rgbNear(at(x, y), expected)) << x << "," << y << " fill " << amount;
            }
    }
}

TEST_F(RenderTest, LabelTextStaysInItsRectAndFollowsItsAlignment) {
    auto o = engine.CreateObject("label");
    o->rect() = RectTransform::topLeft({20, 50}, {160, 60});
    auto& label = o->AddComponent<Label>();
    label.text = "Hi";
    label.fontSize = 40;
    label.bold = true;
    label.color = kYellow;
    const PixelRect rect{20, 50, 160, 60};

    label.align = TextAlign::Left;
    renderer.render();
    ColourCount left = countColour(target, kYellow, rect, 2);
    EXPECT_GT(left.inside, 40);
    // Four strips surround the label: above, below, left and right. Together they cover everything
    // outside its rectangle, and not one pixel there may change.
    EXPECT_EQ(paintedPixels(target, {0, 0, 200, 50}) + paintedPixels(target, {0, 110, 200, 90}) +
                  paintedPixels(target, {0, 50, 20, 60}) + paintedPixels(target, {180, 50, 20, 60}),
              0);

    label.align = TextAlign::Right;
    renderer.render();
    ColourCount right = countColour(target, kYellow, rect, 2);
    // Compares the average column of the text pixels, so the check doesn't depend on the exact
    // glyph shapes. The text has to move by more than 60 pixels.
    EXPECT_GT(right.meanX, left.meanX + 60);

    // Text longer than the rect wraps or is cut at its edges, never drawn outside.
    label.text = "Supercalifragilistic expialidocious";
    renderer.render();
    // A changing text (a countdown) keeps one texture, not one per value it showed.
    EXPECT_EQ(renderer.cachedTextCount(), 1u);
    // The wider tolerance also catches slightly blended yellow outside the rectangle.
    EXPECT_EQ(countColour(target, kYellow, rect, 40).outside, 0);
    EXPECT_EQ(paintedPixels(target, {0, 0, 20, 200}) + paintedPixels(target, {180, 0, 20, 200}), 0);
}

TEST_F(RenderTest, RotatedTextTurnsWithItsObject) {
    auto o = engine.CreateObject("label");
    o->rect() = RectTransform::centered({0, 0}, {180, 40});
    auto& label = o->AddComponent<Label>();
    label.text = "WWWWWW";
    label.fontSize = 30;
    // Measures the box around everything drawn. The minimums start past the target and the
    // maximums before it, so the first painted pixel sets all four. Each side is last minus first,
    // one less than the number of pixels.
    auto bounds = [&] {
        int x0 = 200, x1 = -1, y0 = 200, y1 = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (!closeRgb(at(x, y), kBlack, 0)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                    y1 = std::max(y1, y);
                }
        return std::pair{x1 - x0, y1 - y0};
    };
    renderer.render();
    auto [flatW, flatH] = bounds();
    EXPECT_GT(flatW, 2 * flatH);
    o->rect().rotationZ = 90;
    renderer.render();
    auto [turnedW, turnedH] = bounds();
    EXPECT_GT(turnedH, 2 * turnedW);
    // A quarter turn swaps width and height; a few pixels of difference are allowed for smoothed
    // edges.
    EXPECT_NEAR(turnedH, flatW, 3);
}

TEST_F(RenderTest, InputFieldShowsItsTextOrItsHintInTheMutedColour) {
    auto o = engine.CreateObject("field");
    o->rect() = RectTransform::topLeft({0, 50}, {200, 60});
    auto& field = o->AddComponent<InputField>();
    auto& style = o->AddComponent<Label>();  // styles the field's text; its own text is not drawn
    style.text = "never shown";
    style.color = {255, 255, 255, 255};
    style.fontSize = 30;
    style.align = TextAlign::Left;
    field.placeholder = "Name";
    const PixelRect rect{0, 50, 200, 60};

    // The fixture builds its renderer without options, so the defaults hold the hint colour it
    // uses.
    const Color hint = RendererOptions{}.hintColor;
    renderer.render();
    EXPECT_GT(countColour(target, hint, rect, 2).inside, 20);
    // White is the style's own colour. None of it may appear while the field is empty, neither as
    // the hint nor as the label's text.
    EXPECT_EQ(countColour(target, {255, 255, 255, 255}, rect, 2).inside, 0);

    field.contentType = ContentType::Password;
    field.setText("abc");
    renderer.render();
    EXPECT_GT(countColour(target, {255, 255, 255, 255}, rect, 2).inside, 20);
    // Once the field holds text the hint is gone, password or not.
    EXPECT_EQ(countColour(target, hint, rect, 2).inside, 0);
    // Only the bullets of three characters: far fewer pixels than "never shown" would paint.
    EXPECT_EQ(paintedPixels(target, {100, 50, 100, 60}), 0);

    // Text wider than the field stays on one line and shows its end, where the typing is.
    field.contentType = ContentType::Standard;
    field.setText("a long name that does not fit");
    renderer.render();
    // Finds the extent of what is drawn. The starting values lie outside any result, so the first
    // painted pixel replaces them.
    int top = 200, bottom = -1, right = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (!closeRgb(at(x, y), kBlack, 0))
                top = std::min(top, y), bottom = std::max(bottom, y), right = std::max(right, x);
    EXPECT_LT(bottom - top, 35);  // one line of 30-pixel text
    EXPECT_GT(right, 170);        // up to the padding at the right edge
    EXPECT_LT(right, 184);
    EXPECT_EQ(paintedPixels(target, {0, 0, 16, 200}), 0);  // cut at the left padding
}

TEST(RenderLetterbox, BarsKeepTheClearColourAndNothingDrawsOverThem) {
    Engine engine(canvas(100, 200));
    // The height limits the scale: 200 / 200 = 1 against 400 / 100 = 4.
    OffscreenTarget target(400, 200, engine.log());
    RendererOptions options;
    options.clearColor = {255, 0, 255, 255};
    options.canvasColor = {40, 40, 40, 255};
    SceneRenderer renderer(engine, target, options);
    auto big = engine.CreateObject("past the edges");
    // 300 wide on a 100-wide canvas, it sticks out by 100 on both sides and would reach target x
    // 50 to 350 if it weren't clipped. Its height is 100, so row 10 is left to the canvas colour.
    big->rect() = RectTransform::centered({0, 0}, {300, 100});
    big->AddComponent<Image>().color = kGreen;
    renderer.render();

    // The canvas is 100x200 at scale 1, centred: x 150..249.
    EXPECT_TRUE(rgbNear(target.pixel(10, 100), options.clearColor));
    // 149 and 250 are the bar pixels right beside the canvas, and 150 and 249 its first and last
    // columns, so a clip that is off by one pixel fails on one side or the other.
    EXPECT_TRUE(rgbNear(target.pixel(149, 100), options.clearColor));
    EXPECT_TRUE(rgbNear(target.pixel(250, 100), options.clearColor));
    EXPECT_TRUE(rgbNear(target.pixel(390, 10), options.clearColor));
    EXPECT_TRUE(rgbNear(target.pixel(150, 100), kGreen));
    EXPECT_TRUE(rgbNear(target.pixel(249, 100), kGreen));
    EXPECT_TRUE(rgbNear(target.pixel(200, 10), options.canvasColor));

    Vec2 p = renderer.mapping().pixelToCanvas(150, 0);
    // The first canvas pixel maps to its centre, half a unit in, rather than to its corner.
    EXPECT_NEAR(p.x, 0.5f, 1e-4);
    EXPECT_NEAR(p.y, 0.5f, 1e-4);
    EXPECT_FALSE(renderer.mapping().insideCanvas(renderer.targetToCanvas({20, 20})));
}

TEST_F(RenderTest, CaptureWritesAPngThatReadsBackWithTheSameColours) {
    box(engine, "red", {0, 0}, {100, 200}, kRed);
    box(engine, "blue", {100, 0}, {100, 100}, {10, 20, 230, 255});
    renderer.render();
    TempDir dir;
    auto file = dir.path / "frame.png";
    ASSERT_TRUE(renderer.captureToPng(file));
    auto back = loadPicture(file, engine.log());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 200);
    ASSERT_EQ(back->height, 200);
    // One point each on red, blue and the bare background, plus the last column and row of red.
    // PNG loses nothing, so the tolerance is 0.
    for (auto [x, y] : {std::pair{5, 5}, {150, 50}, {150, 150}, {99, 199}})
        EXPECT_TRUE(rgbNear(back->get(x, y), at(x, y), 0)) << x << "," << y;

    // Capturing starts after the successful write, so the error found below comes from the failed
    // one.
    LogCapture log(engine.log());
    // The folders don't exist and aren't created. The call returns false and logs the file's name,
    // without throwing.
    EXPECT_FALSE(renderer.captureToPng(dir.path / "missing" / "folder" / "frame.png"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "frame.png"));
}

TEST(RenderDeterminism, TwoRendersOfTheSameSceneAreByteIdentical) {
    TempDir dir;
    // Engine, target and renderer are built anew on each call, so the second run can't profit from
    // anything the first one cached.
    auto renderOnce = [&](const std::filesystem::path& file) {
        Engine engine(canvas(300, 400));
        // 300 by 400 onto 240 by 320 is a scale of 0.8, so many edges fall between pixels and the
        // smoothing has to repeat exactly as well.
        OffscreenTarget target(240, 320, engine.log());
        SceneRenderer renderer(engine, target);
        auto panel = box(engine, "panel", {20, 20}, {260, 360}, {30, 90, 160, 255});
        panel->GetComponent<Image>()->shape = ImageShape::RoundedRectangle;
        panel->GetComponent<Image>()->cornerRadius = 24;
        auto dial = box(engine, "dial", {80, 60}, {140, 140}, {250, 200, 40, 255}, panel);
        dial->GetComponent<Image>()->shape = ImageShape::Ellipse;
        dial->GetComponent<Image>()->fillMethod = FillMethod::Radial360;
        dial->GetComponent<Image>()->fillAmount = 0.37f;
        auto title = engine.CreateObject("title", panel);
        title->rect() = RectTransform::topLeft({10, 240}, {240, 60});
        title->rect().rotationZ = -8;
        auto& label = title->AddComponent<Label>();
        label.text = "Ludo 1-2-3";
        label.fontSize = 34;
        auto pic = box(engine, "pic", {40, 300}, {60, 40}, {255, 255, 255, 200}, panel);
        auto picture = Picture::make(3, 2, {200, 50, 50, 255});
        // A half-transparent pixel, under a tint that is itself partly transparent, brings
        // blending into the comparison.
        picture->set(1, 1, {20, 200, 20, 128});
        pic->GetComponent<Image>()->picture = picture;
        renderer.render();
        EXPECT_TRUE(renderer.captureToPng(file));
        return target.snapshot().rgba;
    };
    auto first = renderOnce(dir.path / "a.png");
    auto second = renderOnce(dir.path / "b.png");
    EXPECT_TRUE(first == second);
    // The files must match too, so the encoder may not write anything that varies from run to run.
    // Both captures were checked inside the lambda, so this doesn't compare two files that failed
    // to be written.
    EXPECT_EQ(fileBytes(dir.path / "a.png"), fileBytes(dir.path / "b.png"));
}

TEST(RenderFonts, AMissingFontIsLoggedOnceAndTheRestIsStillDrawn) {
    TempDir dir;  // an empty folder: no fonts in it
    Engine engine(canvas(200, 200));
    // Installed before the renderer is built, so an error logged during construction would be
    // counted as well.
    LogCapture log(engine.log());
    OffscreenTarget target(200, 200, engine.log());
    RendererOptions options;
    options.fontDir = dir.path;
    SceneRenderer renderer(engine, target, options);
    box(engine, "box", {0, 0}, {50, 50}, kRed);
    auto text = engine.CreateObject("text");
    text->rect() = RectTransform::topLeft({0, 100}, {200, 100});
    text->AddComponent<Label>().text = "hello";
    renderer.render();
    renderer.render();
    EXPECT_TRUE(rgbNear(target.pixel(10, 10), kRed));
    EXPECT_EQ(paintedPixels(target, {0, 100, 200, 100}), 0);
    // Two frames were drawn, so a count of 1 means the missing font isn't reported again on each
    // frame.
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "DejaVuSans.ttf"));
}

TEST(RenderHook, TheEngineDrawsEachFrameThroughTheRenderer) {
    Engine engine(canvas(100, 100));
    // Half the canvas size: the 50-wide box covers target columns 0 to 24, so column 5 is blue and
    // column 45 stays black.
    OffscreenTarget target(50, 50, engine.log());
    {
        SceneRenderer renderer(engine, target);
        renderer.attachToEngine();
        auto o = box(engine, "half", {0, 0}, {50, 100}, kBlue);
        // The test never calls `render` itself; the pixels appear only because the step runs the
        // hook.
        engine.Step();
        EXPECT_TRUE(rgbNear(target.pixel(5, 25), kBlue));
        EXPECT_TRUE(rgbNear(target.pixel(45, 25), kBlack));
        o->GetComponent<Image>()->color = kRed;
        engine.Step();
        EXPECT_TRUE(rgbNear(target.pixel(5, 25), kRed));
    }
    // The renderer is gone and has taken its hook with it: frames still run.
    engine.Step();
}

TEST(RenderWindow, AWindowTargetDrawsLikeAnOffscreenOne) {
    Engine engine(canvas(100, 100));
    WindowOptions options;
    options.width = options.height = 100;
    options.resizable = false;
    options.vsync = false;
    WindowTarget window(options, engine.log());
    // A machine without a usable display can't open a window; the test is then skipped rather than
    // failed.
    if (!window.valid()) GTEST_SKIP() << "no window on this video driver";
    SceneRenderer renderer(engine, window);
    box(engine, "red", {0, 0}, {50, 100}, kRed);
    renderer.render();
    TempDir dir;
    // The window is checked through a captured file rather than by reading its pixels directly, as
    // the offscreen tests do.
    ASSERT_TRUE(renderer.captureToPng(dir.path / "window.png"));
    auto back = loadPicture(dir.path / "window.png", engine.log());
    ASSERT_TRUE(back);
    EXPECT_TRUE(rgbNear(back->get(10, 50), kRed));
    EXPECT_TRUE(rgbNear(back->get(90, 50), kBlack));
}

namespace {

// The software renderer once drew a large rotated picture as noise (the turned board).
TEST(RenderLarge, ALargeRotatedPictureKeepsItsQuadrants) {
    ludo::Engine engine;
    ludo::OffscreenTarget target(1080, 1920, engine.log());
    ludo::SceneRenderer renderer(engine, target);
    auto picture = ludo::Picture::make(900, 900, {255, 0, 0, 255});
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 900; ++x)
            if (x >= 450 || y >= 450) picture->set(x, y, x >= 450 && y < 450 ? ludo::Color{0, 0, 255, 255} : ludo::Color{0, 255, 0, 255});
    auto board = engine.CreateObject("board");
    board->rect() = ludo::RectTransform::centered({0, 0}, {900, 900});
    board->rect().rotationZ = 90;  // a quarter turn clockwise: the red top-left goes top-right
    board->AddComponent<ludo::Image>().picture = picture;
    renderer.render();
    // Offsets from the middle of the target, with positive `dy` pointing down. At 200 each way the
    // samples lie deep inside a 450-wide quadrant, far from the borders where colours meet.
    auto at = [&](int dx, int dy) { return target.pixel(540 + dx, 960 + dy); };
    EXPECT_EQ(at(200, -200), (ludo::Color{255, 0, 0, 255}));  // was top-left
    EXPECT_EQ(at(200, 200), (ludo::Color{0, 0, 255, 255}));   // was top-right
    EXPECT_EQ(at(-200, 200), (ludo::Color{0, 255, 0, 255}));
    // Both bottom quadrants were green, and after the turn they make up the left half.
    EXPECT_EQ(at(-200, -200), (ludo::Color{0, 255, 0, 255}));
}

}  // namespace

// A window skips frames whose digest matches the last one drawn: every change that shows must
// change the digest, and nothing else may.
TEST_F(RenderTest, TheSceneDigestFollowsWhatIsDrawnAndOnlyThat) {
    auto parent = box(engine, "parent", {10, 10}, {100, 100}, kRed);
    auto child = box(engine, "child", {5, 5}, {20, 20}, kBlue, parent);
    child->AddComponent<Label>().text = "7";
    auto picture = Picture::make(4, 4, {255, 255, 255, 255});
    auto pictured = box(engine, "pictured", {120, 10}, {40, 40}, kGreen);
    pictured->GetComponent<Image>()->picture = picture;
    // The reference for everything below. Asking twice must give the same value, so computing the
    // digest may not change it.
    const std::uint64_t base = renderer.sceneDigest();
    EXPECT_EQ(renderer.sceneDigest(), base);
    engine.Step();
    EXPECT_EQ(renderer.sceneDigest(), base) << "a frame that changes nothing";

    struct Case {
        const char* what;
        // Each undo must restore the scene exactly, because the digest is compared with the first
        // one again. Moving x from 10 to 11 and back is exact in floats.
        std::function<void()> change, undo;
    };
    Image* parentImage = parent->GetComponent<Image>();
    Label* label = child->GetComponent<Label>();
    const Case cases[] = {
        {"parent moved", [&] { parent->rect().anchoredPosition.x += 1; }, [&] { parent->rect().anchoredPosition.x -= 1; }},
        {"child turned", [&] { child->rect().rotationZ = 10; }, [&] { child->rect().rotationZ = 0; }},
        {"child scaled", [&] { child->rect().scale = {1.1f, 1.1f}; }, [&] { child->rect().scale = {1, 1}; }},
        {"colour", [&] { parentImage->color = kGreen; }, [&] { parentImage->color = kRed; }},
        {"fill", [&] { parentImage->fillAmount = 0.5f; }, [&] { parentImage->fillAmount = 1; }},
        {"text", [&] { label->text = "8"; }, [&] { label->text = "7"; }},
        {"hidden", [&] { child->SetActive(false); }, [&] { child->SetActive(true); }},
        {"disabled", [&] { parentImage->setEnabled(false); }, [&] { parentImage->setEnabled(true); }},
        {"picture repainted", [&] { ++picture->version; }, [&] { --picture->version; }},
        {"order", [&] { parent->SetAsLastSibling(); }, [&] { parent->SetAsFirstSibling(); }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_NE(renderer.sceneDigest(), base) << c.what;
        c.undo();
        EXPECT_EQ(renderer.sceneDigest(), base) << c.what << " undone";
    }
    // Comes last because it isn't undone; no later check can compare with the first digest.
    renderer.setClearColor(kBlue);
    EXPECT_NE(renderer.sceneDigest(), base) << "bar colour";
}

// A half turn of a large picture keeps its straight lines straight: the software renderer once
// dropped pieces of it, and the rounding left in a half turn stepped lines by a pixel where the
// pieces met.
TEST(RenderLarge, AHalfTurnedGridKeepsEveryLineWholeAndStraight) {
    constexpr int kSide = 600, kPitch = 40;
    auto grid = Picture::make(kSide, kSide, {255, 255, 255, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (x % kPitch == 3 || y % kPitch == 7) grid->set(x, y, {40, 40, 40, 255});
    Engine engine;
    OffscreenTarget target(1080, 1920, engine.log());
    SceneRenderer renderer(engine, target);
    auto o = engine.CreateObject("grid");
    o->rect() = RectTransform::centered({0, 0}, {kSide, kSide});
    o->rect().rotationZ = 180;
    o->AddComponent<Image>().picture = grid;
    renderer.render();
    // Lines have a red value of 40 and the rest 255, so 128 separates them even if an edge is
    // slightly blended.
    auto dark = [&](int x, int y) { return target.pixel(x, y).r < 128; };
    // The grid's top-left pixel on the target: 540 - 300 = 240 and 960 - 300 = 660.
    const int x0 = 540 - kSide / 2, y0 = 960 - kSide / 2;
    int fullRows = 0, fullColumns = 0, lit = 0;
    for (int y = y0; y < y0 + kSide; ++y) {
        bool full = true;
        for (int x = x0; x < x0 + kSide; ++x) {
            // One light pixel disqualifies the row, so a line with a gap, or one that steps to the
            // next row partway, isn't counted.
            full = full && dark(x, y);
            lit += !dark(x, y);
        }
        fullRows += full;
    }
    for (int x = x0; x < x0 + kSide; ++x) {
        bool full = true;
        for (int y = y0; y < y0 + kSide; ++y) full = full && dark(x, y);
        fullColumns += full;
    }
    // 600 / 40 = 15 whole lines. A doubled line would give more, a broken one fewer.
    EXPECT_EQ(fullRows, kSide / kPitch);
    EXPECT_EQ(fullColumns, kSide / kPitch);
    // And the white between the lines is all there: nothing of the picture is lost.
    EXPECT_EQ(lit, (kSide - kSide / kPitch) * (kSide - kSide / kPitch));
}
