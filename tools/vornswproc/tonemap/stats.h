// Per-frame statistics of the adaptive GTM over a sequence: the values the
// library reported for each frame's call, whether the gamma stepped, and a
// running summary. Rows are produced one at a time, in frame order, so that
// nothing grows with the length of the sequence.
#ifndef VORNSWPROC_STATS_H
#define VORNSWPROC_STATS_H

#include <cstdint>
#include <memory>
#include <string>

#include "files/output_file.h"
#include "tonemap/library_report.h"

namespace VornTool {

// The adaptive gamma changes where gain_factor = 100 / luma crosses 3, 2 and
// 1.5, that is at mean lumas of 100/3, 50 and 200/3.
constexpr double kGammaStepLumas[3] = {100.0 / 3.0, 50.0, 200.0 / 3.0};
constexpr double kDefaultStepMargin = 2.0;

// One row of the table.
struct StatsRow {
    // The frame's number: over all inputs, one after another; with
    // --frames, the number its input gives it (the source tells the inputs
    // apart), as --frames and gtm --json count.
    uint64_t frame = 0;
    const std::string* source = nullptr;  // the input file the frame came from
    float meanLuma = 0.0f;                // as the library reported them
    float gain = 0.0f;
    float gamma = 0.0f;
    double outputMean = 0.0;  // mean of the mapped luma plane
    bool step = false;        // gamma differs from the previous frame's
    bool nearStep = false;    // meanLuma within the margin of a gamma step
};

// Mean, minimum and maximum of one column.
struct ColumnSummary {
    double sum = 0.0;
    double min = 0.0;
    double max = 0.0;
    void Add(double value, bool first);
};

struct StatsSummary {
    uint64_t frames = 0;
    ColumnSummary meanLuma, gain, gamma, outputMean;
    uint64_t steps = 0;
    // The longest stretch of consecutive rows at one gamma: from a step (or
    // the first row) up to the row before the next step (or the last), its
    // length and the frames (and inputs) it starts and ends at.
    uint64_t longestRun = 0;
    uint64_t longestRunFirst = 0, longestRunLast = 0;
    const std::string* longestRunFirstSource = nullptr;
    const std::string* longestRunLastSource = nullptr;
    // Some row's frame number is not the one before it plus 1 (each input
    // numbered on its own): frame numbers alone do not say where a run is.
    bool renumbered = false;
};

// Marks steps and keeps the summary of the rows, given in order, each with
// its frame number.
class StatsTracker {
public:
    explicit StatsTracker(double margin) : margin_(margin) {}
    StatsRow Add(uint64_t frame, const std::string* source, const LibraryReport& report,
                 double outputMean);
    // The summary of the rows added so far.
    StatsSummary Summary() const;

private:
    // The run from runFirst_ to the row before `end` (0-based rows).
    void EndRun(StatsSummary* summary, uint64_t end) const;

    double margin_;
    StatsSummary summary_;
    uint64_t runFirst_ = 0;  // the row the open run starts at
    uint64_t runFirstFrame_ = 0;
    const std::string* runFirstSource_ = nullptr;
    uint64_t lastFrame_ = 0;  // of the row before
    const std::string* lastSource_ = nullptr;
    float previousGamma_ = 0.0f;
};

// True when `luma` lies within `margin` (inclusive) of one of the gamma steps.
bool NearGammaStep(double luma, double margin);

// The table's text. Reported values are written with six decimals, as the
// library prints them, so a value reads back exactly as the library had it.
std::string CsvHeader();
std::string CsvRow(const StatsRow& row);
std::string JsonRecord(const StatsRow& row);

// What the library reported of one gtm call, for gtm --json.
struct FrameRecord {
    uint64_t frame = 0;                   // as the input numbers it
    const std::string* source = nullptr;  // the input file
    LibraryReport report;
    const char* result = "";  // the library's result, by name
};
// The values as numbers and, under "..._printed", as the text the library
// printed (six decimals); a value the library did not report is null.
std::string FrameJsonRecord(const FrameRecord& record);
// Human-readable summary, several lines.
std::string SummaryText(const StatsSummary& summary);

// A text output ("-" for stdout), as OutputFile writes it. Writes are
// buffered; the first error is kept and reported by Commit.
class TextSink {
public:
    bool Open(const std::string& path, std::string* error);
    bool IsStdout() const { return toStdout_; }
    void Write(const std::string& text);
    // Writes what is buffered and closes; Commit() puts the file in place.
    bool Close(std::string* error);
    bool Commit(std::string* error);
    void Abort();

private:
    bool Flush();
    bool toStdout_ = false;
    OutputFile file_;
    std::string buffer_;
    std::string error_;
};

// A JSON array of records, one a line, closed on Close.
class JsonArrayFile {
public:
    bool Open(const std::string& path, std::string* error);
    bool IsStdout() const { return sink_.IsStdout(); }
    void Add(const std::string& record);
    bool Close(std::string* error);
    bool Commit(std::string* error);
    void Abort() { sink_.Abort(); }

private:
    TextSink sink_;
    bool first_ = true;
    bool closed_ = false;
};

// The per-frame table as CSV and/or JSON: header, rows, and the JSON array's
// closing bracket on Commit.
class StatsTable {
public:
    // Empty paths are not written. Both can be given.
    bool Open(const std::string& csvPath, const std::string& jsonPath, std::string* error);
    void Add(const StatsRow& row);
    // Ends the tables and writes them out; Commit() puts them in place.
    bool Close(std::string* error);
    bool Commit(std::string* error);
    void Abort();
    bool WritesStdout() const;

private:
    std::unique_ptr<TextSink> csv_;
    std::unique_ptr<JsonArrayFile> json_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_STATS_H
