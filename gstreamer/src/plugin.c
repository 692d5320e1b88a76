/* The "vorn" GStreamer plugin: the vorntonemap element. */
#include <gst/gst.h>

#include "gstvorntonemap.h"

/* A FALSE from the registration is passed on, which makes GStreamer fail the plugin's load. */
static gboolean PluginInit(GstPlugin* plugin) {
    return GST_ELEMENT_REGISTER(vorntonemap, plugin);
}

/* The bare token vorn also forms the exported symbol gst_plugin_vorn_get_desc, which
   plugin_scope_probe.c looks up, so renaming it breaks that probe. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vorn,
                  "Tone mapping of the luma plane with libvornswprocessalgo", PluginInit,
                  VORN_PLUGIN_VERSION, "Apache 2.0", "libvornswprocessalgo",
                  "https://vorn.invalid/")
