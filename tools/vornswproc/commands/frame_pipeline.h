// The stages of a sequence run (commands/sequence.cpp drives them): a few
// reused frame slots handed from the reading thread (frame_reading.cpp) to
// the mapping threads, which call the library on each frame's luma plane
// (frame_pipeline.cpp), and on to the thread that writes them in input
// order. All shared state is under one mutex.
#ifndef VORNSWPROC_FRAME_PIPELINE_H
#define VORNSWPROC_FRAME_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "commands/sequence.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace VornTool {

class InputFile;

// A frame buffer from the C allocator: the library's replacement operator
// new zero-fills every block, a cost a buffer about to be read into must not pay.
class FrameBuffer {
public:
    FrameBuffer() = default;
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    bool Allocate(size_t bytes);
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

// A luma plane's rows, packed (row padding dropped).
void PackLuma(const RawLayout& layout, const uint8_t* plane, std::vector<uint8_t>* out);

// A y4m stream header: the bytes already read (`head`), then up to its '\n'.
bool ReadStreamHeader(InputFile* input, const std::string& name, std::vector<uint8_t> head,
                      std::vector<uint8_t>* line, Y4mStream* stream, std::string* error);

// The pipeline of one run.
class Pipeline {
public:
    Pipeline(const SequenceJob& job, InputFile* input, uint64_t threads);
    ~Pipeline();

    bool Allocate();

    // Reads frames until the end of the input, an error, or a stop; run by
    // the reading thread. knownFrames: the input's frames, or kUnknown.
    void ReadFrames(uint64_t knownFrames);
    // Maps frames as they are read; run by each worker thread.
    void MapFrames();
    // Waits for frame `index` (0-based among the frames mapped) mapped; null
    // at the end of the input.
    Slot* WaitMapped(uint64_t index);
    void Release(Slot* slot);
    // Ends the run early: the reader stops even while waiting on a stream.
    void Stop();
    // After the reader has ended: its error, if any.
    std::string ReadError();

    // After the first frame mapped: whether the mapping left its luma unchanged.
    bool FirstUnchanged() const { return firstUnchanged_; }
    // Whether the job keeps the luma planes of this frame.
    bool Keeps(const Slot& slot) const;
    // Once the kept frame is mapped: its luma as read, rows packed.
    std::vector<uint8_t> TakeKeptLumaIn() { return std::move(keptLumaIn_); }

    static constexpr uint64_t kUnknown = ~uint64_t{0};

private:
    // The reading stage (frame_reading.cpp).
    void End(uint64_t frames, const std::string& error);
    bool SkipFrame(uint64_t index, std::string* error);
    bool NoSelectedFrame(uint64_t frames, std::string* error) const;
    bool ReadFrameHeader(uint64_t index, std::string* header, bool* ended, std::string* error);
    std::string Name() const;

    // The per-frame work (frame_pipeline.cpp).
    void MapSlot(Slot* slot);

    Slot& SlotOf(uint64_t index) { return slots_[size_t(index % slots_.size())]; }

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
    // Written by the worker of the first frame mapped, read once it is mapped.
    bool firstUnchanged_ = false;
    // Written by the worker of the kept frame, taken once it is mapped.
    std::vector<uint8_t> keptLumaIn_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_FRAME_PIPELINE_H
