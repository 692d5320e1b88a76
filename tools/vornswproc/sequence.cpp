#include "sequence.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "exit_codes.h"
#include "file_util.h"
#include "progress.h"

namespace VornTool {
namespace {

void MapOneFrame(const ToneRequest& request, const RawLayout& layout, const uint8_t* in,
                 uint8_t* out, Vorn::SWResult* result) {
    std::memcpy(out, in, size_t(layout.frameBytes));
    uint8_t* source = request.inPlace ? out : const_cast<uint8_t*>(in);
    *result = MapPlane(request, source, out, layout.width, layout.height, layout.lumaStride);
}

void PackLuma(const RawLayout& layout, const uint8_t* frame, std::vector<uint8_t>* out) {
    out->resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t r = 0; r < layout.height; ++r)
        std::memcpy(out->data() + size_t(r) * size_t(layout.width),
                    frame + size_t(r) * size_t(layout.lumaStride), size_t(layout.width));
}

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

}  // namespace

void MapFrames(const ToneRequest& request, const RawLayout& layout, const uint8_t* in,
               uint8_t* out, size_t count, int jobs, Vorn::SWResult* results) {
    const size_t frameBytes = size_t(layout.frameBytes);
    const size_t threads = std::min(count, size_t(std::max(jobs, 1)));
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            MapOneFrame(request, layout, in + i * frameBytes, out + i * frameBytes, &results[i]);
        return;
    }
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            MapOneFrame(request, layout, in + i * frameBytes, out + i * frameBytes, &results[i]);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& thread : pool) thread.join();
}

SequenceOutcome RunSequence(const SequenceJob& job, LogRelay* log) {
    const RawLayout& layout = job.layout;
    std::string error;
    uint64_t fileSize = 0;
    if (!FileSize(job.inPath, &fileSize, &error)) return Failure(kExitBadInput, error);
    uint64_t frames = 0;
    if (!CountRawFrames(fileSize, layout, &frames, &error))
        return Failure(kExitBadInput, job.inPath + ": " + error);

    std::FILE* input = std::fopen(job.inPath.c_str(), "rb");
    if (input == nullptr)
        return Failure(kExitBadInput, "cannot open " + job.inPath + ": " + std::strerror(errno));
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{input};

    AtomicFile output;
    if (!output.Open(job.outPath, &error)) return Failure(kExitOutput, error);

    const uint64_t jobs = uint64_t(std::max(job.jobs, 1));
    const uint64_t byWindow = std::max<uint64_t>(1, job.windowBytes / layout.frameBytes);
    const size_t window = size_t(std::min({frames, 2 * jobs, byWindow}));
    std::vector<uint8_t> in(window * size_t(layout.frameBytes));
    std::vector<uint8_t> out(in.size());
    std::vector<Vorn::SWResult> results(window);

    SequenceOutcome outcome;
    outcome.frames = frames;
    ProgressBar bar(frames, job.progress);
    uint64_t done = 0;
    while (done < frames) {
        const size_t count = size_t(std::min<uint64_t>(window, frames - done));
        const size_t bytes = count * size_t(layout.frameBytes);
        if (std::fread(in.data(), 1, bytes, input) != bytes) {
            output.Abort();
            bar.Clear();
            return Failure(kExitBadInput, "cannot read " + job.inPath + ": input ended early");
        }
        size_t first = 0;
        if (done == 0) {
            // The first frame alone, so that its log lines come out whole and
            // a rejected request stops before the rest is processed.
            MapFrames(job.request, layout, in.data(), out.data(), 1, 1, results.data());
            bar.Clear();
            log->PrintPending(stderr);
            if (results[0] == Vorn::SWResultInvalidArg) {
                output.Abort();
                return Failure(kExitRejected,
                               "the library rejected the request (SWResultInvalidArg); "
                               "no output written");
            }
            PackLuma(layout, in.data(), &outcome.firstLumaIn);
            PackLuma(layout, out.data(), &outcome.firstLumaOut);
            first = 1;
        }
        MapFrames(job.request, layout, in.data() + first * size_t(layout.frameBytes),
                  out.data() + first * size_t(layout.frameBytes), count - first, job.jobs,
                  results.data() + first);
        outcome.hiddenLogLines += log->DropPending();
        for (size_t i = 0; i < count; ++i) {
            outcome.result = Worse(outcome.result, results[i]);
            if (results[i] == Vorn::SWResultFailed) ++outcome.failedFrames;
        }
        if (outcome.result == Vorn::SWResultInvalidArg) {
            output.Abort();
            bar.Clear();
            return Failure(kExitRejected,
                           "the library rejected the request (SWResultInvalidArg); "
                           "no output written");
        }
        if (!output.Write(out.data(), bytes, &error)) {
            bar.Clear();
            return Failure(kExitOutput, error);
        }
        done += count;
        bar.Update(done);
    }
    if (bar.Enabled()) bar.Finish();
    if (!output.Commit(&error)) return Failure(kExitOutput, error);
    outcome.exitCode = outcome.result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
    return outcome;
}

}  // namespace VornTool
