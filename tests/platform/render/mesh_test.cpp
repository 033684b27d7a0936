// Geometry of what an Image shows and where the canvas sits on a target, without SDL.
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include "platform/render/canvas_mapping.h"

using namespace ludo;

namespace {

constexpr float kPi = 3.14159265358979f;

// The amount may lie outside 0 to 1, since the table also checks clamping. The expected area is in
// square units of the rectangle.
struct FillCase {
    const char* name;
    ImageShape shape;
    LocalRect rect;
    FillMethod method;
    float amount;
    float expectedArea;
};

// Which side of a fill a point lands on: inside any triangle of the list.
bool covers(const std::vector<Vec2>& t, Vec2 p) {
    // Written as `i + 2 < size` so that an empty list ends at once; `size - 2` would wrap round in
    // unsigned arithmetic.
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        auto side = [&](Vec2 a, Vec2 b) {
            // The cross product: its sign tells on which side of the line from `a` to `b` the
            // point lies, and 0 means on the line.
            return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        };
        float s0 = side(t[i], t[i + 1]), s1 = side(t[i + 1], t[i + 2]), s2 = side(t[i + 2], t[i]);
        // Three matching signs put the point inside. Both signs are accepted, so the winding of
        // the triangles does not matter, and a point on an edge counts as covered.
        if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
    }
    return false;
}

}  // namespace

TEST(ImageMesh, FilledAreaFollowsTheAmount) {
    // The second rectangle is off the origin and not square, which catches a fill that ignores the
    // position or mixes up width and height. Its area is 20000, so 0.7 of it is 14000.
    const LocalRect square{0, 0, 100, 100}, wide{10, 20, 200, 100};
    const float ellipse = kPi * 50 * 50;
    // Radial areas follow from the angle. An eighth of a turn in the square runs from the top to a
    // corner: a triangle of 50 * 50 / 2 = 1250. At 0.625 that same triangle is added to half the
    // square, 5000 + 1250 = 6250. Four corners of radius 20 remove (4 - pi) * 400, about 343.
    const FillCase cases[] = {
        {"rect full", ImageShape::Rectangle, square, FillMethod::Horizontal, 1, 10000},
        {"rect empty", ImageShape::Rectangle, square, FillMethod::Radial360, 0, 0},
        {"negative is empty", ImageShape::Rectangle, square, FillMethod::Vertical, -0.5f, 0},
        {"over one is full", ImageShape::Rectangle, square, FillMethod::Radial360, 1.5f, 10000},
        {"horizontal 0.3", ImageShape::Rectangle, square, FillMethod::Horizontal, 0.3f, 3000},
        {"vertical 0.7", ImageShape::Rectangle, wide, FillMethod::Vertical, 0.7f, 14000},
        {"radial eighth of a square", ImageShape::Rectangle, square, FillMethod::Radial360, 0.125f,
         1250},
        {"radial quarter of a wide rect", ImageShape::Rectangle, wide, FillMethod::Radial360, 0.25f,
         5000},
        {"radial 0.6 past half a turn", ImageShape::Rectangle, square, FillMethod::Radial360,
         0.625f, 6250},
        {"radial ellipse 0.3", ImageShape::Ellipse, square, FillMethod::Radial360, 0.3f,
         0.3f * ellipse},
        {"ellipse full", ImageShape::Ellipse, square, FillMethod::Horizontal, 1, ellipse},
        {"ellipse left half", ImageShape::Ellipse, square, FillMethod::Horizontal, 0.5f,
         0.5f * ellipse},
        {"rounded, corners cut", ImageShape::RoundedRectangle, square, FillMethod::Horizontal, 1,
         10000 - (4 - kPi) * 20 * 20},
    };
    for (const auto& c : cases) {
        // The radius of 20 is passed for every shape, but the expected areas allow for it only in
        // the rounded rectangle.
        auto outline = shapeOutline(c.shape, c.rect, 20, 4);
        float area = triangleArea(filledTriangles(outline, c.rect, c.method, c.amount, true));
        // Curves are polygons a fraction of a pixel inside the true outline.
        EXPECT_NEAR(area, c.expectedArea, 0.01f * c.expectedArea + 1) << c.name;
    }
}

TEST(ImageMesh, RadialFillStartsAtTheTopAndTurnsTheGivenWay) {
    const LocalRect r{0, 0, 100, 100};
    auto outline = shapeOutline(ImageShape::Rectangle, r, 0, 1);
    // One point in the middle of each quarter, with y growing downwards. A quarter turn fills
    // exactly one of them.
    const Vec2 topRight{75, 25}, bottomRight{75, 75}, bottomLeft{25, 75}, topLeft{25, 25};
    auto cw = filledTriangles(outline, r, FillMethod::Radial360, 0.25f, true);
    EXPECT_TRUE(covers(cw, topRight));
    EXPECT_FALSE(covers(cw, bottomRight));
    EXPECT_FALSE(covers(cw, bottomLeft));
    EXPECT_FALSE(covers(cw, topLeft));
    auto ccw = filledTriangles(outline, r, FillMethod::Radial360, 0.25f, false);
    EXPECT_TRUE(covers(ccw, topLeft));
    EXPECT_FALSE(covers(ccw, topRight));
    // Three quarters clockwise from the top leave only the last quarter, the top left, empty.
    auto threeQuarters = filledTriangles(outline, r, FillMethod::Radial360, 0.75f, true);
    EXPECT_TRUE(covers(threeQuarters, bottomLeft));
    EXPECT_FALSE(covers(threeQuarters, topLeft));
    // Vertical fills rise from the bottom.
    auto vertical = filledTriangles(outline, r, FillMethod::Vertical, 0.4f, true);
    // 0.4 of 100 fills y from 60 to 100, so 90 is covered and the middle is not.
    EXPECT_TRUE(covers(vertical, {50, 90}));
    EXPECT_FALSE(covers(vertical, {50, 50}));
}

TEST(ImageMesh, RoundedCornersAreClampedToHalfTheShortSide) {
    const LocalRect r{0, 0, 100, 40};
    // A radius past half the height gives a stadium: round ends, straight long sides.
    auto outline = shapeOutline(ImageShape::RoundedRectangle, r, 500, 4);
    auto tris = filledTriangles(outline, r, FillMethod::Horizontal, 1, true);
    // The radius of 500 is cut to 20, half the height. That leaves a 60 by 40 middle and two half
    // circles, 2400 + 1257 in all.
    EXPECT_NEAR(triangleArea(tris), 60 * 40 + kPi * 20 * 20, 20);
    EXPECT_TRUE(covers(tris, {50, 1}));
    // The corner's arc is centred on (20, 20); this point is about 25 away, beyond the radius of
    // 20.
    EXPECT_FALSE(covers(tris, {2, 2}));
}

TEST(ImageMesh, TextQuadIsClippedToItsRect) {
    // The quad runs from x = -50 to 150, and the part from 0 to 100 at a height of 20 survives.
    // The triangle below lies wholly to the right, so nothing of it is left.
    auto tris = clippedToRect({{-50, 10}, {150, 10}, {150, 30}, {-50, 30}}, {0, 0, 100, 100});
    EXPECT_NEAR(triangleArea(tris), 100 * 20, 0.01f);
    EXPECT_TRUE(clippedToRect({{200, 0}, {300, 0}, {300, 10}}, {0, 0, 100, 100}).empty());
}

TEST(ImageMesh, PreservedAspectIsCentredInside) {
    LocalRect fitted = fitAspect({0, 0, 100, 100}, 200, 100);
    // Twice as wide as high, the content takes the full width and 50 of the height; the spare 50
    // is split evenly above and below.
    EXPECT_FLOAT_EQ(fitted.y, 25);
    EXPECT_FLOAT_EQ(fitted.w, 100);
    EXPECT_FLOAT_EQ(fitted.h, 50);
}

TEST(CanvasMapping, KeepsAspectAndCentresTheCanvas) {
    struct Case {
        int w, h;
        float scale;
        Vec2 offset;
        PixelRect viewport;
    } cases[] = {
        {1080, 1920, 1.0f, {0, 0}, {0, 0, 1080, 1920}},
        {540, 960, 0.5f, {0, 0}, {0, 0, 540, 960}},
        {1920, 1080, 0.5625f, {656.25f, 0}, {656, 0, 608, 1080}},  // bars left and right
        {1080, 2400, 1.0f, {0, 240}, {0, 240, 1080, 1920}},        // bars above and below
    };
    for (const auto& c : cases) {
        CanvasMapping m({1080, 1920}, c.w, c.h);
        EXPECT_FLOAT_EQ(m.scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_NEAR(m.offset().x, c.offset.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(m.offset().y, c.offset.y, 1e-3) << c.w << "x" << c.h;
        EXPECT_EQ(m.viewport(), c.viewport) << c.w << "x" << c.h;
        // Target pixels map back onto the canvas points they show.
        Vec2 p{333, 777};
        // There and back through the fractional offset; the tolerance covers only float rounding.
        Vec2 back = m.toCanvas(m.toTarget(p));
        EXPECT_NEAR(back.x, p.x, 1e-2);
        EXPECT_NEAR(back.y, p.y, 1e-2);
    }
    CanvasMapping wide({1080, 1920}, 1920, 1080);
    EXPECT_FALSE(wide.insideCanvas(wide.pixelToCanvas(10, 500)));  // on the left bar
    EXPECT_TRUE(wide.insideCanvas(wide.pixelToCanvas(960, 540)));
    Vec2 centre = wide.pixelToCanvas(960, 540);
    // A pixel is mapped by its centre: (960.5 - 656.25) / 0.5625 is about 540.9, hence the
    // tolerance of 1.
    EXPECT_NEAR(centre.x, 540, 1);
    EXPECT_NEAR(centre.y, 960, 1);
    // A target with no pixels maps nothing and does not divide by zero.
    CanvasMapping none({1080, 1920}, 0, 0);
    EXPECT_EQ(none.toCanvas({5, 5}), (Vec2{0, 0}));
}
