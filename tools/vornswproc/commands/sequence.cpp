#include "commands/sequence.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "files/exit_codes.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/progress.h"
#include "files/std_streams.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace VornTool {
namespace {

// A frame buffer from the C allocator: the library's replacement operator
// new zero-fills every block, a cost a buffer about to be read into must not pay.
class FrameBuffer {
public:
    FrameBuffer() = default;
    ~FrameBuffer() { std::free(data_); }
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    bool Allocate(size_t bytes) {
        void* p = nullptr;
        if (bytes == 0 || ::posix_memalign(&p, 64, bytes) != 0) return false;
        data_ = static_cast<uint8_t*>(p);
        return true;
    }
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
};

enum class SlotState { Free, Read, Mapping, Mapped };

// One frame in flight. The reader owns a Free slot, one worker a Mapping
// slot, the writer a Mapped one; the state changes under the mutex.
struct Slot {
    FrameBuffer in;      // the frame as read; mapped over itself with --in-place
    FrameBuffer out;     // the mapped luma plane (not used in place)
    std::string header;  // a y4m frame's FRAME line, as it came
    SlotState state = SlotState::Free;
    uint64_t seq = 0;  // 0-based among the frames mapped
    FrameReport frame;
};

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

void PackLuma(const RawLayout& layout, const uint8_t* plane, std::vector<uint8_t>* out) {
    out->resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t r = 0; r < layout.height; ++r)
        std::memcpy(out->data() + size_t(r) * size_t(layout.width),
                    plane + size_t(r) * size_t(layout.lumaStride), size_t(layout.width));
}

// Whether two luma planes hold the same pixels (row padding aside).
bool SameLuma(const RawLayout& layout, const uint8_t* a, size_t aStride, const uint8_t* b,
              size_t bStride) {
    for (int32_t r = 0; r < layout.height; ++r)
        if (std::memcmp(a + size_t(r) * aStride, b + size_t(r) * bStride, size_t(layout.width)) !=
            0)
            return false;
    return true;
}

// Frames in flight: one being read, one per mapping thread, one being
// written and one more to absorb uneven frame times, as long as the
// buffers (with the first frame's copy made in place) fit in two frames or
// 64 MiB, whichever is more; past that, as many as fit, yet at least one
// per mapping thread (and one for an input of no frames). At --jobs 1 a
// frame of more than about 20 MB thus goes through one buffer set: read,
// mapped and written in turn.
size_t SlotCount(uint64_t threads, size_t slotBytes, size_t frameBytes, size_t copyBytes) {
    const size_t wanted = size_t(threads) + 3;
    const size_t budget = std::max<size_t>(size_t(64) << 20, 2 * frameBytes);
    const size_t room = budget > copyBytes ? budget - copyBytes : 0;
    return std::max<size_t>(std::max<uint64_t>(threads, 1), std::min(wanted, room / slotBytes));
}

double PlaneMean(const RawLayout& layout, const uint8_t* plane) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < layout.height; ++r) {
        const uint8_t* row = plane + size_t(r) * size_t(layout.lumaStride);
        uint32_t rowSum = 0;  // a row is at most 32768 pixels of 255
        for (int32_t c = 0; c < layout.width; ++c) rowSum += row[c];
        sum += rowSum;
    }
    return double(sum) / (double(layout.width) * double(layout.height));
}

// The pipeline of one run: shared state under one mutex.
class Pipeline {
public:
    Pipeline(const SequenceJob& job, InputFile* input, uint64_t threads)
        : job_(job),
          layout_(job.layout),
          planeBytes_(size_t(
              PlaneBytes(job.request.kind, layout_.width, layout_.height, layout_.lumaStride))),
          inBytes_(std::max(size_t(layout_.frameBytes), size_t(layout_.lumaOffset) + planeBytes_)),
          input_(input) {
        const bool inPlace = job.request.inPlace;
        const size_t copyBytes = inPlace ? size_t(layout_.width) * size_t(layout_.height) : 0;
        std::vector<Slot>(SlotCount(threads, inBytes_ + (inPlace ? 0 : planeBytes_),
                                    size_t(layout_.frameBytes), copyBytes))
            .swap(slots_);
    }
    ~Pipeline() {
        for (int fd : cancel_)
            if (fd >= 0) ::close(fd);
    }

    bool Allocate() {
        if (::pipe2(cancel_, O_CLOEXEC) != 0) return false;
        const bool inPlace = job_.request.inPlace;
        // A frame may end before the luma plane's last row padding (a tight
        // --frame-size, or a plane right after the luma's last pixel), which
        // the LTM copies all the same: the buffer holds those bytes beyond
        // the frame, zero, never read from the input nor written out.
        for (Slot& slot : slots_) {
            if (!slot.in.Allocate(inBytes_)) return false;
            std::memset(slot.in.data() + layout_.frameBytes, 0,
                        inBytes_ - size_t(layout_.frameBytes));
            if (!inPlace && !slot.out.Allocate(planeBytes_)) return false;
            if (job_.y4m) slot.header.reserve(64);
        }
        return true;
    }

    // Reads frames until the end of the input, an error, or a stop.
    void ReadFrames(uint64_t knownFrames) {
        const size_t frameBytes = size_t(layout_.frameBytes);
        const FrameRange& range = job_.frames;
        for (uint64_t index = 0;; ++index) {
            const uint64_t seq = index > range.first ? index - range.first : 0;
            if (knownFrames != kUnknown && index == knownFrames) return End(seq, "");
            if (index == range.end) return End(seq, "");
            if (index < range.first) {
                std::string error;
                if (!SkipFrame(index, &error)) return End(0, error);
                continue;
            }
            Slot& slot = SlotOf(seq);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || slot.state == SlotState::Free; });
                if (stop_) return;
            }
            size_t got = 0;
            std::string error;
            if (job_.y4m) {
                bool ended = false;
                if (!ReadFrameHeader(index, &slot.header, &ended, &error)) return End(seq, error);
                if (ended && index > 0 && seq == 0) {
                    NoSelectedFrame(index, &error);
                    return End(0, error);
                }
                if (ended) return End(seq, index == 0 ? Name() + ": y4m stream has no frame" : "");
            }
            if (!input_->Read(slot.in.data(), frameBytes, &got, &error, cancel_[0]))
                return End(seq, error);
            if (job_.y4m && got < frameBytes)
                return End(seq, Name() + ": y4m stream ended inside frame " +
                                    std::to_string(index) + " (" + std::to_string(got) + " of " +
                                    std::to_string(frameBytes) + " bytes)");
            if (got < frameBytes) {
                // A stream may end between two frames, not inside one.
                if (got == 0 && knownFrames == kUnknown && index > 0 && seq == 0) {
                    NoSelectedFrame(index, &error);
                    return End(0, error);
                }
                if (got == 0 && knownFrames == kUnknown)
                    return End(seq, index == 0 ? Name() + ": input is empty" : "");
                return End(seq, Name() + ": input ended inside frame " + std::to_string(index) +
                                    " (" + std::to_string(got) + " of " +
                                    std::to_string(frameBytes) + " bytes)");
            }
            std::lock_guard<std::mutex> lock(mutex_);
            slot.seq = seq;
            slot.frame.index = index;
            slot.state = SlotState::Read;
            readFrames_ = seq + 1;
            changed_.notify_all();
        }
    }

    // Maps frames as they are read; run by each worker thread.
    void MapFrames() {
        for (;;) {
            uint64_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || nextMap_ < readFrames_ || ended_; });
                if (stop_ || nextMap_ >= readFrames_) {
                    if (stop_ || ended_) return;
                    continue;
                }
                index = nextMap_++;
                SlotOf(index).state = SlotState::Mapping;
            }
            MapSlot(&SlotOf(index));
            std::lock_guard<std::mutex> lock(mutex_);
            SlotOf(index).state = SlotState::Mapped;
            changed_.notify_all();
        }
    }

    // Waits for frame `index` mapped; null at the end of the input.
    Slot* WaitMapped(uint64_t index) {
        Slot& slot = SlotOf(index);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            return (slot.state == SlotState::Mapped && slot.seq == index) ||
                   (ended_ && index >= endFrames_);
        });
        return slot.state == SlotState::Mapped && slot.seq == index ? &slot : nullptr;
    }

    void Release(Slot* slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->state = SlotState::Free;
        changed_.notify_all();
    }

    // Ends the run early: the reader stops even while waiting on a stream.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) {
            const char byte = 1;
            const ssize_t n = ::write(cancel_[1], &byte, 1);
            (void)n;  // an empty pipe has room for one byte
        }
        stop_ = true;
        changed_.notify_all();
    }

    // After the reader has ended: its error, if any.
    std::string ReadError() {
        std::lock_guard<std::mutex> lock(mutex_);
        return readError_;
    }

    // Once frame 0 is mapped: whether the mapping left its luma unchanged.
    bool FirstUnchanged() const { return firstUnchanged_; }
    // Once frame 0 is mapped, with keepFirstLuma: its luma as read.
    std::vector<uint8_t> TakeFirstLumaIn() { return std::move(firstLumaIn_); }

    static constexpr uint64_t kUnknown = ~uint64_t{0};

private:
    void End(uint64_t frames, const std::string& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        readError_ = error;
        endFrames_ = frames;
        ended_ = true;
        changed_.notify_all();
    }

    Slot& SlotOf(uint64_t index) { return slots_[size_t(index % slots_.size())]; }

    // Reads past a frame before --frames' first, in small pieces: a frame
    // that ends early or a y4m stream that ends is an input that lacks the
    // frames asked for.
    bool SkipFrame(uint64_t index, std::string* error) {
        if (job_.y4m) {
            std::string header;
            bool ended = false;
            if (!ReadFrameHeader(index, &header, &ended, error)) return false;
            if (ended && index == 0) {
                *error = Name() + ": y4m stream has no frame";
                return false;
            }
            if (ended) return NoSelectedFrame(index, error);
        }
        uint8_t piece[1 << 16];
        for (size_t left = size_t(layout_.frameBytes); left > 0;) {
            size_t got = 0;
            const size_t want = std::min(left, sizeof piece);
            if (!input_->Read(piece, want, &got, error, cancel_[0])) return false;
            if (got == 0 && left == size_t(layout_.frameBytes)) {
                if (index > 0) return NoSelectedFrame(index, error);
                *error = Name() + ": input is empty";
                return false;
            }
            if (got < want) {
                *error = Name() + ": input ended inside frame " + std::to_string(index);
                return false;
            }
            left -= got;
        }
        return true;
    }
    bool NoSelectedFrame(uint64_t frames, std::string* error) const {
        *error = Name() + " has " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                 ": --frames selects " + DescribeFrameRange(job_.frames) + ", none of them";
        return false;
    }

    // A y4m frame's FRAME line. *ended at the end of the stream before it;
    // false with a message for a stop (empty), a read error or a bad line.
    bool ReadFrameHeader(uint64_t index, std::string* header, bool* ended, std::string* error) {
        uint8_t start[6];
        size_t got = 0;
        if (!input_->Read(start, sizeof start, &got, error, cancel_[0])) return false;
        if (got == 0) {
            *ended = true;
            return true;
        }
        header->assign(reinterpret_cast<const char*>(start), got);
        if (got == sizeof start && header->compare(0, 6, "FRAME ") == 0) {
            // Parameters follow: read up to the end of the line.
            uint8_t byte = 0;
            while (header->back() != '\n' && header->size() <= kMaxY4mHeaderBytes) {
                if (!input_->Read(&byte, 1, &got, error, cancel_[0])) return false;
                if (got == 0) break;
                header->push_back(char(byte));
            }
        }
        const auto* line = reinterpret_cast<const uint8_t*>(header->data());
        if (!CheckY4mFrameHeader(line, header->size(), error)) {
            *error = Name() + ": y4m frame " + std::to_string(index) + ": " + *error;
            return false;
        }
        return true;
    }
    std::string Name() const { return InputName(job_.inPath); }

    // The library call of one frame, its lines captured on this thread. The
    // output plane starts as the input's row padding: the GTM writes the
    // width of each row only, the LTM copies the padding itself, and either
    // way padding passes unchanged. Of the output buffer only the luma
    // plane's bytes (to its last pixel) are written out.
    void MapSlot(Slot* slot) {
        const ToneRequest& request = job_.request;
        uint8_t* in = slot->in.data() + layout_.lumaOffset;
        uint8_t* out = request.inPlace ? in : slot->out.data();
        if (!request.inPlace && layout_.lumaStride > layout_.width) {
            const size_t pad = size_t(layout_.lumaStride - layout_.width);
            for (int32_t r = 0; r + 1 < layout_.height; ++r) {
                const size_t at = size_t(r) * size_t(layout_.lumaStride) + size_t(layout_.width);
                std::memcpy(out + at, in + at, pad);
            }
        }
        FrameReport& frame = slot->frame;
        const bool first = slot->seq == 0;
        // In place the input is gone once mapped: a copy of the first frame's
        // luma tells whether the mapping changed it, and goes right after
        // unless the report wants it.
        if (first && (request.inPlace || job_.keepFirstLuma)) PackLuma(layout_, in, &firstLumaIn_);
        {
            VornHost::ScopedThreadLogCapture capture;
            frame.result = MapPlane(request, in, inBytes_ - size_t(layout_.lumaOffset), out,
                                    planeBytes_, layout_.width, layout_.height, layout_.lumaStride);
            frame.lines = capture.Take();
        }
        if (first && frame.result != Vorn::SWResultInvalidArg) {
            const size_t stride = size_t(layout_.lumaStride);
            firstUnchanged_ = request.inPlace ? SameLuma(layout_, firstLumaIn_.data(),
                                                         size_t(layout_.width), out, stride)
                                              : SameLuma(layout_, in, stride, out, stride);
        }
        if (first && !job_.keepFirstLuma) std::vector<uint8_t>().swap(firstLumaIn_);
        frame.report = ParseLibraryReport(frame.lines);
        frame.outputMean = job_.wantOutputMean ? PlaneMean(layout_, out) : 0.0;
    }

    const SequenceJob& job_;
    const RawLayout& layout_;
    const size_t planeBytes_;  // what the request may touch from the luma's first byte
    const size_t inBytes_;     // a frame, and the luma's bytes the frame may lack
    InputFile* input_;
    std::vector<Slot> slots_;
    int cancel_[2] = {-1, -1};  // Stop() writes a byte; the reader polls the other end

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool ended_ = false;      // the reader is done
    uint64_t endFrames_ = 0;  // frames read in all, once ended_
    uint64_t readFrames_ = 0;
    uint64_t nextMap_ = 0;
    std::string readError_;
    // Written by the worker of frame 0, read once it is mapped.
    std::vector<uint8_t> firstLumaIn_;
    bool firstUnchanged_ = false;
};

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

namespace {

// A y4m stream header: the bytes already read, then up to its '\n'.
bool ReadStreamHeader(InputFile* input, const std::string& name, std::vector<uint8_t> head,
                      std::vector<uint8_t>* line, Y4mStream* stream, std::string* error) {
    *line = std::move(head);
    while (line->empty() || (line->back() != '\n' && line->size() <= kMaxY4mHeaderBytes)) {
        uint8_t byte = 0;
        size_t got = 0;
        if (!input->Read(&byte, 1, &got, error)) return false;
        if (got == 0) break;
        line->push_back(byte);
    }
    if (!ParseY4mHeader(line->data(), line->size(), stream, error)) {
        *error = name + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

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
            if (job.keepFirstLuma) {
                outcome.firstLumaIn = pipeline.TakeFirstLumaIn();
                PackLuma(layout, luma, &outcome.firstLumaOut);
            }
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
    finish(kExitOk, "");  // joins the threads
    if (bar.Enabled()) bar.Finish();
    if (writes && !output.Commit(&error)) return Failure(kExitOutput, error);
    outcome.exitCode = outcome.result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
    return outcome;
}

}  // namespace VornTool
