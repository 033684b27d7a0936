// A small software painter for the procedural art: shapes are signed-distance functions in pixel
// units and each pixel takes the shape's coverage (0.5 - distance, clamped), which gives smooth
// edges without supersampling. Painting is plain float arithmetic in a fixed order, so the same
// calls give the same bytes on every run.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"

namespace ludo::art {

// Signed distance in pixels: negative inside, positive outside.
using Sdf = std::function<float(Vec2)>;
// Colour of a shape at a pixel centre (gradients, shading).
using Paint = std::function<Color(Vec2)>;

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static Box around(Vec2 c, float r) { return {c.x - r, c.y - r, c.x + r, c.y + r}; }
    Box grown(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// --- distance functions -------------------------------------------------------------------------
float length(Vec2 v);
Sdf circle(Vec2 centre, float radius);
Sdf ellipse(Vec2 centre, float rx, float ry);  // approximate, good near the edge
Sdf roundRect(Vec2 centre, Vec2 halfSize, float radius);
Sdf capsule(Vec2 a, Vec2 b, float radius);      // a thick line with round ends
Sdf polygon(std::vector<Vec2> points);          // any simple polygon
Sdf ring(Vec2 centre, float radius, float halfWidth);
// Thick arc of a circle from angle a0 to a1 (radians, 0 = +x, growing clockwise on screen since
// y points down), with round ends.
Sdf arc(Vec2 centre, float radius, float a0, float a1, float halfWidth);
Sdf star(Vec2 centre, float outer, float inner, int points, float rotation = 0);
Sdf heart(Vec2 centre, float size);
Sdf unite(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf cut);
Sdf intersect(Sdf a, Sdf b);
Sdf grow(Sdf a, float by);  // positive grows the shape (an outline is the grown shape below it)

Color mix(Color a, Color b, float t);
Color shade(Color c, float factor);  // factor < 1 darker, > 1 lighter (towards white)

class Raster {
public:
    Raster(int width, int height);

    int width() const { return w_; }
    int height() const { return h_; }

    // Paints the shape over what is there; box limits the pixels looked at (clipped to the raster).
    void fill(const Sdf& shape, Color color, Box box);
    void fill(const Sdf& shape, const Paint& paint, Box box);
    void fill(const Sdf& shape, Color color) { fill(shape, color, whole()); }
    void fill(const Sdf& shape, const Paint& paint) { fill(shape, paint, whole()); }
    // A shape with a darker rim of the given width around it.
    void fillOutlined(const Sdf& shape, Color color, Color outline, float outlineWidth, Box box);
    // Over-blends a colour whose alpha is already scaled by coverage.
    void blend(int x, int y, Color color, float coverage);
    // Adds another raster scaled by weight (for averaging frames into a blur).
    void accumulate(const Raster& other, float weight);
    void clear();

    Box whole() const { return {0, 0, float(w_), float(h_)}; }
    PicturePtr toPicture(std::string name) const;

private:
    int w_, h_;
    std::vector<float> px_;  // premultiplied RGBA, 0..1
};

}  // namespace ludo::art
