// Shared helpers of the unit tests: the request builder of every test folder,
// a buffer with guard bytes, a fixture that captures the log and restores the
// process-wide log and trace configuration, and the log lines in their stderr
// form.
#ifndef VORN_TESTS_UNIT_TEST_SUPPORT_H
#define VORN_TESTS_UNIT_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "request_builder.h"
#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"
#include "vornlog.h"
#include "vornswprocess_operators.h"

namespace VornTest {

// A byte buffer with room before and after the plane, so that tests can see
// any byte written outside it. `Plane()` is where row 0 begins.
class GuardedBuffer {
public:
    static constexpr uint8_t kSentinel = 0xA5;

    GuardedBuffer(size_t before, size_t size, size_t after, uint8_t fill = kSentinel)
        : before_(before), size_(size), bytes_(before + size + after, fill) {}

    uint8_t* Plane() { return bytes_.data() + before_; }
    const uint8_t* Plane() const { return bytes_.data() + before_; }
    uint8_t* All() { return bytes_.data(); }
    size_t AllSize() const { return bytes_.size(); }
    size_t Before() const { return before_; }
    size_t Size() const { return size_; }
    std::vector<uint8_t> PlaneBytes() const {
        return std::vector<uint8_t>(Plane(), Plane() + size_);
    }
    void FillPlane(uint8_t value) { std::memset(Plane(), value, size_); }

private:
    size_t before_;
    size_t size_;
    std::vector<uint8_t> bytes_;
};

// Each captured entry in its stderr form, e.g. "E/Vorn: [ERROR][SW_PROC] ...".
inline std::vector<std::string> Lines(const std::vector<VornHost::LogEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) lines.push_back(VornHost::FormatLogLine(entry));
    return lines;
}

// Captures the system log for each test, leaves tracing off and captured, and
// puts the log and trace configuration back as it found it.
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLog_ = Vorn::LogConfig;
        savedTrace_ = Vorn::TraceConfig;
        capture_.reset(new VornHost::ScopedLogCapture());
        VornHost::ResetTrace();
        VornHost::SetTraceCapture(true);
    }
    void TearDown() override {
        Vorn::LogConfig = savedLog_;
        Vorn::TraceConfig = savedTrace_;
        VornHost::SetTraceCapture(false);
        VornHost::ResetTrace();
        capture_.reset();
    }
    std::vector<std::string> TakeLines() { return Lines(capture_->Take()); }
    std::vector<VornHost::LogEntry> TakeEntries() { return capture_->Take(); }
    void EnableErrorTrace(uint64_t tags) {
        Vorn::TraceConfig.traceErrors = 1;
        Vorn::TraceConfig.traceGroupMask = Vorn::LogGroupSWProc;
        VornHost::SetTraceTags(tags);
    }
    void EnableVerbose() {
        Vorn::LogConfig.groupMaskByLevel[Vorn::LogLevelVerbose] |= Vorn::LogGroupSWProc;
    }

private:
    Vorn::LogConfigRecord savedLog_{};
    Vorn::TraceConfigRecord savedTrace_{};
    std::unique_ptr<VornHost::ScopedLogCapture> capture_;
};

// A 16x16 plane holding every value 0..255 once, pixel i = i: mapped through
// a tone table it gives back the table itself.
inline std::vector<uint8_t> RampPlane() {
    std::vector<uint8_t> plane(256);
    for (int i = 0; i < 256; ++i) plane[i] = static_cast<uint8_t>(i);
    return plane;
}

// A page that faults on any access: a plane placed on it proves that the
// code under test neither reads nor writes a pixel.
class NoAccessPage {
public:
    NoAccessPage() {
        void* page = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        page_ = page == MAP_FAILED ? nullptr : static_cast<uint8_t*>(page);
    }
    ~NoAccessPage() {
        if (page_ != nullptr) munmap(page_, kSize);
    }
    NoAccessPage(const NoAccessPage&) = delete;
    NoAccessPage& operator=(const NoAccessPage&) = delete;
    uint8_t* Get() const { return page_; }

private:
    static constexpr size_t kSize = 4096;
    uint8_t* page_ = nullptr;
};

}  // namespace VornTest

#endif  // VORN_TESTS_UNIT_TEST_SUPPORT_H
