// Small markers of the match table: the home lock, the winner's crown, place badges, the
// "player left" mark, the chat bubble background and the ribbon of the result window.
#pragma once

#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"

namespace ludo::art {

PicturePtr homeLockPicture(int pixelSize);
PicturePtr crownPicture(int pixelSize);
// Place 1..4 on a gold, silver, bronze or blue disc; the digit is drawn from segments.
PicturePtr placeBadgePicture(int place, int pixelSize);
PicturePtr playerLeftPicture(int pixelSize);
// A white rounded box with a tail at the lower left pointing down; the tail takes the bottom
// fifth of the height.
PicturePtr chatBubblePicture(int width, int height);
PicturePtr ribbonPicture(int width, int height, Color color = Color::rgb(0xD93B3B));

// Any number drawn from the seven-segment digits, height pixels tall, for markers that need one.
PicturePtr digitsPicture(int number, int height, Color color = Color::rgb(0xFFFFFF));

}  // namespace ludo::art
