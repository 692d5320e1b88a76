/* Loads the plugin the way GStreamer does (its own local symbol scope), in a
 * C program without libstdc++ of its own, as gst-launch-1.0 is. Run under
 * LD_DEBUG=bindings, its output shows what libstdc++'s own calls of the global
 * operators are bound to (scope-check.sh reads it). */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        fprintf(stderr, "plugin_scope_probe: %s\n", dlerror());
        return 1;
    }
    return dlsym(plugin, "gst_plugin_vorn_get_desc") != NULL ? 0 : 1;
}
