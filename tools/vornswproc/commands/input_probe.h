// An input opened and its first bytes read, so that a y4m stream is told
// from an image by its signature before the rest is read.
#ifndef VORNSWPROC_INPUT_PROBE_H
#define VORNSWPROC_INPUT_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "commands/sequence.h"
#include "files/input_file.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/raw_options.h"

namespace VornTool {

// An input opened and its first bytes read, to tell a y4m stream from an
// image by its signature.
struct ProbedInput {
    InputFile file;
    std::vector<uint8_t> head;  // the bytes read (fewer than the signature at the end)
    bool y4m = false;
};
bool ProbeInput(const std::string& path, ProbedInput* input, std::string* error);
// The whole of a probed input (a PGM or PNG), at most maxBytes.
bool ReadProbedFile(ProbedInput* input, uint64_t maxBytes, std::vector<uint8_t>* out,
                    std::string* error);
// The whole of a probed input that is not a y4m stream, at most maxBytes,
// and its kind, PGM or PNG: false with the message for a file that cannot
// be read, is empty ("input is empty") or is neither (which names the
// options of a raw frame).
bool ReadProbedImageFile(ProbedInput* input, uint64_t maxBytes, std::vector<uint8_t>* file,
                         FileKind* kind, std::string* error);
// A sequence job reads the probed y4m stream from where the probe stopped.
void UseProbedInput(ProbedInput* input, SequenceJob* job);

// True when `path` names a regular file that opens with the y4m signature.
// Only files are looked at: a stream (standard input, a pipe) cannot be
// read ahead without taking its bytes from the raw reader.
bool IsY4mFile(const std::string& path);
// The refusal of --format for such a file: its header gives the format and
// size.
std::string Y4mWithFormat(const std::string& path);

// For a raw file read in the packed layout (no layout option given): when
// its size is no whole number of packed frames but is one of frames in
// GStreamer's layout, the message that says so and names --layout
// gstreamer; empty otherwise.
std::string GstreamerLayoutHint(const std::string& path, const RawFrameOptions& raw,
                                const RawLayout& packed);

}  // namespace VornTool

#endif  // VORNSWPROC_INPUT_PROBE_H
