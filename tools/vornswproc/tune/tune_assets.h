// The tuning page's files, embedded in the tool at build time from
// tools/vornswproc/tune/page and the WebAssembly build (embed_page.cmake).
#ifndef VORNSWPROC_TUNE_ASSETS_H
#define VORNSWPROC_TUNE_ASSETS_H

#include <cstddef>

namespace VornTool {

struct Asset {
    const unsigned char* bytes;
    size_t size;
};

extern const Asset kTunePageHtml;  // the template, with @VORN_TUNE_...@ places
extern const Asset kTunePageCss;
extern const Asset kTunePageJs;
extern const Asset kTunePageModule;  // size 0: this build has no WebAssembly module

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_ASSETS_H
