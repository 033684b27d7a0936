// Short on-screen notices. The desktop form draws them over the scene; tests record them.
#pragma once

#include <string>
#include <vector>

namespace ludo {

class ToastService {
public:
    virtual ~ToastService() = default;
    // Shows text for about `seconds`.
    virtual void Show(const std::string& text, float seconds) = 0;
};

// Keeps every toast asked for, in order.
class RecordingToasts : public ToastService {
public:
    struct Toast {
        std::string text;
        float seconds;
    };
    std::vector<Toast> shown;
    void Show(const std::string& text, float seconds) override { shown.push_back({text, seconds}); }
};

}  // namespace ludo
