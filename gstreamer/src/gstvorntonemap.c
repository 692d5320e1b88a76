/* vorntonemap: maps the luma plane of each raw frame in place through
 * SWAlgoProcess, leaving chroma untouched.
 *
 * The library's log lines for a frame are taken on the streaming thread by a
 * per-thread log sink installed around the call: they go to this element's
 * debug category, and the values they report become the frame's bus message.
 * Several pipelines on several threads therefore never see each other's lines. */
#include "gstvorntonemap.h"

#include <string.h>

#include <gst/video/video.h>
#include <vorn/logsink.h>
#include <vorn/swprocessalgo.h>

#include "tonemap/plane_extent.h"
#include "vorn/report_lines.h"

GST_DEBUG_CATEGORY_STATIC(gst_vorn_tone_map_debug);
#define GST_CAT_DEFAULT gst_vorn_tone_map_debug

#define DEFAULT_MODE GST_VORN_TONE_MAP_MODE_ADAPTIVE
#define DEFAULT_GAMMA 2.2f
#define DEFAULT_GAIN 1.0f
#define DEFAULT_POST_MESSAGES FALSE

/* The library's lowest log priority (verbose); its other lines are above it. */
#define VORN_PRIORITY_VERBOSE 2

enum { PROP_0, PROP_MODE, PROP_GAMMA, PROP_GAIN, PROP_POST_MESSAGES };

struct _GstVornToneMap {
    GstVideoFilter parent;

    /* Properties, under the object lock: set from any thread, read once per frame. */
    GstVornToneMapMode mode;
    gfloat gamma;
    gfloat gain;
    gboolean postMessages;

    /* Streaming thread only: the previous frame ended in SWResultFailed. */
    gboolean inFailedRun;
};

/* What one frame's call is done with, as the library reported it. */
typedef struct FrameLog {
    GstVornToneMap* self;
    VornReportLines report;
    gchar lastLine[512]; /* the last library line, for warnings and errors */
} FrameLog;

typedef struct Settings {
    GstVornToneMapMode mode;
    gfloat gamma;
    gfloat gain;
    gboolean postMessages;
} Settings;

/* Every format whose first plane is 8-bit luma with one byte per sample. */
#define VORN_TONE_MAP_CAPS \
    GST_VIDEO_CAPS_MAKE("{ GRAY8, NV12, NV21, I420, YV12, NV16, NV61, Y42B, Y444 }")

static GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORN_TONE_MAP_CAPS));
static GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORN_TONE_MAP_CAPS));

GType gst_vorn_tone_map_mode_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_VORN_TONE_MAP_MODE_ADAPTIVE,
         "Gain and gamma derived by the library from each frame's mean luma", "adaptive"},
        {GST_VORN_TONE_MAP_MODE_FIXED, "The gamma and gain properties", "fixed"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType registered = g_enum_register_static("GstVornToneMapMode", values);
        g_once_init_leave(&type, registered);
    }
    return type;
}

G_DEFINE_TYPE(GstVornToneMap, gst_vorn_tone_map, GST_TYPE_VIDEO_FILTER);
GST_ELEMENT_REGISTER_DEFINE(vorntonemap, "vorntonemap", GST_RANK_NONE, GST_TYPE_VORN_TONE_MAP);

static void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVornToneMap* self = GST_VORN_TONE_MAP(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MODE: self->mode = (GstVornToneMapMode)g_value_get_enum(value); break;
        case PROP_GAMMA: self->gamma = g_value_get_float(value); break;
        case PROP_GAIN: self->gain = g_value_get_float(value); break;
        case PROP_POST_MESSAGES: self->postMessages = g_value_get_boolean(value); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVornToneMap* self = GST_VORN_TONE_MAP(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MODE: g_value_set_enum(value, self->mode); break;
        case PROP_GAMMA: g_value_set_float(value, self->gamma); break;
        case PROP_GAIN: g_value_set_float(value, self->gain); break;
        case PROP_POST_MESSAGES: g_value_set_boolean(value, self->postMessages); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

static Settings ReadSettings(GstVornToneMap* self) {
    Settings settings;
    GST_OBJECT_LOCK(self);
    settings.mode = self->mode;
    settings.gamma = self->gamma;
    settings.gain = self->gain;
    settings.postMessages = self->postMessages;
    GST_OBJECT_UNLOCK(self);
    return settings;
}

/* The thread's log sink during a call: each line is the current frame's. */
static void TakeLibraryLine(void* context, int priority, const char* tag, const char* text) {
    FrameLog* log = (FrameLog*)context;
    const GstDebugLevel level = priority <= VORN_PRIORITY_VERBOSE ? GST_LEVEL_LOG : GST_LEVEL_DEBUG;
    (void)tag;
    GST_CAT_LEVEL_LOG(GST_CAT_DEFAULT, level, log->self, "%s", text);
    VornReportLinesAdd(&log->report, text);
    g_strlcpy(log->lastLine, text, sizeof(log->lastLine));
}

static const char* ResultName(SWResult result) {
    switch (result) {
        case SWResultSuccess: return "SWResultSuccess";
        case SWResultFailed: return "SWResultFailed";
        case SWResultInvalidArg: return "SWResultInvalidArg";
        default: return "unknown result";
    }
}

static void PostFrameMessage(GstVornToneMap* self, GstClockTime pts, const FrameLog* log,
                             SWResult result) {
    GstStructure* fields = gst_structure_new("vorntonemap", "pts", G_TYPE_UINT64, (guint64)pts,
                                             "result", G_TYPE_INT, (gint)result, NULL);
    /* The values as the library printed them: a double would print as the
     * nearest binary value (120.92454499999999 for the library's 120.924545). */
    if (log->report.hasMeanLuma)
        gst_structure_set(fields, "mean-luma", G_TYPE_STRING, log->report.meanLuma, NULL);
    if (log->report.hasCurve)
        gst_structure_set(fields, "gain", G_TYPE_STRING, log->report.gain, "gamma", G_TYPE_STRING,
                          log->report.gamma, NULL);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), fields));
}

/* SWResultFailed keeps the frame and warns once per run of failed frames: a
 * warning per frame would pile up on a bus that nobody reads. SWResultInvalidArg
 * (or any code the library does not document) stops the stream. */
static GstFlowReturn HandleResult(GstVornToneMap* self, SWResult result, const FrameLog* log,
                                  const SWProcGTMParams* params) {
    if (result == SWResultSuccess) {
        self->inFailedRun = FALSE;
        return GST_FLOW_OK;
    }
    if (result == SWResultFailed) {
        GST_WARNING_OBJECT(self, "SWResultFailed for gamma %f: mapped with exponent 1.0",
                           params->gamma);
        if (!self->inFailedRun) {
            GST_ELEMENT_WARNING(
                self, STREAM, FAILED,
                ("Gamma %f is not above zero: frames are tone-mapped with exponent "
                 "1.0 until it is.",
                 params->gamma),
                ("SWAlgoProcess returned SWResultFailed (1); library: %s", log->lastLine));
        }
        self->inFailedRun = TRUE;
        return GST_FLOW_OK;
    }
    GST_ELEMENT_ERROR(
        self, STREAM, FAILED,
        ("The tone-mapping library rejected the frame (%s, %d).", ResultName(result), (int)result),
        ("luma plane %dx%d, stride %d; library: %s", params->input.width, params->input.height,
         params->input.stride, log->lastLine[0] ? log->lastLine : "(no log line)"));
    return GST_FLOW_ERROR;
}

/* Whether the luma plane's mapped memory holds every byte the in-place GTM
 * call may touch: a buffer whose video meta describes more rows or a longer
 * stride than its memory holds is refused rather than handed to the library. */
static gboolean LumaPlaneFits(const GstVideoFrame* frame, const SWProcImage* plane) {
    const VornPlaneExtent extent =
        VornPlaneExtentOf(SWAlgoGTM, plane->width, plane->height, plane->stride);
    const guint8* start = (const guint8*)frame->map[0].data;
    const guint8* first = (const guint8*)plane->buffer;
    if (first < start || first > start + frame->map[0].size) return FALSE;
    const int64_t at = (int64_t)(first - start) + extent.low;
    return at >= 0 && (uint64_t)at + extent.length <= (uint64_t)frame->map[0].size;
}

static GstFlowReturn TransformFrameIp(GstVideoFilter* filter, GstVideoFrame* frame) {
    GstVornToneMap* self = GST_VORN_TONE_MAP(filter);
    const Settings settings = ReadSettings(self);

    SWProcGTMParams params;
    memset(&params, 0, sizeof(params));
    params.inPlace = 1;
    params.input.width = GST_VIDEO_FRAME_COMP_WIDTH(frame, 0);
    params.input.height = GST_VIDEO_FRAME_COMP_HEIGHT(frame, 0);
    params.input.stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, 0);
    params.input.buffer = (uint8_t*)GST_VIDEO_FRAME_COMP_DATA(frame, 0);
    params.adaptive = settings.mode == GST_VORN_TONE_MAP_MODE_ADAPTIVE;
    params.fixed = settings.mode == GST_VORN_TONE_MAP_MODE_FIXED;
    params.gamma = settings.gamma;
    params.gain = settings.gain;
    SWAlgoRequest request = {&params, (uint32_t)sizeof(params), SWAlgoGTM};
    if (!LumaPlaneFits(frame, &params.input)) {
        GST_ELEMENT_ERROR(
            self, STREAM, FAILED, ("The frame's luma plane is larger than its memory."),
            ("luma plane %dx%d, stride %d, memory of %" G_GSIZE_FORMAT " bytes", params.input.width,
             params.input.height, params.input.stride, frame->map[0].size));
        return GST_FLOW_ERROR;
    }

    FrameLog log;
    memset(&log, 0, sizeof(log));
    log.self = self;
    const VornLogSink sink = {TakeLibraryLine, &log};
    const VornLogSink previous = VornHostSetThreadLogSink(sink);
    const SWResult result = SWAlgoProcess(&request);
    VornHostSetThreadLogSink(previous);

    if (settings.postMessages) PostFrameMessage(self, GST_BUFFER_PTS(frame->buffer), &log, result);
    return HandleResult(self, result, &log, &params);
}

/* Controlled properties take the value of the buffer's stream time. */
static void BeforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
    const GstClockTime streamTime =
        gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) gst_object_sync_values(GST_OBJECT(trans), streamTime);
}

static gboolean Start(GstBaseTransform* trans) {
    GST_VORN_TONE_MAP(trans)->inFailedRun = FALSE;
    return TRUE;
}

static void gst_vorn_tone_map_class_init(GstVornToneMapClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filterClass = GST_VIDEO_FILTER_CLASS(klass);
    const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                            GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);

    GST_DEBUG_CATEGORY_INIT(gst_vorn_tone_map_debug, "vorntonemap", 0,
                            "vorntonemap element and the library's log lines (level 5)");

    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;

    g_object_class_install_property(
        objectClass, PROP_MODE,
        g_param_spec_enum("mode", "Mode",
                          "adaptive: the library measures each frame's mean luma and derives the "
                          "gain and gamma from it (the gamma and gain properties are not used); "
                          "fixed: the curve 255 * gain * (x / 255)^(1 / gamma) of the gamma and "
                          "gain properties",
                          GST_TYPE_VORN_TONE_MAP_MODE, DEFAULT_MODE, flags));
    g_object_class_install_property(
        objectClass, PROP_GAMMA,
        g_param_spec_float("gamma", "Gamma",
                           "Gamma of the fixed curve (mode=fixed); the exponent is 1 / gamma. A "
                           "gamma of zero or less maps with exponent 1.0 and posts a warning",
                           -G_MAXFLOAT, G_MAXFLOAT, DEFAULT_GAMMA, flags));
    g_object_class_install_property(
        objectClass, PROP_GAIN,
        g_param_spec_float("gain", "Gain",
                           "Gain of the fixed curve (mode=fixed), applied after the power; "
                           "entries are truncated and capped at 255",
                           -G_MAXFLOAT, G_MAXFLOAT, DEFAULT_GAIN, flags));
    g_object_class_install_property(
        objectClass, PROP_POST_MESSAGES,
        g_param_spec_boolean(
            "post-messages", "Post messages",
            "Post an element message \"vorntonemap\" per frame with the fields pts (guint64), "
            "result (gint, the SWResult code) and, as the library prints them (six decimals), "
            "gain and gamma (gchararray) and in adaptive mode mean-luma (gchararray)",
            DEFAULT_POST_MESSAGES,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_set_static_metadata(
        elementClass, "Vorn tone mapping", "Filter/Effect/Video",
        "Global tone mapping of the luma plane with libvornswprocessalgo, in place, chroma "
        "untouched",
        "Vorn developers <dev@vorn.invalid>");
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);

    transformClass->before_transform = BeforeTransform;
    transformClass->start = Start;
    filterClass->transform_frame_ip = TransformFrameIp;

    gst_type_mark_as_plugin_api(GST_TYPE_VORN_TONE_MAP_MODE, (GstPluginAPIFlags)0);
}

static void gst_vorn_tone_map_init(GstVornToneMap* self) {
    self->mode = DEFAULT_MODE;
    self->gamma = DEFAULT_GAMMA;
    self->gain = DEFAULT_GAIN;
    self->postMessages = DEFAULT_POST_MESSAGES;
    self->inFailedRun = FALSE;
}
