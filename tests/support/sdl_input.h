// Input as SDL delivers it to a real window, pushed onto SDL's queue for the window's next frame,
// so it takes the whole path a player's does (event router, canvas mapping, hit test).
#pragma once

#include <SDL.h>

namespace ludo::test {

// A single-click button event at a point of the window, in window points.
inline SDL_Event mouseButtonEvent(Uint32 type, int x, int y, Uint32 windowId, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A left-button press and release at a point of the window, in window points.
inline void pushLeftClick(SDL_Window* window, int x, int y) {
    const Uint32 id = SDL_GetWindowID(window);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e = mouseButtonEvent(type, x, y, id);
        SDL_PushEvent(&e);
    }
}

// Window points from pixels of a render target of the given size: the same on most displays,
// apart on a high-density one.
inline SDL_Point windowPointOfPixel(SDL_Window* window, float x, float y, int targetWidth, int targetHeight) {
    int pointsW = 0, pointsH = 0;
    SDL_GetWindowSize(window, &pointsW, &pointsH);
    const float sx = static_cast<float>(pointsW) / static_cast<float>(targetWidth);
    const float sy = static_cast<float>(pointsH) / static_cast<float>(targetHeight);
    return {static_cast<int>(x * sx), static_cast<int>(y * sy)};
}

}  // namespace ludo::test
