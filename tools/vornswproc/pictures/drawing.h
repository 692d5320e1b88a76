// Pictures of the tool, drawn once with cairo and written as SVG, PNG or
// PDF from the same drawing calls. A picture is a function that draws on a
// Painter; Render runs it on the surface the format needs and returns the
// file's bytes (writing them is the caller's business).
//
// Text uses one font (DejaVu Sans, from the Debian package fonts-dejavu-core)
// without hinting, so that the PNG's glyphs have the outlines the SVG and PDF
// carry: the formats agree up to anti-aliasing.
#ifndef VORNSWPROC_DRAWING_H
#define VORNSWPROC_DRAWING_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formats/image_io.h"

typedef struct _cairo cairo_t;

namespace VornTool {

enum class PictureFormat { Svg, Png, Pdf };

// The format a file name asks for: .png or .pdf (in any case), else SVG.
PictureFormat PictureFormatOf(const std::string& path);

struct Rgb {
    uint8_t r, g, b;
};

struct Point {
    double x, y;
};

// The drawing calls the pictures need, in pixels from the top left.
class Painter {
public:
    enum Anchor { Start = -1, Middle = 0, End = 1 };

    Painter(cairo_t* cr, PictureFormat format) : cr_(cr), format_(format) {}

    void FillRect(double x, double y, double width, double height, Rgb color);
    void Line(double x0, double y0, double x1, double y1, Rgb color, double width = 1.0,
              bool dashed = false);
    void Polyline(const std::vector<Point>& points, Rgb color, double width, bool dashed = false);
    void FillPolygon(const std::vector<Point>& points, Rgb color);
    // Many lines or polygons of one colour as one shape (one element of an
    // SVG, however many there are).
    void Lines(const std::vector<std::pair<Point, Point>>& lines, Rgb color, double width = 1.0);
    void FillPolygons(const std::vector<std::vector<Point>>& polygons, Rgb color);
    // `y` is the baseline; `x` the anchor's position. Rotated text turns
    // counter-clockwise by 90 degrees around (x, y).
    void Text(double x, double y, const std::string& text, Anchor anchor = Middle,
              Rgb color = {30, 30, 30}, double size = 12.0, bool rotated = false);
    double TextWidth(const std::string& text, double size = 12.0);
    // The image at (x, y), `scale` times its size; alpha is drawn over what
    // is there.
    void DrawImage(const Image& image, double x, double y, double scale = 1.0);
    cairo_t* cairo() const { return cr_; }

private:
    cairo_t* cr_;
    PictureFormat format_;
};

using Picture = std::function<void(Painter*)>;

// Draws `picture` on a white page of width x height pixels and encodes it.
bool Render(const Picture& picture, int32_t width, int32_t height, PictureFormat format,
            std::vector<uint8_t>* bytes, std::string* error);

// The value with that many decimals, for labels ("1.4", "48.898827").
std::string FixedPoint(double value, int decimals);

// The largest side cairo's image surfaces allow.
constexpr int32_t kMaxPictureSide = 32767;

}  // namespace VornTool

#endif  // VORNSWPROC_DRAWING_H
