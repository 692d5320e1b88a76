/*
 * Reads YUV4MPEG2 streams from a memory buffer without copying the planes. SplitY4mStreamHeader
 * runs first: it finds the header line, and ParseY4mHeader turns its parameters into a packed
 * RawLayout. SplitY4mFrame then needs that layout to step over each frame's planes, starting at
 * the header's length and going on from the `next` of the frame before. No state is kept between
 * calls, so the caller carries the offset.
 */
#include "formats/y4m.h"

#include <cstring>
#include <vector>

namespace VornTool {
namespace {

// Returns false so that a caller can report and leave in one statement; a null error only drops
// the message.
bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// A decimal W or H parameter; nothing but digits, at most 9 of them.
bool ParseDimension(const std::string& text, int32_t* value) {
    // Nine digits keep v within int32_t. Zero passes here, as the range is left to MakeRawLayout.
    if (text.empty() || text.size() > 9) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Printable for a message: control bytes become '?', at most 32 characters.
std::string Shown(const std::string& text) {
    std::string out = text.substr(0, 32);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return text.size() > 32 ? out + "..." : out;
}

}  // namespace

bool IsY4mSignature(const uint8_t* data, size_t size) {
    return data != nullptr && size >= kY4mSignatureBytes &&
           std::memcmp(data, "YUV4MPEG2 ", kY4mSignatureBytes) == 0;
}

bool ParseY4mHeader(const uint8_t* line, size_t size, Y4mStream* out, std::string* error) {
    if (!IsY4mSignature(line, size)) return Fail(error, "not a y4m stream (no YUV4MPEG2 header)");
    // Tested before the '\n', because LineBytes returns 4097 bytes for an overlong line, which
    // would otherwise be reported as truncated.
    if (size > kMaxY4mHeaderBytes)
        return Fail(error, "y4m stream header longer than " + std::to_string(kMaxY4mHeaderBytes) +
                               " bytes");
    if (line[size - 1] != '\n') return Fail(error, "y4m stream header truncated");
    // The signature's last byte is a space, so a line that ends in '\n' has at least 11 bytes and
    // the length cannot wrap below zero.
    const std::string text(reinterpret_cast<const char*>(line) + kY4mSignatureBytes,
                           size - kY4mSignatureBytes - 1);
    int32_t width = 0, height = 0;
    bool hasWidth = false, hasHeight = false;
    std::string chroma = "420jpeg";
    size_t pos = 0;
    // The last token sets pos to text.size() + 1, which ends the loop. Doubled or trailing spaces
    // give empty tokens, skipped before token[0] is read. When a parameter is repeated, the last
    // one wins.
    while (pos <= text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty()) continue;
        const std::string value = token.substr(1);
        switch (token[0]) {
            case 'W':
                if (!ParseDimension(value, &width))
                    return Fail(error, "y4m header: width '" + Shown(value) + "' is not a number");
                hasWidth = true;
                break;
            case 'H':
                if (!ParseDimension(value, &height))
                    return Fail(error, "y4m header: height '" + Shown(value) + "' is not a number");
                hasHeight = true;
                break;
            case 'C': chroma = value; break;
            default: break;  // rate, interlacing, aspect, extensions: kept as they are
        }
    }
    if (!hasWidth || !hasHeight) return Fail(error, "y4m header has no W and H parameters");
    RawFormat format;
    // The 4:2:0 names differ in where chroma samples sit, not in plane sizes, so they share I420;
    // out->chroma keeps the name. The match is exact, so "420p10" is refused.
    if (chroma == "420jpeg" || chroma == "420mpeg2" || chroma == "420paldv" || chroma == "420")
        format = RawFormat::I420;
    else if (chroma == "422")
        format = RawFormat::I422;
    else if (chroma == "444")
        format = RawFormat::I444;
    else if (chroma == "mono")
        format = RawFormat::Y8;
    else
        return Fail(error, "y4m chroma layout C" + Shown(chroma) +
                               " is not supported (8-bit 420, 422, 444 and mono only)");
    std::string layoutError;
    // Stride 0 means the width, as y4m rows carry no padding.
    if (!MakeRawLayout(format, width, height, 0, &out->layout, &layoutError))
        return Fail(error, "y4m header: " + layoutError);
    out->chroma = chroma;
    return true;
}

bool CheckY4mFrameHeader(const uint8_t* line, size_t size, std::string* error) {
    // Compares only the bytes present: "FRA" at the end of the data is a cut header, while "XYZ"
    // falls through to the next test.
    if (size < 6 && std::memcmp(line, "FRAME", size < 5 ? size : 5) == 0)
        return Fail(error, "FRAME header truncated");
    // The size test must come first, as it guards line[5]. That byte has to end the word, so
    // "FRAMES" is refused.
    if (size < 6 || std::memcmp(line, "FRAME", 5) != 0 || (line[5] != '\n' && line[5] != ' '))
        return Fail(error, "no FRAME header");
    if (line[size - 1] != '\n') return Fail(error, "FRAME header truncated");
    if (size > kMaxY4mHeaderBytes)
        return Fail(error,
                    "FRAME header longer than " + std::to_string(kMaxY4mHeaderBytes) + " bytes");
    return true;
}

namespace {

// The length of the line that begins at `data`, '\n' included, looked for
// within the longest header accepted (one byte more, so that an overlong
// line is told apart from a cut one); all of `size` when there is no '\n'.
size_t LineBytes(const uint8_t* data, size_t size) {
    if (size == 0) return 0;  // data may then be null, which memchr must not see
    // Bounds the search, so data without a '\n' is not scanned to its end for each header.
    const size_t window = size < kMaxY4mHeaderBytes + 1 ? size : kMaxY4mHeaderBytes + 1;
    const void* end = std::memchr(data, '\n', window);
    return end == nullptr ? window : size_t(static_cast<const uint8_t*>(end) - data) + 1;
}

}  // namespace

// *headerBytes is set only on success and is the offset of the first FRAME line.
bool SplitY4mStreamHeader(const uint8_t* data, size_t size, Y4mStream* out, size_t* headerBytes,
                          std::string* error) {
    const size_t line = LineBytes(data, size);
    if (!ParseY4mHeader(data, line, out, error)) return false;
    *headerBytes = line;
    return true;
}

// For a 4x2 I420 stream with the header "YUV4MPEG2 W4 H2", 16 bytes with its '\n', the first frame
// has headerOffset 16, headerBytes 6, frameOffset 22 and, after 8 + 2 + 2 plane bytes, next 34.
bool SplitY4mFrame(const uint8_t* data, size_t size, size_t offset, const RawLayout& layout,
                   Y4mFrameSpan* out, std::string* error) {
    // Cleared first so that an empty message can mean the end of the data; unlike in Fail, error
    // must not be null.
    error->clear();
    if (offset >= size) return false;
    const size_t line = LineBytes(data + offset, size - offset);
    if (!CheckY4mFrameHeader(data + offset, line, error)) return false;
    const size_t planes = offset + line;
    // LineBytes never goes past the data, so planes <= size and the subtraction cannot wrap. Once
    // this test passes, frameBytes fits in size_t and `next` is at most size.
    if (size - planes < layout.frameBytes)
        return Fail(error, "frame truncated: " + std::to_string(size - planes) + " of " +
                               std::to_string(layout.frameBytes) + " bytes");
    out->headerOffset = offset;
    out->headerBytes = line;
    out->frameOffset = planes;
    out->next = planes + size_t(layout.frameBytes);
    return true;
}

}  // namespace VornTool

#include "formats/raw_layout.h"
