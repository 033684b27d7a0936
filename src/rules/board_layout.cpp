#include "rules/board_layout.h"

namespace ludo::board {
namespace {

// The shared track in the direction of travel, from position 0's start square: each arm gives six
// squares towards the centre, the square at its outer end, and six squares away from the centre.
constexpr std::array<Cell, kTrackSquares> kTrack{{
    {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8},
    {6, 9}, {6, 10}, {6, 11}, {6, 12}, {6, 13}, {6, 14},
    {7, 14},
    {8, 14}, {8, 13}, {8, 12}, {8, 11}, {8, 10}, {8, 9},
    {9, 8}, {10, 8}, {11, 8}, {12, 8}, {13, 8}, {14, 8},
    {14, 7},
    {14, 6}, {13, 6}, {12, 6}, {11, 6}, {10, 6}, {9, 6},
    {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0},
    {7, 0},
    {6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5},
    {5, 6}, {4, 6}, {3, 6}, {2, 6}, {1, 6}, {0, 6},
    {0, 7},
    {0, 8},
}};

constexpr int kLastTrackIndex = kHomeColumnStart - 1;  // 50: the square before the home column

int wrap(int v, int n) { return ((v % n) + n) % n; }

// The tables above run counter-clockwise; play runs clockwise on screen (position 0 bottom-left,
// then top-left, top-right, bottom-right), which the table's board turns assume. Mirroring across
// the diagonal through position 0's and position 2's corners turns the one into the other.
Cell toScreen(Cell c) { return {kGridCells - 1 - c.row, kGridCells - 1 - c.col}; }

}  // namespace

int startSquare(int position) { return wrap(position, kPositions) * kStartSpacing; }

int trackSquare(int position, int pathIndex) {
    position = wrap(position, kPositions);
    if (pathIndex <= kLastTrackIndex) return wrap(startSquare(position) + pathIndex, kTrackSquares);
    return kTrackSquares + position * 6 + (pathIndex - kHomeColumnStart);
}

bool isSafeSquare(int square) {
    if (square < 0 || square >= kTrackSquares) return false;
    int offset = square % kStartSpacing;
    return offset == 0 || offset == kSafeOffset;
}

Cell squareCell(int square) {
    if (square < kTrackSquares) return toScreen(kTrack[wrap(square, kTrackSquares)]);
    int position = (square - kTrackSquares) / 6;
    int step = (square - kTrackSquares) % 6 + 1;  // 1-5 home column, 6 finish
    // The home column runs from the position's last track square straight to the centre.
    Cell entry = kTrack[wrap(startSquare(position) + kLastTrackIndex, kTrackSquares)];
    float dc = entry.col < 7 ? 1.0f : entry.col > 7 ? -1.0f : 0.0f;
    float dr = entry.row < 7 ? 1.0f : entry.row > 7 ? -1.0f : 0.0f;
    return toScreen({entry.col + dc * static_cast<float>(step), entry.row + dr * static_cast<float>(step)});
}

Cell baseCell(int position, int pawnIndex) {
    static constexpr std::array<Cell, kPositions> kCorner{{{0, 9}, {9, 9}, {9, 0}, {0, 0}}};
    Cell corner = kCorner[wrap(position, kPositions)];
    float dc = (pawnIndex % 2) ? 3.5f : 1.5f;
    float dr = (pawnIndex / 2) ? 3.5f : 1.5f;
    return toScreen({corner.col + dc, corner.row + dr});
}

Vec2 anchoredPosition(Cell cell) {
    constexpr float centre = kGridCells / 2.0f;
    return {(cell.col + 0.5f - centre) * kCellSize, (cell.row + 0.5f - centre) * kCellSize};
}

}  // namespace ludo::board
