/*
 * Runs the adaptive tone mapping over stills and sequences and turns each library report into a
 * table row, a plot point and a share of the summary. RunStats checks options and paths, then
 * RunRawInputs or RunImages opens one StatsRun, feeds it input by input through AddSequence or
 * AddImage, and calls Finish once at the end. A failure while frames are being mapped goes through
 * StatsRun::Fail, which drops the outputs. The two classes at the end serve a sequence run driven
 * elsewhere: they collect rows or records from its frames and put their file in place on Commit.
 */
#include "commands/stats_command.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "commands/console.h"
#include "commands/input_probe.h"
#include "commands/output_names.h"
#include "commands/sequence.h"
#include "files/exit_codes.h"
#include "files/output_file.h"
#include "files/output_plan.h"
#include "files/output_target.h"
#include "files/progress.h"
#include "files/std_streams.h"
#include "formats/color.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/raw_options.h"
#include "pictures/stats_plot.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole, as gtm reads them.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

// Shared by AddSequence and AddImage, so that stills and sequences are mapped with the same
// request and their rows can stand in one table.
ToneRequest AdaptiveRequest() {
    ToneRequest request;
    request.kind = ToneKind::AdaptiveGtm;
    return request;
}

// AddSequence passes the frame's index within its own input, AddImage the number the table would
// have given the image.
std::string NoStatistics(uint64_t frame, const std::string& source) {
    return "the library reported no statistics for frame " + std::to_string(frame) + " of " +
           source + "; no table written";
}

// Everything a run produces, fed one frame at a time.
class StatsRun {
public:
    explicit StatsRun(const StatsOptions& options) : options_(options), tracker_(options.margin) {}

    // Every output is opened before the first frame, so that a path that
    // cannot be written fails the run before the work.
    bool Open(std::string* error) {
        if (!table_.Open(options_.csv, options_.json, error)) return false;
        if (options_.plot.empty()) return true;
        // From here on the table is already open: a plot that cannot be opened must abort it
        // before returning.
        plot_.reset(new TimelinePlot);
        if (plotFile_.Open(options_.plot, error)) return true;
        table_.Abort();
        return false;
    }
    // False when the library's report of the frame lacks its statistics.
    // `frame`: the frame's number in the table.
    bool Add(uint64_t frame, const std::string* source, const LibraryReport& report,
             double outputMean) {
        // Checked before the tracker sees the frame, so a refused frame counts neither in the
        // summary nor in Frames().
        if (!report.hasStats || !report.hasApplied) return false;
        const StatsRow row = tracker_.Add(frame, source, report, outputMean);
        table_.Add(row);
        if (plot_) plot_->Add(row);
        return true;
    }
    // Doubles as the next free frame number, since numbering starts at 0: after three frames the
    // next is 3.
    uint64_t Frames() const { return tracker_.Summary().frames; }
    // RunImages and RunRawInputs also call this when Open has failed, so both aborts must accept
    // an output that was never opened.
    int Fail(int code, const std::string& message) {
        table_.Abort();
        plotFile_.Abort();
        return Complain(code, message);
    }
    // Every table and the plot is written whole before the first is put in
    // place, so that a write error leaves none of them.
    int Finish() {
        std::string error;
        if (plot_) {
            std::vector<uint8_t> bytes;
            // Closing ends the plot's writing but does not put it in place; that waits for the
            // Commit below, after the table has been closed without error too.
            if (!plot_->Encode(options_.plot, &bytes, &error) ||
                !plotFile_.Write(bytes.data(), bytes.size(), &error) || !plotFile_.Close(&error))
                return Fail(kExitOutput, error);
        }
        if (!table_.Close(&error)) return Fail(kExitOutput, error);
        if (!table_.Commit(&error)) return Fail(kExitOutput, error);
        // The table is committed by now, so there is nothing of it left to abort and the failure
        // is only reported.
        if (plot_ && !plotFile_.Commit(&error)) return Complain(kExitOutput, error);
        if (options_.quiet) return kExitOk;
        // The summary makes way for a table or plot on stdout.
        std::FILE* out =
            table_.WritesStdout() || WritesStandardOutput(options_.plot) ? stderr : stdout;
        const std::string summary = SummaryText(tracker_.Summary());
        std::fputs(summary.c_str(), out);
        FlushStream(out);
        return kExitOk;
    }

private:
    // Held by reference: the options must outlive the run.
    const StatsOptions& options_;
    StatsTracker tracker_;
    StatsTable table_;
    std::unique_ptr<TimelinePlot> plot_;
    OutputFile plotFile_;
};

// One sequence, raw or y4m: every frame mapped, nothing written.
int AddSequence(const StatsOptions& options, const std::string& input, const RawLayout& layout,
                ProbedInput* y4m, StatsRun* run) {
    SequenceJob job;
    job.inPath = input;  // no outPath: the frames are mapped, nothing written
    job.layout = layout;
    // The probe has already read the first bytes of a y4m input, and a pipe cannot be read twice,
    // so the job takes over the open input. A raw input passes null here and is opened by its
    // path.
    if (y4m != nullptr) UseProbedInput(y4m, &job);
    job.request = AdaptiveRequest();
    job.frames = options.frames;
    // Zero, the option's default, means DefaultJobs().
    job.jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    job.progress = !options.quiet && ::isatty(STDERR_FILENO) != 0;
    job.wantOutputMean = true;
    bool complete = true;
    uint64_t missing = 0;
    // Over all inputs the frames are numbered one after another; with
    // --frames each by the number its input gives it, as gtm --json does.
    const bool ownNumbers = !options.frames.All();
    // RunSequence calls this on the calling thread and before it returns, so the locals can be
    // captured by reference without a lock.
    job.onFrame = [&](const FrameReport& frame) {
        // After the first frame without statistics the others are ignored: the run will fail, and
        // `missing` keeps that first frame.
        if (!complete) return;
        // With two inputs of 10 frames, the second one's first frame is number 10; with --frames
        // starting at 5, each input's first row is number 5.
        const uint64_t number = ownNumbers ? frame.index : run->Frames();
        if (!run->Add(number, &input, frame.report, frame.outputMean)) {
            complete = false;
            missing = frame.index;
        }
    };
    const SequenceOutcome outcome = RunSequence(job);
    // A frame the library failed on does not end the run: if its report carries the statistics it
    // still has a row, and this function returns kExitOk.
    if (outcome.exitCode != kExitOk && outcome.exitCode != kExitLibraryFailed)
        return run->Fail(outcome.exitCode, outcome.message);
    if (!complete) return run->Fail(kExitOutput, NoStatistics(missing, InputName(input)));
    return kExitOk;
}

// One PGM or PNG file: its luma plane mapped, the library's lines of that
// call taken on this thread. A y4m stream goes through AddSequence.
int AddImage(const StatsOptions& options, const std::string& input, StatsRun* run) {
    std::string error;
    ProbedInput probed;
    if (!ProbeInput(input, &probed, &error)) return run->Fail(kExitBadInput, error);
    if (probed.y4m) return AddSequence(options, input, RawLayout(), &probed, run);
    // Asked only after the probe, since the input's content decides whether it is a sequence.
    if (options.frames.given)
        return run->Fail(kExitUsage, "--frames applies to sequences (y4m, or raw with --format); " +
                                         InputName(input) + " is one image");
    std::vector<uint8_t> file;
    FileKind kind = FileKind::Unknown;
    if (!ReadProbedImageFile(&probed, kMaxImageFileBytes, &file, &kind, &error))
        return run->Fail(kExitBadInput, error);
    const std::string path = InputName(input);
    Image image;
    if (!DecodeImage(kind, file, &image, &error))
        return run->Fail(kExitBadInput, path + ": " + error);
    // Swapping with an empty vector frees the encoded bytes before the luma planes are allocated;
    // clear() would keep the memory.
    std::vector<uint8_t>().swap(file);

    std::vector<uint8_t> lumaIn, lumaOut;
    ExtractLuma(image, &lumaIn);
    lumaOut.resize(lumaIn.size());
    Vorn::SWResult result;
    LibraryReport report;
    {
        // The scope limits the capture to this one call, and Take must come before it closes.
        VornHost::ScopedThreadLogCapture capture;
        result = MapPlane(AdaptiveRequest(), lumaIn.data(), lumaIn.size(), lumaOut.data(),
                          lumaOut.size(), image.width, image.height, image.width);
        report = ParseLibraryReport(capture.Take());
    }
    // Only a rejected request stops here. Another failure goes on to Add, which decides by the
    // statistics in the report.
    if (result == Vorn::SWResultInvalidArg)
        return run->Fail(kExitRejected, path +
                                            ": the library rejected the request "
                                            "(SWResultInvalidArg); no table written");
    // A 32-bit sum could overflow above 16,843,009 pixels of value 255. An example of the mean:
    // 10, 20 and 30 sum to 60 and give 20.0; an empty plane gives 0.0 instead of dividing by zero.
    uint64_t sum = 0;
    for (uint8_t v : lumaOut) sum += v;
    const double outputMean = lumaOut.empty() ? 0.0 : double(sum) / double(lumaOut.size());
    // A refused Add leaves Frames() as it was, so the message names the number this image would
    // have had.
    if (!run->Add(run->Frames(), &input, report, outputMean))
        return run->Fail(kExitOutput, NoStatistics(run->Frames(), path));
    return kExitOk;
}

int RunImages(const StatsOptions& options) {
    StatsRun run(options);
    std::string error;
    if (!run.Open(&error)) return run.Fail(kExitOutput, error);
    ProgressBar bar(options.inputs.size(), !options.quiet && ::isatty(STDERR_FILENO) != 0);
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const int code = AddImage(options, options.inputs[i], &run);
        // AddImage has already called Fail on the run, so the outputs are dropped and only the bar
        // is left to clear.
        if (code != kExitOk) {
            bar.Clear();
            return code;
        }
        bar.Update(i + 1);
    }
    if (bar.Enabled()) bar.Finish();
    return run.Finish();
}

int RunRawInputs(const StatsOptions& options) {
    RawLayout layout;
    std::string error;
    if (!RawLayoutOf(options.raw, &layout, &error)) return Complain(kExitUsage, error);
    // All inputs are checked before the run opens its outputs, which is why these refusals use
    // Complain and not run.Fail.
    for (const std::string& input : options.inputs) {
        if (IsY4mFile(input)) return Complain(kExitUsage, Y4mWithFormat(input));
        // A non-empty hint is a refusal, not a warning.
        const std::string hint = GstreamerLayoutHint(input, options.raw, layout);
        if (!hint.empty()) return Complain(kExitBadInput, hint);
    }

    StatsRun run(options);
    if (!run.Open(&error)) return run.Fail(kExitOutput, error);
    for (const std::string& input : options.inputs) {
        const int code = AddSequence(options, input, layout, nullptr, &run);
        if (code != kExitOk) return code;
    }
    return run.Finish();
}

}  // namespace

int RunStats(const StatsOptions& options) {
    // Each output on stdout adds 1: --csv and --plot both there make 2 and are refused, one alone
    // passes.
    if (WritesStandardOutput(options.csv) + WritesStandardOutput(options.json) +
            WritesStandardOutput(options.plot) >
        1)
        return Complain(kExitUsage, "only one of --csv, --json and --plot can go to stdout");
    std::string error;
    if (!CheckPlotName(options.plot, true, &error)) return Complain(kExitUsage, error);
    // Only outputs that were asked for enter the plan, and it is checked before any of them is
    // opened.
    OutputPlan plan;
    for (const std::string& input : options.inputs) plan.Input(input);
    if (!options.csv.empty()) plan.Output(options.csv, "--csv");
    if (!options.json.empty()) plan.Output(options.json, "--json");
    if (!options.plot.empty()) plan.Output(options.plot, "--plot");
    const int code = plan.Check(&error);
    if (code != kExitOk) return Complain(code, error);
    return options.raw.given ? RunRawInputs(options) : RunImages(options);
}

SequenceStatsFile::SequenceStatsFile(const std::string& path, const std::string& source)
    : path_(path), source_(source) {}

bool SequenceStatsFile::Open(std::string* error) {
    // The empty second path is the JSON one: this table is CSV only.
    return table_.Open(path_, "", error);
}

void SequenceStatsFile::Attach(SequenceJob* job) {
    job->wantOutputMean = true;
    // Copied, because the assignment below replaces job->onFrame; the new callback owns the copy.
    const std::function<void(const FrameReport&)> before = job->onFrame;
    // Captures `this`, so the object must stay alive and in place until the job has run.
    job->onFrame = [this, before](const FrameReport& frame) {
        if (before) before(frame);
        // One such frame closes the table for good: later frames add no rows and Commit refuses.
        // The earlier callback still gets every frame.
        if (!frame.report.hasStats || !frame.report.hasApplied) {
            complete_ = false;
            return;
        }
        if (complete_)
            table_.Add(tracker_.Add(frame.index, &source_, frame.report, frame.outputMean));
    };
}

// Call once the sequence has ended, since the frames decide whether the table is complete.
bool SequenceStatsFile::Commit(std::string* error) {
    if (!complete_) {
        table_.Abort();
        *error = "the library reported no statistics for a frame of " + source_ +
                 "; no table written to " + path_;
        return false;
    }
    return table_.Commit(error);
}

FrameJsonFile::FrameJsonFile(const std::string& path, const std::string& source)
    : path_(path), source_(source) {}

bool FrameJsonFile::Open(std::string* error) {
    return file_.Open(path_, error);
}

// Unlike the stats table, a report without statistics is recorded too, with the library's result
// by name. The record only points at source_, which outlives it.
void FrameJsonFile::Add(uint64_t frame, const LibraryReport& report, Vorn::SWResult result) {
    FrameRecord record;
    record.frame = frame;
    record.source = &source_;
    record.report = report;
    record.result = ResultName(result);
    file_.Add(FrameJsonRecord(record));
}

bool FrameJsonFile::Commit(std::string* error) {
    return file_.Commit(error);
}

}  // namespace VornTool
