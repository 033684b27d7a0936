// Pictures of the things that sit on or beside the board: pawns, the tap highlight, dice faces
// and their roll frames, and the turn-clock ring. All are square, pixelSize on a side, with a
// transparent background.
#pragma once

#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"

namespace ludo::art {

// The four pawn colours, by colour index: Blue, Red, Green, Yellow.
Color pawnColor(int colorIndex);

// A pin-shaped pawn: round head on a flared body, shaded from the upper left, dark rim.
PicturePtr pawnPicture(Color color, int pixelSize);
// What a joint shows instead: two pins of the colour, one behind the other, on a ring mark.
PicturePtr jointPawnPicture(Color color, int pixelSize);
// A soft glowing ring drawn under a pawn the player may tap (tinted by the renderer if wanted).
PicturePtr tapHighlightPicture(int pixelSize, Color glow = Color::rgb(0xFFFFFF));

// Die face 1..6: a white rounded square with dark pips in the usual places.
PicturePtr diceFacePicture(int face, int pixelSize);
// Frames of a rolling die: tumbling faces, rotated and blurred along the turn. Played in order.
std::vector<PicturePtr> diceRollFrames(int pixelSize, int frameCount = 6);

// The turn clock: a thick white ring; the renderer tints it and fills it radially.
PicturePtr turnRingPicture(int pixelSize, float thickness = 0.12f);

inline constexpr Color kDicePip = Color::rgb(0x1E1E1E);

}  // namespace ludo::art
