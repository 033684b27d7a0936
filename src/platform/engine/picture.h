// A picture in memory: RGBA pixels, 8 bits a channel, rows top to bottom. Drawn through the
// pointer make() returns, then shared as a PicturePtr, which is const: the UI elements, engines
// and threads that show a shared picture never see its pixels change. The renderer caches its
// texture by identity and version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/geometry.h"

namespace ludo {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
    std::string name;
    std::uint64_t version = 0;  // raise after redrawing a picture that is not shared yet

    static std::shared_ptr<Picture> make(int w, int h, Color fill, std::string name = {}) {
        auto p = std::make_shared<Picture>();
        p->width = w;
        p->height = h;
        p->name = std::move(name);
        p->rgba.resize(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < p->rgba.size(); i += 4) {
            p->rgba[i] = fill.r;
            p->rgba[i + 1] = fill.g;
            p->rgba[i + 2] = fill.b;
            p->rgba[i + 3] = fill.a;
        }
        return p;
    }
    void set(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        rgba[i] = c.r;
        rgba[i + 1] = c.g;
        rgba[i + 2] = c.b;
        rgba[i + 3] = c.a;
    }
    Color get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace ludo
