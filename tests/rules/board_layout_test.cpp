// The board geometry the rules rely on.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "rules/board_layout.h"

namespace ludo::board {
namespace {

TEST(BoardLayout, PathsShareTheTrackAndOwnTheirHomeColumns) {
    // Home squares of all four paths are gathered here. An insert that reports a duplicate means
    // two positions share a home square.
    std::set<int> homes;
    for (int p = 0; p < kPositions; ++p) {
        // The next position starts 13 squares ahead, and every path walks the same track.
        EXPECT_EQ(trackSquare((p + 1) % 4, 0), trackSquare(p, kStartSpacing));
        // Path indices 0 to 50 lie on the shared track, so k stops at 37, where k + 13 = 50.
        // Beyond that the earlier path has turned into its own home column and the two no longer
        // match.
        for (int k = 0; k + kStartSpacing <= 50; ++k)
            EXPECT_EQ(trackSquare((p + 1) % 4, k), trackSquare(p, k + kStartSpacing));
        std::set<int> own;
        for (int k = 0; k < kPathLength; ++k) own.insert(trackSquare(p, k));
        EXPECT_EQ(own.size(), 57u) << "a path never visits a square twice";
        for (int k = kHomeColumnStart; k < kPathLength; ++k) EXPECT_TRUE(homes.insert(trackSquare(p, k)).second);
        // Consecutive squares are grid neighbours (the corner steps go diagonally).
        for (int k = 0; k + 1 < kPathLength; ++k) {
            // A straight step changes column plus row by 1 and a diagonal one by 2, hence the
            // limit of 2.
            Cell a = squareCell(trackSquare(p, k)), b = squareCell(trackSquare(p, k + 1));
            EXPECT_LE(std::abs(a.col - b.col) + std::abs(a.row - b.row), 2.0f) << p << ":" << k;
        }
        // Every finish lies within the middle three columns and rows, 6 to 8.
        Cell finish = squareCell(trackSquare(p, kFinish));
        EXPECT_GE(finish.col, 6);
        EXPECT_LE(finish.col, 8);
        EXPECT_GE(finish.row, 6);
        EXPECT_LE(finish.row, 8);
    }
}

TEST(BoardLayout, EightSafeSquaresAtEachStartAndEightAhead) {
    std::set<int> safe;
    for (int s = 0; s < kSquareCount; ++s)
        if (isSafeSquare(s)) safe.insert(s);
    std::set<int> expected;
    for (int p = 0; p < kPositions; ++p) {
        expected.insert(trackSquare(p, 0));
        expected.insert(trackSquare(p, kSafeOffset));
    }
    // Comparing whole sets catches a missing safe square as well as an extra one. The size check
    // then shows that the four starts and the four offset squares do not coincide.
    EXPECT_EQ(safe, expected);
    EXPECT_EQ(safe.size(), 8u);
}

TEST(BoardLayout, SquaresAndBasesFitTheGridWithoutOverlap) {
    std::set<std::pair<float, float>> cells;
    for (int s = 0; s < kSquareCount; ++s) {
        Cell c = squareCell(s);
        EXPECT_TRUE(c.col >= 0 && c.col < kGridCells && c.row >= 0 && c.row < kGridCells) << s;
        // Two squares on the same cell would be drawn on top of each other, and the second insert
        // would report it.
        EXPECT_TRUE(cells.insert({c.col, c.row}).second) << "square " << s;
    }
    // Position 0 is bottom-left and travel runs clockwise on screen: top-left comes next.
    EXPECT_LT(squareCell(startSquare(0)).col, 7);
    // Rows count downwards, so a row above 7 is the lower half of the grid.
    EXPECT_GT(squareCell(startSquare(0)).row, 7);
    EXPECT_LT(squareCell(startSquare(1)).col, 7);
    EXPECT_LT(squareCell(startSquare(1)).row, 7);
    for (int p = 0; p < kPositions; ++p)
        for (int i = 0; i < 4; ++i) {
            Cell b = baseCell(p, i);
            // Positions 0 and 1 have their bases on the left, 0 and 3 at the bottom. This matches
            // the corners of the start squares, so a pawn leaves base near its own start.
            EXPECT_EQ(b.col < 7, p == 0 || p == 1);
            EXPECT_EQ(b.row > 7, p == 0 || p == 3);
        }
}

}  // namespace
}  // namespace ludo::board
