/*
 * Maps one frame through the library and fills a FrameLuma with its luma before and after, the
 * parsed report and the library's result. MapFirstFrame picks the route: raw input and y4m go
 * through RunSequence, anything else is decoded and mapped directly. Failures found on the way are
 * printed through Complain, whose value becomes the exit code. Except for a rejected image
 * request, a library failure still returns kExitOk, so callers must also check frame->result.
 */
#include "commands/frame_luma.h"

#include "commands/console.h"
#include "commands/input_probe.h"
#include "commands/output_names.h"
#include "commands/sequence.h"
#include "files/exit_codes.h"
#include "files/std_streams.h"
#include "formats/color.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole, as gtm reads them.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

// A y4m stream or raw sequence: its frames run through the sequence
// pipeline with no output, the first frame's planes kept.
int MapSequenceFrame(const std::string& path, const RawLayout& layout, ProbedInput* y4m,
                     const ToneRequest& request, FrameLuma* frame) {
    SequenceJob job;
    job.inPath = path;
    job.layout = layout;
    if (y4m != nullptr) UseProbedInput(y4m, &job);
    job.request = request;
    job.keepLuma = true;  // the first frame's
    const SequenceOutcome outcome = RunSequence(job);
    // A library failure is let through here because the outcome still carries the result and
    // report, which the caller gets in the frame.
    if (outcome.exitCode != kExitOk && outcome.exitCode != kExitLibraryFailed)
        return Complain(outcome.exitCode, outcome.message);
    // A run can succeed without mapping a frame, and then there are no kept planes to hand over.
    if (outcome.frames == 0) return Complain(kExitBadInput, InputName(path) + ": input is empty");
    frame->in = outcome.keptLumaIn;
    frame->out = outcome.keptLumaOut;
    frame->report = outcome.keptReport;
    frame->result = outcome.result;
    return kExitOk;
}

int MapImage(const std::string& path, ProbedInput* probed, const ToneRequest& request,
             FrameLuma* frame) {
    std::string error;
    std::vector<uint8_t> file;
    FileKind kind = FileKind::Unknown;
    if (!ReadProbedImageFile(probed, kMaxImageFileBytes, &file, &kind, &error))
        return Complain(kExitBadInput, error);
    const std::string name = InputName(path);
    Image image;
    if (!DecodeImage(kind, file, &image, &error))
        return Complain(kExitBadInput, name + ": " + error);
    ExtractLuma(image, &frame->in);
    // The output must have its full size before the call, which writes through a raw pointer. Rows
    // are packed, so the stride passed is the width: a 640x480 image has 307200 bytes in each
    // plane.
    frame->out.resize(frame->in.size());
    {
        // The scope limits the capture to this one call, so the report is parsed from its lines
        // alone.
        VornHost::ScopedThreadLogCapture capture;
        frame->result = MapPlane(request, frame->in.data(), frame->in.size(), frame->out.data(),
                                 frame->out.size(), image.width, image.height, image.width);
        frame->lines = capture.Take();
    }
    frame->report = ParseLibraryReport(frame->lines);
    if (frame->result == Vorn::SWResultInvalidArg)
        return Complain(kExitRejected, name +
                                           ": the library rejected the request "
                                           "(SWResultInvalidArg)");
    return kExitOk;
}

}  // namespace

int MapFirstFrame(const std::string& path, const RawFrameOptions& raw, const ToneRequest& request,
                  FrameLuma* frame) {
    std::string error;
    if (raw.given) {
        RawLayout layout;
        if (!RawLayoutOf(raw, &layout, &error)) return Complain(kExitUsage, error);
        // An explicit raw format would read the stream's text headers as pixels, so the
        // combination is refused before any frame is read.
        if (IsY4mFile(path)) return Complain(kExitUsage, Y4mWithFormat(path));
        const std::string hint = GstreamerLayoutHint(path, raw, layout);
        if (!hint.empty()) return Complain(kExitBadInput, hint);
        return MapSequenceFrame(path, layout, nullptr, request, frame);
    }
    ProbedInput probed;
    if (!ProbeInput(path, &probed, &error)) return Complain(kExitBadInput, error);
    if (probed.head.empty()) return Complain(kExitBadInput, InputName(path) + ": input is empty");
    if (probed.y4m) return MapSequenceFrame(path, RawLayout(), &probed, request, frame);
    return MapImage(path, &probed, request, frame);
}

}  // namespace VornTool
