// The board's geometry: the 76 squares of the drawn board (52 shared track squares, five home-column
// squares and one finishing square per board position), each position's 57-square path through
// them, the safe squares, and the base spots. Coordinates are cells of a 15 x 15 grid (column, row;
// row 0 at the top); anchoredPosition() turns them into board-layout units around the board centre.
//
// Board positions are the screen positions of the table: 0 bottom-left (the local player), then
// clockwise on screen (top-left, top-right, bottom-right), which is the direction of travel. The
// board picture is turned by the table so that each player's colour lies under his pawns; the
// paths themselves never turn.
#pragma once

#include <array>

#include "platform/engine/geometry.h"

namespace ludo::board {

inline constexpr int kPositions = 4;
inline constexpr int kPawnsPerPosition = 4;
inline constexpr int kTrackSquares = 52;
inline constexpr int kPathLength = 57;      // 0 start, 1-50 track, 51-55 home column, 56 finish
inline constexpr int kHomeColumnStart = 51;
inline constexpr int kFinish = kPathLength - 1;
inline constexpr int kStartSpacing = 13;    // the next position's start is 13 squares ahead
inline constexpr int kSafeOffset = 8;       // second safe square of a position, ahead of its start
inline constexpr int kSquareCount = kTrackSquares + kPositions * 6;
inline constexpr float kCellSize = 60.0f;   // layout units per grid cell
inline constexpr int kGridCells = 15;

struct Cell {
    float col = 0;
    float row = 0;
};

// Square numbering: 0-51 the shared track in the direction of travel, starting at position 0's
// start square; then per position p: 52 + 6p .. 52 + 6p + 4 its home column, 52 + 6p + 5 its
// finishing square.
int trackSquare(int position, int pathIndex);  // the square of path entry pathIndex (0-56)
int startSquare(int position);                 // track square of the position's start
bool isSafeSquare(int square);                 // each start square and the square 8 ahead of it
Cell squareCell(int square);
Cell baseCell(int position, int pawnIndex);    // the spot of a pawn at rest in base

// Centre of a grid cell in board-layout units, the board centre at (0, 0), y down.
Vec2 anchoredPosition(Cell cell);

}  // namespace ludo::board
