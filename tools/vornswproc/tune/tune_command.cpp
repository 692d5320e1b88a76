/*
 * Implements the tune subcommand: AddTuneCommand binds the command line to a TuneCommand, and
 * RunTuneCommand later turns that into one HTML page. The run goes through checks of the build and
 * the output plan, reading the frames, collecting the page's opening settings, building the HTML
 * in memory, and only then touching the output folder. Each stage that fails ends the run with its
 * own exit code and message. InputWords and OutputNameFor supply the input and output words of the
 * gtm command that the page shows.
 */
#include "tune_command.h"

#include <cstdlib>
#include <cstring>

#include "commands/console.h"
#include "files/exit_codes.h"
#include "files/output_file.h"
#include "files/output_plan.h"
#include "files/std_streams.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "tune_page.h"

namespace VornTool {
namespace {

// Shared by the output plan and the write, so the path that is checked is the path that is
// written.
const char* const kPageName = "index.html";

const char* const kTuneFooter =
    "The page holds the frames, the library built for WebAssembly and its own script: it opens\n"
    "from file:// in Chromium or Firefox, with no server and no network. Its settings are in\n"
    "its address (#mode=fixed&gamma=2.2&gain=1), so a link reproduces a view.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  2  bad usage (also: a sequence of more than 120 frames)\n"
    "  3  bad or unreadable input\n"
    "  4  the page not written (also: this build has no WebAssembly module)";

// A number as --gamma and --gain take it (the page starts from its text).
CLI::Validator NumberCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            std::strtof(text.c_str(), &end);
            // strtof leaves end at the first character it cannot use, so the whole text must have
            // been consumed: "2.2" passes, "2.2x" stops at the x and is refused. Empty text needs
            // its own test, because there end already points at the terminator.
            if (!text.empty() && *end == '\0') return "";
            return "needs a number, not '" + text + "'";
        },
        "NUMBER");
}

// The gtm command's words for this input: raw options, then IN.
std::vector<std::string> InputWords(const TuneInput& input) {
    std::vector<std::string> words;
    // A format marks the input as raw; without one the size, strides and offsets are left out of
    // the command. Strides and the frame size appear only when above zero.
    if (!input.format.empty()) {
        words.insert(words.end(), {"--format", input.format, "--size", input.size});
        if (input.stride > 0) words.insert(words.end(), {"--stride", std::to_string(input.stride)});
        if (!input.planeStrides.empty())
            words.insert(words.end(), {"--plane-strides", input.planeStrides});
        if (!input.planeOffsets.empty())
            words.insert(words.end(), {"--plane-offsets", input.planeOffsets});
        if (input.frameSize > 0)
            words.insert(words.end(), {"--frame-size", std::to_string(input.frameSize)});
    }
    words.push_back(input.in);
    return words;
}

// OUT of the shown command: the input's name with "-mapped" before its
// extension, in the folder the input is in.
std::string OutputNameFor(const std::string& in) {
    if (IsStdStream(in)) return "-";
    const size_t slash = in.find_last_of('/');
    const size_t dot = in.find_last_of('.');
    // A dot starts an extension only inside the last path component and not as its first
    // character. "clips/a.y4m" gives "clips/a-mapped.y4m", while "a.b/frame" and "dir/.raw" simply
    // get "-mapped" at the end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return in + "-mapped";
    return in.substr(0, dot) + "-mapped" + in.substr(dot);
}

}  // namespace

// CLI11 keeps references to the fields of *command and fills them during parsing, so the object
// must stay alive and in place until then.
void AddTuneCommand(CLI::App* parent, TuneCommand* command) {
    command->app = parent->add_subcommand(
        "tune", "write a page (DIR/index.html) that runs the library on IN in the browser");
    CLI::App* app = command->app;
    TuneInput& input = command->input;
    app->add_option("input", input.in,
                    "input: PGM (P5), PNG or y4m, or raw with --format; - reads standard input")
        ->required();
    app->add_option("dir", command->dir, "folder to write index.html into (created if missing)")
        ->required();
    // transform stores the list's own spelling, so a name typed in another case reaches the reader
    // and the shown command in the listed form.
    app->add_option(
           "--format", input.format,
           std::string("raw input format: ") + RawFormatList() + " (GStreamer's names too)")
        ->transform(CLI::IsMember(RawFormatNames(), CLI::ignore_case));
    app->add_option("--size", input.size, "raw frame size WxH (required with --format)");
    CLI::Option* stride = app->add_option("--stride", input.stride,
                                          "raw luma row pitch in bytes (default: the width)")
                              ->check(CLI::PositiveNumber);
    app->add_option("--plane-strides", input.planeStrides,
                    "raw row pitch of each plane, S0,S1[,S2]");
    app->add_option("--plane-offsets", input.planeOffsets, "raw offset of each plane, O0,O1[,O2]");
    app->add_option("--frame-size", input.frameSize, "raw frame size in bytes, padding included");
    // The other option is looked up by name, so --plane-strides has to be registered before this
    // line.
    stride->excludes("--plane-strides");
    CLI::Option* adaptive =
        app->add_flag("--adaptive", command->adaptive, "open with the adaptive GTM (the default)");
    CLI::Option* gamma =
        app->add_option("--gamma", command->gamma, "open with the fixed GTM, this gamma")
            ->check(NumberCheck());
    CLI::Option* gain = app->add_option("--gain", command->gain, "the fixed GTM's gain (default 1)")
                            ->check(NumberCheck());
    // excludes returns the option it is called on, so both exclusions belong to --adaptive. CLI11
    // applies them in both directions, whichever option is typed first.
    adaptive->excludes(gamma)->excludes(gain);
    app->add_flag("--in-place", command->inPlace, "open with the library mapping in place");
    app->add_flag("--quiet", command->quiet, "print nothing but errors");
    app->footer(kTuneFooter);
}

int RunTuneCommand(const TuneCommand& command) {
    // Tested before anything else, so a build that cannot make the page fails without reading
    // input or creating a folder.
    if (!TunePageAvailable())
        return Complain(kExitOutput,
                        "this vornswproc was built without its WebAssembly module (emscripten "
                        "was not found at build time: Debian package emscripten), so it cannot "
                        "write the tuning page");
    const std::string page = command.dir + "/" + kPageName;
    OutputPlan plan;
    plan.Input(command.input.in);
    plan.Folder(command.dir, "DIR", {kPageName});
    std::string error;
    // The plan knows both the input and the page's place, and is checked before the frames are
    // read, so a refused destination costs no decoding.
    const int checked = plan.Check(&error);
    if (checked != kExitOk) return Complain(checked, error);

    TuneFrames frames;
    const int read = ReadTuneFrames(command.input, &frames, &error);
    if (read != kExitOk) return Complain(read, error);

    TunePageFacts facts;
    facts.name = IsStdStream(command.input.in) ? "standard input" : command.input.in;
    facts.inputWords = InputWords(command.input);
    facts.outputName = OutputNameFor(command.input.in);
    // Either option alone selects the fixed GTM: --gain 2 without --gamma opens fixed, with gamma
    // left at the default in TunePageFacts. With neither, the page opens adaptive.
    facts.fixed = !command.gamma.empty() || !command.gain.empty();
    if (!command.gamma.empty()) facts.gamma = command.gamma;
    if (!command.gain.empty()) facts.gain = command.gain;
    facts.inPlace = command.inPlace;
    std::string html;
    // The page is complete in memory before the folder is made, so a failed build leaves nothing
    // behind on disk.
    if (!BuildTunePage(frames, facts, &html, &error)) return Complain(kExitOutput, error);

    // The folder may not exist yet, and it has to before the file can be written into it.
    if (!EnsureOutputFolder(command.dir, "the page", &error)) return Complain(kExitOutput, error);
    if (!WriteFilesAtomically({{page, std::vector<uint8_t>(html.begin(), html.end())}}, &error))
        return Complain(kExitOutput, error);
    // --quiet silences only this closing line; failures have already returned through Complain.
    Console console(command.quiet ? Verbosity::Quiet : Verbosity::Normal, false);
    console.Info("page: " + page + " (" + frames.facts + ", " + std::to_string(html.size()) +
                 " bytes)");
    return kExitOk;
}

}  // namespace VornTool
