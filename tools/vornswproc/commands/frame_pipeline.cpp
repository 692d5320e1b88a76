// A sequence run's frame slots and the per-frame work: how many frames are
// in flight, their buffers, the hand-off between the stages, and the
// library call of each frame on a mapping thread.
#include "commands/frame_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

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

}  // namespace

FrameBuffer::~FrameBuffer() {
    std::free(data_);
}

bool FrameBuffer::Allocate(size_t bytes) {
    void* p = nullptr;
    if (bytes == 0 || ::posix_memalign(&p, 64, bytes) != 0) return false;
    data_ = static_cast<uint8_t*>(p);
    return true;
}

void PackLuma(const RawLayout& layout, const uint8_t* plane, std::vector<uint8_t>* out) {
    out->resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t r = 0; r < layout.height; ++r)
        std::memcpy(out->data() + size_t(r) * size_t(layout.width),
                    plane + size_t(r) * size_t(layout.lumaStride), size_t(layout.width));
}

Pipeline::Pipeline(const SequenceJob& job, InputFile* input, uint64_t threads)
    : job_(job),
      layout_(job.layout),
      planeBytes_(
          size_t(PlaneBytes(job.request.kind, layout_.width, layout_.height, layout_.lumaStride))),
      inBytes_(std::max(size_t(layout_.frameBytes), size_t(layout_.lumaOffset) + planeBytes_)),
      input_(input) {
    const bool inPlace = job.request.inPlace;
    const size_t copyBytes = inPlace ? size_t(layout_.width) * size_t(layout_.height) : 0;
    std::vector<Slot>(SlotCount(threads, inBytes_ + (inPlace ? 0 : planeBytes_),
                                size_t(layout_.frameBytes), copyBytes))
        .swap(slots_);
}

Pipeline::~Pipeline() {
    for (int fd : cancel_)
        if (fd >= 0) ::close(fd);
}

bool Pipeline::Allocate() {
    if (::pipe2(cancel_, O_CLOEXEC) != 0) return false;
    const bool inPlace = job_.request.inPlace;
    // A frame may end before the luma plane's last row padding (a tight
    // --frame-size, or a plane right after the luma's last pixel), which
    // the LTM copies all the same: the buffer holds those bytes beyond
    // the frame, zero, never read from the input nor written out.
    for (Slot& slot : slots_) {
        if (!slot.in.Allocate(inBytes_)) return false;
        std::memset(slot.in.data() + layout_.frameBytes, 0, inBytes_ - size_t(layout_.frameBytes));
        if (!inPlace && !slot.out.Allocate(planeBytes_)) return false;
        if (job_.y4m) slot.header.reserve(64);
    }
    return true;
}

void Pipeline::MapFrames() {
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

Slot* Pipeline::WaitMapped(uint64_t index) {
    Slot& slot = SlotOf(index);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return (slot.state == SlotState::Mapped && slot.seq == index) ||
               (ended_ && index >= endFrames_);
    });
    return slot.state == SlotState::Mapped && slot.seq == index ? &slot : nullptr;
}

void Pipeline::Release(Slot* slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot->state = SlotState::Free;
    changed_.notify_all();
}

void Pipeline::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stop_) {
        const char byte = 1;
        const ssize_t n = ::write(cancel_[1], &byte, 1);
        (void)n;  // an empty pipe has room for one byte
    }
    stop_ = true;
    changed_.notify_all();
}

std::string Pipeline::ReadError() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readError_;
}

bool Pipeline::Keeps(const Slot& slot) const {
    if (!job_.keepLuma) return false;
    return job_.keepFrame == SequenceJob::kFirstMapped ? slot.seq == 0
                                                       : slot.frame.index == job_.keepFrame;
}

// The library call of one frame, its lines captured on this thread. The
// output plane starts as the input's row padding: the GTM writes the
// width of each row only, the LTM copies the padding itself, and either
// way padding passes unchanged. Of the output buffer only the luma
// plane's bytes (to its last pixel) are written out.
void Pipeline::MapSlot(Slot* slot) {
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
    const bool keep = Keeps(*slot);
    // In place the input is gone once mapped: a copy of the first frame's
    // luma tells whether the mapping changed it. The kept frame's copy is
    // made here too and handed over after the call; no other frame is
    // copied. Only the kept frame's call touches keptLumaIn_, so no two
    // mapping threads ever share it.
    std::vector<uint8_t> lumaIn;
    if (keep || (first && request.inPlace)) PackLuma(layout_, in, &lumaIn);
    {
        VornHost::ScopedThreadLogCapture capture;
        frame.result = MapPlane(request, in, inBytes_ - size_t(layout_.lumaOffset), out,
                                planeBytes_, layout_.width, layout_.height, layout_.lumaStride);
        frame.lines = capture.Take();
    }
    if (first && frame.result != Vorn::SWResultInvalidArg) {
        const size_t stride = size_t(layout_.lumaStride);
        firstUnchanged_ = request.inPlace
                              ? SameLuma(layout_, lumaIn.data(), size_t(layout_.width), out, stride)
                              : SameLuma(layout_, in, stride, out, stride);
    }
    if (keep) keptLumaIn_ = std::move(lumaIn);
    frame.report = ParseLibraryReport(frame.lines);
    frame.outputMean = job_.wantOutputMean ? PlaneMean(layout_, out) : 0.0;
}

}  // namespace VornTool
