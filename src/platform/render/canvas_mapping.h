// How the layout canvas sits on a render target: one uniform scale (aspect kept), centred, with
// bars of the clear colour on the two sides that are left over. Pure arithmetic, no SDL, so input
// code can map pointer positions back to canvas points without a renderer.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/engine/geometry.h"

namespace ludo {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(PixelRect, PixelRect) = default;
};

class CanvasMapping {
public:
    CanvasMapping() = default;
    CanvasMapping(Vec2 canvasSize, int targetWidth, int targetHeight)
        : canvas_(canvasSize), targetW_(targetWidth), targetH_(targetHeight) {
        if (canvas_.x > 0 && canvas_.y > 0 && targetW_ > 0 && targetH_ > 0) {
            scale_ = std::min(targetW_ / canvas_.x, targetH_ / canvas_.y);
            offset_ = {(targetW_ - canvas_.x * scale_) * 0.5f,
                       (targetH_ - canvas_.y * scale_) * 0.5f};
        }
    }

    float scale() const { return scale_; }   // target pixels per canvas unit
    Vec2 offset() const { return offset_; }  // target position of the canvas origin
    Vec2 canvasSize() const { return canvas_; }

    Vec2 toTarget(Vec2 canvasPoint) const { return offset_ + canvasPoint * scale_; }
    // Continuous target coordinates back to canvas points; zero scale maps everything to the
    // origin.
    Vec2 toCanvas(Vec2 targetPoint) const {
        if (scale_ <= 0) return {};
        return (targetPoint - offset_) * (1.0f / scale_);
    }
    // A whole pixel (as mouse events report it) means its centre.
    Vec2 pixelToCanvas(int x, int y) const { return toCanvas({x + 0.5f, y + 0.5f}); }
    bool insideCanvas(Vec2 canvasPoint) const {
        return canvasPoint.x >= 0 && canvasPoint.y >= 0 && canvasPoint.x < canvas_.x &&
               canvasPoint.y < canvas_.y;
    }

    Affine canvasToTarget() const { return {scale_, 0, 0, scale_, offset_.x, offset_.y}; }

    // The target pixels the canvas covers; everything outside is a bar.
    PixelRect viewport() const {
        int x0 = static_cast<int>(std::lround(offset_.x));
        int y0 = static_cast<int>(std::lround(offset_.y));
        int x1 = static_cast<int>(std::lround(offset_.x + canvas_.x * scale_));
        int y1 = static_cast<int>(std::lround(offset_.y + canvas_.y * scale_));
        return {x0, y0, x1 - x0, y1 - y0};
    }

private:
    Vec2 canvas_{};
    int targetW_ = 0, targetH_ = 0;
    float scale_ = 0;
    Vec2 offset_{};
};

}  // namespace ludo
