// Fuzz target of the tool's image readers: PGM, PNG, the raw frame layouts
// and y4m headers, on arbitrary bytes. A reader may refuse an input, but it must
// never crash, and what it accepts must be self-consistent: the declared
// size matches the pixels, an accepted image survives a write and a re-read
// unchanged (a PNG's colour chunks too), every raw frame view lies inside the
// buffer, and the frames of a y4m stream walked in memory tile it.
//
// Input: byte 0 picks the reader; for raw layouts bytes 1..13 give format,
// width, height and luma stride; the rest is the file. For y4m the file's
// lines are a stream header and frame headers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace {

enum Reader { Pgm = 0, Png = 1, Raw = 2, Y4m = 3, ReaderCount = 4 };
constexpr size_t kRawHeader = 13;
// Raw geometry is folded so that whole frames fit in small inputs.
constexpr int32_t kRawFold = 1024;

void Fail(const char* what) {
    fprintf(stderr, "image_readers_fuzzer: %s\n", what);
    abort();
}

int32_t GetI32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void CheckImage(const VornTool::Image& image) {
    if (image.width < 1 || image.height < 1 || image.width > VornTool::kMaxDimension ||
        image.height > VornTool::kMaxDimension)
        Fail("an accepted image has a size outside the limits");
    if (image.channels < 1 || image.channels > 4) Fail("an accepted image has a bad channel count");
    const uint64_t expected = static_cast<uint64_t>(image.width) *
                              static_cast<uint64_t>(image.height) *
                              static_cast<uint64_t>(image.channels);
    if (image.pixels.size() != expected) Fail("an accepted image's pixels do not match its size");
}

bool SameImage(const VornTool::Image& a, const VornTool::Image& b) {
    return a.width == b.width && a.height == b.height && a.channels == b.channels &&
           a.pixels == b.pixels && a.colorChunks == b.colorChunks;
}

void FuzzPgm(const uint8_t* data, size_t size) {
    VornTool::Image image;
    std::string error;
    if (!VornTool::ReadPgm(data, size, &image, &error)) {
        if (error.empty()) Fail("ReadPgm refused an input without a message");
        return;
    }
    CheckImage(image);
    if (image.channels != 1) Fail("ReadPgm gave more than one channel");
    std::vector<uint8_t> encoded;
    if (!VornTool::EncodePgm(image, &encoded, &error))
        Fail("EncodePgm refused an image ReadPgm gave");
    VornTool::Image again;
    if (!VornTool::ReadPgm(encoded.data(), encoded.size(), &again, &error) ||
        !SameImage(image, again))
        Fail("a PGM changed in a write and re-read");
}

void FuzzPng(const uint8_t* data, size_t size) {
    VornTool::Image image;
    std::string error;
    if (!VornTool::ReadPng(data, size, &image, &error)) {
        if (error.empty()) Fail("ReadPng refused an input without a message");
        return;
    }
    CheckImage(image);
    std::vector<uint8_t> encoded;
    if (!VornTool::EncodePng(image, &encoded, &error))
        Fail("EncodePng refused an image ReadPng gave");
    VornTool::Image again;
    if (!VornTool::ReadPng(encoded.data(), encoded.size(), &again, &error) ||
        !SameImage(image, again))
        Fail("a PNG changed in a write and re-read");
}

bool Inside(const uint8_t* p, size_t length, const uint8_t* data, size_t size) {
    return p >= data && length <= size && static_cast<size_t>(p - data) <= size - length;
}

void FuzzRaw(const uint8_t* header, const uint8_t* data, size_t size) {
    const VornTool::RawFormat format = static_cast<VornTool::RawFormat>(header[0] % 9);
    const int32_t width = GetI32(header + 1) % kRawFold;
    const int32_t height = GetI32(header + 5) % kRawFold;
    const int32_t stride = GetI32(header + 9) % kRawFold;
    VornTool::RawLayout layout;
    std::string error;
    if (!VornTool::MakeRawLayout(format, width, height, stride, &layout, &error)) return;
    if (layout.width < 1 || layout.height < 1 || layout.lumaStride < layout.width)
        Fail("MakeRawLayout accepted a bad geometry");
    if (layout.lumaBytes != layout.planes[0].Span() || layout.lumaOffset != 0 ||
        layout.planeCount != VornTool::RawPlaneCount(format))
        Fail("MakeRawLayout gave inconsistent sizes");
    for (int p = 0; p < layout.planeCount; ++p)
        if (layout.planes[p].offset + layout.planes[p].Span() > layout.frameBytes ||
            layout.planes[p].stride < layout.planes[p].rowBytes)
            Fail("MakeRawLayout gave a plane outside the frame");
    uint64_t frames = 0;
    if (!VornTool::CountRawFrames(size, layout, &frames, &error)) return;
    if (frames == 0 || frames * layout.frameBytes != size) Fail("CountRawFrames miscounted");
    for (uint64_t index = 0; index <= frames && index < 4; ++index) {
        VornTool::RawFrameView view;
        const bool ok = VornTool::SplitRawFrame(data, size, layout, index, &view, &error);
        if (ok != (index < frames))
            Fail("SplitRawFrame accepted a frame past the end or refused one");
        if (!ok) continue;
        // Touch every row of every plane, so a sanitizer checks them.
        volatile uint8_t sink = 0;
        for (int p = 0; p < layout.planeCount; ++p) {
            const VornTool::RawPlane& plane = layout.planes[p];
            if (!Inside(view.planes[p], size_t(plane.Span()), data, size))
                Fail("a raw plane view lies outside the buffer");
            for (int64_t r = 0; r < plane.rows; ++r)
                for (int64_t c = 0; c < plane.rowBytes; ++c)
                    sink ^= view.planes[p][size_t(r * plane.stride + c)];
        }
        (void)sink;
    }
}

// A stream header, then frame headers, one a line.
void FuzzY4m(const uint8_t* data, size_t size) {
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data, '\n', size));
    const size_t line = end != nullptr ? size_t(end - data) + 1 : size;
    std::vector<uint8_t> header(data, data + line);  // exactly the line, as the tool reads it
    VornTool::Y4mStream stream;
    std::string error;
    if (!VornTool::ParseY4mHeader(header.data(), header.size(), &stream, &error)) {
        if (error.empty()) Fail("ParseY4mHeader refused a header without a message");
    } else if (stream.layout.frameBytes == 0 || stream.layout.width < 1) {
        Fail("ParseY4mHeader accepted an empty frame");
    }
    for (size_t pos = line; pos < size;) {
        const uint8_t* next = static_cast<const uint8_t*>(memchr(data + pos, '\n', size - pos));
        const size_t length = next != nullptr ? size_t(next - (data + pos)) + 1 : size - pos;
        std::vector<uint8_t> frame(data + pos, data + pos + length);
        if (!VornTool::CheckY4mFrameHeader(frame.data(), frame.size(), &error) && error.empty())
            Fail("CheckY4mFrameHeader refused a line without a message");
        pos += length;
    }
}

// The same bytes as a whole stream in memory, walked frame by frame: the
// header reads as ParseY4mHeader reads its line, and the frames tile the
// bytes after it, each a FRAME line and then exactly frameBytes, all inside.
void FuzzY4mWalk(const uint8_t* data, size_t size) {
    VornTool::Y4mStream stream;
    size_t offset = 0;
    std::string error;
    const uint8_t* end = size > 0 ? static_cast<const uint8_t*>(memchr(data, '\n', size)) : nullptr;
    const size_t line = end != nullptr ? size_t(end - data) + 1 : size;
    VornTool::Y4mStream byLine;
    const bool lineOk = VornTool::ParseY4mHeader(data, line, &byLine, &error);
    const bool ok = VornTool::SplitY4mStreamHeader(data, size, &stream, &offset, &error);
    if (ok != (lineOk && line <= VornTool::kMaxY4mHeaderBytes))
        Fail("SplitY4mStreamHeader and ParseY4mHeader disagree");
    if (!ok) return;
    if (offset != line || stream.layout.frameBytes != byLine.layout.frameBytes)
        Fail("SplitY4mStreamHeader read another header than its line");
    const size_t frameBytes = size_t(stream.layout.frameBytes);
    volatile uint8_t sink = 0;  // every frame byte is read, so a sanitizer checks it
    (void)sink;
    for (;;) {
        VornTool::Y4mFrameSpan span;
        if (!VornTool::SplitY4mFrame(data, size, offset, stream.layout, &span, &error)) {
            if (error.empty() != (offset == size))
                Fail("SplitY4mFrame ended a stream before its end, or refused without a message");
            return;
        }
        if (span.headerOffset != offset || span.headerBytes < 6 ||
            memcmp(data + offset, "FRAME", 5) != 0 ||
            span.frameOffset != offset + span.headerBytes || data[span.frameOffset - 1] != '\n' ||
            span.next != span.frameOffset + frameBytes || span.next > size)
            Fail("SplitY4mFrame gave a frame that does not tile the stream");
        for (size_t i = span.frameOffset; i < span.next; ++i) sink ^= data[i];
        offset = span.next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Reader reader = static_cast<Reader>(data[0] % ReaderCount);
    const uint8_t* file = data + 1;
    size_t fileSize = size - 1;
    VornTool::DetectFileKind(file, fileSize);
    switch (reader) {
        case Pgm: FuzzPgm(file, fileSize); break;
        case Png: FuzzPng(file, fileSize); break;
        case Raw: {
            uint8_t header[kRawHeader] = {};
            memcpy(header, file, fileSize < kRawHeader ? fileSize : kRawHeader);
            const size_t skip = fileSize < kRawHeader ? fileSize : kRawHeader;
            // A copy of exactly the frame bytes, so a read past them is caught.
            std::vector<uint8_t> frames(file + skip, file + fileSize);
            FuzzRaw(header, frames.data(), frames.size());
            break;
        }
        case Y4m: {
            FuzzY4m(file, fileSize);
            // A copy of exactly the stream, so a read past it is caught.
            std::vector<uint8_t> stream(file, file + fileSize);
            FuzzY4mWalk(stream.data(), stream.size());
            break;
        }
        default: break;
    }
    return 0;
}
