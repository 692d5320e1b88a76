// The entry point: order of its checks, its two messages, the silent size
// rejection, and operator results handed back unchanged.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;
using Vorn::SWResult;

// Expected for a null request, a null parameter pointer and a size of zero, which share one
// message.
const char kLine32[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess.cpp:32 SWAlgoProcess() Invalid input param";
// Expected when the algorithm type is neither 0 (GTM) nor 1 (LTM).
const char kLine63[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess.cpp:63 SWAlgoProcess() Invalid input param";

// With nullRequest set, the other request fields are not used, because no request is built at all.
struct RejectCase {
    const char* name;
    bool nullRequest;
    bool nullParams;
    uint32_t paramSize;
    uint32_t algoType;
    const char* line;  // nullptr: rejected without a message
};

class EntryRejectTest : public LoggedTest, public ::testing::WithParamInterface<RejectCase> {};

// The parameter record sits on a page that faults when touched, so every
// case also proves that a rejected request does not read it.
TEST_P(EntryRejectTest, RejectsWithItsLineAndReadsNoRecord) {
    const RejectCase& c = GetParam();
    NoAccessPage record;
    // Without this check a failed mapping would pass a null pointer on, and the size and type
    // cases would then be testing the null check instead.
    ASSERT_NE(record.Get(), nullptr);
    SWResult result;
    if (c.nullRequest) {
        result = SWAlgoProcess(nullptr);
    } else {
        result = Process(c.nullParams ? nullptr : record.Get(), c.paramSize, c.algoType);
    }
    EXPECT_EQ(result, Vorn::SWResultInvalidArg);
    // Stays empty for the silent cases, so the comparison fails on an unexpected message as well
    // as on a missing or repeated one.
    std::vector<std::string> expected;
    if (c.line != nullptr) expected.push_back(c.line);
    EXPECT_EQ(TakeLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EntryRejectTest,
    ::testing::Values(RejectCase{"NullRequest", true, false, 0, 0, kLine32},
                      RejectCase{"NullParams", false, true, 208, 0, kLine32},
                      RejectCase{"NullParamsUnknownType", false, true, 208, 9, kLine32},
                      RejectCase{"SizeZeroBeforeType", false, false, 0, 7, kLine32},
                      RejectCase{"SizeZeroLtm", false, false, 0, 1, kLine32},
                      RejectCase{"GtmSize207", false, false, 207, 0, nullptr},
                      RejectCase{"GtmSize209", false, false, 209, 0, nullptr},
                      RejectCase{"GtmSizeHighBits", false, false, 0x100000D0u, 0, nullptr},
                      RejectCase{"LtmSize16", false, false, 16, 1, nullptr},
                      RejectCase{"LtmSize207", false, false, 207, 1, nullptr},
                      RejectCase{"LtmSize209", false, false, 209, 1, nullptr},
                      RejectCase{"LtmSizeHighBits", false, false, 0x100000D0u, 1, nullptr},
                      RejectCase{"Type2", false, false, 208, 2, kLine63},
                      RejectCase{"Type2SizeNotCompared", false, false, 5, 2, kLine63},
                      RejectCase{"TypeAllBits", false, false, 208, 0xFFFFFFFFu, kLine63},
                      RejectCase{"TypeHighBitOnly", false, false, 208, 0x80000000u, kLine63},
                      RejectCase{"TypeLowByteZero", false, false, 208, 0x100u, kLine63},
                      RejectCase{"TypeLowHalfOne", false, false, 208, 0x10001u, kLine63}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

using EntryDispatchTest = LoggedTest;

// A failure result of the fixed flavour comes back unchanged, and the plane
// is still mapped (exponent 1, gain 2: entry x is 2x).
TEST_F(EntryDispatchTest, HandsBackFixedGtmFailureAndPlaneIsMapped) {
    // The output starts at 0, so the expected 40 (20 times gain 2) can only come from a mapping
    // that ran in spite of the failure result.
    std::vector<uint8_t> input(256, 20), output(256, 0);
    GtmCase c;
    c.adaptive = 0;
    c.fixed = 1;
    c.gamma = 0.0f;
    c.gain = 2.0f;
    auto params = MakeGtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultFailed);
    EXPECT_EQ(output, std::vector<uint8_t>(256, 40));
}

TEST_F(EntryDispatchTest, HandsBackOperatorRejection) {
    std::vector<uint8_t> output(256, 0);
    GtmCase c;
    // The request itself is well formed, with a record present and GTM as its type. It therefore
    // passes the entry checks, and the null input plane is found by the operator, whose own line
    // is expected.
    auto params = MakeGtmParams(c, nullptr, output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeLines(),
              std::vector<std::string>{"E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:353 "
                                       "SWProcessApplyGTM() Invalid inputs"});
}

TEST_F(EntryDispatchTest, LtmRequestCopiesThePlane) {
    std::vector<uint8_t> input(256), output(256, 0);
    // The factor 7 is odd, so the 256 pixels take each byte value once (i = 36 gives 255, i = 37
    // wraps to 6). A shifted or partial copy cannot compare equal.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + 3);
    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(output, input);
    EXPECT_TRUE(TakeLines().empty());
}

// ---- Records are only read; reserved bytes and the output geometry do not
// ---- matter -------------------------------------------------------------------

enum class Algo { Adaptive, Fixed, FixedFailing, Ltm };

// inPlace is stored in the record as it stands; the rows use 0, 1 and 2. Only the rows with 0 are
// required to change the output plane.
struct RecordCase {
    const char* name;
    Algo algo;
    int32_t inPlace;
};

// All that a caller can observe from one call. Both planes are kept, since an in-place request may
// change the input rather than the output.
struct Outcome {
    SWResult result;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<std::string> lines;
    bool operator==(const Outcome& o) const {
        return result == o.result && input == o.input && output == o.output && lines == o.lines;
    }
};

// Zeros is the baseline. ReservedFF changes only the bytes that Run does not assign, and
// OutputGeometryZero only the output's width, height and stride.
enum class Variant { Zeros, ReservedFF, OutputGeometryZero };

class EntryRecordTest : public LoggedTest, public ::testing::WithParamInterface<RecordCase> {
protected:
    // Runs the request with the record built in the given variant; checks
    // that neither the request nor the record changed.
    Outcome Run(Variant variant) {
        const RecordCase& c = GetParam();
        // The value 0x11 marks an output plane that was not written; the test looks for it after
        // the comparisons.
        std::vector<uint8_t> input(256), output(256, 0x11);
        for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 13 + 5);
        // A raw byte array gives control over every byte, including those without a named field.
        // The record holds pointers and is accessed through struct pointers, hence the alignment
        // of 8.
        alignas(8) uint8_t record[208];
        const uint8_t fill = variant == Variant::ReservedFF ? 0xFF : 0x00;
        // The fill must come before the assignments below: whatever they leave alone keeps 0x00 or
        // 0xFF and so differs between the variants.
        std::memset(record, fill, sizeof(record));
        Vorn::SWProcImage* in;
        Vorn::SWProcImage* out;
        uint32_t algoType;
        if (c.algo == Algo::Ltm) {
            auto* p = reinterpret_cast<Vorn::SWProcLTMParams*>(record);
            p->inPlace = c.inPlace;
            p->contrastFactor = 1.0f;
            p->normalizedGrayPoint = 0.5f;
            p->clipLimit = 2.0f;
            p->gridX = 8;
            p->gridY = 8;
            in = &p->input;
            out = &p->output;
            algoType = Vorn::SWAlgoLTM;
        } else {
            auto* p = reinterpret_cast<Vorn::SWProcGTMParams*>(record);
            p->inPlace = c.inPlace;
            p->adaptive = c.algo == Algo::Adaptive ? 1 : 0;
            p->fixed = c.algo == Algo::Adaptive ? 0 : 1;
            // A gamma of 0 makes the fixed flavour return a failure, so the comparison also covers
            // a call that does not succeed.
            p->gamma = c.algo == Algo::FixedFailing ? 0.0f : 2.2f;
            p->gain = 1.5f;
            in = &p->input;
            out = &p->output;
            algoType = Vorn::SWAlgoGTM;
        }
        in->width = 16;
        in->height = 16;
        in->stride = 16;
        in->buffer = input.data();
        // Only the geometry is cleared. The output buffer stays valid, because a null one would be
        // rejected and the comparison would be about something else.
        const bool geometryZero = variant == Variant::OutputGeometryZero;
        out->width = geometryZero ? 0 : 16;
        out->height = geometryZero ? 0 : 16;
        out->stride = geometryZero ? 0 : 16;
        out->buffer = output.data();

        uint8_t recordBefore[208];
        // Taken after the last field is set and before the call, so any difference found later was
        // made by the call.
        std::memcpy(recordBefore, record, sizeof(record));
        Vorn::SWAlgoRequest request;
        request.params = record;
        request.paramSize = 208;
        request.algoType = static_cast<Vorn::SWAlgoType>(algoType);
        const Vorn::SWAlgoRequest requestBefore = request;

        Outcome outcome;
        outcome.result = SWAlgoProcess(&request);
        // The planes are copied after the call, so that changes made in place are part of the
        // outcome.
        outcome.input = input;
        outcome.output = output;
        // Taken within each run, so that an outcome holds the lines of its own call and can be
        // compared with those of the other variants.
        outcome.lines = TakeLines();
        EXPECT_EQ(std::memcmp(record, recordBefore, sizeof(record)), 0) << "record written";
        EXPECT_EQ(std::memcmp(&request, &requestBefore, sizeof(request)), 0) << "request written";
        return outcome;
    }
};

TEST_P(EntryRecordTest, ReservedBytesAndOutputGeometryChangeNothing) {
    // Each run builds its planes and record anew, so nothing written by one variant can reach the
    // next.
    const Outcome zeros = Run(Variant::Zeros);
    EXPECT_TRUE(zeros == Run(Variant::ReservedFF));
    EXPECT_TRUE(zeros == Run(Variant::OutputGeometryZero));
    // Not in place, the output plane was written, so the comparison means something.
    if (GetParam().inPlace == 0) {
        EXPECT_NE(zeros.output, std::vector<uint8_t>(256, 0x11));
    }
}

INSTANTIATE_TEST_SUITE_P(Records, EntryRecordTest,
                         ::testing::Values(RecordCase{"Adaptive", Algo::Adaptive, 0},
                                           RecordCase{"AdaptiveInPlace", Algo::Adaptive, 1},
                                           RecordCase{"Fixed", Algo::Fixed, 0},
                                           RecordCase{"FixedFailing", Algo::FixedFailing, 0},
                                           RecordCase{"FixedInPlace", Algo::Fixed, 2},
                                           RecordCase{"Ltm", Algo::Ltm, 0},
                                           RecordCase{"LtmInPlace", Algo::Ltm, 1}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
