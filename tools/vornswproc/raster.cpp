/*
 * Draws filled rectangles and one-pixel lines into a packed 8-bit RGB image held in memory. Both
 * shapes set their pixels through Plot, which drops those outside the picture, so coordinates may
 * lie partly or wholly off it.
 */
#include "raster.h"

#include <cstdlib>
#include <utility>

namespace VornTool {

Canvas::Canvas(int32_t width, int32_t height, Rgb background) {
    image_.width = width;
    image_.height = height;
    image_.channels = 3;
    image_.pixels.resize(size_t(width) * size_t(height) * 3);
    FillRect(0, 0, width - 1, height - 1, background);
}

void Canvas::Plot(int32_t x, int32_t y, Rgb color) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    uint8_t* px = image_.pixels.data() + (size_t(y) * size_t(image_.width) + size_t(x)) * 3;
    px[0] = color.r;
    px[1] = color.g;
    px[2] = color.b;
}

void Canvas::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb color) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) Plot(x, y, color);
}

// Both ends are drawn, and equal ends give one pixel. dy is kept negative, so one err serves both
// axes and a pass may step both: (0,0) to (2,1) plots (0,0), (1,1), (2,1).
void Canvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb color) {
    // Bresenham over all octants.
    const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int32_t dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        Plot(x0, y0, color);
        if (x0 == x1 && y0 == y1) return;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace VornTool
