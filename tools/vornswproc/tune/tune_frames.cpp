/*
 * Turns one input, a path or standard input, into the images and the line of facts that the tuning
 * page shows. ReadTuneFrames picks the way: a given format goes to ReadRaw; otherwise a probe
 * sends y4m to ReadY4mFrames and leaves the rest to be decoded as a still. Raw and y4m frames are
 * reduced to their luma planes, while a still keeps its channels. Frames are appended to `out`
 * without clearing it, so it must come in empty, and after a failure it may hold the frames read
 * so far.
 */
#include "tune_frames.h"

#include <cstring>

#include "commands/input_probe.h"
#include "files/exit_codes.h"
#include "files/input_file.h"
#include "files/std_streams.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/raw_options.h"
#include "formats/y4m.h"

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

int ReadRaw(const TuneInput& input, const std::string& name, TuneFrames* out, std::string* error) {
    RawFrameText text;
    text.format = input.format;
    text.size = input.size;
    text.stride = input.stride;
    text.planeStrides = input.planeStrides;
    text.planeOffsets = input.planeOffsets;
    text.frameSize = input.frameSize;
    RawFrameOptions raw;
    RawLayout layout;
    // Options are settled before the file is read, so a bad geometry costs no read and counts as a
    // usage error, not as bad input.
    if (!ParseRawFrameOptions(text, &raw, error) || !RawLayoutOf(raw, &layout, error))
        return kExitUsage;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(input.in, kMaxTuneInputBytes, &file, error)) return kExitBadInput;
    // A y4m stream has header lines that a raw split would take for samples, so a format given
    // along with one is refused.
    if (IsY4mSignature(file.data(), file.size())) {
        *error = Y4mWithFormat(input.in);
        return kExitUsage;
    }
    uint64_t frames = 0;
    if (!CountRawFrames(file.size(), layout, &frames, error)) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    // Checked ahead of the loop, so a long sequence is refused before a single plane is copied.
    if (TooManyFrames(size_t(frames), name, error)) return kExitUsage;
    for (uint64_t i = 0; i < frames; ++i) {
        RawFrameView view;
        if (!SplitRawFrame(file.data(), file.size(), layout, i, &view, error)) {
            *error = name + ": " + *error;
            return kExitBadInput;
        }
        // LumaPlane copies the rows, so the stored frame does not depend on `file`, which ends
        // with this call.
        out->frames.push_back(LumaPlane(view.planes[0], layout));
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
    if (probed.y4m) {
        if (!ReadProbedFile(&probed, kMaxTuneInputBytes, &file, error)) return kExitBadInput;
        return ReadY4mFrames(file.data(), file.size(), name, out, error);
    }
    FileKind kind = FileKind::Unknown;
    if (!ReadProbedImageFile(&probed, kMaxTuneInputBytes, &file, &kind, error))
        return kExitBadInput;
    Image image;
    if (!DecodeImage(kind, file, &image, error)) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    // Every kind but Pgm is labelled PNG here, so a further still format would need its own label.
    out->facts = std::string(kind == FileKind::Pgm ? "PGM " : "PNG ") +
                 Size(image.width, image.height) + ", " + ChannelName(image.channels);
    out->frames.push_back(std::move(image));
    return kExitOk;
}

}  // namespace VornTool
