// The procedural art checked by what a player would see at known pixels, not by golden images.
#include "platform/render/art/art.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace ludo;
using namespace ludo::art;

namespace {

// Compares red, green and blue, each within the tolerance inclusive: 100 against 112 passes at the
// default 12, 113 does not. Alpha is left out, so a test that cares about opacity must check `.a`
// itself.
bool near(Color a, Color b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string str(Color c) {
    return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           "," + std::to_string(c.a) + ")";
}

// The cast truncates, so a point at 15.9 reads pixel 15.
Color at(const Picture& p, Vec2 v) { return p.get(static_cast<int>(v.x), static_cast<int>(v.y)); }

// Connected regions (4-neighbour) of opaque dark pixels.
int darkBlobs(const Picture& p) {
    // One flag per pixel, row by row. A pixel is flagged when it is pushed, not when it is popped,
    // so it enters the stack once even if several neighbours reach it.
    std::vector<char> seen(static_cast<std::size_t>(p.width) * p.height, 0);
    auto dark = [&](int x, int y) {
        Color c = p.get(x, y);
        // Mostly opaque, with an average channel below 80: (100, 100, 30) sums to 230 and is dark,
        // (80, 80, 80) sums to 240 and is not.
        return c.a > 128 && c.r + c.g + c.b < 3 * 80;
    };
    int blobs = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The first unseen dark pixel in scan order opens a new region. The loop below then
            // flags the whole region, so later pixels of it are skipped here.
            if (seen[y * p.width + x] || !dark(x, y)) continue;
            ++blobs;
            stack.push_back({x, y});
            seen[y * p.width + x] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
                for (int k = 0; k < 4; ++k) {
                    // Bounds come before the index: stepping left from x = 0 in row 1 would
                    // otherwise read the flag of the last pixel in row 0.
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= p.width || ny[k] >= p.height) continue;
                    if (seen[ny[k] * p.width + nx[k]] || !dark(nx[k], ny[k])) continue;
                    seen[ny[k] * p.width + nx[k]] = 1;
                    stack.push_back({nx[k], ny[k]});
                }
            }
        }
    return blobs;
}

// The name labels failures and also selects the kind in the round-shape test, so renaming one here
// means renaming it there.
struct Maker {
    const char* name;
    std::function<PicturePtr()> make;
};

const std::vector<Maker>& everyKind() {
    // Holds functions rather than finished pictures, so a test can ask for the same kind twice and
    // compare the results. The list is built once, on the first call.
    static const std::vector<Maker> makers = {
        {"board", [] { return boardPicture(standardBoardArtSpec(), 300); }},
        {"pawn", [] { return pawnPicture(pawnColor(2), 64); }},
        {"joint", [] { return jointPawnPicture(pawnColor(1), 64); }},
        {"highlight", [] { return tapHighlightPicture(64); }},
        {"dice", [] { return diceFacePicture(5, 64); }},
        {"roll", [] { return diceRollFrames(64, 3).back(); }},
        {"ring", [] { return turnRingPicture(64); }},
        {"avatar", [] { return avatarPicture(3, 64); }},
        {"emoji", [] { return emojiPicture(7, 64); }},
        {"lock", [] { return homeLockPicture(64); }},
        {"crown", [] { return crownPicture(64); }},
        {"badge", [] { return placeBadgePicture(2, 64); }},
        {"left", [] { return playerLeftPicture(64); }},
        {"bubble", [] { return chatBubblePicture(120, 60); }},
        {"ribbon", [] { return ribbonPicture(120, 40); }},
    };
    return makers;
}

}  // namespace

TEST(Art, EveryPictureHasItsSizeAndTheSameBytesEachTime) {
    for (const Maker& m : everyKind()) {
        PicturePtr a = m.make(), b = m.make();
        // Fatal, because the checks below dereference both pictures.
        ASSERT_TRUE(a && b) << m.name;
        EXPECT_EQ(a->rgba.size(), static_cast<std::size_t>(a->width) * a->height * 4) << m.name;
        EXPECT_EQ(a->rgba, b->rgba) << m.name;
        // Something is drawn: no picture is blank.
        bool anyOpaque = false;
        // Alpha is the fourth byte of each pixel, so the loop visits bytes 3, 7, 11 and so on. One
        // fully opaque pixel is enough.
        for (std::size_t i = 3; i < a->rgba.size(); i += 4) anyOpaque |= a->rgba[i] == 255;
        EXPECT_TRUE(anyOpaque) << m.name;
    }
    EXPECT_EQ(pawnPicture(pawnColor(0), 48)->width, 48);
    EXPECT_EQ(chatBubblePicture(90, 40)->height, 40);
}

TEST(Art, RoundShapesLeaveTheCornersTransparent) {
    // Must match the names in `everyKind` exactly; a name with no match there checks nothing.
    const std::set<std::string> round = {"pawn", "joint", "highlight", "ring", "avatar",
                                         "emoji", "badge", "left"};
    for (const Maker& m : everyKind()) {
        if (!round.count(m.name)) continue;
        PicturePtr p = m.make();
        const int w = p->width - 1, h = p->height - 1;
        // The first corner is spelled as a `std::pair` so the list's element type can be deduced;
        // the bare braces after it convert to that type.
        for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
            EXPECT_EQ(p->get(x, y).a, 0) << m.name << " at " << x << "," << y;
    }
}

TEST(BoardArt, StandardLayoutIsOneClosedLoopWithHomeColumnsOffIt) {
    const BoardArtSpec spec = standardBoardArtSpec();
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < 52; ++i) {
        // The modulo closes the loop: cell 51 is compared with cell 0.
        Cell a = spec.track[i], b = spec.track[(i + 1) % 52];
        cells.insert({a.col, a.row});
        // One step, straight or round an inner corner.
        EXPECT_EQ(std::max(std::abs(a.col - b.col), std::abs(a.row - b.row)), 1) << "track " << i;
        // The centre is the 3 by 3 block of columns and rows 6 to 8.
        const bool inCentre = a.col >= 6 && a.col <= 8 && a.row >= 6 && a.row <= 8;
        EXPECT_FALSE(inCentre) << "track " << i;
    }
    // The set drops duplicates, so 52 entries mean that the loop visits no cell twice.
    EXPECT_EQ(cells.size(), 52u);
    const Cell bases[4] = {{0, 9}, {0, 0}, {9, 0}, {9, 9}};  // bottom-left, then clockwise
    for (int p = 0; p < 4; ++p) {
        const BoardPositionArt& pos = spec.positions[p];
        EXPECT_EQ(pos.baseOrigin, bases[p]) << p;
        // Starts lie a quarter of the loop apart, at track cells 0, 13, 26 and 39.
        EXPECT_EQ(pos.start, spec.track[13 * p]) << p;
        // The start cell touches its own base.
        const int dc = pos.start.col < pos.baseOrigin.col ? pos.baseOrigin.col - pos.start.col
                       : pos.start.col >= pos.baseOrigin.col + 6 ? pos.start.col - pos.baseOrigin.col - 5 : 0;
        const int dr = pos.start.row < pos.baseOrigin.row ? pos.baseOrigin.row - pos.start.row
                       : pos.start.row >= pos.baseOrigin.row + 6 ? pos.start.row - pos.baseOrigin.row - 5 : 0;
        EXPECT_EQ(dc + dr, 1) << p;
        // The home column leaves the track beside its entry cell and walks to the centre.
        const Cell entry = spec.track[(13 * p + 50) % 52];
        // The sum of both differences is 1 only for cells that share a side, so unlike the track,
        // a home column may not begin or continue diagonally.
        EXPECT_EQ(std::abs(entry.col - pos.home[0].col) + std::abs(entry.row - pos.home[0].row), 1) << p;
        for (int i = 0; i < 5; ++i) {
            // `cells` holds the whole track by now, so a count of 0 keeps the home column off it.
            EXPECT_EQ(cells.count({pos.home[i].col, pos.home[i].row}), 0u) << p << "/" << i;
            if (i == 0) continue;
            EXPECT_EQ(std::abs(pos.home[i].col - pos.home[i - 1].col) + std::abs(pos.home[i].row - pos.home[i - 1].row), 1);
        }
        const Cell last = pos.home[4];
        // Distance 2 from (7, 7) is the ring just outside the 3 by 3 centre, so the last home cell
        // borders the centre without lying in it.
        EXPECT_EQ(std::max(std::abs(last.col - 7), std::abs(last.row - 7)), 2) << p;
        // Safe cells come in pairs per position: its start, then the cell eight steps on. Position
        // 1 has track cells 13 and 21 at indices 2 and 3.
        EXPECT_EQ(spec.safe[2 * p], spec.track[13 * p]);
        EXPECT_EQ(spec.safe[2 * p + 1], spec.track[13 * p + 8]);
    }
}

TEST(BoardArt, PixelsShowBasesTrackStarsAndCentre) {
    const BoardArtSpec spec = standardBoardArtSpec();
    // The board is 15 cells wide, so 450 / 15 = 30. The literal pixel offsets below depend on this
    // size.
    const int size = 450;  // 30 pixels a cell
    PicturePtr board = boardPicture(spec, size);
    ASSERT_EQ(board->width, size);
    const Picture& b = *board;

    // A centre is the cell index times 30 plus 15: column 14 gives 435, row 7 gives 225.
    EXPECT_EQ(cellCentre(spec, size, {0, 0}), (Vec2{15, 15}));
    EXPECT_EQ(cellCentre(spec, size, {14, 7}), (Vec2{435, 225}));

    for (int p = 0; p < 4; ++p) {
        const BoardPositionArt& pos = spec.positions[p];
        const Color color = spec.colors[p];
        const int x0 = pos.baseOrigin.col * 30, y0 = pos.baseOrigin.row * 30;
        // A base is 6 cells, or 180 pixels, wide. Offsets 3 and 176 are each three pixels in from
        // its first and last pixel, which probes all four corners.
        for (auto [x, y] : {std::pair{x0 + 3, y0 + 3}, {x0 + 176, y0 + 3}, {x0 + 3, y0 + 176}, {x0 + 176, y0 + 176}})
            EXPECT_TRUE(near(b.get(x, y), color)) << "base " << p << ": " << str(b.get(x, y));
        for (Cell c : pos.home) EXPECT_TRUE(near(at(b, cellCentre(spec, size, c)), color)) << "home " << p;
        // Off the star's centre the start cell shows its tint.
        Vec2 s = cellCentre(spec, size, pos.start);
        // A start is also a safe cell, so its centre shows the star. This point is 12 left and 11
        // down, still inside the cell, whose edges are 15 from the centre.
        EXPECT_TRUE(near(at(b, {s.x - 12, s.y + 11}), color)) << "start " << p;
    }
    for (Cell c : spec.safe)
        EXPECT_TRUE(near(at(b, cellCentre(spec, size, c)), kBoardStar)) << c.col << "," << c.row;
    // Only straight steps work here: the midpoint of a diagonal step is a corner where cells meet,
    // not the line between two of them.
    for (int i : {1, 5, 14, 20, 33, 51}) {  // each followed by a straight step
        Vec2 c = cellCentre(spec, size, spec.track[i]);
        EXPECT_TRUE(near(at(b, c), kBoardTrack, 4)) << "track " << i;
        // The thin line between two cells in a row is darker than either.
        Vec2 next = cellCentre(spec, size, spec.track[(i + 1) % 52]);
        // Neighbouring centres are 30 pixels apart, so halfway is 15 from each, right on the
        // shared edge.
        Vec2 seam = lerp(c, next, 0.5f);
        EXPECT_LT(b.get(static_cast<int>(seam.x), static_cast<int>(seam.y)).r, 200) << "line " << i;
    }
    // Centre triangles: a point near each side of the centre square, in that position's colour.
    const Vec2 mid = cellCentre(spec, size, {7, 7});
    // Indexed by the numeric value of `finish`, so the order must follow that enum. The centre
    // square reaches 45 pixels from its middle, and 30 therefore lands well inside each triangle.
    const Vec2 towards[4] = {{0, 30}, {-30, 0}, {0, -30}, {30, 0}};  // Bottom, Left, Top, Right
    for (int p = 0; p < 4; ++p) {
        const Vec2 v = towards[static_cast<int>(spec.positions[p].finish)];
        EXPECT_TRUE(near(at(b, mid + v), spec.colors[p])) << "triangle " << p;
    }
}

TEST(DiceArt, FaceShowsAsManyPipsAsItsNumber) {
    for (int face = 1; face <= 6; ++face) {
        // A small and a large size, since pips that touch would merge into one region and lower
        // the count, while a stray dark patch would raise it.
        for (int size : {48, 128}) {
            PicturePtr p = diceFacePicture(face, size);
            EXPECT_EQ(darkBlobs(*p), face) << "face " << face << " at " << size;
        }
    }
    auto frames = diceRollFrames(64, 4);
    ASSERT_EQ(frames.size(), 4u);
    // Compares neighbouring frames only; a frame may repeat an earlier one that is not next to it.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i]->rgba, frames[i - 1]->rgba);
}

TEST(TurnRingArt, IsAWhiteRingWithAnEmptyMiddle) {
    PicturePtr ring = turnRingPicture(100, 0.12f);
    EXPECT_EQ(ring->get(50, 50).a, 0);
    const Color onRing = ring->get(50, 5);  // 6 pixels thick, one pixel in from the edge
    EXPECT_EQ(onRing.a, 255);
    // Tolerance 0 asks for exact white. `near` ignores alpha, which is why opacity is checked on
    // its own above.
    EXPECT_TRUE(near(onRing, Color::rgb(0xFFFFFF), 0));
}

TEST(FaceArt, EmojiAndAvatarsAreDistinct) {
    ASSERT_GE(emojiCount(), 20);
    std::vector<PicturePtr> emoji;
    std::set<std::string> names;
    for (int i = 0; i < emojiCount(); ++i) {
        emoji.push_back(emojiPicture(i, 48));
        names.insert(emojiName(i));
        EXPECT_EQ(emoji.back()->width, 48);
        EXPECT_EQ(emoji.back()->height, 48);
    }
    // The set merges equal names, so equal sizes mean that every emoji has a name of its own.
    EXPECT_EQ(names.size(), emoji.size());
    // Starting `j` after `i` compares each pair once and no picture with itself.
    for (std::size_t i = 0; i < emoji.size(); ++i)
        for (std::size_t j = i + 1; j < emoji.size(); ++j)
            EXPECT_NE(emoji[i]->rgba, emoji[j]->rgba) << emojiName(i) << " vs " << emojiName(j);
    // Past the end the chat falls back to the last emoji.
    EXPECT_EQ(emojiPicture(emojiCount() + 5, 48)->rgba, emoji.back()->rgba);

    ASSERT_GE(kAvatarCount, 8);
    std::vector<PicturePtr> avatars;
    for (int i = 0; i < kAvatarCount; ++i) avatars.push_back(avatarPicture(i, 48));
    for (std::size_t i = 0; i < avatars.size(); ++i)
        for (std::size_t j = i + 1; j < avatars.size(); ++j) EXPECT_NE(avatars[i]->rgba, avatars[j]->rgba);
}

TEST(MarkerArt, PlaceBadgesDifferAndPawnColoursFollowTheirIndex) {
    // A set of whole pixel buffers: two identical badges would collapse into one entry and leave
    // fewer than four.
    std::set<std::vector<std::uint8_t>> badges;
    for (int place = 1; place <= 4; ++place) badges.insert(placeBadgePicture(place, 40)->rgba);
    EXPECT_EQ(badges.size(), 4u);
    // Blue, Red, Green, Yellow: the dominant channel at the pawn's body.
    for (int c = 0; c < 4; ++c) {
        // On the vertical centre line and below the middle of a 100-pixel picture.
        Color body = pawnPicture(pawnColor(c), 100)->get(50, 70);
        EXPECT_EQ(body.a, 255) << c;
        switch (c) {
            case 0: EXPECT_GT(body.b, body.r); break;
            case 1: EXPECT_GT(body.r, body.g); break;
            case 2: EXPECT_GT(body.g, body.r); break;
            // Yellow has no single dominant channel, so red and green must each beat blue.
            case 3: EXPECT_GT(body.r, body.b); EXPECT_GT(body.g, body.b); break;
        }
    }
    // A number picture grows with its digits.
    EXPECT_GT(digitsPicture(1234, 20)->width, digitsPicture(7, 20)->width);
}
