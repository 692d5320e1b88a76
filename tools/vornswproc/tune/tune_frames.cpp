#include "tune_frames.h"

#include <cstring>

#include "commands.h"
#include "exit_codes.h"
#include "file_util.h"
#include "y4m.h"

namespace VornTool {
namespace {

// Stills are read whole, as the gtm command reads them; a sequence is read
// whole too, up to the frame limit's worth of the largest frames.
constexpr uint64_t kMaxTuneInputBytes = uint64_t{1} << 30;

std::string NameOf(const std::string& path) {
    return IsStdStream(path) ? std::string("standard input") : path;
}

std::string Size(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string FrameCount(size_t frames) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// The luma plane of one frame of `layout`, rows packed.
Image LumaOf(const uint8_t* plane, const RawLayout& layout) {
    Image image;
    image.width = layout.width;
    image.height = layout.height;
    image.channels = 1;
    image.pixels.resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t y = 0; y < layout.height; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * size_t(layout.width),
                    plane + int64_t(y) * layout.planes[0].stride, size_t(layout.width));
    return image;
}

bool TooMany(size_t frames, const std::string& name, std::string* error) {
    if (frames <= kMaxTuneFrames) return false;
    *error = name + " has more than " + std::to_string(kMaxTuneFrames) +
             " frames; the page carries every frame: cut the sequence first";
    return true;
}

}  // namespace

int ReadY4mFrames(const uint8_t* data, size_t size, const std::string& name, TuneFrames* out,
                  std::string* error) {
    const uint8_t* end = data + size;
    const uint8_t* at = data;
    auto line = [&](const uint8_t* from) -> const uint8_t* {
        const size_t room = std::min<size_t>(size_t(end - from), kMaxY4mHeaderBytes);
        const void* nl = std::memchr(from, '\n', room);
        return nl == nullptr ? nullptr : static_cast<const uint8_t*>(nl) + 1;
    };
    const uint8_t* headerEnd = line(at);
    Y4mStream stream;
    if (headerEnd == nullptr) {
        *error = name + ": y4m stream header without its line end";
        return kExitBadInput;
    }
    if (!ParseY4mHeader(at, size_t(headerEnd - at), &stream, error)) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    at = headerEnd;
    const RawLayout& layout = stream.layout;
    while (at < end) {
        const uint8_t* frameEnd = line(at);
        if (frameEnd == nullptr || !CheckY4mFrameHeader(at, size_t(frameEnd - at), error)) {
            *error =
                name + ": frame " + std::to_string(out->frames.size()) + ": " +
                (frameEnd == nullptr ? std::string("FRAME line without its line end") : *error);
            return kExitBadInput;
        }
        if (uint64_t(end - frameEnd) < layout.frameBytes) {
            *error = name + ": frame " + std::to_string(out->frames.size()) + " is truncated";
            return kExitBadInput;
        }
        if (TooMany(out->frames.size() + 1, name, error)) return kExitUsage;
        out->frames.push_back(LumaOf(frameEnd + layout.planes[0].offset, layout));
        at = frameEnd + layout.frameBytes;
    }
    if (out->frames.empty()) {
        *error = name + ": y4m stream without a frame";
        return kExitBadInput;
    }
    out->facts = "y4m " + stream.chroma + " " + Size(layout.width, layout.height) + ", " +
                 FrameCount(out->frames.size()) + " (luma shown)";
    return kExitOk;
}

namespace {

int ReadRaw(const TuneInput& input, const std::string& name, TuneFrames* out, std::string* error) {
    RawLayout layout;
    if (!RawLayoutFromOptions(input.format, input.size, input.stride, input.planeStrides,
                              input.planeOffsets, input.frameSize, &layout, error))
        return kExitUsage;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(input.in, kMaxTuneInputBytes, &file, error)) return kExitBadInput;
    uint64_t frames = 0;
    if (!CountRawFrames(file.size(), layout, &frames, error)) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    if (TooMany(size_t(frames), name, error)) return kExitUsage;
    for (uint64_t i = 0; i < frames; ++i) {
        RawFrameView view;
        if (!SplitRawFrame(file.data(), file.size(), layout, i, &view, error)) {
            *error = name + ": " + *error;
            return kExitBadInput;
        }
        out->frames.push_back(LumaOf(view.planes[0], layout));
    }
    out->facts = std::string(RawFormatName(layout.format)) + " " +
                 Size(layout.width, layout.height) + ", " + FrameCount(out->frames.size()) +
                 (layout.planeCount > 1 ? " (luma shown)" : "");
    return kExitOk;
}

const char* ChannelName(int channels) {
    switch (channels) {
        case 1: return "gray";
        case 2: return "gray and alpha";
        case 3: return "RGB";
        default: return "RGBA";
    }
}

}  // namespace

int ReadTuneFrames(const TuneInput& input, TuneFrames* out, std::string* error) {
    const std::string name = NameOf(input.in);
    if (!input.format.empty()) return ReadRaw(input, name, out, error);
    ProbedInput probed;
    if (!ProbeInput(input.in, &probed, error)) return kExitBadInput;
    std::vector<uint8_t> file;
    if (!ReadProbedFile(&probed, kMaxTuneInputBytes, &file, error)) return kExitBadInput;
    if (probed.y4m) return ReadY4mFrames(file.data(), file.size(), name, out, error);
    if (file.empty()) {
        *error = name + ": input is empty";
        return kExitBadInput;
    }
    const FileKind kind = DetectFileKind(file.data(), file.size());
    if (kind == FileKind::Unknown) {
        *error = name + ": neither PGM (P5), PNG nor y4m; for a raw frame give --format and --size";
        return kExitBadInput;
    }
    Image image;
    const bool read = kind == FileKind::Pgm ? ReadPgm(file.data(), file.size(), &image, error)
                                            : ReadPng(file.data(), file.size(), &image, error);
    if (!read) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    out->facts = std::string(kind == FileKind::Pgm ? "PGM " : "PNG ") +
                 Size(image.width, image.height) + ", " + ChannelName(image.channels);
    out->frames.push_back(std::move(image));
    return kExitOk;
}

}  // namespace VornTool
