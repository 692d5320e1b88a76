/*
 * Works out where each plane of a raw frame lies and finds frames in a buffer of them. A table of
 * format facts drives the name lookups and MakeRawLayout, which turns a request into a checked
 * RawLayout. CountRawFrames and SplitRawFrame then rely on that layout, so it has to be made
 * first. Failures return false with a message, and outputs are written only once the checks have
 * passed.
 */
#include "formats/raw_layout.h"

#include <algorithm>
#include <cctype>

namespace VornTool {
namespace {

bool Fail(std::string* error, const std::string& message) {
    // The caller may pass a null error when it does not want the message.
    if (error != nullptr) *error = message;
    return false;
}

// What a format's chroma is: planes after the luma, each sample's
// subsampling, and whether Cb and Cr share one interleaved plane.
struct RawFormatInfo {
    RawFormat format;
    const char* name;     // the tool's name
    const char* gstName;  // GStreamer's, lower case
    // Counts the luma plane too: 1 for y8, 2 for nv12, 3 for i420.
    int planes;
    int xShift, yShift;  // chroma subsampling as shifts
    bool interleaved;
};

// The order shows outside: RawFormatNames lists names in it, and InfoOf falls back to the first
// entry. The rows of i420 and yv12 differ only in format and name, so both get the same plane
// geometry; which chroma plane holds Cb is not recorded here. A new format also has to be added to
// the text in RawFormatList.
const RawFormatInfo kRawFormats[] = {
    {RawFormat::Y8, "y8", "gray8", 1, 0, 0, false},
    {RawFormat::Nv12, "nv12", "nv12", 2, 1, 1, true},
    {RawFormat::Nv21, "nv21", "nv21", 2, 1, 1, true},
    {RawFormat::I420, "i420", "i420", 3, 1, 1, false},
    {RawFormat::Yv12, "yv12", "yv12", 3, 1, 1, false},
    {RawFormat::Nv16, "nv16", "nv16", 2, 1, 0, true},
    {RawFormat::Nv61, "nv61", "nv61", 2, 1, 0, true},
    {RawFormat::I422, "i422", "y42b", 3, 1, 0, false},
    {RawFormat::I444, "i444", "y444", 3, 0, 0, false},
};

const RawFormatInfo& InfoOf(RawFormat format) {
    for (const auto& info : kRawFormats)
        if (info.format == format) return info;
    // A value that is not in the table is treated as y8, so the result always refers to a valid
    // entry.
    return kRawFormats[0];
}

// Rounds up: the chroma of an odd size covers the last luma column or row.
int64_t Subsampled(int64_t size, int shift) {
    // With shift 1, a size of 5 gives (5 + 1) >> 1 = 3 and 4 gives 2; shift 0 leaves the size as
    // it is.
    return (size + (int64_t{1} << shift) - 1) >> shift;
}

std::string PlaneName(int plane) {
    return plane == 0 ? std::string("the luma plane") : "plane " + std::to_string(plane);
}

}  // namespace

bool ParseRawFormat(const std::string& name, RawFormat* out) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& info : kRawFormats) {
        // Either spelling is taken, so "i422" and "Y42B" give the same format.
        if (lower == info.name || lower == info.gstName) {
            *out = info.format;
            return true;
        }
    }
    return false;
}

const char* RawFormatName(RawFormat format) {
    return InfoOf(format).name;
}

const char* RawFormatList() {
    // Written out by hand, apart from kRawFormats, so the two must be kept in step.
    return "y8, nv12, nv21, i420, yv12, nv16, nv61, i422, i444";
}

std::vector<std::string> RawFormatNames() {
    std::vector<std::string> names;
    for (const auto& info : kRawFormats) names.push_back(info.name);
    // A second pass puts GStreamer's names after all of the tool's own; only gray8, y42b and y444
    // differ and are added.
    for (const auto& info : kRawFormats)
        if (std::string(info.gstName) != info.name) names.push_back(info.gstName);
    return names;
}

int RawPlaneCount(RawFormat format) {
    return InfoOf(format).planes;
}

// Resolves strides first, then offsets, then the frame size, since each step builds on the one
// before. Empty strides or offsets and a zero frameSize or lumaStride mean "work it out". The
// planes are built in a local array, so a refused request leaves *out as it was.
bool MakeRawLayout(RawFormat format, int32_t width, int32_t height, const RawLayoutRequest& request,
                   RawLayout* out, std::string* error) {
    // Comes before the casts below, which would turn a negative side into a huge unsigned one and
    // give a misleading message.
    if (width <= 0 || height <= 0)
        return Fail(error, "frame size must be positive, not " + std::to_string(width) + "x" +
                               std::to_string(height));
    if (!CheckDimensions(uint64_t(width), uint64_t(height), error)) return false;
    const RawFormatInfo& info = InfoOf(format);
    const std::string name = info.name;
    const int planes = info.planes;
    // The loops below index strides and offsets by plane, so a list that is given must have
    // exactly one value for each.
    if (!request.strides.empty() && request.strides.size() != size_t(planes))
        return Fail(error, "--plane-strides needs " + std::to_string(planes) + " value" +
                               (planes > 1 ? "s" : "") + " for " + name + " (one a plane), not " +
                               std::to_string(request.strides.size()));
    if (!request.offsets.empty() && request.offsets.size() != size_t(planes))
        return Fail(error, "--plane-offsets needs " + std::to_string(planes) + " value" +
                               (planes > 1 ? "s" : "") + " for " + name + " (one a plane), not " +
                               std::to_string(request.offsets.size()));

    // A list of strides takes precedence over lumaStride. A negative lumaStride passes through
    // here and is refused in the loop.
    const int64_t lumaStride = !request.strides.empty()  ? request.strides[0]
                               : request.lumaStride == 0 ? width
                                                         : request.lumaStride;
    RawPlane plane[3];
    for (int p = 0; p < planes; ++p) {
        RawPlane& pl = plane[p];
        if (p == 0) {
            pl.rowBytes = width;
            pl.rows = height;
            pl.stride = lumaStride;
        } else {
            const int64_t samples = Subsampled(width, info.xShift);
            // An interleaved row holds a Cb and a Cr byte for each sample: nv12 of width 5 has 3
            // samples and so 6 bytes a row.
            pl.rowBytes = info.interleaved ? 2 * samples : samples;
            pl.rows = Subsampled(height, info.yShift);
            // The stride that the luma stride implies, as for packed frames.
            const int64_t implied = Subsampled(lumaStride, info.xShift);
            // A luma stride of 8 implies 8 for nv12's chroma, 4 for each i420 chroma plane and 8
            // for i444's.
            pl.stride = !request.strides.empty() ? request.strides[size_t(p)]
                        : info.interleaved       ? 2 * implied
                                                 : implied;
        }
        if (pl.stride <= 0)
            return Fail(error, "stride " + std::to_string(pl.stride) + " of " + PlaneName(p) +
                                   " is not positive");
        if (pl.stride < pl.rowBytes)
            return Fail(error, p == 0 ? "stride " + std::to_string(pl.stride) +
                                            " is smaller than the width " + std::to_string(width)
                                      : "stride " + std::to_string(pl.stride) + " of " +
                                            PlaneName(p) + " is smaller than its rows of " +
                                            std::to_string(pl.rowBytes) + " bytes");
        // The cap of 65536 bounds the end computed below and lets the luma stride fit the int32_t
        // it is stored in.
        if (pl.stride > 2 * int64_t(kMaxDimension))
            return Fail(error, "stride " + std::to_string(pl.stride) +
                                   (p == 0 ? std::string() : " of " + PlaneName(p)) +
                                   " exceeds the limit of " + std::to_string(2 * kMaxDimension));
    }
    // Offsets: as given, else each plane right after the one before.
    uint64_t packedEnd = 0;
    for (int p = 0; p < planes; ++p) {
        if (!request.offsets.empty()) {
            const int64_t offset = request.offsets[size_t(p)];
            // The sign is tested before the cast, and the upper bound keeps the sum below within
            // range.
            if (offset < 0 || uint64_t(offset) > kMaxFrameBytes)
                return Fail(error, "offset " + std::to_string(offset) + " of " + PlaneName(p) +
                                       " is outside 0 to " + std::to_string(kMaxFrameBytes));
            plane[p].offset = uint64_t(offset);
        } else {
            // Packed i420 of 4x4 puts its planes at 0, 16 and 20 and ends at 24.
            plane[p].offset = packedEnd;
        }
        // At most 2^29 + 2^16 * 2^15: no overflow.
        const uint64_t end = plane[p].offset + uint64_t(plane[p].stride) * uint64_t(plane[p].rows);
        // Given offsets may place the planes in any order, so the furthest end counts, not the
        // last one.
        packedEnd = request.offsets.empty() ? end : std::max(packedEnd, end);
    }
    // Applies only to a computed size; a requested frameSize replaces it and has its own limit
    // check below.
    if (packedEnd > kMaxFrameBytes && request.frameSize == 0)
        return Fail(error, "frame of " + std::to_string(packedEnd) +
                               " bytes exceeds the limit of " + std::to_string(kMaxFrameBytes) +
                               " bytes");
    uint64_t frameBytes = packedEnd;
    if (request.frameSize != 0) {
        if (request.frameSize > kMaxFrameBytes)
            return Fail(error, "frame of " + std::to_string(request.frameSize) +
                                   " bytes exceeds the limit of " + std::to_string(kMaxFrameBytes) +
                                   " bytes");
        // May be larger than packedEnd, which leaves padding after the planes. It may also be
        // smaller, as long as each plane passes the Span() check that follows.
        frameBytes = request.frameSize;
    }
    for (int p = 0; p < planes; ++p) {
        const uint64_t end = plane[p].offset + plane[p].Span();
        if (end > frameBytes)
            return Fail(error, PlaneName(p) + " ends at byte " + std::to_string(end) +
                                   ", beyond the frame of " + std::to_string(frameBytes) +
                                   " bytes");
    }
    // The luma plane is mapped and the rest copied: no chroma byte may lie
    // between its first and last byte.
    const uint64_t lumaBegin = plane[0].offset, lumaEnd = lumaBegin + plane[0].Span();
    for (int p = 1; p < planes; ++p) {
        const uint64_t begin = plane[p].offset, end = begin + plane[p].Span();
        // Both ranges exclude their end, so planes that touch are accepted: with luma in bytes 0
        // to 15, chroma may begin at 16 but not at 15. The message prints inclusive last bytes,
        // hence the - 1.
        if (begin < lumaEnd && lumaBegin < end)
            return Fail(error, PlaneName(p) + " (bytes " + std::to_string(begin) + " to " +
                                   std::to_string(end - 1) + ") overlaps the luma plane (bytes " +
                                   std::to_string(lumaBegin) + " to " +
                                   std::to_string(lumaEnd - 1) + ")");
    }
    out->format = format;
    out->width = width;
    out->height = height;
    out->planeCount = planes;
    // Entries past the format's planes are reset, so a reused RawLayout keeps none from an earlier
    // format.
    for (int p = 0; p < 3; ++p) out->planes[p] = p < planes ? plane[p] : RawPlane();
    out->lumaStride = int32_t(plane[0].stride);
    out->lumaOffset = plane[0].offset;
    out->lumaBytes = plane[0].Span();
    out->frameBytes = frameBytes;
    return true;
}

// Shorthand for a request that sets only the luma stride; 0 means rows as wide as the frame.
bool MakeRawLayout(RawFormat format, int32_t width, int32_t height, int32_t lumaStride,
                   RawLayout* out, std::string* error) {
    RawLayoutRequest request;
    request.lumaStride = lumaStride;
    return MakeRawLayout(format, width, height, request, out, error);
}

bool CountRawFrames(uint64_t fileSize, const RawLayout& layout, uint64_t* frames,
                    std::string* error) {
    // Also keeps the modulo and division below from dividing by zero.
    if (layout.frameBytes == 0) return Fail(error, "frame layout is empty");
    if (fileSize == 0) return Fail(error, "input is empty");
    // With frames of 16 bytes, 48 bytes make 3 frames and 50 are refused.
    if (fileSize % layout.frameBytes != 0)
        return Fail(error, "input size " + std::to_string(fileSize) + " is not a whole number of " +
                               RawFormatName(layout.format) + " frames of " +
                               std::to_string(layout.frameBytes) + " bytes");
    *frames = fileSize / layout.frameBytes;
    return true;
}

// Copies nothing: the view points into data and is usable only while that buffer lives. Plane
// offsets are not checked again, so the layout should be one that MakeRawLayout filled.
bool SplitRawFrame(const uint8_t* data, size_t size, const RawLayout& layout, uint64_t index,
                   RawFrameView* out, std::string* error) {
    if (layout.frameBytes == 0) return Fail(error, "frame layout is empty");
    // Rounds down: unlike CountRawFrames, this accepts a buffer with a partial frame at its end,
    // and that part cannot be addressed.
    const uint64_t frames = uint64_t(size) / layout.frameBytes;
    // With index below frames, index * frameBytes stays within size, so the pointer arithmetic
    // below cannot leave the buffer.
    if (data == nullptr || index >= frames)
        return Fail(error, "frame " + std::to_string(index) + " is beyond the " +
                               std::to_string(frames) + " whole frames of the buffer");
    const uint8_t* frame = data + index * layout.frameBytes;
    out->frame = frame;
    // Planes the format lacks become null, so y8 sets only planes[0].
    for (int p = 0; p < 3; ++p)
        out->planes[p] = p < layout.planeCount ? frame + layout.planes[p].offset : nullptr;
    return true;
}

}  // namespace VornTool
