// The board picture, drawn from a description of its grid so that it always matches the layout
// the rules use. A grid cell is (col, row): col grows to the right, row grows downwards, (0, 0) is
// the top-left cell.
#pragma once

#include <array>

#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"

namespace ludo::art {

struct Cell {
    int col = 0, row = 0;
    friend bool operator==(Cell, Cell) = default;
};

// Which side of the centre square a position's finishing triangle lies on.
enum class Side { Bottom, Left, Top, Right };

struct BoardPositionArt {
    Cell baseOrigin;            // top-left cell of the base
    int baseSize = 6;           // the base is baseSize x baseSize cells
    Cell start;                 // the track cell a pawn enters when it leaves the base
    std::array<Cell, 5> home;   // the home column, from the track towards the centre
    Side finish = Side::Bottom;
};

struct BoardArtSpec {
    int gridSize = 15;
    // Per board position 0..3.
    std::array<Color, 4> colors{Color::rgb(0x2F6FD6), Color::rgb(0xD93B3B), Color::rgb(0x2FA84F),
                                Color::rgb(0xF2C230)};
    std::array<BoardPositionArt, 4> positions;
    std::array<Cell, 52> track;  // in the direction of travel
    std::array<Cell, 8> safe;    // drawn with a star
    Cell centreOrigin{6, 6};     // top-left cell of the centre square
    int centreSize = 3;
};

// The usual cross-shaped 15 x 15 board. Position 0's base is the bottom-left corner and the
// positions follow in the direction of travel: 1 top-left, 2 top-right, 3 bottom-right. Travel is
// clockwise on screen. track[0] is position 0's start cell (col 6, row 13, just right of its base
// on the bottom arm); position p's start is track[13 p]. Each position's home column is the middle
// lane of the arm its start cell is on (position 0: col 7, rows 13 up to 9), entered from the
// middle cell of that arm's outer end, track[(13 p + 50) % 52]: a pawn walks 51 track cells, the
// 5 home cells and the finishing triangle. The safe cells are each start cell and the cell 8
// ahead of it (track[13 p] and track[13 p + 8]).
BoardArtSpec standardBoardArtSpec();

// The board as a square picture of pixelSize x pixelSize.
PicturePtr boardPicture(const BoardArtSpec& spec, int pixelSize);

// Centre of a grid cell in the pixel space of a board picture of pixelSize.
Vec2 cellCentre(const BoardArtSpec& spec, int pixelSize, Cell cell);

// Colours the board uses besides the position colours (tests and the scene read them).
inline constexpr Color kBoardTrack = Color::rgb(0xFFFFFF);
inline constexpr Color kBoardLine = Color::rgb(0x5A5A5A);
inline constexpr Color kBoardStar = Color::rgb(0x3A3A3A);

}  // namespace ludo::art
