// The tuning page: one HTML file that holds the page's style sheet and
// script, the library built for WebAssembly, and the frames as PNG, so that
// it opens from file:// with no server and no network.
#ifndef VORNSWPROC_TUNE_PAGE_H
#define VORNSWPROC_TUNE_PAGE_H

#include <string>
#include <vector>

#include "tune_frames.h"

namespace VornTool {

// What the page says about its input and where it starts.
struct TunePageFacts {
    std::string name;                     // the input as the user named it
    std::vector<std::string> inputWords;  // the gtm command's input words: options and IN
    std::string outputName;               // OUT in the command line the page shows
    bool fixed = false;                   // the settings the page opens with
    std::string gamma = "2.2";
    std::string gain = "1";
    bool inPlace = false;
};

// Whether this build embeds the WebAssembly module (built with emscripten).
bool TunePageAvailable();

// The page's text; false with a message when a frame cannot be encoded.
bool BuildTunePage(const TuneFrames& frames, const TunePageFacts& facts, std::string* html,
                   std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_PAGE_H
