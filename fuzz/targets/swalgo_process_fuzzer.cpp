// Differential fuzz target of SWAlgoProcess.
//
// The input supplies the request record, every byte of the 208-byte
// parameter record (fields and reserved bytes alike: NaN and infinite
// floats, every selector value, zero and negative sizes), the layout of the
// planes and their pixels. Each plane is allocated at exactly the size the
// operator may touch, so a sanitizer reports any access past it. The library
// runs on one copy of the planes and an independent model on another; result
// code, planes and records must all agree, or the target aborts.
//
// Input layout (short inputs read as zeros):
//   0      control bits, see below
//   1      signed shift of the output plane against the input plane (overlap)
//   2..5   paramSize (little-endian)
//   6..9   algoType (little-endian)
//   10..   the parameter record, 208 bytes
//   218..  pixels, repeated to fill the planes
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "request_oracle.h"
#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"
#include "vornlog.h"

namespace {

constexpr uint8_t kNullRequest = 1u << 0;
constexpr uint8_t kNullParams = 1u << 1;
constexpr uint8_t kNullInput = 1u << 2;
constexpr uint8_t kOutputModeShift = 3;  // two bits
constexpr uint8_t kVerbose = 1u << 5;
constexpr uint8_t kTrace = 1u << 6;
constexpr uint8_t kLogFile = 1u << 7;

enum OutputMode { Separate = 0, SameAsInput = 1, NullOutput = 2, Overlapping = 3 };

constexpr size_t kRecordSize = 208;
constexpr size_t kHeaderSize = 10;
// Planes stay small and their pixels few: the model visits every pixel one
// by one, and the target must run tens of thousands of times a second.
constexpr uint64_t kMaxPlaneBytes = 4096;
constexpr int64_t kMaxPixels = 4096;
// Folded sizes lie in [-kFold, kFold].
constexpr int64_t kFold = 40;

// Offsets within the parameter record, shared by both records.
constexpr size_t kInputWidth = 8;
constexpr size_t kInputHeight = 12;
constexpr size_t kInputBuffer = 32;
constexpr size_t kInputStride = 40;
constexpr size_t kOutputBuffer = 120;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte(size_t at) const { return at < size_ ? data_[at] : 0; }
    uint32_t U32(size_t at) const {
        return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | uint32_t{Byte(at + 3)} << 24;
    }
    const uint8_t* Rest(size_t at, size_t* length) const {
        *length = at < size_ ? size_ - at : 0;
        return data_ + (at < size_ ? at : size_);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// A heap block of exactly `size` bytes (0 allowed: then no byte may be
// touched), freed on scope exit.
class Block {
public:
    explicit Block(size_t size) : data_(static_cast<uint8_t*>(malloc(size))), size_(size) {
        // A zero-sized block still needs an address of its own.
        if (data_ == nullptr && size == 0) data_ = static_cast<uint8_t*>(malloc(1));
        if (data_ == nullptr) abort();
    }
    ~Block() { free(data_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    uint8_t* data_;
    size_t size_;
};

int32_t GetI32(const uint8_t* record, size_t at) {
    int32_t v;
    memcpy(&v, record + at, sizeof(v));
    return v;
}

void PutI32(uint8_t* record, size_t at, int32_t v) {
    memcpy(record + at, &v, sizeof(v));
}

void PutPointer(uint8_t* record, size_t at, const void* p) {
    memcpy(record + at, &p, sizeof(p));
}

VornOracle::Footprint FootprintFor(uint32_t algoType, const uint8_t* record) {
    const int32_t w = GetI32(record, kInputWidth);
    const int32_t h = GetI32(record, kInputHeight);
    const int32_t s = GetI32(record, kInputStride);
    return algoType == Vorn::SWAlgoLTM ? VornOracle::LtmFootprint(h, s)
                                       : VornOracle::GtmFootprint(w, h, s);
}

// Pixels an operator visits: rows that overlap (|stride| below the width)
// hold many more pixels than their plane has bytes.
int64_t PixelCount(const uint8_t* record) {
    const int64_t w = GetI32(record, kInputWidth);
    const int64_t h = GetI32(record, kInputHeight);
    return w > 0 && h > 0 ? w * h : 0;
}

// Keeps the declared geometry when its planes are small and its pixels few;
// otherwise folds width, height and stride into [-kFold, kFold], keeping
// their signs and zeros, so that every combination stays reachable within a
// few KB.
VornOracle::Footprint BoundGeometry(uint32_t algoType, uint8_t* record) {
    VornOracle::Footprint f = FootprintFor(algoType, record);
    if (f.length <= kMaxPlaneBytes && PixelCount(record) <= kMaxPixels) return f;
    for (size_t at : {kInputWidth, kInputHeight, kInputStride})
        PutI32(record, at, static_cast<int32_t>(GetI32(record, at) % (kFold + 1)));
    return FootprintFor(algoType, record);
}

// The pixels repeated to fill the plane, or a fixed pattern when there are none.
void FillPixels(uint8_t* plane, size_t length, const uint8_t* pixels, size_t count) {
    if (count == 0) {
        for (size_t i = 0; i < length; ++i) plane[i] = static_cast<uint8_t>(i * 29u + 7u);
        return;
    }
    for (size_t at = 0; at < length; at += count)
        memcpy(plane + at, pixels, count < length - at ? count : length - at);
}

// One side of the comparison: the record, the planes and where they sit.
struct Arena {
    Block request{sizeof(Vorn::SWAlgoRequest)};
    Block params;
    Block input;
    Block output;
    uint8_t* inputBuffer = nullptr;
    uint8_t* outputBuffer = nullptr;

    Arena(size_t paramsSize, size_t inputSize, size_t outputSize)
        : params(paramsSize), input(inputSize), output(outputSize) {}
};

void Fail(const char* what) {
    fprintf(stderr, "swalgo_process_fuzzer: %s differs between the library and the model\n", what);
    abort();
}

FILE* NullLogFile() {
    static FILE* const file = fopen("/dev/null", "w");
    return file;
}

struct ConfigScope {
    Vorn::LogConfigRecord log = Vorn::LogConfig;
    Vorn::TraceConfigRecord trace = Vorn::TraceConfig;
    explicit ConfigScope(uint8_t control) {
        if (control & kVerbose)
            Vorn::LogConfig.groupMaskByLevel[Vorn::LogLevelVerbose] |= Vorn::LogGroupSWProc;
        if (control & kTrace) {
            Vorn::TraceConfig.traceErrors = 1;
            Vorn::TraceConfig.traceGroupMask = Vorn::LogGroupSWProc;
        }
        if (control & kLogFile) Vorn::LogConfig.logFile = NullLogFile();
    }
    ~ConfigScope() {
        Vorn::LogConfig = log;
        Vorn::TraceConfig = trace;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VornHost::SetLogSink(VornHost::LogSink::Silent);
    VornHost::SetTraceTags(VornHost::kTraceTagCamera | VornHost::kTraceTagHal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Reader in(data, size);
    const uint8_t control = in.Byte(0);
    const int8_t shift = static_cast<int8_t>(in.Byte(1));
    const uint32_t paramSize = in.U32(2);
    const uint32_t algoType = in.U32(6);
    uint8_t record[kRecordSize];
    for (size_t i = 0; i < kRecordSize; ++i) record[i] = in.Byte(kHeaderSize + i);
    size_t pixelCount;
    const uint8_t* pixels = in.Rest(kHeaderSize + kRecordSize, &pixelCount);

    const VornOracle::Footprint f = BoundGeometry(algoType, record);
    const OutputMode mode = static_cast<OutputMode>((control >> kOutputModeShift) & 3);
    const uint64_t magnitude = static_cast<uint64_t>(shift < 0 ? -shift : shift);
    const bool inPlace = GetI32(record, 0) != 0;
    // Only a record the entry point hands on is read; any other gets a
    // zero-sized block, so that reading it is reported.
    const bool recordRead = (algoType == 0 || algoType == 1) && paramSize == kRecordSize;

    size_t inputSize = f.length;
    size_t outputSize = 0;
    if (mode == Separate) outputSize = inPlace ? 0 : f.length;
    if (mode == Overlapping) inputSize = f.length + magnitude;

    ConfigScope config(control);
    Arena library(recordRead ? kRecordSize : 0, inputSize, outputSize);
    Arena model(recordRead ? kRecordSize : 0, inputSize, outputSize);

    for (Arena* a : {&library, &model}) {
        FillPixels(a->input.Data(), inputSize, pixels, pixelCount);
        memset(a->output.Data(), 0xC3, outputSize);
        const size_t inputStart = mode == Overlapping && shift < 0 ? magnitude : 0;
        a->inputBuffer = a->input.Data() + inputStart - f.low;
        switch (mode) {
            case Separate: a->outputBuffer = a->output.Data() - f.low; break;
            case SameAsInput: a->outputBuffer = a->inputBuffer; break;
            case NullOutput: a->outputBuffer = nullptr; break;
            case Overlapping: a->outputBuffer = a->inputBuffer + shift; break;
        }
        uint8_t bound[kRecordSize];
        memcpy(bound, record, kRecordSize);
        PutPointer(bound, kInputBuffer, (control & kNullInput) ? nullptr : a->inputBuffer);
        PutPointer(bound, kOutputBuffer, a->outputBuffer);
        if (recordRead) memcpy(a->params.Data(), bound, kRecordSize);

        Vorn::SWAlgoRequest request = {};
        request.params = (control & kNullParams) ? nullptr : a->params.Data();
        request.paramSize = paramSize;
        request.algoType = static_cast<Vorn::SWAlgoType>(algoType);
        memcpy(a->request.Data(), &request, sizeof(request));
    }

    // Records as the caller wrote them, to show the library writes neither.
    uint8_t recordBefore[kRecordSize] = {};
    if (recordRead) memcpy(recordBefore, library.params.Data(), kRecordSize);
    uint8_t requestBefore[sizeof(Vorn::SWAlgoRequest)];
    memcpy(requestBefore, library.request.Data(), sizeof(requestBefore));

    auto* libraryRequest = reinterpret_cast<Vorn::SWAlgoRequest*>(library.request.Data());
    auto* modelRequest = reinterpret_cast<Vorn::SWAlgoRequest*>(model.request.Data());
    const int32_t expected = VornOracle::Process((control & kNullRequest) ? nullptr : modelRequest);
    const int32_t actual = SWAlgoProcess((control & kNullRequest) ? nullptr : libraryRequest);

    if (actual != expected) {
        fprintf(stderr, "result %d, expected %d\n", actual, expected);
        Fail("the result code");
    }
    if (memcmp(library.input.Data(), model.input.Data(), inputSize) != 0) Fail("the input plane");
    if (memcmp(library.output.Data(), model.output.Data(), outputSize) != 0)
        Fail("the output plane");
    if (recordRead && memcmp(library.params.Data(), recordBefore, kRecordSize) != 0)
        Fail("the parameter record");
    if (memcmp(library.request.Data(), requestBefore, sizeof(requestBefore)) != 0)
        Fail("the request record");
    return 0;
}
