// A client that the engine services once per frame, before components update (network clients).
#pragma once

namespace ludo {

class FrameServiced {
public:
    virtual ~FrameServiced() = default;
    // Runs what has arrived and sends what is queued; must never block.
    virtual void service() = 0;
    // The app went to the background (true) or came back (false).
    virtual void onApplicationPause(bool /*paused*/) {}
};

}  // namespace ludo
