// A sequence run: the input opened and its frames counted (or a y4m
// stream's header read), the reading and mapping threads of the pipeline
// (frame_pipeline.h) started, and the frames written in input order on the
// calling thread, the output put in place once the last is.
#include "commands/sequence.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "commands/frame_pipeline.h"
#include "files/exit_codes.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/progress.h"
#include "files/std_streams.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace VornTool {
namespace {

const char* const kRejected =
    "the library rejected the request (SWResultInvalidArg); "
    "no output written";

Vorn::SWResult Worse(Vorn::SWResult a, Vorn::SWResult b) {
    auto rank = [](Vorn::SWResult r) {
        return r == Vorn::SWResultSuccess ? 0 : (r == Vorn::SWResultFailed ? 1 : 2);
    };
    return rank(b) > rank(a) ? b : a;
}

SequenceOutcome Failure(int code, const std::string& message) {
    SequenceOutcome outcome;
    outcome.exitCode = code;
    outcome.message = message;
    return outcome;
}

// An input of `frames` frames that ends before the frame --report-frame
// names, with the frames it could name.
std::string NoKeptFrame(const std::string& name, uint64_t frames, const SequenceJob& job) {
    const uint64_t first = job.frames.first;
    const uint64_t last = std::min(frames, job.frames.end) - 1;
    return name + " has " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
           ": --report-frame " + std::to_string(job.keepFrame) + " names none of them; give " +
           (first == last
                ? "frame " + std::to_string(first)
                : "a frame from " + std::to_string(first) + " to " + std::to_string(last));
}

void PrintLines(const std::vector<VornHost::LogEntry>& lines) {
    for (const auto& entry : lines)
        std::fprintf(stderr, "%s\n", VornHost::FormatLogLine(entry).c_str());
    std::fflush(stderr);
}

}  // namespace

int DefaultJobs() {
    // One thread calling the library keeps up with the writer on 1080p NV12
    // (the library maps a frame in well under the time the kernel takes to
    // write it); more only add buffers and cache traffic, and measure slower.
    return 1;
}

SequenceOutcome RunSequence(const SequenceJob& request) {
    std::string error;
    InputFile ownInput;
    InputFile& input = request.input != nullptr ? *request.input : ownInput;
    if (request.input == nullptr && !input.Open(request.inPath, &error))
        return Failure(kExitBadInput, error);
    const std::string name = InputName(request.inPath);
    SequenceJob job = request;
    std::vector<uint8_t> streamHeader;
    if (job.y4m) {
        Y4mStream stream;
        if (!ReadStreamHeader(&input, name, request.head, &streamHeader, &stream, &error))
            return Failure(kExitBadInput, error);
        job.layout = stream.layout;
    }
    const RawLayout& layout = job.layout;
    uint64_t knownFrames = Pipeline::kUnknown;
    if (!job.y4m && input.IsRegular() &&
        !CountRawFrames(input.Size(), layout, &knownFrames, &error))
        return Failure(kExitBadInput, InputName(job.inPath) + ": " + error);
    if (knownFrames != Pipeline::kUnknown && knownFrames > 0 && job.frames.first >= knownFrames)
        return Failure(kExitBadInput, name + " has " + std::to_string(knownFrames) +
                                          (knownFrames == 1 ? " frame" : " frames") +
                                          ": --frames selects " + DescribeFrameRange(job.frames) +
                                          ", none of them");
    if (knownFrames != Pipeline::kUnknown && knownFrames > job.frames.first && job.keepLuma &&
        job.keepFrame != SequenceJob::kFirstMapped && job.keepFrame >= knownFrames)
        return Failure(kExitBadInput, NoKeptFrame(name, knownFrames, job));
    // The frames the run maps, where the input's size says it.
    const uint64_t mappedFrames =
        knownFrames == Pipeline::kUnknown
            ? knownFrames
            : std::min(knownFrames, job.frames.end) - std::min(knownFrames, job.frames.first);

    OutputFile output;
    const bool writes = !job.outPath.empty();
    if (writes && !output.Open(job.outPath, &error)) return Failure(kExitOutput, error);

    const int jobs = std::max(job.jobs, 1);
    const uint64_t threads = std::min<uint64_t>(
        uint64_t(jobs), mappedFrames == Pipeline::kUnknown ? jobs : mappedFrames);
    Pipeline pipeline(job, &input, threads);
    if (!pipeline.Allocate())
        return Failure(kExitOutput, "cannot allocate frame buffers of " +
                                        std::to_string(layout.frameBytes) + " bytes");

    std::thread reader([&] { pipeline.ReadFrames(knownFrames); });
    std::vector<std::thread> workers;
    for (uint64_t t = 0; t < threads; ++t) workers.emplace_back([&] { pipeline.MapFrames(); });

    SequenceOutcome outcome;
    outcome.layout = layout;
    ProgressBar bar(mappedFrames == Pipeline::kUnknown ? 0 : mappedFrames, job.progress);
    auto finish = [&](int code, const std::string& message) {
        pipeline.Stop();
        reader.join();
        for (auto& worker : workers) worker.join();
        bar.Clear();
        if (code != kExitOk) {
            output.Abort();
            return Failure(code, message);
        }
        return outcome;
    };

    // A frame is written as the bytes before its luma plane, the mapped
    // plane, and the bytes after it, all but the plane as they were read.
    const size_t lumaOffset = size_t(layout.lumaOffset);
    const size_t lumaBytes = size_t(layout.lumaBytes);
    const size_t afterLuma = lumaOffset + lumaBytes;
    const size_t restBytes = size_t(layout.frameBytes) - afterLuma;
    // A y4m stream header goes out with the first frame, so that a rejected
    // request writes nothing.
    auto writeFrame = [&](const Slot& slot, const uint8_t* luma) {
        if (job.y4m && slot.seq == 0 &&
            !output.Write(streamHeader.data(), streamHeader.size(), &error))
            return false;
        if (job.y4m && !output.Write(reinterpret_cast<const uint8_t*>(slot.header.data()),
                                     slot.header.size(), &error))
            return false;
        if (lumaOffset > 0 && !output.Write(slot.in.data(), lumaOffset, &error)) return false;
        return output.Write(luma, lumaBytes, slot.in.data() + afterLuma, restBytes, &error);
    };
    uint64_t index = 0;
    bool kept = false;
    for (Slot* slot; (slot = pipeline.WaitMapped(index)) != nullptr; ++index) {
        const FrameReport& frame = slot->frame;
        // Every frame has the same request and geometry: a rejection comes
        // with the first frame, before anything is written.
        if (frame.result == Vorn::SWResultInvalidArg) {
            bar.Clear();
            if (job.printLines) PrintLines(frame.lines);
            return finish(kExitRejected, kRejected);
        }
        const uint8_t* luma = job.request.inPlace ? slot->in.data() + lumaOffset : slot->out.data();
        if (index == 0) {
            outcome.firstReport = frame.report;
            outcome.firstUnchanged = pipeline.FirstUnchanged();
        }
        if (pipeline.Keeps(*slot)) {
            outcome.keptFrame = frame.index;
            outcome.keptReport = frame.report;
            outcome.keptLumaIn = pipeline.TakeKeptLumaIn();
            PackLuma(layout, luma, &outcome.keptLumaOut);
            kept = true;
        }
        outcome.result = Worse(outcome.result, frame.result);
        if (frame.result == Vorn::SWResultFailed) ++outcome.failedFrames;
        if (job.printLines && !frame.lines.empty()) {
            bar.Clear();
            PrintLines(frame.lines);
        }
        if (job.onFrame) job.onFrame(frame);
        if (writes && !writeFrame(*slot, luma)) return finish(kExitOutput, error);
        pipeline.Release(slot);
        bar.Update(index + 1);
    }
    outcome.frames = index;
    const std::string readError = pipeline.ReadError();
    if (!readError.empty()) return finish(kExitBadInput, readError);
    // Reading ended at the input's end, before the kept frame.
    if (job.keepLuma && !kept && index > 0)
        return finish(kExitBadInput, NoKeptFrame(name, job.frames.first + index, job));
    finish(kExitOk, "");  // joins the threads
    if (bar.Enabled()) bar.Finish();
    if (writes && !output.Commit(&error)) return Failure(kExitOutput, error);
    outcome.exitCode = outcome.result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
    return outcome;
}

}  // namespace VornTool
