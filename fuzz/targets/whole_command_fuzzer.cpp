// Fuzz target of whole vornswproc commands, run in-process through the tool's
// core (RunFile): gtm adaptive and fixed, ltm, in place or not, raw frames of
// every format with any size, stride, plane strides and offsets and frame
// size, or a y4m stream, read from a file or from standard input (a pipe),
// with 1 to 4 mapping threads, with or without --frames A:B, and for the
// GTM with or without --report DIR and --report-frame N.
//
// The oracle knows the answer:
//   - the exit code is one the tool documents, and the one the input calls
//     for: 2 for a layout the tool refuses, a malformed --frames or --frames
//     with an image, 3 for an input that is not whole frames or lacks every
//     frame --frames selects, else what the library returns for the plane
//     (0, 1 or 5); --report-frame is refused (2) when it is no frame
//     number, without --report, outside --frames' range or other than 0 on
//     an image, and names a frame past the input's end as bad input (3),
//     from a raw file before any work, from a stream once it has ended (a
//     rejection at its first frame, 5, comes first);
//   - no temporary file is left beside the output or in the report folder;
//   - after a failure neither the output nor the report folder exists;
//   - after a success with --report the folder holds the report's files,
//     and its page names the frames mapped and the frame it shows;
//   - after a success the output is the selected frames of the input (every
//     frame without --frames; a y4m stream keeps its header), each with its
//     luma pixels as a direct SWAlgoProcess call on the same plane maps them
//     and every other byte (padding, chroma, FRAME lines) as it came;
//   - after a success from standard input, the tool has read the input up to
//     the end of the last frame --frames selects and not one byte further
//     (all of it without an end to the range).
//
// Input layout (little-endian), then the file's bytes:
//   0      command: bits 0-1 operator (0 adaptive GTM, 1 fixed GTM, 2 LTM,
//          3 adaptive GTM), bit 2 --in-place, bit 3 read from standard input,
//          bit 4 the file is a y4m stream, bits 5-6 --jobs minus 1, bit 7
//          --frames (its value follows the header)
//   1      raw format (low 4 bits, modulo 9); bit 4 --stride, bit 5
//          --plane-strides, bit 6 --plane-offsets, bit 7 --frame-size
//   2      operator parameters: fixed gamma and gain, or LTM factors and grid
//   3..6   width, height (u16 each, modulo 513)
//   7..8   --stride (modulo 2049)
//   9..14  --plane-strides (u16 each, modulo 2049)
//   15..26 --plane-offsets (u32 each, modulo 2^20)
//   27..30 --frame-size (modulo 2^21)
//   30     the frame size's spare top byte: with bit 3 set, the report
//          options of the GTM (the LTM takes none): bit 7 --report, bits
//          0-2 --report-frame: 0 none, 1 K, 2 the first frame selected
//          plus K, 3 9999999999999999999 (the largest frame number), 4 a
//          text that is no frame number, 5 K with leading zeros ("00K"),
//          6 and 7 none; K is bits 4-6 (and picks the text of the form 4)
// With bit 7 of byte 0, --frames' value, from byte 31:
//   31     form: bits 0-1 0 "A:B", 1 "A:", 2 ":B", 3 the text that follows;
//          bit 2 the numbers written with leading zeros ("002:010")
//   32..33 A and B (u8 each), for the forms 0 to 2
//   32     for the form 3, the text's length (modulo 24), then the text
// An input whose y4m bit is set but that has no y4m signature is an image,
// which this target models only with --frames: refused (2; 3 when empty).
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "commands/file_command.h"
#include "commands/frame_range.h"
#include "files/exit_codes.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/raw_options.h"
#include "formats/y4m.h"
#include "pictures/report.h"
#include "request_builder.h"
#include "tonemap/plane_extent.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

constexpr size_t kHeader = 31;

int gReportFd = 2;  // the process's own stderr, kept while the tool's goes to /dev/null
int gNullFd = -1;
std::string gDir;  // the scratch folder of every run

void Fail(const char* what, int code) {
    dprintf(gReportFd, "whole_command_fuzzer: %s (exit code %d)\n", what, code);
    abort();
}

uint32_t Get(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

struct Command {
    VornTool::FileOptions options;
    VornTool::ToneRequest request;
    bool fromStdin = false;
    bool y4m = false;
    bool framesGiven = false;
    std::string framesText;  // --frames' value, as a command line carries it
    bool report = false;     // --report DIR
    bool reportFrameGiven = false;
    std::string reportFrameText;  // --report-frame's value, as a command line carries it
};

Command Decode(const uint8_t* h) {
    Command c;
    const int op = h[0] & 3;
    c.request.kind = op == 1   ? VornTool::ToneKind::FixedGtm
                     : op == 2 ? VornTool::ToneKind::Ltm
                               : VornTool::ToneKind::AdaptiveGtm;
    c.request.inPlace = (h[0] & 4) != 0;
    c.fromStdin = (h[0] & 8) != 0;
    c.y4m = (h[0] & 16) != 0;
    c.options.jobs = 1 + ((h[0] >> 5) & 3);
    c.options.inPlace = c.request.inPlace;
    c.options.quiet = true;
    // Gammas above, at and below zero (SWResultFailed); LTM factors and grids
    // the library accepts and rejects (SWResultInvalidArg).
    static const float kGammas[] = {2.2f, 1.0f, 0.0f, -1.0f, 0.45f};
    static const float kGains[] = {1.0f, 1.5f, 0.5f};
    c.request.gamma = kGammas[h[2] % 5];
    c.request.gain = kGains[(h[2] / 5) % 3];
    c.request.contrast = (h[2] & 1) ? 0.0f : 1.0f;
    c.request.gridX = (h[2] & 2) ? 0 : 8;
    c.request.gridY = (h[2] & 4) ? 1 : 8;
    if (!c.y4m) {
        VornTool::RawFrameOptions& raw = c.options.raw;
        raw.given = true;
        raw.format = VornTool::RawFormat((h[1] & 15) % 9);
        raw.width = int32_t(Get(h + 3, 2) % 513);
        raw.height = int32_t(Get(h + 5, 2) % 513);
        const int planes = VornTool::RawPlaneCount(raw.format);
        if (h[1] & 16) raw.stride = int32_t(Get(h + 7, 2) % 2049);
        if (h[1] & 32)
            for (int p = 0; p < planes; ++p)
                raw.planeStrides.push_back(Get(h + 9 + 2 * p, 2) % 2049);
        if (h[1] & 64)
            for (int p = 0; p < planes; ++p)
                raw.planeOffsets.push_back(Get(h + 15 + 4 * p, 4) % (1u << 20));
        if (h[1] & 128) raw.frameSize = Get(h + 27, 4) % (1u << 21);
    }
    return c;
}

// --frames' value, from byte 31 on; returns where the file starts, or 0
// when the input ends first.
size_t DecodeFrames(const uint8_t* data, size_t size, Command* c) {
    if ((data[0] & 128) == 0) return kHeader;
    c->framesGiven = true;
    if (size < kHeader + 2) return 0;
    const uint8_t form = data[kHeader];
    if ((form & 3) == 3) {
        const size_t length = data[kHeader + 1] % 24;
        if (size < kHeader + 2 + length) return 0;
        // An argument ends at its first NUL.
        const char* text = reinterpret_cast<const char*>(data + kHeader + 2);
        c->framesText.assign(text, strnlen(text, length));
        return kHeader + 2 + length;
    }
    if (size < kHeader + 3) return 0;
    auto number = [form](uint8_t value) {
        char text[8];
        snprintf(text, sizeof text, (form & 4) ? "%03u" : "%u", unsigned(value));
        return std::string(text);
    };
    const std::string a = number(data[kHeader + 1]), b = number(data[kHeader + 2]);
    c->framesText = (form & 3) == 0 ? a + ":" + b : (form & 3) == 1 ? a + ":" : ":" + b;
    return kHeader + 3;
}

// The frames --frames selects, read from its value as the tool's usage
// describes it: A:B, A: or :B, frames A up to but not including B, A and B
// of decimal digits (at most 19, as every frame number is), B above A.
// Anything else is refused before any work.
struct Selection {
    bool given = false;
    bool valid = true;
    uint64_t first = 0;
    uint64_t end = UINT64_MAX;  // none
};

bool FrameNumberOf(const std::string& digits, uint64_t* value) {
    if (digits.empty() || digits.size() > 19) return false;
    uint64_t v = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    *value = v;
    return true;
}

Selection SelectionOf(const Command& c) {
    Selection s;
    if (!c.framesGiven) return s;
    s.given = true;
    const std::string& text = c.framesText;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text == ":") {
        s.valid = false;
        return s;
    }
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    s.valid = (a.empty() || FrameNumberOf(a, &s.first)) &&
              (b.empty() || FrameNumberOf(b, &s.end)) && s.end > s.first;
    return s;
}

// The report options from byte 30, once --frames' value is known (the form
// 2 counts from its first frame).
void DecodeReport(uint8_t byte, Command* c) {
    if ((byte & 8) == 0 || c->request.kind == VornTool::ToneKind::Ltm) return;
    c->report = (byte & 128) != 0;
    const unsigned k = (byte >> 4) & 7;
    static const char* const kNotFrameNumbers[] = {
        "", "x", "-1", "+1", "1.0", " 1", "00000000000000000001", "0x10"};
    std::string text;
    switch (byte & 7) {
        case 1: text = std::to_string(k); break;
        case 2: {
            // Without a valid range, the form means K itself.
            const Selection selection = SelectionOf(*c);
            text = std::to_string((selection.valid ? selection.first : 0) + k);
            break;
        }
        case 3: text = "9999999999999999999"; break;
        case 4: text = kNotFrameNumbers[k]; break;
        case 5: text = "00" + std::to_string(k); break;
        default: return;
    }
    c->reportFrameGiven = true;
    c->reportFrameText = text;
}

uint32_t AlgoType(const VornTool::ToneRequest& request) {
    return request.kind == VornTool::ToneKind::Ltm ? Vorn::SWAlgoLTM : Vorn::SWAlgoGTM;
}

// The library called directly on one frame's luma plane, in buffers that
// hold what the call may touch (the frame's bytes, zeros past its end); the
// frame's luma pixels then take the result. Returns the library's result.
int32_t MapDirectly(const VornTool::ToneRequest& request, const VornTool::RawLayout& layout,
                    uint8_t* frame) {
    const VornPlaneExtent extent =
        VornPlaneExtentOf(AlgoType(request), layout.width, layout.height, layout.lumaStride);
    std::vector<uint8_t> in(extent.length, 0), out(extent.length, 0);
    const size_t available = size_t(layout.frameBytes - layout.lumaOffset);
    memcpy(in.data(), frame + layout.lumaOffset, std::min<size_t>(in.size(), available));
    const int32_t inPlace = request.inPlace ? 1 : 0;
    int32_t result;
    {
        VornHost::ScopedThreadLogCapture quiet;
        if (request.kind == VornTool::ToneKind::Ltm) {
            VornTest::LtmCase c;
            c.width = layout.width;
            c.height = layout.height;
            c.stride = layout.lumaStride;
            c.inPlace = inPlace;
            c.contrastFactor = request.contrast;
            c.normalizedGrayPoint = request.grayPoint;
            c.clipLimit = request.clipLimit;
            c.gridX = request.gridX;
            c.gridY = request.gridY;
            Vorn::SWProcLTMParams params = VornTest::MakeLtmParams(c, in.data(), out.data());
            result = VornTest::ProcessLtm(params);
        } else {
            VornTest::GtmCase c;
            c.width = layout.width;
            c.height = layout.height;
            c.stride = layout.lumaStride;
            c.inPlace = inPlace;
            c.adaptive = request.kind == VornTool::ToneKind::AdaptiveGtm ? 1 : 0;
            c.fixed = 1 - c.adaptive;
            c.gamma = request.gamma;
            c.gain = request.gain;
            Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(c, in.data(), out.data());
            result = VornTest::ProcessGtm(params);
        }
    }
    const uint8_t* mapped = request.inPlace ? in.data() : out.data();
    for (int32_t r = 0; r < layout.height; ++r) {
        const size_t at = size_t(r) * size_t(layout.lumaStride);
        memcpy(frame + layout.lumaOffset + at, mapped + at, size_t(layout.width));
    }
    return result;
}

// What the run must give: its exit code and, for 0 and 1, the output and,
// from standard input, how far the input is read.
struct Expectation {
    int code = VornTool::kExitBadInput;
    std::vector<uint8_t> output;
    size_t readTo = 0;
    bool modeled = true;  // false: an image run, which this target does not model
    // With --report: the frame the pictures show, as the input numbers it,
    // and the number of frames mapped.
    uint64_t shownFrame = 0;
    uint64_t mappedFrames = 0;
};

int ExitOf(int32_t worst) {
    return worst == Vorn::SWResultSuccess  ? VornTool::kExitOk
           : worst == Vorn::SWResultFailed ? VornTool::kExitLibraryFailed
                                           : VornTool::kExitRejected;
}

// A frame of the input: its bytes from `start` (a y4m frame's FRAME line)
// to the end of its own bytes, which begin at `bytes`.
struct FrameAt {
    size_t start, bytes;
};

// The input as the run reads it: the whole frames from the first up to the
// end of --frames' range at most.
struct Walk {
    size_t prefix = 0;  // bytes written before the first frame: a y4m stream header
    std::vector<FrameAt> frames;
    bool whole = true;  // the reading ends at the input's end or the range's, not inside a frame
    size_t readTo = 0;  // where the reading ends when it ends well
};

// The frame --report shows: the one --report-frame names, else the first
// selected.
uint64_t ShownFrame(const Command& c, const Selection& selection) {
    uint64_t frame = selection.first;
    if (c.reportFrameGiven) FrameNumberOf(c.reportFrameText, &frame);
    return frame;
}

// The selected frames of `walk`, each mapped directly. A stream is mapped as
// it comes, so a request the library rejects ends it with 5 at its first
// selected frame, whatever follows; otherwise anything but whole frames is
// a bad input (3), and so is an input without any of the frames selected or
// without the frame the report shows (a raw file's size tells that before
// any frame is mapped, so not even a rejection comes first).
Expectation Expect(const Command& c, const Selection& selection, const VornTool::RawLayout& layout,
                   const Walk& walk, const uint8_t* data) {
    Expectation e;
    if (walk.frames.size() <= selection.first) return e;
    const uint64_t shown = ShownFrame(c, selection);
    const bool shownMissing = c.report && shown >= walk.frames.size();
    const bool rawFile = !c.y4m && !c.fromStdin;
    if (shownMissing && rawFile) return e;
    e.shownFrame = shown;
    e.mappedFrames = walk.frames.size() - selection.first;
    e.output.assign(data, data + walk.prefix);
    e.readTo = walk.readTo;
    int32_t worst = Vorn::SWResultSuccess;
    for (size_t f = size_t(selection.first); f < walk.frames.size(); ++f) {
        const FrameAt& frame = walk.frames[f];
        const size_t at = e.output.size();
        e.output.insert(e.output.end(), data + frame.start, data + frame.bytes + layout.frameBytes);
        const int32_t result =
            MapDirectly(c.request, layout, e.output.data() + at + (frame.bytes - frame.start));
        if (result == Vorn::SWResultInvalidArg || worst == Vorn::SWResultSuccess) worst = result;
    }
    e.code = ExitOf(worst);
    if ((!walk.whole || shownMissing) && e.code != VornTool::kExitRejected)
        e.code = VornTool::kExitBadInput;
    return e;
}

Expectation ExpectRaw(const Command& c, const Selection& selection, const uint8_t* data,
                      size_t size) {
    VornTool::RawLayout layout;
    std::string error;
    if (!VornTool::RawLayoutOf(c.options.raw, &layout, &error)) {
        Expectation e;
        e.code = VornTool::kExitUsage;
        return e;
    }
    // A file that is a y4m stream is refused with --format given, before any
    // work (a pipe is not read ahead, so its bytes are taken as raw frames).
    if (!c.fromStdin && VornTool::IsY4mSignature(data, size)) {
        Expectation e;
        e.code = VornTool::kExitUsage;
        return e;
    }
    // A file's size is checked before any frame is read, whatever --frames
    // selects; a pipe is read frame by frame up to the range's end.
    const size_t frameBytes = size_t(layout.frameBytes);
    if (size % frameBytes != 0 && !c.fromStdin) return Expectation();
    Walk walk;
    size_t at = 0;
    for (; walk.frames.size() < selection.end && size - at >= frameBytes; at += frameBytes)
        walk.frames.push_back({at, at});
    const bool rangeEnded = walk.frames.size() == selection.end;
    walk.whole = rangeEnded || at == size;
    walk.readTo = rangeEnded ? at : size;
    return Expect(c, selection, layout, walk, data);
}

// The end of the line that starts at `from` ('\n' included), or 0.
size_t LineEnd(const uint8_t* data, size_t size, size_t from) {
    for (size_t i = from; i < size && i - from < VornTool::kMaxY4mHeaderBytes; ++i)
        if (data[i] == '\n') return i + 1;
    return 0;
}

// A y4m stream, from a file too, is read frame by frame up to the range's
// end: what follows is never looked at.
Expectation ExpectY4m(const Command& c, const Selection& selection, const uint8_t* data,
                      size_t size) {
    const size_t headerEnd = LineEnd(data, size, 0);
    VornTool::Y4mStream stream;
    std::string error;
    if (headerEnd == 0 || !VornTool::ParseY4mHeader(data, headerEnd, &stream, &error))
        return Expectation();
    const VornTool::RawLayout& layout = stream.layout;
    Walk walk;
    walk.prefix = headerEnd;
    size_t at = headerEnd;
    while (walk.frames.size() < selection.end && at < size) {
        const size_t lineEnd = LineEnd(data, size, at);
        if (lineEnd == 0 || !VornTool::CheckY4mFrameHeader(data + at, lineEnd - at, &error) ||
            size - lineEnd < layout.frameBytes) {
            walk.whole = false;
            break;
        }
        walk.frames.push_back({at, lineEnd});
        at = lineEnd + size_t(layout.frameBytes);
    }
    walk.readTo = walk.frames.size() == selection.end ? at : size;
    return Expect(c, selection, layout, walk, data);
}

// The whole expectation: the command line refuses a malformed --frames
// before any work; an image with --frames is refused once it is found not
// to be a y4m stream (an empty input is empty first).
// --report-frame is refused before any work when it is no frame number,
// comes without --report or lies outside --frames' range; on an image,
// once the input is found to be one, when it is not 0.
Expectation ExpectRun(const Command& c, const uint8_t* data, size_t size) {
    const Selection selection = SelectionOf(c);
    Expectation e;
    uint64_t reportFrame = 0;
    const bool reportFrameValid =
        !c.reportFrameGiven || FrameNumberOf(c.reportFrameText, &reportFrame);
    if (!selection.valid || !reportFrameValid ||
        (c.reportFrameGiven &&
         (!c.report || reportFrame < selection.first || reportFrame >= selection.end))) {
        e.code = VornTool::kExitUsage;
        return e;
    }
    if (c.y4m && !VornTool::IsY4mSignature(data, size)) {
        if (size == 0)
            e.code = VornTool::kExitBadInput;
        else if (c.framesGiven || reportFrame != 0)
            e.code = VornTool::kExitUsage;
        else
            e.modeled = false;
        return e;
    }
    return c.y4m ? ExpectY4m(c, selection, data, size) : ExpectRaw(c, selection, data, size);
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

std::string ReportDir() {
    return gDir + "/report";
}

void RemoveReport() {
    for (const std::string& name : Listing(ReportDir())) unlink((ReportDir() + "/" + name).c_str());
    rmdir(ReportDir().c_str());
}

// Runs the command with the tool's stdout and stderr on /dev/null; a stream
// input comes through a pipe on standard input, written by a thread of its
// own, and what the tool left in it is counted into *unread. The values of
// --frames and --report-frame go through the parsers the command line uses,
// and one they refuse ends the run there (exit 2), as on the command line.
int Run(Command* c, const uint8_t* data, size_t size, size_t* unread) {
    *unread = 0;
    std::string error;
    if (c->framesGiven && !VornTool::ParseFrameRange(c->framesText, &c->options.frames, &error))
        return VornTool::kExitUsage;
    if (c->reportFrameGiven) {
        uint64_t frame = 0;
        if (!VornTool::ParseFrameNumber(c->reportFrameText, &frame)) return VornTool::kExitUsage;
        c->options.reportFrame = frame;
    }
    if (c->report) c->options.reportDir = ReportDir();
    const std::string in = gDir + "/in";
    c->options.out = gDir + "/out";
    std::thread writer;
    int savedStdin = -1;
    if (c->fromStdin) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) Fail("cannot make a pipe", -1);
        savedStdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        const int writeEnd = fds[1];
        writer = std::thread([writeEnd, data, size] {
            WriteAll(writeEnd, data, size);  // fails with EPIPE once the tool stops reading
            close(writeEnd);
        });
        c->options.in = "-";
    } else {
        const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !WriteAll(fd, data, size)) Fail("cannot write the input file", -1);
        close(fd);
        c->options.in = in;
    }
    fflush(stdout);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(gNullFd, 1);
    dup2(gNullFd, 2);
    const int code = VornTool::RunFile(c->options, c->request);
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    if (c->fromStdin) {
        // The rest of the input, to its end: the writer closes the pipe.
        uint8_t buffer[65536];
        for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) *unread += size_t(n);
        dup2(savedStdin, 0);
        close(savedStdin);
        writer.join();
    }
    return code;
}

// The report folder of a successful run: the report's files and nothing
// else, and a page whose "frames" row counts the frames mapped and, of a
// sequence, names the frame the pictures show. The pictures' bytes are the
// tool's tests' business.
void CheckReport(const Expectation& expected, int code) {
    std::vector<std::string> names = Listing(ReportDir()), wanted = VornTool::ReportFileNames();
    std::sort(names.begin(), names.end());
    std::sort(wanted.begin(), wanted.end());
    if (names != wanted) Fail("the report folder does not hold the report's files alone", code);
    const std::vector<uint8_t> page = ReadFile(ReportDir() + "/index.html");
    const bool sequence = expected.mappedFrames > 1 || expected.shownFrame > 0;
    const std::string row =
        "<tr><th>frames</th><td>" + std::to_string(expected.mappedFrames) +
        (sequence ? " (the pictures show frame " + std::to_string(expected.shownFrame) + ")"
                  : std::string()) +
        "</td></tr>";
    if (std::search(page.begin(), page.end(), row.begin(), row.end()) == page.end()) {
        dprintf(gReportFd, "expected the row %s\n", row.c_str());
        Fail("the report page does not name the frames mapped and the frame shown", code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGPIPE, SIG_IGN);
    gReportFd = dup(2);
    if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(gReportFd)));
    gNullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) Fail("cannot make a scratch folder", -1);
    gDir = templ;
    // The folder goes when the process ends normally.
    atexit([] {
        RemoveReport();
        for (const std::string& name : Listing(gDir)) unlink((gDir + "/" + name).c_str());
        rmdir(gDir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    Command command = Decode(data);
    const size_t fileStart = DecodeFrames(data, size, &command);
    if (fileStart == 0) return 0;
    DecodeReport(data[30], &command);
    const uint8_t* file = data + fileStart;
    const size_t fileSize = size - fileStart;
    const Expectation expected = ExpectRun(command, file, fileSize);
    // Without its signature a y4m input would be read as a PGM or PNG image,
    // which this target does not model but for its refusals.
    if (!expected.modeled) return 0;
    size_t unread = 0;
    const int code = Run(&command, file, fileSize, &unread);

    if (code < VornTool::kExitOk || code > VornTool::kExitRejected)
        Fail("the exit code is none the tool documents for this command", code);
    if (code != expected.code) {
        dprintf(gReportFd, "expected exit code %d\n", expected.code);
        Fail("the exit code is not the one the input calls for", code);
    }
    const std::string out = gDir + "/out";
    for (const std::string& name : Listing(gDir))
        if (name != "in" && name != "out" && name != "report")
            Fail(("a file is left: " + name).c_str(), code);
    const bool written = access(out.c_str(), F_OK) == 0;
    const bool reported = access(ReportDir().c_str(), F_OK) == 0;
    if (code != VornTool::kExitOk && code != VornTool::kExitLibraryFailed) {
        if (written) Fail("a failed run left an output", code);
        if (reported) Fail("a failed run left a report folder", code);
    } else {
        if (reported != command.report)
            Fail(command.report ? "a successful run with --report wrote no report"
                                : "a run without --report made a report folder",
                 code);
        if (reported) CheckReport(expected, code);
        if (!written) Fail("a successful run wrote no output", code);
        if (ReadFile(out) != expected.output)
            Fail("the output is not the selected frames, each mapped as the library maps it", code);
        // Reading stops at the range's end, on a pipe too.
        if (command.fromStdin && fileSize - unread != expected.readTo) {
            dprintf(gReportFd, "read %zu bytes of %zu, expected %zu\n", fileSize - unread, fileSize,
                    expected.readTo);
            Fail("the input was not read exactly to the end of the last frame selected", code);
        }
    }
    unlink(out.c_str());
    unlink((gDir + "/in").c_str());
    RemoveReport();
    return 0;
}
