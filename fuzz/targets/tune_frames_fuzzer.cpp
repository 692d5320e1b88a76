// Fuzz target of the tuning page's y4m frame walk (ReadY4mFrames): the whole
// stream in memory, split into its frames' luma planes.
//
// Input: byte 0 picks the mode.
//   even: a stream made here from bytes 1..5 (width and height 1..16, the
//         chroma layout, 0..5 frames, where to cut it) with the rest of the
//         input as its samples. The model knows the answer: an uncut stream
//         of at least one frame gives exactly its frames' luma rows; a stream
//         cut anywhere but at the end of a frame, or holding no frame, is
//         refused as bad input.
//   odd:  the rest of the input as the stream. Refusal needs a message;
//         every frame accepted has the header's size.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "files/exit_codes.h"
#include "tune_frames.h"

namespace {

void Fail(const char* what) {
    fprintf(stderr, "tune_frames_fuzzer: %s\n", what);
    abort();
}

struct Chroma {
    const char* name;
    // Chroma bytes of a frame: two planes of cw x ch, cw = w / dx, ch = h / dy
    // rounded up; none for mono.
    int dx, dy, planes;
};
const Chroma kChroma[] = {
    {"420jpeg", 2, 2, 2}, {"420mpeg2", 2, 2, 2}, {"422", 2, 1, 2},
    {"444", 1, 1, 2},     {"mono", 1, 1, 0},
};

void FuzzMade(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const int width = 1 + data[0] % 16, height = 1 + data[1] % 16;
    const Chroma& chroma = kChroma[data[2] % (sizeof kChroma / sizeof kChroma[0])];
    const int frames = data[3] % 6;
    const uint8_t cutByte = data[4];
    const uint8_t* samples = data + 5;
    const size_t sampleCount = size - 5;

    const size_t luma = size_t(width) * size_t(height);
    const size_t cw = size_t((width + chroma.dx - 1) / chroma.dx);
    const size_t ch = size_t((height + chroma.dy - 1) / chroma.dy);
    const size_t frameBytes = luma + size_t(chroma.planes) * cw * ch;

    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                               std::to_string(height) + " F25:1 C" + chroma.name + "\n";
    std::vector<uint8_t> stream(header.begin(), header.end());
    std::vector<size_t> frameEnds;
    std::vector<std::vector<uint8_t>> lumas;
    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
        const char* line = "FRAME\n";
        stream.insert(stream.end(), line, line + 6);
        const size_t start = stream.size();
        for (size_t i = 0; i < frameBytes; ++i)
            stream.push_back(sampleCount > 0 ? samples[next++ % sampleCount] : uint8_t(i));
        lumas.emplace_back(stream.begin() + long(start), stream.begin() + long(start + luma));
        frameEnds.push_back(stream.size());
    }
    // 0..199 cuts the stream at that fraction of its bytes (in 200ths); the
    // rest leave it whole.
    size_t length = stream.size();
    if (cutByte < 200) length = stream.size() * cutByte / 200;

    VornTool::TuneFrames out;
    std::string error;
    const int code = VornTool::ReadY4mFrames(stream.data(), length, "made", &out, &error);
    size_t whole = 0;
    bool atFrameEnd = false;
    for (size_t i = 0; i < frameEnds.size(); ++i) {
        if (frameEnds[i] <= length) whole = i + 1;
        if (frameEnds[i] == length) atFrameEnd = true;
    }
    const bool accept = atFrameEnd && whole >= 1;
    if (accept) {
        if (code != VornTool::kExitOk) Fail("a whole stream was refused");
        if (out.frames.size() != whole) Fail("a whole stream gave another number of frames");
        for (size_t i = 0; i < whole; ++i) {
            const VornTool::Image& image = out.frames[i];
            if (image.width != width || image.height != height || image.channels != 1)
                Fail("a frame has another size");
            if (image.pixels != lumas[i]) Fail("a frame's luma is not the stream's");
        }
    } else {
        if (code != VornTool::kExitBadInput)
            Fail("a cut or empty stream was not refused as bad input");
        if (error.empty()) Fail("a refusal without a message");
    }
}

void FuzzBytes(const uint8_t* data, size_t size) {
    // A copy of exactly the bytes, so that a read past them is caught.
    const std::vector<uint8_t> stream(data, data + size);
    VornTool::TuneFrames out;
    std::string error;
    const int code = VornTool::ReadY4mFrames(stream.data(), stream.size(), "bytes", &out, &error);
    if (code != VornTool::kExitOk) {
        if (error.empty()) Fail("a refusal without a message");
        return;
    }
    if (out.frames.empty() || out.frames.size() > VornTool::kMaxTuneFrames)
        Fail("an accepted stream with no frame or too many");
    for (const VornTool::Image& image : out.frames)
        if (image.width != out.frames[0].width || image.height != out.frames[0].height ||
            image.pixels.size() != size_t(image.width) * size_t(image.height))
            Fail("an accepted frame's size is not the stream's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        FuzzMade(data + 1, size - 1);
    else
        FuzzBytes(data + 1, size - 1);
    return 0;
}
