// An input field's caret, selection and blink, and a scroll view's clipping, as drawn offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"

using namespace ludo;

namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};

bool same(Color a, Color b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

EngineOptions square() {
    EngineOptions o;
    o.canvasSize = {200, 200};
    return o;
}

class FieldLook : public ::testing::Test {
protected:
    Engine engine{square()};
    OffscreenTarget target{200, 200, engine.log()};
    SceneRenderer renderer{engine, target};
    InputField* field = nullptr;

    void SetUp() override {
        auto o = engine.CreateObject("field");
        o->rect() = RectTransform::topLeft({0, 50}, {200, 60});
        field = &o->AddComponent<InputField>();
        auto& style = o->AddComponent<Label>();
        style.color = kWhite;
        style.fontSize = 30;
        style.align = TextAlign::Left;
    }

    // The columns the blinking caret covers: the frame with it against the frame half a second
    // later without it. -1 when nothing blinks.
    std::pair<int, int> caretColumns() {
        renderer.render();
        Picture shown = target.snapshot();
        engine.Step(0.6);
        renderer.render();
        Picture hidden = target.snapshot();
        int lo = -1, hi = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * 200 + x) * 4;
                if (shown.rgba[i] == hidden.rgba[i] && shown.rgba[i + 1] == hidden.rgba[i + 1] &&
                    shown.rgba[i + 2] == hidden.rgba[i + 2])
                    continue;
                lo = lo < 0 ? x : std::min(lo, x);
                hi = std::max(hi, x);
            }
        engine.Step(0.4);  // back in the shown half, for the next measure
        return {lo, hi};
    }

    // The rightmost and leftmost columns painted inside the field.
    std::pair<int, int> paintedColumns() {
        renderer.render();
        int lo = 200, hi = -1;
        for (int y = 50; y < 110; ++y)
            for (int x = 0; x < 200; ++x)
                if (!same(target.pixel(x, y), kBlack, 0)) lo = std::min(lo, x), hi = std::max(hi, x);
        return {lo, hi};
    }
};

}  // namespace

TEST_F(FieldLook, CaretSitsAtItsCharacterAndKeepsInsideTheField) {
    const int pad = 16;  // the renderer's default padding
    // Unfocused, nothing blinks.
    field->setText("abc");
    EXPECT_EQ(caretColumns().first, -1);

    field->ActivateInputField();  // caret at the end
    const int textRight = paintedColumns().second;
    auto [endLo, endHi] = caretColumns();
    EXPECT_NEAR((endLo + endHi) / 2.0, textRight, 3);
    EXPECT_LE(endHi - endLo, 4);  // a thin bar

    field->moveCaretTo(0);
    auto [homeLo, homeHi] = caretColumns();
    EXPECT_NEAR((homeLo + homeHi) / 2.0, pad, 2);

    field->moveCaretTo(1);
    auto [midLo, midHi] = caretColumns();
    EXPECT_GT(midLo, homeHi);
    EXPECT_LT(midHi, endLo);

    // Text wider than the field: at its end the text shows its end; at Home it slides back so
    // its first letter and the caret are inside.
    field->setText("a long name that does not fit");
    auto [lo, hi] = caretColumns();
    EXPECT_NEAR((lo + hi) / 2.0, 200 - pad, 3);
    field->moveCaretTo(0);
    EXPECT_NEAR(paintedColumns().first, pad, 3);
    auto [startLo, startHi] = caretColumns();
    EXPECT_NEAR((startLo + startHi) / 2.0, pad, 2);
}

TEST_F(FieldLook, SelectionIsShadedBehindTheText) {
    const Color shade = RendererOptions{}.selectionColor;
    const Color onBlack{static_cast<std::uint8_t>(shade.r * shade.a / 255),
                        static_cast<std::uint8_t>(shade.g * shade.a / 255),
                        static_cast<std::uint8_t>(shade.b * shade.a / 255), 255};
    auto shaded = [&] {
        renderer.render();
        int n = 0, right = -1;
        for (int y = 50; y < 110; ++y)
            for (int x = 0; x < 200; ++x)
                if (same(target.pixel(x, y), onBlack, 2)) ++n, right = std::max(right, x);
        return std::pair{n, right};
    };
    field->setText("abcdef");
    field->ActivateInputField();
    EXPECT_EQ(shaded().first, 0);
    field->moveCaretTo(3, true);  // "def" selected
    auto [partial, partialRight] = shaded();
    EXPECT_GT(partial, 100);
    field->selectAll();
    auto [all, allRight] = shaded();
    EXPECT_GT(all, partial);
    EXPECT_NEAR(allRight, partialRight, 3);  // both run to the end of the text (the caret may cover it)
}

TEST_F(FieldLook, OnlyAFocusedFieldChangesItsDigestOverTime) {
    field->setText("abc");
    const auto idle = renderer.sceneDigest();
    engine.Step(0.7);
    EXPECT_EQ(renderer.sceneDigest(), idle);  // an idle window has nothing to redraw

    field->ActivateInputField();
    const auto shown = renderer.sceneDigest();
    engine.Step(0.6);
    const auto hidden = renderer.sceneDigest();
    EXPECT_NE(shown, hidden);
    // An edit shows the caret steadily again at once.
    engine.input().text("d");
    engine.Step(0.01);
    EXPECT_NE(renderer.sceneDigest(), hidden);
}

TEST_F(FieldLook, ATapPutsTheCaretAtTheNearestCharacterAsDrawn) {
    field->setText("abcdef");
    renderer.render();
    const int right = paintedColumns().second;
    struct Case {
        float x;
        std::size_t caret;
    } cases[] = {{2, 0}, {17, 0}, {static_cast<float>(right) + 2, 6}, {199, 6}};
    for (const Case& c : cases) {
        engine.input().tap({c.x, 80});
        engine.Step(1.0);  // apart, so no double tap
        EXPECT_EQ(field->caretPosition(), c.caret) << "tap at " << c.x;
        renderer.render();
    }
    engine.Step(1.0);
    engine.input().tap({(16 + static_cast<float>(right)) / 2, 80});
    engine.Step();
    EXPECT_GE(field->caretPosition(), 2u);
    EXPECT_LE(field->caretPosition(), 4u);
}

TEST(ScrollClip, ContentIsDrawnOnlyInsideTheViewport) {
    Engine engine(square());
    OffscreenTarget target(200, 200, engine.log());
    SceneRenderer renderer(engine, target);
    auto viewport = engine.CreateObject("viewport");
    viewport->rect() = RectTransform::topLeft({50, 50}, {100, 100});
    auto content = engine.CreateObject("content", viewport);
    content->rect() = RectTransform::topLeft({0, 0}, {100, 300});
    content->AddComponent<Image>().color = kRed;
    auto marker = engine.CreateObject("marker", content);
    marker->rect() = RectTransform::topLeft({0, 200}, {100, 50});
    marker->AddComponent<Image>().color = kBlue;
    auto& scroll = viewport->AddComponent<ScrollRect>();
    scroll.content = content;
    // Drawn after the view and outside it: not clipped.
    auto after = engine.CreateObject("after");
    after->rect() = RectTransform::topLeft({0, 180}, {200, 20});
    after->AddComponent<Image>().color = kWhite;

    struct Probe {
        int x, y;
        Color colour;
    };
    auto check = [&](std::initializer_list<Probe> probes, const char* when) {
        renderer.render();
        for (const Probe& p : probes)
            EXPECT_TRUE(same(target.pixel(p.x, p.y), p.colour)) << when << " at " << p.x << "," << p.y;
    };
    check({{100, 45, kBlack}, {100, 55, kRed}, {100, 145, kRed}, {100, 155, kBlack}, {45, 100, kBlack},
           {100, 175, kBlack}, {100, 190, kWhite}},
          "at the top");
    scroll.setScrollOffset(150);  // the marker (content 200..250) now at canvas 100..150
    check({{100, 95, kRed}, {100, 105, kBlue}, {100, 145, kBlue}, {100, 155, kBlack}}, "scrolled");
    // With the view's clipping gone (its component disabled) the content spills out.
    scroll.setEnabled(false);
    check({{100, 155, kRed}, {100, 45, kRed}}, "unclipped");
}
