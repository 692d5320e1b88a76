// The options several commands share (see shared_options.h).
#include "cli/shared_options.h"

#include <algorithm>
#include <cctype>

#include "cli/closest_word.h"
#include "cli/option_checks.h"
#include "formats/frame_names.h"
#include "formats/raw_layout.h"

namespace VornTool {

// The codes are plain text, not built from the kExit constants, so a change to a code must be
// repeated here and in the footer of stats.
const char* const kFooter =
    "The library reports its statistics and the parameters it applies at ERROR level by\n"
    "design (E/Vorn: [ERROR]...): they are not failures. The tool prints one summary line\n"
    "of them per input instead; --verbose shows the library's own lines.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  the library returned SWResultFailed (output still written, as the library wrote it)\n"
    "  2  bad usage (also: the output is the input file, without --overwrite)\n"
    "  3  bad or unreadable input (missing, truncated, malformed, or above the size limits)\n"
    "  4  output not written (also: the report folder cannot be created, standard output\n"
    "     cannot be written, or its reader went away)\n"
    "  5  the library rejected the request (SWResultInvalidArg); no output written\n"
    "  6  the output was written, but the report could not be\n"
    "  7  the output was written, but its --stats table or --json file could not be\n"
    "  128+N  ended by signal N (SIGINT, SIGTERM, SIGHUP); nothing half-written is left";

// CLI11 keeps references to *quiet and *verbose and sets them while parsing, so both must live
// until the parse is over.
void AddVerbosityOptions(CLI::App* command, bool* quiet, bool* verbose) {
    CLI::Option* q = command->add_flag("--quiet", *quiet, "print nothing but errors");
    CLI::Option* v = command->add_flag("--verbose", *verbose,
                                       "also print the library's own log lines (every frame's)");
    // One call is enough: CLI11 records the exclusion on both options.
    q->excludes(v);
}

namespace {

// --format as the tool, GStreamer and ffmpeg name the formats, in any case;
// a name that is none of them is answered with the closest one.
CLI::Option* AddFormatOption(CLI::App* command, std::string* format, const std::string& what) {
    // Only the verdict of the parse is used. *format keeps the spelling given, so whoever reads it
    // later has to parse the name again.
    const CLI::Validator known(
        [](std::string& text) -> std::string {
            RawFormat parsed;
            if (ParseFormatName(text, &parsed)) return "";
            std::string lower = text;
            // The cast is needed because tolower is undefined for a negative char, which a
            // non-ASCII byte can be. The lowered copy serves the comparison; the message quotes
            // the text as given.
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            // Names of formats are short and alike: only a near miss is
            // offered (yuv420q, not bgra for gray).
            std::string closest = Closest(lower, FormatNames());
            // The distance allowed is a quarter of the length, but at least 1: the 7 characters of
            // yuv420q allow 1, a name of 8 allows 2. Without the minimum, a name under 4
            // characters would get a suggestion only at distance 0.
            if (!closest.empty() &&
                Distance(lower, closest) > std::max<size_t>(1, lower.size() / 4))
                closest.clear();
            return "'" + text + "' is not a format" +
                   (closest.empty() ? "" : "; did you mean " + closest + "?") +
                   "; formats: " + RawFormatList() + ", or GStreamer's or ffmpeg's names for them";
        },
        "FORMAT");
    return command
        ->add_option("--format", *format,
                     what + ": " + RawFormatList() +
                         " (GStreamer's GRAY8, Y42B and Y444 and ffmpeg's gray, yuv420p, "
                         "yuv422p and yuv444p too), in any case")
        ->check(known);
}

// The plane layout options, named as GStreamer's rawvideoparse names them.
void AddPlaneLayoutOptions(CLI::App* command, std::string* strides, std::string* offsets,
                           uint64_t* frameSize) {
    command->add_option("--plane-strides", *strides,
                        "raw row pitch of each plane in bytes, S0,S1[,S2] (default: packed)");
    command->add_option("--plane-offsets", *offsets,
                        "raw offset of each plane in the frame, O0,O1[,O2] (default: packed)");
    // Unlike the two lists above, this value goes straight into a number, so it is checked as text
    // first. Without the option *frameSize is not written, and the caller's initial value stands
    // for the default.
    command
        ->add_option("--frame-size", *frameSize,
                     "raw frame size in bytes, padding included (default: the end of the "
                     "last plane)")
        ->check(ByteCountCheck("--frame-size 1388160"));
}

}  // namespace

// --format, --size, --stride and the plane layout options, as text until
// ParseRawFrameOptions makes numbers of them.
void AddRawFrameOptions(CLI::App* command, RawFrameText* raw, const std::string& formatWhat) {
    // The options write into the fields of *raw during the parse, so raw must outlive it.
    AddFormatOption(command, &raw->format, formatWhat);
    command->add_option("--size", raw->size,
                        "raw frame size WxH or a name (hd720, hd1080, vga, ...; required with "
                        "--format)");
    CLI::Option* stride = command
                              ->add_option("--stride", raw->stride,
                                           "raw luma row pitch in bytes (default: the width)")
                              ->check(StrideCheck());
    AddPlaneLayoutOptions(command, &raw->planeStrides, &raw->planeOffsets, &raw->frameSize);
    command->add_option("--layout", raw->layout,
                        "raw layout: packed (the default) or gstreamer (GStreamer's default "
                        "strides, offsets and frame size for the format and size)");
    // Both options give the luma row pitch, --plane-strides as its S0. The name is looked up among
    // the options the command already has, and CLI11 throws if it is not there, so this must come
    // after AddPlaneLayoutOptions.
    stride->excludes("--plane-strides");
}

// --frames A:B, as text until ParseFrameRange makes a range of it.
void AddFramesOption(CLI::App* command, std::string* frames, const std::string& what) {
    // The caller's words end the help sentence, as in "of each sequence are mapped and reported"
    // from stats.
    command
        ->add_option("--frames", *frames,
                     "only frames A up to but not including B (0-based; A: to the end, :B "
                     "the first B) " +
                         what)
        ->check(FramesCheck());
}

}  // namespace VornTool
