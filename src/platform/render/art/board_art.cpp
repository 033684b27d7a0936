#include "platform/render/art/board_art.h"

#include <cmath>

#include "platform/render/art/raster.h"

namespace ludo::art {

namespace {

// A quarter turn clockwise on screen about the centre of the 15 x 15 grid.
Cell turn(Cell c, int times) {
    for (int i = 0; i < times; ++i) c = {14 - c.row, c.col};
    return c;
}

}  // namespace

BoardArtSpec standardBoardArtSpec() {
    BoardArtSpec spec;
    // Position 0's stretch of track: up the bottom arm's left lane, out along the left arm's
    // lower lane and round its end; the other three are the same turned a quarter each.
    const Cell stretch[13] = {{6, 13}, {6, 12}, {6, 11}, {6, 10}, {6, 9}, {5, 8}, {4, 8},
                              {3, 8},  {2, 8},  {1, 8},  {0, 8},  {0, 7}, {0, 6}};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 13; ++i) spec.track[p * 13 + i] = turn(stretch[i], p);
    const Side sides[4] = {Side::Bottom, Side::Left, Side::Top, Side::Right};
    for (int p = 0; p < 4; ++p) {
        BoardPositionArt& pos = spec.positions[p];
        pos.baseSize = 6;
        // The base's top-left cell: turn the base's corner cells and take the smaller one.
        Cell a = turn({0, 9}, p), b = turn({5, 14}, p);
        pos.baseOrigin = {std::min(a.col, b.col), std::min(a.row, b.row)};
        pos.start = spec.track[p * 13];
        for (int i = 0; i < 5; ++i) pos.home[i] = turn({7, 13 - i}, p);
        pos.finish = sides[p];
        spec.safe[p * 2] = spec.track[p * 13];
        spec.safe[p * 2 + 1] = spec.track[p * 13 + 8];
    }
    return spec;
}

Vec2 cellCentre(const BoardArtSpec& spec, int pixelSize, Cell cell) {
    const float cs = static_cast<float>(pixelSize) / spec.gridSize;
    return {(cell.col + 0.5f) * cs, (cell.row + 0.5f) * cs};
}

PicturePtr boardPicture(const BoardArtSpec& spec, int size) {
    Raster r(size, size);
    const float cs = static_cast<float>(size) / spec.gridSize;
    const float line = std::max(1.0f, cs * 0.045f);
    auto cellBox = [&](Cell c) { return Box{c.col * cs, c.row * cs, (c.col + 1) * cs, (c.row + 1) * cs}; };
    auto rect = [&](float x0, float y0, float x1, float y1) {
        return roundRect({(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2}, 0);
    };

    // Paper behind everything, with the lines showing through between the cells.
    r.fill(rect(0, 0, size, size), kBoardLine);

    // Track and home cells: white (or tinted) squares inset by half a line.
    auto cell = [&](Cell c, Color color) {
        Box b = cellBox(c);
        r.fill(rect(b.x0 + line / 2, b.y0 + line / 2, b.x1 - line / 2, b.y1 - line / 2), color, b);
    };
    for (Cell c : spec.track) cell(c, kBoardTrack);
    for (int p = 0; p < 4; ++p) {
        const Color tint = spec.colors[p];
        cell(spec.positions[p].start, tint);
        for (Cell c : spec.positions[p].home) cell(c, tint);
    }

    // Bases: a block of the colour with a white yard holding four pawn places.
    for (int p = 0; p < 4; ++p) {
        const BoardPositionArt& pos = spec.positions[p];
        const Color color = spec.colors[p];
        float x0 = pos.baseOrigin.col * cs, y0 = pos.baseOrigin.row * cs;
        float side = pos.baseSize * cs;
        Box b{x0, y0, x0 + side, y0 + side};
        r.fill(rect(x0, y0, x0 + side, y0 + side), color, b);
        Vec2 mid{x0 + side / 2, y0 + side / 2};
        float yard = side * 0.34f;
        r.fill(roundRect(mid, {yard, yard}, cs * 0.4f), kBoardTrack, Box::around(mid, yard));
        for (int i = 0; i < 4; ++i) {
            Vec2 c{mid.x + (i % 2 == 0 ? -1 : 1) * side * 0.17f,
                   mid.y + (i < 2 ? -1 : 1) * side * 0.17f};
            float pr = cs * 0.62f;
            r.fillOutlined(circle(c, pr), shade(color, 1.25f), shade(color, 0.8f), line * 1.5f,
                           Box::around(c, pr));
        }
    }

    // Safe cells: a star on the cell's own colour.
    for (Cell c : spec.safe) {
        Box b = cellBox(c);
        Vec2 mid{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
        float outer = cs * 0.4f;
        Sdf s = star(mid, outer, outer * 0.45f, 5);
        r.fill(s, kBoardStar, Box::around(mid, outer));
    }

    // Centre: four triangles meeting in the middle, each on its position's side.
    const float c0x = spec.centreOrigin.col * cs, c0y = spec.centreOrigin.row * cs;
    const float c1x = c0x + spec.centreSize * cs, c1y = c0y + spec.centreSize * cs;
    const Vec2 mid{(c0x + c1x) / 2, (c0y + c1y) / 2};
    const Box centreBox{c0x, c0y, c1x, c1y};
    r.fill(rect(c0x, c0y, c1x, c1y), kBoardTrack, centreBox);
    for (int p = 0; p < 4; ++p) {
        Vec2 a, b;
        switch (spec.positions[p].finish) {
            case Side::Bottom: a = {c0x, c1y}; b = {c1x, c1y}; break;
            case Side::Left: a = {c0x, c0y}; b = {c0x, c1y}; break;
            case Side::Top: a = {c0x, c0y}; b = {c1x, c0y}; break;
            case Side::Right: a = {c1x, c0y}; b = {c1x, c1y}; break;
        }
        r.fill(polygon({a, b, mid}), spec.colors[p], centreBox);
    }
    // Thin seams between the triangles keep them apart at small sizes.
    r.fill(capsule({c0x, c0y}, {c1x, c1y}, line * 0.5f), kBoardLine, centreBox);
    r.fill(capsule({c1x, c0y}, {c0x, c1y}, line * 0.5f), kBoardLine, centreBox);
    return r.toPicture("board");
}

}  // namespace ludo::art
