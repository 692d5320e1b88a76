// The reading stage of a sequence run: frames read into free slots as the
// bytes arrive (a y4m frame after its FRAME line), the frames before
// --frames' first read past, reading stopping at its end, and the end of
// the input told apart from an input cut inside a frame.
#include <algorithm>
#include <string>

#include "commands/frame_pipeline.h"
#include "commands/frame_range.h"
#include "files/input_file.h"
#include "files/std_streams.h"
#include "formats/y4m.h"

namespace VornTool {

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

void Pipeline::ReadFrames(uint64_t knownFrames) {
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
            return End(seq, Name() + ": y4m stream ended inside frame " + std::to_string(index) +
                                " (" + std::to_string(got) + " of " + std::to_string(frameBytes) +
                                " bytes)");
        if (got < frameBytes) {
            // A stream may end between two frames, not inside one.
            if (got == 0 && knownFrames == kUnknown && index > 0 && seq == 0) {
                NoSelectedFrame(index, &error);
                return End(0, error);
            }
            if (got == 0 && knownFrames == kUnknown)
                return End(seq, index == 0 ? Name() + ": input is empty" : "");
            return End(seq, Name() + ": input ended inside frame " + std::to_string(index) + " (" +
                                std::to_string(got) + " of " + std::to_string(frameBytes) +
                                " bytes)");
        }
        std::lock_guard<std::mutex> lock(mutex_);
        slot.seq = seq;
        slot.frame.index = index;
        slot.state = SlotState::Read;
        readFrames_ = seq + 1;
        changed_.notify_all();
    }
}

void Pipeline::End(uint64_t frames, const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    readError_ = error;
    endFrames_ = frames;
    ended_ = true;
    changed_.notify_all();
}

// Reads past a frame before --frames' first, in small pieces: a frame
// that ends early or a y4m stream that ends is an input that lacks the
// frames asked for.
bool Pipeline::SkipFrame(uint64_t index, std::string* error) {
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

bool Pipeline::NoSelectedFrame(uint64_t frames, std::string* error) const {
    *error = Name() + " has " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
             ": --frames selects " + DescribeFrameRange(job_.frames) + ", none of them";
    return false;
}

// A y4m frame's FRAME line. *ended at the end of the stream before it;
// false with a message for a stop (empty), a read error or a bad line.
bool Pipeline::ReadFrameHeader(uint64_t index, std::string* header, bool* ended,
                               std::string* error) {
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

std::string Pipeline::Name() const {
    return InputName(job_.inPath);
}

}  // namespace VornTool
