// A tiny RGB canvas for the PNG forms of the report's charts (no fonts:
// the SVG forms carry the labels).
#ifndef VORNSWPROC_RASTER_H
#define VORNSWPROC_RASTER_H

#include <cstdint>

#include "image_io.h"

namespace VornTool {

struct Rgb {
    uint8_t r, g, b;
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height, Rgb background);
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb color);  // inclusive
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb color);
    const Image& image() const { return image_; }

private:
    void Plot(int32_t x, int32_t y, Rgb color);
    Image image_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_RASTER_H
