#include "formats/image_io.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace VornTool {
namespace {

bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

bool CheckDimensions(uint64_t width, uint64_t height, std::string* error) {
    if (width == 0 || height == 0)
        return Fail(error, "image has a zero dimension (" + std::to_string(width) + "x" +
                               std::to_string(height) + ")");
    if (width > uint64_t(kMaxDimension) || height > uint64_t(kMaxDimension))
        return Fail(error, "image dimensions " + std::to_string(width) + "x" +
                               std::to_string(height) + " exceed the limit of " +
                               std::to_string(kMaxDimension) + " per side");
    if (width * height > kMaxPixels)
        return Fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                               " pixels exceeds the limit of " + std::to_string(kMaxPixels) +
                               " pixels");
    return true;
}

namespace {

bool IsPnmSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips whitespace and comments between header fields.
void SkipPnmSeparators(const uint8_t* data, size_t size, size_t* pos) {
    while (*pos < size) {
        if (IsPnmSpace(data[*pos])) {
            ++*pos;
        } else if (data[*pos] == '#') {
            while (*pos < size && data[*pos] != '\n' && data[*pos] != '\r') ++*pos;
        } else {
            return;
        }
    }
}

// Reads one decimal header field. A field beyond 32 bits is refused as it
// stands, without converting it.
bool ReadPnmNumber(const uint8_t* data, size_t size, size_t* pos, const char* what, uint64_t* value,
                   std::string* error) {
    SkipPnmSeparators(data, size, pos);
    if (*pos >= size) return Fail(error, std::string("PGM header truncated before ") + what);
    if (data[*pos] < '0' || data[*pos] > '9')
        return Fail(error, std::string("PGM header: ") + what + " is not a number");
    const size_t start = *pos;
    uint64_t v = 0;
    bool tooLarge = false;
    while (*pos < size && data[*pos] >= '0' && data[*pos] <= '9') {
        v = v * 10 + uint64_t(data[*pos] - '0');
        if (v > UINT32_MAX) {
            tooLarge = true;
            v = 0;
        }
        ++*pos;
    }
    if (tooLarge) {
        const size_t digits = std::min<size_t>(*pos - start, 24);
        return Fail(error, std::string("PGM header: ") + what + " " +
                               std::string(reinterpret_cast<const char*>(data + start), digits) +
                               (digits < *pos - start ? "..." : "") + " is out of range");
    }
    *value = v;
    return true;
}

}  // namespace

FileKind DetectFileKind(const uint8_t* data, size_t size) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return FileKind::Png;
    if (size >= 2 && data[0] == 'P' && data[1] == '5') return FileKind::Pgm;
    return FileKind::Unknown;
}

bool ReadPgm(const uint8_t* data, size_t size, Image* out, std::string* error) {
    if (data == nullptr || size < 2 || data[0] != 'P' || data[1] != '5')
        return Fail(error, "not a binary PGM (P5) file");
    size_t pos = 2;
    if (pos >= size || (!IsPnmSpace(data[pos]) && data[pos] != '#'))
        return Fail(error, "PGM header: no separator after P5");
    uint64_t width = 0, height = 0, maxval = 0;
    if (!ReadPnmNumber(data, size, &pos, "width", &width, error)) return false;
    if (!ReadPnmNumber(data, size, &pos, "height", &height, error)) return false;
    if (!ReadPnmNumber(data, size, &pos, "maxval", &maxval, error)) return false;
    if (maxval != 255)
        return Fail(error, "PGM maxval " + std::to_string(maxval) +
                               " is not supported (only 8-bit PGM with maxval 255)");
    if (pos >= size || !IsPnmSpace(data[pos]))
        return Fail(error, "PGM header truncated after maxval");
    ++pos;  // the single whitespace byte before the raster
    if (!CheckDimensions(width, height, error)) return false;
    const uint64_t need = width * height;
    const uint64_t have = size - pos;
    if (have < need)
        return Fail(error, "PGM raster truncated: " + std::to_string(have) + " of " +
                               std::to_string(need) + " bytes");
    if (have > need)
        return Fail(error,
                    "PGM file has " + std::to_string(have - need) + " bytes after the raster");
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->channels = 1;
    out->pixels.assign(data + pos, data + pos + need);
    return true;
}

bool EncodePgm(const Image& image, std::vector<uint8_t>* out, std::string* error) {
    if (image.channels != 1) return Fail(error, "PGM output needs a gray image");
    const size_t count = size_t(image.width) * size_t(image.height);
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != count)
        return Fail(error, "image buffer does not match its dimensions");
    const std::string header =
        "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    out->clear();
    out->reserve(header.size() + count);
    out->insert(out->end(), header.begin(), header.end());
    out->insert(out->end(), image.pixels.begin(), image.pixels.end());
    return true;
}

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Where a PNG's IEND chunk ends, found by walking its chunks; 0 when the
// chunks do not reach one (libpng then says what is wrong).
uint64_t PngEnd(const uint8_t* data, size_t size) {
    uint64_t pos = 8;  // the signature
    while (pos + 8 <= size) {
        const uint64_t next = pos + 12 + BigEndian32(data + pos);  // length, type, data, CRC
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return next;
        pos = next;
    }
    return 0;
}

// The chunks that say how the samples are meant to be shown. The tool maps
// the codes as stored and carries these to a PNG output as they were.
bool IsColorChunk(const uint8_t* type) {
    for (const char* name : {"gAMA", "sRGB", "iCCP", "cHRM"})
        if (std::memcmp(type, name, 4) == 0) return true;
    return false;
}

// The colour chunks before the image data, each whole and in file order;
// one whose CRC does not match (libpng skips it too) is left out.
std::vector<uint8_t> PngColorChunks(const uint8_t* data, size_t size) {
    std::vector<uint8_t> chunks;
    uint64_t pos = 8;
    while (pos + 12 <= size) {
        const uint64_t length = BigEndian32(data + pos);
        if (length > size - pos - 12) break;
        const uint8_t* type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        const uint32_t crc = uint32_t(crc32(0L, type, uInt(length + 4)));
        if (IsColorChunk(type) && crc == BigEndian32(type + 4 + length))
            chunks.insert(chunks.end(), data + pos, data + pos + 12 + length);
        pos += 12 + length;
    }
    return chunks;
}

// libpng reports errors through a callback that must not return; the
// message is kept in this record and the callback jumps back to the stage
// that was running, which holds no object that needs destroying.
struct PngErrorRecord {
    char message[256];
};

extern "C" void PngErrorHandler(png_structp png, png_const_charp message) {
    auto* record = static_cast<PngErrorRecord*>(png_get_error_ptr(png));
    std::snprintf(record->message, sizeof record->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void PngWarningHandler(png_structp, png_const_charp) {}

// The file in memory, as libpng reads it.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

extern "C" void PngRead(png_structp png, png_bytep to, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->pos) png_error(png, "read beyond end of data");
    std::memcpy(to, source->data + source->pos, length);
    source->pos += length;
}

bool ReadPngInfo(png_structp png, png_infop info, PngSource* source) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, PngRead);
    png_read_info(png, info);
    return true;
}

// Samples as stored, widened to 8 bits: a palette becomes RGB, a
// transparency chunk an alpha channel, 1, 2 and 4-bit gray 8-bit gray. No
// gamma or colour-space transform is asked for, so none is applied.
bool SetPngTransforms(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// The stages of a read, once libpng's structures exist; `record` holds
// libpng's message when one fails.
bool DecodePng(png_structp png, png_infop info, PngSource* source, const PngErrorRecord& record,
               Image* out, std::string* error) {
    if (!ReadPngInfo(png, info, source))
        return Fail(error, std::string("PNG header: ") + record.message);
    if (png_get_bit_depth(png, info) > 8)
        return Fail(error, "16-bit PNG is not supported (8 bits per sample only)");
    if (!CheckDimensions(png_get_image_width(png, info), png_get_image_height(png, info), error))
        return false;
    if (!SetPngTransforms(png, info))
        return Fail(error, std::string("PNG header: ") + record.message);
    const size_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (channels < 1 || channels > 4 || png_get_rowbytes(png, info) != width * size_t(channels))
        return Fail(error, "PNG header: unexpected sample layout");
    std::vector<uint8_t> pixels(width * height * size_t(channels));
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * width * size_t(channels);
    if (!ReadPngRows(png, rows.data()))
        return Fail(error, std::string("PNG data: ") + record.message);
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->channels = channels;
    out->pixels.swap(pixels);
    return true;
}

}  // namespace

bool ReadPng(const uint8_t* data, size_t size, Image* out, std::string* error) {
    if (data == nullptr || DetectFileKind(data, size) != FileKind::Png)
        return Fail(error, "not a PNG file");
    PngErrorRecord record;
    record.message[0] = '\0';
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &record, PngErrorHandler, PngWarningHandler);
    if (png == nullptr) return Fail(error, "PNG decoding failed: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Fail(error, "PNG decoding failed: out of memory");
    }
    PngSource source{data, size, 0};
    Image image;
    const bool decoded = DecodePng(png, info, &source, record, &image, error);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) return false;
    // Bytes after the image are an error, as after a PGM's raster.
    const uint64_t end = PngEnd(data, size);
    if (end != 0 && end < size)
        return Fail(error, "PNG file has " + std::to_string(size - end) + " bytes after its end");
    image.colorChunks = PngColorChunks(data, size);
    *out = std::move(image);
    return true;
}

namespace {

extern "C" void PngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

extern "C" void PngToSink(png_structp png, png_bytep data, png_size_t length) {
    const auto* sink = static_cast<const ByteSink*>(png_get_io_ptr(png));
    // Nothing of this frame needs destroying when png_error jumps out of it.
    if (!(*sink)(data, length)) png_error(png, "the encoded image could not be written");
}

extern "C" void PngFlush(png_structp) {}

int PngColorType(int channels) {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

bool WritePngStream(png_structp png, png_infop info, const Image& image, void* io,
                    png_rw_ptr write) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, io, write, PngFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PngColorType(image.channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Camera frames are large: a light zlib level with libpng's adaptive
    // filters keeps most of the compression at a fraction of the time.
    png_set_compression_level(png, 3);
    // The input's colour chunks, as they were (whole chunks, CRCs included),
    // right after IHDR: where they must stand, before PLTE and the image data.
    png_write_info_before_PLTE(png, info);
    if (!image.colorChunks.empty())
        write(png, const_cast<png_bytep>(image.colorChunks.data()), image.colorChunks.size());
    png_write_info(png, info);
    const size_t pitch = size_t(image.width) * size_t(image.channels);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * pitch);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

namespace {

bool EncodePngWith(const Image& image, void* io, png_rw_ptr write, std::string* error) {
    if (image.channels < 1 || image.channels > 4 || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * size_t(image.channels))
        return Fail(error, "image buffer does not match its dimensions");
    PngErrorRecord record;
    record.message[0] = '\0';
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &record, PngErrorHandler, PngWarningHandler);
    if (png == nullptr) return Fail(error, "PNG encoding failed: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return Fail(error, "PNG encoding failed: out of memory");
    }
    const bool written = WritePngStream(png, info, image, io, write);
    png_destroy_write_struct(&png, &info);
    if (!written) return Fail(error, std::string("PNG encoding failed: ") + record.message);
    return true;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    return EncodePngWith(image, out, PngAppend, error);
}

bool EncodePng(const Image& image, const ByteSink& sink, std::string* error) {
    return EncodePngWith(image, const_cast<ByteSink*>(&sink), PngToSink, error);
}

bool DecodeImage(FileKind kind, const std::vector<uint8_t>& file, Image* out, std::string* error) {
    return kind == FileKind::Pgm ? ReadPgm(file.data(), file.size(), out, error)
                                 : ReadPng(file.data(), file.size(), out, error);
}

}  // namespace VornTool
