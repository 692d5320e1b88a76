/*
 * Turns the library's reports into rows, a running summary, and CSV or JSON text.
 * StatsTracker::Add compares each gamma with the previous one to find steps and the longest run
 * between them; StatsTable formats the row it returns for whichever outputs were opened. TextSink
 * buffers the text and keeps a write error until Close, so a caller learns of a failed write from
 * Close or Commit, not from Add.
 */
#include "tonemap/stats.h"

#include <cmath>
#include <cstdio>

#include "files/quote_name.h"

namespace VornTool {
namespace {

// Rows are written in blocks of about this size.
constexpr size_t kFlushBytes = size_t{1} << 16;

// A float's longest form, a sign, 39 digits, a point and six decimals, takes 47 characters and
// fits; snprintf cuts anything longer.
std::string Fixed6(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, and
// its quotes doubled.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Divides by frames, so it must not be called for an empty summary; SummaryText returns before
// that.
std::string SummaryLine(const char* name, const ColumnSummary& column, uint64_t frames) {
    char text[160];
    std::snprintf(text, sizeof text, "  %-12s %12.6f %12.6f %12.6f\n", name,
                  column.sum / double(frames), column.min, column.max);
    return text;
}

}  // namespace

// The first value replaces min and max outright, so their initial contents never count as data.
void ColumnSummary::Add(double value, bool first) {
    sum += value;
    if (first || value < min) min = value;
    if (first || value > max) max = value;
}

// The margin is inclusive on both sides; with margin 0 only a luma exactly on a step level counts.
bool NearGammaStep(double luma, double margin) {
    for (double step : kGammaStepLumas)
        if (std::fabs(luma - step) <= margin) return true;
    return false;
}

// Only the pointer to the source is kept, in the row and in the run state, so the string must
// outlive both the row and any summary that names it.
StatsRow StatsTracker::Add(uint64_t frame, const std::string* source, const LibraryReport& report,
                           double outputMean) {
    StatsRow row;
    row.frame = frame;
    row.source = source;
    row.meanLuma = report.meanLuma;
    row.gain = report.gain;
    row.gamma = report.gamma;
    row.outputMean = outputMean;
    const bool first = summary_.frames == 0;
    // An exact comparison against the row before: gammas 1.4, 1.4, 1.2 give a step on the third
    // row only. The first row has no predecessor and is never a step.
    row.step = !first && report.gamma != previousGamma_;
    row.nearStep = NearGammaStep(report.meanLuma, margin_);
    if (!first && frame != lastFrame_ + 1) summary_.renumbered = true;

    if (first || row.step) {
        if (row.step) {
            ++summary_.steps;
            // The old run must be closed before runFirst_ and lastFrame_ move on, since EndRun
            // reads both. With five rows and a step on row index 3, this records a run of 3; the
            // open run of 2 is left to Summary.
            EndRun(&summary_, summary_.frames);
        }
        runFirst_ = summary_.frames;
        runFirstFrame_ = frame;
        runFirstSource_ = source;
    }
    previousGamma_ = report.gamma;
    lastFrame_ = frame;
    lastSource_ = source;
    summary_.meanLuma.Add(row.meanLuma, first);
    summary_.gain.Add(row.gain, first);
    summary_.gamma.Add(row.gamma, first);
    summary_.outputMean.Add(row.outputMean, first);
    ++summary_.frames;
    return row;
}

// Considers the run of rows [runFirst_, end). Length is counted in rows, not frame numbers, so
// numbering that restarts does not distort it. On a tie the earlier run stays.
void StatsTracker::EndRun(StatsSummary* summary, uint64_t end) const {
    const uint64_t run = end - runFirst_;
    if (run <= summary->longestRun) return;
    summary->longestRun = run;
    summary->longestRunFirst = runFirstFrame_;
    summary->longestRunFirstSource = runFirstSource_;
    summary->longestRunLast = lastFrame_;
    summary->longestRunLastSource = lastSource_;
}

// Closes the open run in a copy, so the tracker is unchanged and can take more rows afterwards.
StatsSummary StatsTracker::Summary() const {
    StatsSummary summary = summary_;
    // The run still open at the last row counts too.
    if (summary.frames > 0) EndRun(&summary, summary.frames);
    return summary;
}

std::string CsvHeader() {
    return "frame,source,mean_luma,gain,gamma,output_mean,step,near_step\n";
}

std::string CsvRow(const StatsRow& row) {
    return std::to_string(row.frame) + "," + CsvField(row.source ? *row.source : "") + "," +
           Fixed6(row.meanLuma) + "," + Fixed6(row.gain) + "," + Fixed6(row.gamma) + "," +
           Fixed6(row.outputMean) + "," + (row.step ? "1" : "0") + "," +
           (row.nearStep ? "1" : "0") + "\n";
}

// Returns the object without a line break or comma; JsonArrayFile::Add supplies the separators.
std::string JsonRecord(const StatsRow& row) {
    return "{\"frame\": " + std::to_string(row.frame) +
           ", \"source\": " + JsonString(row.source ? *row.source : "") +
           ", \"mean_luma\": " + Fixed6(row.meanLuma) + ", \"gain\": " + Fixed6(row.gain) +
           ", \"gamma\": " + Fixed6(row.gamma) + ", \"output_mean\": " + Fixed6(row.outputMean) +
           ", \"step\": " + (row.step ? "1" : "0") +
           ", \"near_step\": " + (row.nearStep ? "1" : "0") + "}";
}

namespace {

std::string JsonNumber(bool known, float value) {
    return known ? Fixed6(value) : "null";
}

// The same digits as JsonNumber but as a string, so that a JSON reader keeps the trailing zeros:
// 1.2 stays "1.200000".
std::string JsonPrinted(bool known, float value) {
    return known ? "\"" + Fixed6(value) + "\"" : "null";
}

}  // namespace

std::string FrameJsonRecord(const FrameRecord& record) {
    const LibraryReport& r = record.report;
    // Gain and gamma are known from either kind of line, the mean luma only from the statistics
    // line. A report with just an applied line therefore has a null mean_luma beside numeric gain
    // and gamma.
    const bool values = r.hasStats || r.hasApplied;
    return "{\"frame\": " + std::to_string(record.frame) +
           ", \"source\": " + JsonString(record.source ? *record.source : "") +
           ", \"mean_luma\": " + JsonNumber(r.hasStats, r.meanLuma) +
           ", \"mean_luma_printed\": " + JsonPrinted(r.hasStats, r.meanLuma) +
           ", \"gain\": " + JsonNumber(values, r.gain) +
           ", \"gain_printed\": " + JsonPrinted(values, r.gain) +
           ", \"gamma\": " + JsonNumber(values, r.gamma) +
           ", \"gamma_printed\": " + JsonPrinted(values, r.gamma) +
           ", \"result\": " + JsonString(record.result) + "}";
}

std::string SummaryText(const StatsSummary& summary) {
    std::string text = "frames: " + std::to_string(summary.frames) + "\n";
    if (summary.frames == 0) return text;
    char header[160];
    std::snprintf(header, sizeof header, "  %-12s %12s %12s %12s\n", "", "mean", "min", "max");
    text += header;
    text += SummaryLine("mean_luma", summary.meanLuma, summary.frames);
    text += SummaryLine("gain", summary.gain, summary.frames);
    text += SummaryLine("gamma", summary.gamma, summary.frames);
    text += SummaryLine("output_mean", summary.outputMean, summary.frames);
    // The sources are compared as pointers, so two inputs count as different even when their names
    // are equal text. Without renumbering, the frame numbers alone identify the run.
    text += "steps: " + std::to_string(summary.steps) + "\n";
    // Numbered input by input, a run over two inputs names them.
    const bool named =
        summary.renumbered && summary.longestRunFirstSource != summary.longestRunLastSource &&
        summary.longestRunFirstSource != nullptr && summary.longestRunLastSource != nullptr;
    const std::string from = named ? "frame " + std::to_string(summary.longestRunFirst) + " of " +
                                         QuoteName(*summary.longestRunFirstSource) + " to frame " +
                                         std::to_string(summary.longestRunLast) + " of " +
                                         QuoteName(*summary.longestRunLastSource)
                                   : "frames " + std::to_string(summary.longestRunFirst) + " to " +
                                         std::to_string(summary.longestRunLast);
    text += "longest run without a step: " + std::to_string(summary.longestRun) +
            (summary.longestRun == 1 ? " frame" : " frames") + " (" + from + ")\n";
    return text;
}

bool TextSink::Open(const std::string& path, std::string* error) {
    toStdout_ = WritesStandardOutput(path);
    return file_.Open(path, error);
}

// After a write error nothing more is written, but the buffer is still emptied, so it does not
// grow while rows keep coming. The first error is the one kept.
bool TextSink::Flush() {
    if (!buffer_.empty() && error_.empty())
        file_.Write(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size(), &error_);
    buffer_.clear();
    return error_.empty();
}

void TextSink::Write(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= kFlushBytes) Flush();
}

bool TextSink::Close(std::string* error) {
    // The last partial block is written here; a block that failed earlier also surfaces at this
    // point through error_.
    if (!Flush()) {
        *error = error_;
        Abort();
        return false;
    }
    return file_.Close(error);
}

bool TextSink::Commit(std::string* error) {
    return Close(error) && file_.Commit(error);
}

void TextSink::Abort() {
    buffer_.clear();
    file_.Abort();
}

bool JsonArrayFile::Open(const std::string& path, std::string* error) {
    if (!sink_.Open(path, error)) return false;
    sink_.Write("[");
    return true;
}

// The separator goes before each record, so no comma has to be taken back after the last one.
void JsonArrayFile::Add(const std::string& record) {
    sink_.Write((first_ ? "\n  " : ",\n  ") + record);
    first_ = false;
}

bool JsonArrayFile::Close(std::string* error) {
    // Commit calls Close again, so closed_ keeps the bracket from being written twice. With no
    // records the file reads "[]".
    if (!closed_) sink_.Write(first_ ? "]\n" : "\n]\n");
    closed_ = true;
    return sink_.Close(error);
}

bool JsonArrayFile::Commit(std::string* error) {
    return Close(error) && sink_.Commit(error);
}

// An empty path leaves that output out: its pointer stays null and the other methods skip it. If
// the JSON file cannot be opened, the CSV already begun is aborted too.
bool StatsTable::Open(const std::string& csvPath, const std::string& jsonPath, std::string* error) {
    if (!csvPath.empty()) {
        csv_.reset(new TextSink);
        if (!csv_->Open(csvPath, error)) return false;
        csv_->Write(CsvHeader());
    }
    if (!jsonPath.empty()) {
        json_.reset(new JsonArrayFile);
        if (!json_->Open(jsonPath, error)) {
            Abort();
            return false;
        }
    }
    return true;
}

void StatsTable::Add(const StatsRow& row) {
    if (csv_) csv_->Write(CsvRow(row));
    if (json_) json_->Add(JsonRecord(row));
}

bool StatsTable::Close(std::string* error) {
    // A CSV failure skips closing the JSON; Abort then drops both outputs.
    if ((csv_ && !csv_->Close(error)) || (json_ && !json_->Close(error))) {
        Abort();
        return false;
    }
    return true;
}

bool StatsTable::Commit(std::string* error) {
    // Both outputs are flushed and closed before either is committed, so a JSON write error is
    // found while the CSV is still uncommitted.
    if (!Close(error)) return false;
    if (csv_ && !csv_->Commit(error)) {
        Abort();
        return false;
    }
    if (json_ && !json_->Commit(error)) {
        Abort();
        return false;
    }
    return true;
}

void StatsTable::Abort() {
    if (csv_) csv_->Abort();
    if (json_) json_->Abort();
}

bool StatsTable::WritesStdout() const {
    return (csv_ && csv_->IsStdout()) || (json_ && json_->IsStdout());
}

}  // namespace VornTool
