/*
 * Maps a file of raw frames window by window, overlapping the reading of the next window and the
 * writing of the previous one with the mapping of the current one. Two input and two output
 * buffers alternate by slot, and the futures of the two background tasks decide when a buffer may
 * be used again. The first frame runs alone, to catch a rejected request early and to keep its
 * luma for the caller. Output goes to an AtomicFile that is committed only after the last write;
 * the error paths before that abort it.
 */
#include "sequence.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "exit_codes.h"
#include "file_util.h"
#include "progress.h"

namespace VornTool {
namespace {

// Copies the whole frame first, so whatever the mapping does not overwrite keeps its input bytes.
// In place, the copy also serves as the source, and the input buffer is left out of the mapping.
void MapOneFrame(const ToneRequest& request, const RawLayout& layout, const uint8_t* in,
                 uint8_t* out, Vorn::SWResult* result) {
    std::memcpy(out, in, size_t(layout.frameBytes));
    uint8_t* source = request.inPlace ? out : const_cast<uint8_t*>(in);
    *result = MapPlane(request, source, out, layout.width, layout.height, layout.lumaStride);
}

// Drops the padding at the end of each row: a width of 100 with a stride of 128 gives rows 100
// bytes apart.
void PackLuma(const RawLayout& layout, const uint8_t* frame, std::vector<uint8_t>* out) {
    out->resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t r = 0; r < layout.height; ++r)
        std::memcpy(out->data() + size_t(r) * size_t(layout.width),
                    frame + size_t(r) * size_t(layout.lumaStride), size_t(layout.width));
}

// Ranks success below SWResultFailed and any other result above both. On a tie a stays, so folding
// over the frames keeps the first of the worst kind.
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

// Maps count frames stored back to back, with at most jobs threads including the caller's. Each
// index is handed out once by the atomic counter, so no two threads share an output frame or a
// result, and results ends up in frame order whoever did the work. A count of 0 does nothing.
void MapFrames(const ToneRequest& request, const RawLayout& layout, const uint8_t* in, uint8_t* out,
               size_t count, int jobs, Vorn::SWResult* results) {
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
    // Starts at 1 because the calling thread is a worker too.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& thread : pool) thread.join();
}

SequenceOutcome RunSequence(const SequenceJob& job, LogRelay* log) {
    const RawLayout& layout = job.layout;
    const size_t frameBytes = size_t(layout.frameBytes);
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

    // Two windows of input and two of output: while the frames of one window
    // are mapped, the next is read and the previous one written.
    const uint64_t jobs = uint64_t(std::max(job.jobs, 1));
    // At least one frame, even if a single frame exceeds windowBytes. The limit applies to each of
    // the four buffers, not to their sum. With 100 frames, 4 jobs and room for 10 frames the
    // window is 8.
    const uint64_t byWindow = std::max<uint64_t>(1, job.windowBytes / layout.frameBytes);
    const size_t window = size_t(std::min({frames, 2 * jobs, byWindow}));
    std::vector<uint8_t> in[2], out[2];
    for (int i = 0; i < 2; ++i) {
        in[i].resize(window * frameBytes);
        out[i].resize(window * frameBytes);
    }
    std::vector<Vorn::SWResult> results(window);
    // The last window may be shorter: with 100 frames and a window of 8, the one starting at 96
    // has 4.
    auto windowFrames = [&](uint64_t first) {
        return size_t(std::min<uint64_t>(window, frames - first));
    };
    auto readWindow = [input, frameBytes](std::vector<uint8_t>* buffer, size_t count) {
        const size_t bytes = count * frameBytes;
        return std::fread(buffer->data(), 1, bytes, input) == bytes;
    };
    auto writeWindow = [&output](const std::vector<uint8_t>* buffer, size_t bytes,
                                 std::string* message) {
        return output.Write(buffer->data(), bytes, message);
    };

    SequenceOutcome outcome;
    outcome.frames = frames;
    ProgressBar bar(frames, job.progress);
    std::future<bool> reading;
    std::future<bool> writing;
    std::string writeError;
    // True if no write is pending or the pending one succeeded. get() empties the future, so a
    // second call is harmless, and writeError may be read only after it, as the writing thread
    // fills it.
    auto finishWriting = [&]() { return !writing.valid() || writing.get(); };
    auto fail = [&](int code, const std::string& message) {
        // The reader still uses the file and a buffer, and the writer the output, so both must end
        // before Abort and before the locals go away.
        if (reading.valid()) reading.wait();
        finishWriting();
        output.Abort();
        bar.Clear();
        return Failure(code, message);
    };

    const std::string shortRead = "cannot read " + job.inPath + ": input ended early";
    if (!readWindow(&in[0], windowFrames(0))) return fail(kExitBadInput, shortRead);
    uint64_t done = 0;
    for (int slot = 0; done < frames; slot ^= 1) {
        const size_t count = windowFrames(done);
        const uint64_t next = done + count;
        // Fills the other slot's buffer, which the mapping below does not touch.
        if (next < frames)
            reading = std::async(std::launch::async, readWindow, &in[slot ^ 1], windowFrames(next));

        size_t first = 0;
        if (done == 0) {
            // The first frame alone, so that its log lines come out whole and
            // a rejected request stops before the rest is processed.
            MapFrames(job.request, layout, in[0].data(), out[0].data(), 1, 1, results.data());
            bar.Clear();
            log->PrintPending(stderr);
            if (results[0] == Vorn::SWResultInvalidArg)
                return fail(kExitRejected,
                            "the library rejected the request (SWResultInvalidArg); "
                            "no output written");
            PackLuma(layout, in[0].data(), &outcome.firstLumaIn);
            PackLuma(layout, out[0].data(), &outcome.firstLumaOut);
            first = 1;
        }
        // Skips the frame already mapped in the first window; with a single frame nothing is left
        // to do.
        MapFrames(job.request, layout, in[slot].data() + first * frameBytes,
                  out[slot].data() + first * frameBytes, count - first, job.jobs,
                  results.data() + first);
        outcome.hiddenLogLines += log->DropPending();
        // A failed frame is counted and the run goes on; SWResultInvalidArg from any frame ends it
        // below.
        for (size_t i = 0; i < count; ++i) {
            outcome.result = Worse(outcome.result, results[i]);
            if (results[i] == Vorn::SWResultFailed) ++outcome.failedFrames;
        }
        if (outcome.result == Vorn::SWResultInvalidArg)
            return fail(kExitRejected,
                        "the library rejected the request (SWResultInvalidArg); "
                        "no output written");
        // Output windows stay in order: the previous write ends before this
        // one starts, and before its buffer is mapped into again.
        if (!finishWriting()) return fail(kExitOutput, writeError);
        writing = std::async(std::launch::async, writeWindow, &out[slot], count * frameBytes,
                             &writeError);
        // The next pass maps from the buffer being read, so the read must have ended in full
        // before the slot changes.
        if (reading.valid() && !reading.get()) return fail(kExitBadInput, shortRead);
        done = next;
        bar.Update(done);
    }
    // The loop leaves its last write running; its outcome must be known before the commit.
    if (!finishWriting()) return fail(kExitOutput, writeError);
    if (bar.Enabled()) bar.Finish();
    if (!output.Commit(&error)) return Failure(kExitOutput, error);
    // Failed frames do not hold back the output: it is already in place, and the exit code reports
    // them.
    outcome.exitCode = outcome.result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
    return outcome;
}

}  // namespace VornTool
