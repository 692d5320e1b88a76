// The vorntonemap element in a GstHarness, checked against the library run
// directly on the same plane: output bytes, in-place mapping, properties and
// their controller, the per-frame bus message, the library's lines in the
// element's debug category, several pipelines on several threads, and the
// two result codes other than success.
#include <gst/check/gstharness.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"

namespace {

struct Curve {
    bool adaptive;
    float gamma;
    float gain;
};

constexpr Curve kAdaptive{true, 0.0f, 0.0f};
constexpr Curve kFixed22{false, 2.2f, 1.0f};

// One raw frame in GStreamer's default layout for its format and size.
struct Frame {
    GstVideoInfo info;
    std::vector<uint8_t> bytes;
    uint8_t* Luma() { return bytes.data() + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0); }
};

Frame MakeFrame(GstVideoFormat format, int width, int height, uint32_t seed) {
    Frame frame;
    gst_video_info_set_format(&frame.info, format, width, height);
    frame.bytes.resize(GST_VIDEO_INFO_SIZE(&frame.info));
    std::mt19937 random(seed);
    for (auto& byte : frame.bytes) byte = static_cast<uint8_t>(random());
    return frame;
}

// Random bytes with the luma plane kept below 64, so that the adaptive curve
// is far from the identity.
Frame DarkFrame(GstVideoFormat format, int width, int height, uint32_t seed) {
    Frame frame = MakeFrame(format, width, height, seed);
    const size_t lumaBytes =
        static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&frame.info, 0)) * height;
    for (size_t i = 0; i < lumaBytes; ++i) frame.Luma()[i] &= 63;
    return frame;
}

Frame UniformFrame(GstVideoFormat format, int width, int height, uint8_t value) {
    Frame frame = MakeFrame(format, width, height, 1);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&frame.info, 0);
    for (int row = 0; row < height; ++row) std::memset(frame.Luma() + row * stride, value, width);
    return frame;
}

std::string CapsString(const GstVideoInfo& info) {
    GstCaps* caps = gst_video_info_to_caps(&info);
    gchar* text = gst_caps_to_string(caps);
    std::string out = text;
    g_free(text);
    gst_caps_unref(caps);
    return out;
}

// The library run directly on the frame's luma plane, in place, as the
// element is expected to run it. Returns the result and the library's lines.
struct DirectRun {
    Vorn::SWResult result;
    std::vector<std::string> lines;
};

DirectRun MapDirectly(Frame& frame, const Curve& curve) {
    Vorn::SWProcGTMParams params{};
    params.inPlace = 1;
    params.input.width = GST_VIDEO_INFO_COMP_WIDTH(&frame.info, 0);
    params.input.height = GST_VIDEO_INFO_COMP_HEIGHT(&frame.info, 0);
    params.input.stride = GST_VIDEO_INFO_PLANE_STRIDE(&frame.info, 0);
    params.input.buffer = frame.Luma();
    params.adaptive = curve.adaptive ? 1 : 0;
    params.fixed = curve.adaptive ? 0 : 1;
    params.gamma = curve.gamma;
    params.gain = curve.gain;
    Vorn::SWAlgoRequest request{&params, sizeof(params), Vorn::SWAlgoGTM};
    VornHost::ScopedThreadLogCapture capture;
    DirectRun run{SWAlgoProcess(&request), {}};
    for (const auto& entry : capture.Take()) run.lines.push_back(entry.text);
    return run;
}

void ApplyCurve(GstElement* element, const Curve& curve) {
    if (curve.adaptive) {
        gst_util_set_object_arg(G_OBJECT(element), "mode", "adaptive");
    } else {
        gst_util_set_object_arg(G_OBJECT(element), "mode", "fixed");
        g_object_set(element, "gamma", curve.gamma, "gain", curve.gain, nullptr);
    }
}

// A harness around one vorntonemap, with a bus of its own for its messages.
class Harness {
public:
    explicit Harness(const GstVideoInfo& info) : harness_(gst_harness_new("vorntonemap")) {
        const std::string caps = CapsString(info);
        gst_harness_set_caps_str(harness_, caps.c_str(), caps.c_str());
        bus_ = gst_bus_new();
        gst_element_set_bus(harness_->element, bus_);
    }
    ~Harness() {
        for (GstMessage* message : pending_) gst_message_unref(message);
        gst_harness_teardown(harness_);
        gst_bus_set_flushing(bus_, TRUE);
        gst_object_unref(bus_);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    GstElement* Element() const { return harness_->element; }
    guint BuffersReceived() const { return gst_harness_buffers_received(harness_); }

    GstFlowReturn Push(const Frame& frame, GstClockTime pts, GstBuffer** pushed = nullptr) {
        GstBuffer* buffer = gst_buffer_new_memdup(frame.bytes.data(), frame.bytes.size());
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = 40 * GST_MSECOND;
        if (pushed) *pushed = buffer;
        return gst_harness_push(harness_, buffer);
    }
    GstFlowReturn Push(GstBuffer* buffer) { return gst_harness_push(harness_, buffer); }

    // Pushes the frame and returns the bytes that come out.
    std::vector<uint8_t> Process(const Frame& frame, GstClockTime pts = 0) {
        EXPECT_EQ(Push(frame, pts), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(harness_);
        std::vector<uint8_t> bytes(gst_buffer_get_size(out));
        gst_buffer_extract(out, 0, bytes.data(), bytes.size());
        gst_buffer_unref(out);
        return bytes;
    }
    GstBuffer* Pull() { return gst_harness_pull(harness_); }

    // Every message of `type` posted so far, oldest first; the caller unrefs
    // them. Messages of other types stay for a later call.
    std::vector<GstMessage*> TakeMessages(GstMessageType type) {
        while (GstMessage* message = gst_bus_pop(bus_)) pending_.push_back(message);
        std::vector<GstMessage*> out, rest;
        for (GstMessage* message : pending_)
            (GST_MESSAGE_TYPE(message) & type ? out : rest).push_back(message);
        pending_.swap(rest);
        return out;
    }

private:
    GstHarness* harness_;
    GstBus* bus_;
    std::vector<GstMessage*> pending_;
};

void UnrefAll(std::vector<GstMessage*>& messages) {
    for (GstMessage* message : messages) gst_message_unref(message);
    messages.clear();
}

std::string TextField(const GstStructure* fields, const char* name) {
    const char* value = gst_structure_get_string(fields, name);
    EXPECT_NE(value, nullptr) << name << " is not a string field";
    return value != nullptr ? value : "";
}

// ---- Output bytes -----------------------------------------------------------

struct FormatCase {
    GstVideoFormat format;
    Curve curve;
    const char* name;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// The whole buffer is compared: luma as the library maps it, chroma and the
// row padding (width 318 in rows of 320) byte for byte as they went in. The
// output is the input buffer itself, mapped in place.
TEST_P(FormatTest, LumaIsTheLibrarysChromaAndPaddingUnchanged) {
    const FormatCase& c = GetParam();
    const Frame input = DarkFrame(c.format, 318, 238, 7);
    ASSERT_GT(GST_VIDEO_INFO_PLANE_STRIDE(&input.info, 0), 318);
    Frame expected = input;
    ASSERT_EQ(MapDirectly(expected, c.curve).result, Vorn::SWResultSuccess);

    Harness harness(input.info);
    ApplyCurve(harness.Element(), c.curve);
    GstBuffer* pushed = nullptr;
    ASSERT_EQ(harness.Push(input, 0, &pushed), GST_FLOW_OK);
    GstBuffer* out = harness.Pull();
    EXPECT_EQ(out, pushed) << "the frame was copied instead of mapped in place";
    std::vector<uint8_t> bytes(gst_buffer_get_size(out));
    gst_buffer_extract(out, 0, bytes.data(), bytes.size());
    gst_buffer_unref(out);
    EXPECT_TRUE(bytes == expected.bytes);
    EXPECT_FALSE(bytes == input.bytes);
}

std::vector<FormatCase> FormatCases() {
    const std::pair<GstVideoFormat, const char*> formats[] = {
        {GST_VIDEO_FORMAT_GRAY8, "GRAY8"}, {GST_VIDEO_FORMAT_NV12, "NV12"},
        {GST_VIDEO_FORMAT_NV21, "NV21"},   {GST_VIDEO_FORMAT_I420, "I420"},
        {GST_VIDEO_FORMAT_YV12, "YV12"},   {GST_VIDEO_FORMAT_NV16, "NV16"},
        {GST_VIDEO_FORMAT_NV61, "NV61"},   {GST_VIDEO_FORMAT_Y42B, "Y42B"},
        {GST_VIDEO_FORMAT_Y444, "Y444"}};
    std::vector<FormatCase> cases;
    for (const auto& format : formats) {
        cases.push_back({format.first, kAdaptive, format.second});
        cases.push_back({format.first, kFixed22, format.second});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name) +
                                    (info.param.curve.adaptive ? "_adaptive" : "_fixed");
                         });

// 1918 pixels in rows of 1920 bytes: the library gets the frame's stride, and
// the two bytes at the end of each row stay as they were.
TEST(PaddedRowsTest, FullHdWidthWithTwoBytesOfPadding) {
    for (const Curve& curve : {kAdaptive, kFixed22}) {
        const Frame input = DarkFrame(GST_VIDEO_FORMAT_NV12, 1918, 1080, 11);
        ASSERT_EQ(GST_VIDEO_INFO_PLANE_STRIDE(&input.info, 0), 1920);
        Frame expected = input;
        const DirectRun run = MapDirectly(expected, curve);
        ASSERT_EQ(run.result, Vorn::SWResultSuccess);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_NE(run.lines.back().find("width: 1918, height: 1080, stride: 1920"),
                  std::string::npos)
            << run.lines.back();

        Harness harness(input.info);
        ApplyCurve(harness.Element(), curve);
        EXPECT_TRUE(harness.Process(input) == expected.bytes);
    }
}

// GStreamer's own I420 layout of 1282x720, the one the tool reads with
// --plane-strides 1284,644,644 --plane-offsets 0,924480,1156320
// --frame-size 1388160: rows of 1284 bytes, the last one's padding followed by
// chroma at once.
TEST(PaddedRowsTest, GStreamersI420LayoutOf1282x720) {
    const Frame input = DarkFrame(GST_VIDEO_FORMAT_I420, 1282, 720, 13);
    ASSERT_EQ(GST_VIDEO_INFO_PLANE_STRIDE(&input.info, 0), 1284);
    ASSERT_EQ(GST_VIDEO_INFO_PLANE_OFFSET(&input.info, 1), 924480u);
    ASSERT_EQ(GST_VIDEO_INFO_PLANE_OFFSET(&input.info, 2), 1156320u);
    ASSERT_EQ(GST_VIDEO_INFO_SIZE(&input.info), 1388160u);
    Frame expected = input;
    ASSERT_EQ(MapDirectly(expected, kAdaptive).result, Vorn::SWResultSuccess);
    Harness harness(input.info);
    EXPECT_TRUE(harness.Process(input) == expected.bytes);
}

// A video meta whose stride puts the luma plane's last pixel past the end of
// the buffer's memory: refused before the library is called (no byte past the
// memory is read or written), an element error, and the stream stops.
TEST(PaddedRowsTest, LumaPlaneLongerThanItsMemoryIsRefused) {
    const Frame input = MakeFrame(GST_VIDEO_FORMAT_GRAY8, 16, 8, 9);
    Harness harness(input.info);
    GstBuffer* buffer = gst_buffer_new_memdup(input.bytes.data(), input.bytes.size());
    gsize offset[GST_VIDEO_MAX_PLANES] = {0};
    gint stride[GST_VIDEO_MAX_PLANES] = {32};  // 7 x 32 + 16 = 240 bytes in a buffer of 128
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_GRAY8, 16, 8,
                                   1, offset, stride);
    EXPECT_EQ(harness.Push(buffer), GST_FLOW_ERROR);
    EXPECT_EQ(harness.BuffersReceived(), 0u);
    auto errors = harness.TakeMessages(GST_MESSAGE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(errors[0], &error, &debug);
    EXPECT_STREQ(error->message, "The frame's luma plane is larger than its memory.");
    EXPECT_NE(std::string(debug).find("luma plane 16x8, stride 32, memory of 128 bytes"),
              std::string::npos)
        << debug;
    g_error_free(error);
    g_free(debug);
    UnrefAll(errors);
}

// ---- Properties -------------------------------------------------------------

// Each frame takes the properties as they are when it arrives.
TEST(PropertyTest, ChangesBetweenFramesApplyToTheNextFrame) {
    const Curve sequence[] = {
        kFixed22, {false, 1.8f, 1.5f}, kAdaptive, {false, 0.5f, 2.0f}, {false, 2.2f, -1.0f}};
    const Frame input = DarkFrame(GST_VIDEO_FORMAT_NV12, 64, 48, 3);
    Harness harness(input.info);
    GstClockTime pts = 0;
    for (const Curve& curve : sequence) {
        ApplyCurve(harness.Element(), curve);
        Frame expected = input;
        MapDirectly(expected, curve);
        EXPECT_TRUE(harness.Process(input, pts) == expected.bytes)
            << "gamma " << curve.gamma << " gain " << curve.gain;
        pts += 40 * GST_MSECOND;
    }
}

// gamma is controllable: a control source drives it by stream time.
TEST(PropertyTest, ControlSourceDrivesGammaByStreamTime) {
    const Frame input = MakeFrame(GST_VIDEO_FORMAT_GRAY8, 32, 16, 5);
    Harness harness(input.info);
    ApplyCurve(harness.Element(), kFixed22);
    GstControlSource* source = gst_interpolation_control_source_new();
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
    GstTimedValueControlSource* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
    gst_timed_value_control_source_set(timed, 0, 1.8);
    gst_timed_value_control_source_set(timed, GST_SECOND, 1.0);
    ASSERT_TRUE(gst_object_add_control_binding(
        GST_OBJECT(harness.Element()),
        gst_direct_control_binding_new_absolute(GST_OBJECT(harness.Element()), "gamma", source)));
    gst_object_unref(source);

    Frame expected = input;
    MapDirectly(expected, {false, 1.8f, 1.0f});
    EXPECT_TRUE(harness.Process(input, 0) == expected.bytes);
    // gamma 1 and gain 1: the identity curve.
    EXPECT_TRUE(harness.Process(input, GST_SECOND) == input.bytes);
    float gamma = 0.0f;
    g_object_get(harness.Element(), "gamma", &gamma, nullptr);
    EXPECT_EQ(gamma, 1.0f);
}

// ---- Messages and log lines -------------------------------------------------

struct MessageCase {
    const char* name;
    Curve curve;
    std::vector<uint8_t> lumaValues;  // repeated over a 16x16 GRAY8 plane
    int result;
    bool hasMeanLuma;
    const char *meanLuma, *gain, *gamma;  // as the library prints them
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

// The fields are the values the library printed for the frame (its %f text,
// kept as text), not values of the element's own: a plane of 0, 0, 0, 3 has a
// mean of 0.75 but the library reports the mean luma raised to 1. Serialised
// (as gst-launch-1.0 -m prints a message) they read as the library wrote
// them: 2.941176, not the nearest double's 2.9411759999999999.
TEST_P(MessageTest, EachFramePostsTheLibrarysValues) {
    const MessageCase& c = GetParam();
    Frame frame = MakeFrame(GST_VIDEO_FORMAT_GRAY8, 16, 16, 1);
    for (size_t i = 0; i < 16 * 16; ++i) frame.Luma()[i] = c.lumaValues[i % c.lumaValues.size()];
    Harness harness(frame.info);
    ApplyCurve(harness.Element(), c.curve);
    g_object_set(harness.Element(), "post-messages", TRUE, nullptr);

    const GstClockTime pts[] = {0, 123 * GST_MSECOND};
    for (GstClockTime t : pts) harness.Process(frame, t);
    auto messages = harness.TakeMessages(GST_MESSAGE_ELEMENT);
    ASSERT_EQ(messages.size(), 2u);
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(GST_MESSAGE_SRC(messages[i]), GST_OBJECT(harness.Element()));
        const GstStructure* fields = gst_message_get_structure(messages[i]);
        EXPECT_STREQ(gst_structure_get_name(fields), "vorntonemap");
        guint64 messagePts = 0;
        EXPECT_TRUE(gst_structure_get_uint64(fields, "pts", &messagePts));
        EXPECT_EQ(messagePts, pts[i]);
        int result = -1;
        EXPECT_TRUE(gst_structure_get_int(fields, "result", &result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(gst_structure_has_field(fields, "mean-luma"), c.hasMeanLuma);
        if (c.hasMeanLuma) {
            EXPECT_EQ(TextField(fields, "mean-luma"), c.meanLuma);
        }
        EXPECT_EQ(TextField(fields, "gain"), c.gain);
        EXPECT_EQ(TextField(fields, "gamma"), c.gamma);
        gchar* printed = gst_structure_to_string(fields);
        EXPECT_NE(std::string(printed).find(std::string("gain=(string)") + c.gain),
                  std::string::npos)
            << printed;
        g_free(printed);
    }
    UnrefAll(messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTest,
    ::testing::Values(
        MessageCase{
            "AdaptiveUniform50", kAdaptive, {50}, 0, true, "50.000000", "2.000000", "1.100000"},
        MessageCase{"AdaptiveMeanRaisedToOne",
                    kAdaptive,
                    {0, 0, 0, 3},
                    0,
                    true,
                    "1.000000",
                    "10.000000",
                    "1.400000"},
        MessageCase{
            "AdaptiveUniform34", kAdaptive, {34}, 0, true, "34.000000", "2.941176", "1.200000"},
        MessageCase{"FixedHasNoMeanLuma", kFixed22, {90}, 0, false, "", "1.000000", "2.200000"},
        MessageCase{"FixedGammaZeroFails",
                    {false, 0.0f, 2.0f},
                    {90},
                    1,
                    false,
                    "",
                    "2.000000",
                    "0.000000"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(MessageOffTest, NoElementMessageWithoutPostMessages) {
    const Frame frame = MakeFrame(GST_VIDEO_FORMAT_GRAY8, 16, 16, 2);
    Harness harness(frame.info);
    harness.Process(frame);
    auto messages = harness.TakeMessages(GST_MESSAGE_ELEMENT);
    EXPECT_TRUE(messages.empty());
    UnrefAll(messages);
}

// Log lines of the vorntonemap category, as a GStreamer log function sees them.
struct CategoryLog {
    std::vector<std::pair<GstDebugLevel, std::string>> lines;
    static void Collect(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*,
                        gint, GObject*, GstDebugMessage* message, gpointer data) {
        if (std::strcmp(gst_debug_category_get_name(category), "vorntonemap") != 0) return;
        static_cast<CategoryLog*>(data)->lines.emplace_back(level, gst_debug_message_get(message));
    }
};

// The library's lines reach the element's debug category at level DEBUG,
// exactly as the library wrote them, and nothing reaches the platform layer's
// process-wide sink (stderr by default).
TEST(DebugCategoryTest, LibraryLinesGoToTheElementsCategory) {
    const Frame frame = MakeFrame(GST_VIDEO_FORMAT_NV12, 32, 16, 4);
    Harness harness(frame.info);
    ApplyCurve(harness.Element(), kFixed22);

    CategoryLog log;
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(&CategoryLog::Collect, &log, nullptr);
    gst_debug_set_threshold_for_name("vorntonemap", GST_LEVEL_DEBUG);
    std::vector<VornHost::LogEntry> processWide;
    {
        VornHost::ScopedLogCapture capture;
        harness.Process(frame);
        processWide = capture.Take();
    }
    gst_debug_set_threshold_for_name("vorntonemap", GST_LEVEL_NONE);
    gst_debug_remove_log_function(&CategoryLog::Collect);
    gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);

    EXPECT_TRUE(processWide.empty());
    std::vector<std::pair<GstDebugLevel, std::string>> libraryLines;
    for (const auto& line : log.lines)
        if (line.second.rfind("[ERROR][SW_PROC]", 0) == 0) libraryLines.push_back(line);
    ASSERT_EQ(libraryLines.size(), 1u);
    EXPECT_EQ(libraryLines[0].first, GST_LEVEL_DEBUG);
    EXPECT_EQ(libraryLines[0].second,
              "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM() Applying "
              "Fixed GTM, width: 32, height: 16, stride: 32, gamma: 2.200000, gain: 1.000000");
}

// Pipelines on several threads at once: every message carries the values of
// its own pipeline's frames, each pipeline a different mean luma. The
// harnesses are set up before the threads start, so that the threads share
// nothing but the plugin.
TEST(ConcurrencyTest, EachPipelineGetsItsOwnFramesLines) {
    const uint8_t values[] = {20, 40, 60, 120};
    constexpr int kFrames = 40;
    std::vector<Frame> frames;
    std::vector<std::unique_ptr<Harness>> harnesses;
    for (uint8_t value : values) {
        frames.push_back(UniformFrame(GST_VIDEO_FORMAT_NV12, 64, 32, value));
        harnesses.push_back(std::make_unique<Harness>(frames.back().info));
        g_object_set(harnesses.back()->Element(), "post-messages", TRUE, nullptr);
    }
    std::vector<std::vector<double>> means(std::size(values));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::size(values); ++t) {
        threads.emplace_back([t, &frames, &harnesses, &means] {
            Harness& harness = *harnesses[t];
            for (int i = 0; i < kFrames; ++i) {
                harness.Process(frames[t], i * GST_MSECOND);
                auto messages = harness.TakeMessages(GST_MESSAGE_ELEMENT);
                for (GstMessage* message : messages) {
                    const char* mean =
                        gst_structure_get_string(gst_message_get_structure(message), "mean-luma");
                    means[t].push_back(mean != nullptr ? g_ascii_strtod(mean, nullptr) : -1.0);
                }
                UnrefAll(messages);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < std::size(values); ++t)
        EXPECT_EQ(means[t], std::vector<double>(kFrames, values[t])) << "pipeline " << t;
}

// ---- Results other than success ---------------------------------------------

// SWResultFailed: the frame goes on as the library mapped it, and one warning
// is posted per run of failed frames.
TEST(ResultTest, FailedWarnsOncePerRunAndKeepsTheFrame) {
    const Curve failing{false, 0.0f, 2.0f};
    const Frame input = MakeFrame(GST_VIDEO_FORMAT_NV12, 64, 48, 8);
    Frame expected = input;
    ASSERT_EQ(MapDirectly(expected, failing).result, Vorn::SWResultFailed);

    Harness harness(input.info);
    ApplyCurve(harness.Element(), failing);
    EXPECT_TRUE(harness.Process(input, 0) == expected.bytes);
    EXPECT_TRUE(harness.Process(input, GST_MSECOND) == expected.bytes);
    auto warnings = harness.TakeMessages(GST_MESSAGE_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(warnings[0], &error, &debug);
    EXPECT_TRUE(g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED));
    EXPECT_NE(std::string(error->message).find("Gamma 0.000000 is not above zero"),
              std::string::npos)
        << error->message;
    EXPECT_NE(std::string(debug).find("SWResultFailed"), std::string::npos) << debug;
    EXPECT_NE(std::string(debug).find("Invalid values 0.000000 2.000000"), std::string::npos)
        << debug;
    g_error_free(error);
    g_free(debug);
    UnrefAll(warnings);

    ApplyCurve(harness.Element(), kFixed22);
    harness.Process(input, 2 * GST_MSECOND);
    ApplyCurve(harness.Element(), failing);
    harness.Process(input, 3 * GST_MSECOND);
    warnings = harness.TakeMessages(GST_MESSAGE_WARNING);
    EXPECT_EQ(warnings.size(), 1u);
    UnrefAll(warnings);
    auto errors = harness.TakeMessages(GST_MESSAGE_ERROR);
    EXPECT_TRUE(errors.empty());
    UnrefAll(errors);
}

// SWResultInvalidArg: a frame whose luma stride is 0 (as a producer's video
// meta may claim) is rejected by the library; the element posts an error
// that says so and the stream stops with GST_FLOW_ERROR, no frame passed on.
TEST(ResultTest, InvalidArgIsAnElementErrorAndStopsTheStream) {
    const Frame input = MakeFrame(GST_VIDEO_FORMAT_GRAY8, 16, 8, 9);
    Harness harness(input.info);
    g_object_set(harness.Element(), "post-messages", TRUE, nullptr);
    GstBuffer* buffer = gst_buffer_new_memdup(input.bytes.data(), input.bytes.size());
    gsize offset[GST_VIDEO_MAX_PLANES] = {0};
    gint stride[GST_VIDEO_MAX_PLANES] = {0};
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_GRAY8, 16, 8,
                                   1, offset, stride);
    EXPECT_EQ(harness.Push(buffer), GST_FLOW_ERROR);
    EXPECT_EQ(harness.BuffersReceived(), 0u);

    auto errors = harness.TakeMessages(GST_MESSAGE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(errors[0], &error, &debug);
    EXPECT_TRUE(g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED));
    EXPECT_STREQ(error->message,
                 "The tone-mapping library rejected the frame (SWResultInvalidArg, 4).");
    EXPECT_NE(std::string(debug).find("luma plane 16x8, stride 0"), std::string::npos) << debug;
    EXPECT_NE(std::string(debug).find("SWProcessApplyGTM() Invalid inputs"), std::string::npos)
        << debug;
    g_error_free(error);
    g_free(debug);
    UnrefAll(errors);

    auto messages = harness.TakeMessages(GST_MESSAGE_ELEMENT);
    ASSERT_EQ(messages.size(), 1u);
    int result = -1;
    gst_structure_get_int(gst_message_get_structure(messages[0]), "result", &result);
    EXPECT_EQ(result, 4);
    EXPECT_FALSE(gst_structure_has_field(gst_message_get_structure(messages[0]), "gain"));
    UnrefAll(messages);
    // The harness then takes the element down to NULL, as an application
    // does on the error.
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Only the plugin under test, loaded from its file: no plugin folders are
    // scanned and the registry is this build's own.
    g_setenv("GST_REGISTRY_1_0", VORN_GST_TEST_REGISTRY, TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", TRUE);
    g_setenv("GST_PLUGIN_PATH_1_0", "", TRUE);
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(VORN_GST_PLUGIN_FILE, &error);
    if (!plugin) {
        fprintf(stderr, "cannot load %s: %s\n", VORN_GST_PLUGIN_FILE, error->message);
        return 1;
    }
    gst_object_unref(plugin);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}
