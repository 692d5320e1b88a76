/* vorntonemap: global tone mapping of the luma plane of raw video frames with
 * libvornswprocessalgo. */
#ifndef GST_VORN_TONE_MAP_H
#define GST_VORN_TONE_MAP_H

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

typedef enum {
    GST_VORN_TONE_MAP_MODE_ADAPTIVE = 0, /* gain and gamma from each frame's mean luma */
    GST_VORN_TONE_MAP_MODE_FIXED = 1     /* gain and gamma from the properties */
} GstVornToneMapMode;

#define GST_TYPE_VORN_TONE_MAP_MODE (gst_vorn_tone_map_mode_get_type())
GType gst_vorn_tone_map_mode_get_type(void);

#define GST_TYPE_VORN_TONE_MAP (gst_vorn_tone_map_get_type())
G_DECLARE_FINAL_TYPE(GstVornToneMap, gst_vorn_tone_map, GST, VORN_TONE_MAP, GstVideoFilter)

GST_ELEMENT_REGISTER_DECLARE(vorntonemap);

G_END_DECLS

#endif /* GST_VORN_TONE_MAP_H */
