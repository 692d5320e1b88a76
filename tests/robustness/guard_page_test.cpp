// Every operator, on planes placed flush against PROT_NONE pages: a single
// byte read or written outside what the operator may touch faults at once.
// The GTM operators may touch the pixels only (width bytes of each row); the
// LTM pass-through copies whole rows, height x |stride| bytes. Where a row's
// gap spans whole pages those pages are revoked too, so a GTM read of a gap
// faults as well; in an ASan build every gap byte is poisoned besides.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "request_builder.h"
#include "request_oracle.h"
#include "support/asan_poison.h"
#include "support/guarded_block.h"
#include "vorn/hostplatform.h"

namespace VornTest {
namespace {

struct GuardCase {
    const char* name;
    Geometry geometry;
    // The gaps between rows span whole pages, which are then revoked for the
    // GTM operators (the LTM pass-through copies them by contract).
    bool revokeGapPages;
    // The rows the LTM pass-through would copy are too large for a test.
    bool gtmOnly;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name << " " << c.geometry;
}

VornOracle::Footprint FootprintOf(Operator op, Geometry g) {
    return op == Operator::Ltm ? VornOracle::LtmFootprint(g.height, g.stride)
                               : VornOracle::GtmFootprint(g.width, g.height, g.stride);
}

void FillPattern(uint8_t* data, size_t length, uint8_t seed) {
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 37u + seed + (i >> 8));
}

// One guarded plane: the footprint of the operator, flush on one side.
struct GuardedPlane {
    GuardedBlock block;
    VornOracle::Footprint footprint;

    GuardedPlane(VornOracle::Footprint f, Flush flush) : block(f.length, flush), footprint(f) {}
    uint8_t* Buffer() const { return block.Data() - footprint.low; }
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(block.Data(), block.Data() + footprint.length);
    }
};

// Where the model finds a plane's bytes. An empty footprint still needs a
// buffer that is not null, as the operators reject a null one.
uint8_t* ModelBuffer(std::vector<uint8_t>& bytes, VornOracle::Footprint f) {
    static uint8_t placeholder;
    return (bytes.empty() ? &placeholder : bytes.data()) - f.low;
}

void RevokeGapPages(GuardedPlane& plane, Geometry g) {
    for (int64_t r = 0; r < g.height; ++r) {
        const int64_t gapStart = r * g.stride + g.width - plane.footprint.low;
        const int64_t gapLength = (g.stride < 0 ? -g.stride : g.stride) - g.width;
        if (gapStart + gapLength <= static_cast<int64_t>(plane.footprint.length))
            plane.block.ProtectWithin(static_cast<size_t>(gapStart),
                                      static_cast<size_t>(gapLength));
    }
}

class GuardPageTest : public ::testing::TestWithParam<std::tuple<GuardCase, Operator>> {
protected:
    void SetUp() override { VornHost::SetLogSink(VornHost::LogSink::Silent); }
    void TearDown() override { VornHost::SetLogSink(VornHost::LogSink::Stderr); }

    void RunOnce(Operator op, const GuardCase& c, int32_t inPlace, Flush flush) {
        const Geometry g = c.geometry;
        const VornOracle::Footprint f = FootprintOf(op, g);
        GuardedPlane input(f, flush);
        ASSERT_TRUE(input.block.Ok());
        FillPattern(input.block.Data(), f.length, 11);

        // In place, the output buffer lies in a guard page: touching it faults.
        GuardedPlane output(inPlace != 0 ? VornOracle::Footprint{0, 0} : f, flush);
        ASSERT_TRUE(output.block.Ok());
        memset(output.block.Data(), 0xA5, output.footprint.length);
        uint8_t* outputBuffer = inPlace != 0 ? GuardedBlock::Unreachable() : output.Buffer();

        // Expected bytes from the model, on ordinary copies of both planes.
        std::vector<uint8_t> expectedIn = input.Bytes();
        std::vector<uint8_t> expectedOut = output.Bytes();
        RequestSet model;
        model.Build(op, g, ModelBuffer(expectedIn, f),
                    inPlace != 0 ? nullptr : ModelBuffer(expectedOut, f), inPlace);
        const int32_t expectedResult = VornOracle::Process(&model.request);

        const bool gtm = op != Operator::Ltm;
        if (gtm && c.revokeGapPages) {
            RevokeGapPages(input, g);
            if (inPlace == 0) RevokeGapPages(output, g);
        }
        if (gtm) {
            PoisonGaps(input.Buffer(), g.width, g.height, g.stride, false);
            if (inPlace == 0) PoisonGaps(output.Buffer(), g.width, g.height, g.stride, false);
        }

        RequestSet actual;
        actual.Build(op, g, input.Buffer(), outputBuffer, inPlace);
        const int32_t result = SWAlgoProcess(&actual.request);

        if (gtm) {
            UnpoisonGaps(input.Buffer(), g.width, g.height, g.stride, false);
            if (inPlace == 0) UnpoisonGaps(output.Buffer(), g.width, g.height, g.stride, false);
        }
        EXPECT_EQ(result, expectedResult);
        if (!(gtm && c.revokeGapPages)) {
            EXPECT_EQ(input.Bytes(), expectedIn);
            EXPECT_EQ(output.Bytes(), expectedOut);
        } else {
            // Gap pages are unreadable now: compare the pixels only.
            ComparePixels(input.Buffer(), expectedIn.data() - f.low, g);
            if (inPlace == 0) ComparePixels(output.Buffer(), expectedOut.data() - f.low, g);
        }
    }

    static void ComparePixels(const uint8_t* actual, const uint8_t* expected, Geometry g) {
        for (int64_t r = 0; r < g.height; ++r)
            ASSERT_EQ(memcmp(actual + r * g.stride, expected + r * g.stride, g.width), 0)
                << "row " << r;
    }
};

TEST_P(GuardPageTest, TouchesNothingOutsideItsFootprint) {
    const GuardCase& c = std::get<0>(GetParam());
    const Operator op = std::get<1>(GetParam());
    for (int32_t inPlace : {0, 2}) {
        for (Flush flush : {Flush::Low, Flush::High}) {
            SCOPED_TRACE(::testing::Message() << "inPlace " << inPlace << ", flush "
                                              << (flush == Flush::Low ? "low" : "high"));
            RunOnce(op, c, inPlace, flush);
        }
    }
}

constexpr int32_t kPage = 4096;

const GuardCase kGuardCases[] = {
    {"Contiguous", {16, 4, 16}, false, false},
    {"GapOfThree", {13, 4, 16}, false, false},
    {"WideGap", {5, 3, 64}, false, false},
    {"OddWidthSimdTail", {33, 3, 40}, false, false},
    {"LongRows", {100, 2, 100}, false, false},
    {"OnePixelColumn", {1, 5, 1}, false, false},
    {"OverlappingRows", {16, 4, 5}, false, false},
    {"NegativeStride", {16, 4, -16}, false, false},
    {"NegativeStrideWithGap", {13, 4, -20}, false, false},
    {"NegativeOverlappingRows", {16, 4, -5}, false, false},
    {"OneRowHugeStride", {7, 1, 1 << 30}, false, true},
    {"OneRowHugeNegativeStride", {7, 1, -(1 << 30)}, false, true},
    {"MegabyteStride", {7, 2, 1 << 20}, true, false},
    {"MegabyteNegativeStride", {7, 2, -(1 << 20)}, true, false},
    {"NegativeWidth", {-4, 16, 16}, false, false},
    {"NegativeHeight", {16, -3, 16}, false, false},
    {"NegativeWidthAndStride", {-4, 3, -16}, false, false},
    {"PageGaps", {kPage, 3, 2 * kPage}, true, false},
    {"PageGapsNegativeStride", {kPage, 3, -2 * kPage}, true, false},
    {"PageGapsOddWidth", {kPage - 3, 3, 3 * kPage}, true, false},
};

std::string CaseName(const ::testing::TestParamInfo<GuardPageTest::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + OperatorName(std::get<1>(info.param));
}

std::vector<GuardPageTest::ParamType> AllCases() {
    std::vector<GuardPageTest::ParamType> cases;
    for (const GuardCase& c : kGuardCases)
        for (Operator op : {Operator::Adaptive, Operator::Fixed, Operator::Ltm})
            if (!(c.gtmOnly && op == Operator::Ltm)) cases.emplace_back(c, op);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllOperators, GuardPageTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace VornTest
