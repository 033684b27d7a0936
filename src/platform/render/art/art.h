// Everything of the procedural art in one include.
#pragma once

#include "platform/render/art/board_art.h"
#include "platform/render/art/face_art.h"
#include "platform/render/art/marker_art.h"
#include "platform/render/art/token_art.h"
