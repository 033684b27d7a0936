// Input as SDL delivers it to a real window, pushed onto SDL's queue for the window's next frame,
// so it takes the whole path a player's does (event router, canvas mapping, hit test).
#pragma once

#include <SDL.h>

namespace ludo::test {

// A left-button press and release at a point of the window, in window points.
inline void pushLeftClick(SDL_Window* window, int x, int y) {
    const Uint32 id = SDL_GetWindowID(window);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

}  // namespace ludo::test
