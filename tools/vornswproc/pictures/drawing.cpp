/*
 * Draws a picture through cairo and returns the encoded file as bytes. Render creates the surface
 * the format needs, gives the picture a Painter on it and then collects the result: SVG and PDF
 * output streams into the caller's vector, while PNG pixels are read back and passed to EncodePng.
 * The Painter methods report no errors themselves; an error sticks to the cairo context and Render
 * picks it up after the picture has run. Colour, line width and font stay set in that shared
 * context between calls, so a method sets those it draws with.
 */
#include "pictures/drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace VornTool {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans";

// Returns the last four characters in lower case, enough for a dot and three letters: "a.PNG"
// gives ".png", "a.jpeg" gives "jpeg". Shorter paths give an empty string.
std::string LowerExtension(const std::string& path) {
    if (path.size() < 4) return "";
    std::string ext = path.substr(path.size() - 4);
    // tolower is undefined for most negative values, which a plain char holds for bytes above 127
    // on some platforms.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void SetColor(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Adds the points to the current path as one subpath.
void TracePolyline(cairo_t* cr, const std::vector<Point>& points) {
    // The first point moves without drawing, which starts a new subpath and keeps it apart from
    // polygons already in the path.
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            cairo_move_to(cr, points[i].x, points[i].y);
        else
            cairo_line_to(cr, points[i].x, points[i].y);
    }
}

void SetFont(cairo_t* cr, double size) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// cairo calls this repeatedly while it writes an SVG or PDF; closure is the vector given to
// Render.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Called by cairo when it lets go of the PNG bytes that DrawImage attached to a surface.
void DeleteBytes(void* bytes) {
    delete static_cast<std::vector<uint8_t>*>(bytes);
}

// The PNG picture as an Image for the tool's PNG writer: gray when every
// pixel is, RGB otherwise.
bool EncodeSurfacePng(cairo_surface_t* surface, std::vector<uint8_t>* bytes, std::string* error) {
    // Pending drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Image image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    bool gray = true;
    for (int32_t y = 0; y < image.height && gray; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < image.width && gray; ++x) {
            const uint32_t px = row[x];
            gray = ((px >> 16) & 0xff) == ((px >> 8) & 0xff) && (px & 0xff) == ((px >> 8) & 0xff);
        }
    }
    image.channels = gray ? 1 : 3;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * size_t(image.channels));
    uint8_t* out = image.pixels.data();
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < image.width; ++x) {
            // A pixel is one native 32-bit number with red in bits 16 to 23, green in 8 to 15 and
            // blue in the lowest eight: 0x00D9822B gives 217, 130, 43. Shifts read it alike on
            // either byte order.
            const uint32_t px = row[x];
            if (gray) {
                *out++ = uint8_t(px & 0xff);
            } else {
                *out++ = uint8_t(px >> 16);
                *out++ = uint8_t(px >> 8);
                *out++ = uint8_t(px);
            }
        }
    }
    return EncodePng(image, bytes, error);
}

// cairo and fontconfig keep the fonts and the font configuration they load
// for the life of the process; they are handed back at exit, so that
// valgrind and LeakSanitizer see the process free everything it took.
void ReleaseFontCaches() {
    // cairo's font caches refer to fontconfig objects, so they are dropped before fontconfig shuts
    // down.
    cairo_debug_reset_static_data();
    FcFini();
}

bool Failed(cairo_status_t status, std::string* error) {
    if (status == CAIRO_STATUS_SUCCESS) return false;
    *error = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
    return true;
}

// The image as a cairo surface: gray widens to RGB, alpha is premultiplied
// as cairo keeps it.
SurfacePtr ImageSurface(const Image& image) {
    // Two channels are gray with alpha, four are RGB with alpha.
    const bool alpha = image.channels == 2 || image.channels == 4;
    SurfacePtr surface(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                  image.width, image.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const size_t channels = size_t(image.channels);
    for (int32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* src = image.pixels.data() + size_t(y) * size_t(image.width) * channels;
        for (int32_t x = 0; x < image.width; ++x, src += channels) {
            const bool gray = channels <= 2;
            uint32_t r = src[0], g = gray ? src[0] : src[1], b = gray ? src[0] : src[2];
            uint32_t a = alpha ? src[channels - 1] : 255;
            // Rounds to the nearest level: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
            if (a != 255) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Tells cairo that the pixels changed behind its back; without it cairo may go on using a
    // cached copy.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}
// A line along an axis, an odd number of pixels wide, sits on pixel centres:
// it stays sharp instead of blurring over two rows.
void SnapToPixels(Point* a, Point* b, double width) {
    // Only odd whole widths are moved. A horizontal line of width 1 at y = 48 goes to 48.5 and
    // covers row 48 exactly, while at 48 it would cover half of rows 47 and 48. Slanted lines
    // match neither test below and stay put.
    if (std::fmod(width, 2.0) != 1.0) return;
    if (a->x == b->x) a->x = b->x = std::floor(a->x) + 0.5;
    if (a->y == b->y) a->y = b->y = std::floor(a->y) + 0.5;
}

}  // namespace

std::string FixedPoint(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

PictureFormat PictureFormatOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".png") return PictureFormat::Png;
    if (ext == ".pdf") return PictureFormat::Pdf;
    return PictureFormat::Svg;
}

void Painter::FillRect(double x, double y, double width, double height, Rgb color) {
    SetColor(cr_, color);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
}

void Painter::Line(double x0, double y0, double x1, double y1, Rgb color, double width,
                   bool dashed) {
    Point a{x0, y0}, b{x1, y1};
    SnapToPixels(&a, &b, width);
    Polyline({a, b}, color, width, dashed);
}

// Sets no dash pattern and counts on Polyline having cleared its own. Each pair is copied, so
// snapping leaves the caller's points alone.
void Painter::Lines(const std::vector<std::pair<Point, Point>>& lines, Rgb color, double width) {
    if (lines.empty()) return;
    SetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    cairo_new_path(cr_);
    for (auto line : lines) {
        SnapToPixels(&line.first, &line.second, width);
        cairo_move_to(cr_, line.first.x, line.first.y);
        cairo_line_to(cr_, line.second.x, line.second.y);
    }
    cairo_stroke(cr_);
}

// One fill for the whole path: under cairo's default winding rule, two overlapping polygons that
// run in opposite directions leave their overlap empty.
void Painter::FillPolygons(const std::vector<std::vector<Point>>& polygons, Rgb color) {
    if (polygons.empty()) return;
    SetColor(cr_, color);
    cairo_new_path(cr_);
    for (const auto& polygon : polygons) {
        TracePolyline(cr_, polygon);
        cairo_close_path(cr_);
    }
    cairo_fill(cr_);
}

void Painter::Polyline(const std::vector<Point>& points, Rgb color, double width, bool dashed) {
    if (points.empty()) return;
    SetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    static const double kDash[] = {6.0, 4.0};
    cairo_set_dash(cr_, kDash, dashed ? 2 : 0, 0.0);
    cairo_new_path(cr_);
    TracePolyline(cr_, points);
    cairo_stroke(cr_);
    // The dash would otherwise stay in the context and show up in the next call to Lines.
    cairo_set_dash(cr_, nullptr, 0, 0.0);
}

void Painter::FillPolygon(const std::vector<Point>& points, Rgb color) {
    if (points.empty()) return;
    SetColor(cr_, color);
    cairo_new_path(cr_);
    TracePolyline(cr_, points);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

// The origin moves to (x, y) before the rotation, so the shift runs along the text even when it is
// turned. With a text 20 pixels wide, End starts it at -20 and Middle at -10.
void Painter::Text(double x, double y, const std::string& text, Anchor anchor, Rgb color,
                   double size, bool rotated) {
    SetFont(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    const double shift = anchor == Start    ? 0.0
                         : anchor == Middle ? extents.x_advance / 2.0
                                            : extents.x_advance;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    if (rotated) cairo_rotate(cr_, -M_PI / 2.0);
    SetColor(cr_, color);
    cairo_move_to(cr_, -shift, 0.0);
    cairo_show_text(cr_, text.c_str());
    // cairo_show_text leaves a current point behind, and cairo_restore does not bring the old path
    // back.
    cairo_new_path(cr_);
    cairo_restore(cr_);
}

double Painter::TextWidth(const std::string& text, double size) {
    SetFont(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
}

// An empty image draws nothing, and so does one cairo cannot make a surface for; neither is
// reported.
void Painter::DrawImage(const Image& image, double x, double y, double scale) {
    if (image.width <= 0 || image.height <= 0) return;
    SurfacePtr surface = ImageSurface(image);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    if (format_ == PictureFormat::Svg) {
        // The SVG embeds the frame as a PNG: the tool's own encoding, as
        // gray when the frame is gray and fast, instead of cairo's RGB one.
        auto* png = new std::vector<uint8_t>;
        std::string error;
        // If encoding or attaching fails, the text in error is dropped and cairo embeds the
        // surface in its own way.
        if (EncodePng(image, png, &error) &&
            cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_PNG, png->data(),
                                        png->size(), DeleteBytes, png) == CAIRO_STATUS_SUCCESS) {
            png = nullptr;  // cairo owns it now
        }
        delete png;
    }
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, scale, scale);
    cairo_set_source_surface(cr_, surface.get(), 0.0, 0.0);
    // Pixels stay pixels: a frame at its size is shown as it is, not
    // smoothed; a smaller one is filtered.
    cairo_pattern_set_filter(cairo_get_source(cr_),
                             scale < 1.0 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, 0.0, 0.0, image.width, image.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

bool Render(const Picture& picture, int32_t width, int32_t height, PictureFormat format,
            std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        *error = "cannot draw a picture of " + std::to_string(width) + "x" +
                 std::to_string(height) + " pixels";
        return false;
    }
    // A static initialiser runs once, so the exit handler is registered one time however many
    // pictures are drawn.
    static const int released = std::atexit(ReleaseFontCaches);
    (void)released;
    SurfacePtr surface;
    switch (format) {
        case PictureFormat::Png:
            surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
            break;
        case PictureFormat::Svg:
            surface.reset(cairo_svg_surface_create_for_stream(AppendBytes, bytes, width, height));
            cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
            break;
        case PictureFormat::Pdf:
            // One pixel a point.
            surface.reset(cairo_pdf_surface_create_for_stream(AppendBytes, bytes, width, height));
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "vornswproc");
            break;
    }
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
    {
        // The inner block destroys the context before the surface is encoded or finished.
        ContextPtr cr(cairo_create(surface.get()));
        // No hinting: glyphs keep their outlines, the same in every format.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr.get(), options);
        cairo_font_options_destroy(options);
        cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
        // The RGB24 surface starts out black, so the white page is painted before the picture.
        cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr.get());
        Painter painter(cr.get(), format);
        picture(&painter);
        if (Failed(cairo_status(cr.get()), error)) return false;
    }
    if (format == PictureFormat::Png) return EncodeSurfacePng(surface.get(), bytes, error);
    // Finishing writes the rest of the SVG or PDF through AppendBytes; the bytes are incomplete
    // before it, and errors of that last write show in the status afterwards.
    cairo_surface_finish(surface.get());
    return !Failed(cairo_surface_status(surface.get()), error);
}

}  // namespace VornTool
