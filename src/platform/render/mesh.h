// Triangles for what an Image shows, in the object's own rectangle space (origin top-left, x
// right, y down): the outline of its shape, cut down to its fill amount. No SDL here, so the
// geometry is tested on its own; the renderer only maps the vertices to the target.
#pragma once

#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

struct LocalRect {
    float x = 0, y = 0, w = 0, h = 0;
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    // Where a point falls as a fraction of the rectangle (texture coordinates).
    Vec2 fraction(Vec2 p) const {
        return {w != 0 ? (p.x - x) / w : 0.0f, h != 0 ? (p.y - y) / h : 0.0f};
    }
};

// A convex outline, clockwise on screen. pixelsPerUnit picks how many segments curves get, so a
// circle stays round on a large target and cheap on a small one.
std::vector<Vec2> shapeOutline(ImageShape shape, const LocalRect& r, float cornerRadius,
                               float pixelsPerUnit);

// The part of the outline the fill shows, as a triangle list (three points per triangle).
// Horizontal fills from the left, Vertical from the bottom, Radial360 from the top, clockwise or
// not; radial angles are measured in the rectangle's own proportions, so 0.25 of a wide rectangle
// still ends at its top-right corner.
std::vector<Vec2> filledTriangles(const std::vector<Vec2>& outline, const LocalRect& r,
                                  FillMethod method, float amount, bool clockwise);

// The triangles of a convex polygon cut to a rectangle (text kept inside its label).
std::vector<Vec2> clippedToRect(const std::vector<Vec2>& convex, const LocalRect& clip);

// A picture's rectangle inside r keeping its aspect, centred.
LocalRect fitAspect(const LocalRect& r, float pictureWidth, float pictureHeight);

// Area of a triangle list (for tests and for skipping empty draws).
float triangleArea(const std::vector<Vec2>& triangles);

}  // namespace ludo
