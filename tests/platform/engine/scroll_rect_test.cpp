// Scroll views: offsets clamped at both ends, the wheel, a drag that scrolls versus a tap that
// clicks, and what is hit outside the viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

using namespace ludo;

namespace {

// A 400-high viewport at canvas (100, 100), 600 wide, over content of ten 100-high rows that
// each hold a button.
struct List {
    ObjectRef viewport, content;
    ScrollRect* scroll = nullptr;
    std::vector<int> clicks = std::vector<int>(10, 0);
};

void build(Engine& e, List& l, int rows = 10) {
    l.viewport = e.CreateObject("viewport");
    l.viewport->rect() = RectTransform::topLeft({100, 100}, {600, 400});
    l.content = e.CreateObject("content", l.viewport);
    RectTransform c;
    c.anchorMin = {0, 0};
    c.anchorMax = {1, 0};
    c.pivot = {0.5f, 0};
    c.sizeDelta = {0, 100.0f * rows};
    l.content->rect() = c;
    for (int i = 0; i < rows; ++i) {
        auto row = e.CreateObject("row", l.content);
        row->rect() = RectTransform::topLeft({0, 100.0f * i}, {600, 100});
        row->AddComponent<Button>().onClick.add([&l, i] { ++l.clicks[static_cast<std::size_t>(i)]; });
    }
    l.scroll = &l.viewport->AddComponent<ScrollRect>();
    l.scroll->content = l.content;
}

}  // namespace

TEST(ScrollRect, OffsetIsClampedToTheContent) {
    struct Case {
        int rows;
        float set, expected;
    } cases[] = {
        {10, -50, 0}, {10, 250, 250}, {10, 600, 600}, {10, 900, 600},
        {3, 50, 0},  // shorter than the viewport: nothing to scroll
    };
    for (const Case& c : cases) {
        Engine e;
        List l;
        build(e, l, c.rows);
        l.scroll->setScrollOffset(c.set);
        EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), c.expected) << c.rows << " rows, set " << c.set;
        EXPECT_FLOAT_EQ(l.content->rect().anchoredPosition.y, -c.expected);
    }

    // Content that shrinks is clamped again on refresh.
    Engine e;
    List l;
    build(e, l);
    l.scroll->setScrollOffset(600);
    l.content->rect().sizeDelta.y = 500;
    l.scroll->refresh();
    EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), 100);
}

TEST(ScrollRect, WheelScrollsTheViewUnderThePoint) {
    Engine e;
    List l;
    build(e, l);
    l.scroll->wheelStep = 120;
    std::vector<float> seen;
    l.scroll->onValueChanged.add([&](float v) { seen.push_back(v); });
    e.input().wheel({300, 300}, 1);   // already at the top
    e.input().wheel({300, 300}, -2);  // towards the bottom
    e.input().wheel({50, 300}, -1);   // outside the view
    e.input().wheel({300, 300}, -10);
    e.input().wheel({300, 300}, 0.5f);
    e.Step();
    EXPECT_EQ(seen, (std::vector<float>{240, 600, 540}));
}

TEST(ScrollRect, DragScrollsAndClicksNothingWhileASmallMoveIsStillATap) {
    Engine e;
    List l;
    build(e, l);
    l.scroll->dragThreshold = 24;
    // A press that wobbles less than the threshold clicks the row it began on.
    e.input().pointerDown({300, 150});
    e.input().pointerMove({305, 165});
    e.input().pointerUp({305, 165});
    e.Step();
    EXPECT_EQ(l.clicks[0], 1);
    EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), 0);

    // A drag up by 250 follows the pointer and clicks nothing, not even where it ends.
    e.input().pointerDown({300, 450});
    e.input().pointerMove({300, 300});
    e.Step();
    EXPECT_TRUE(e.input().dragging());
    EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), 150);
    e.input().pointerMove({300, 200});
    e.input().pointerUp({300, 200});
    e.Step();
    EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), 250);
    EXPECT_FALSE(e.input().dragging());
    EXPECT_EQ(std::count(l.clicks.begin(), l.clicks.end(), 1), 1);  // only the first tap's row

    // Dragging past the end stops at it; a tap afterwards clicks the row now under the point.
    e.input().pointerDown({300, 450});
    e.input().pointerMove({300, -2000});
    e.input().pointerUp({300, -2000});
    e.input().tap({300, 450});  // 350 into the view, offset 600: row 9
    e.Step();
    EXPECT_FLOAT_EQ(l.scroll->scrollOffset(), 600);
    EXPECT_EQ(l.clicks[9], 1);
}

TEST(ScrollRect, RowsOutsideTheViewportAreNotHitAndFadesFollowTheEnds) {
    Engine e;
    auto under = e.CreateObject("under");
    under->rect() = RectTransform::topLeft({0, 0}, {1080, 1920});
    int underClicks = 0;
    under->AddComponent<Button>().onClick.add([&] { ++underClicks; });
    List l;
    build(e, l);
    auto top = e.CreateObject("topFade", l.viewport);
    auto bottom = e.CreateObject("bottomFade", l.viewport);
    l.scroll->topFade = top;
    l.scroll->bottomFade = bottom;
    e.Step();  // Start applies the offset: at the top only the bottom fade shows
    EXPECT_FALSE(top->activeSelf());
    EXPECT_TRUE(bottom->activeSelf());

    // Row 5 lies at canvas y 600..700, below the viewport: the tap goes to what is under it.
    e.input().tap({300, 650});
    e.Step();
    EXPECT_EQ(l.clicks[5], 0);
    EXPECT_EQ(underClicks, 1);

    l.scroll->setScrollOffset(300);
    EXPECT_TRUE(top->activeSelf());
    EXPECT_TRUE(bottom->activeSelf());
    l.scroll->setScrollOffset(600);
    EXPECT_FALSE(bottom->activeSelf());
}
