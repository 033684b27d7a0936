// On-screen toasts for the desktop client: a rounded dark label near the bottom of the canvas,
// shown for the asked time and faded out at the end. It lives on a persistent root object, which
// the renderer draws after every scene object, so it stays on top across scene loads.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/services/toast_service.h"

namespace ludo {

class ToastOverlay : public ToastService {
public:
    // The engine must outlive the overlay; the overlay's object is made on the first Show.
    explicit ToastOverlay(Engine& engine) : engine_(engine) {}
    // A new toast replaces the one on screen.
    void Show(const std::string& text, float seconds) override;

    // The text on screen now, empty when none (tests, the move printer).
    std::string visibleText() const;

private:
    Engine& engine_;
    ObjectRef root_;
};

}  // namespace ludo
