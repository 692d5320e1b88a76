// The stats command: the adaptive GTM run over every frame of its inputs,
// nothing written but the per-frame table, a timeline plot and a summary.
// Also the table that `gtm --stats` writes while it maps a sequence.
#ifndef VORNSWPROC_STATS_COMMAND_H
#define VORNSWPROC_STATS_COMMAND_H

#include <cstdint>
#include <string>
#include <vector>

#include "commands/sequence.h"
#include "formats/raw_options.h"
#include "tonemap/stats.h"

namespace VornTool {

struct StatsOptions {
    std::vector<std::string> inputs;
    RawFrameOptions raw;
    int jobs = 0;
    FrameRange frames;  // --frames: of each sequence, only these
    std::string csv;
    std::string json;
    std::string plot;
    double margin = kDefaultStepMargin;
    bool quiet = false;  // no summary, no progress: errors only
};

int RunStats(const StatsOptions& options);

// The CSV table of `gtm --stats FILE`: rows as the sequence's frames come,
// the file in place once the run has succeeded.
class SequenceStatsFile {
public:
    SequenceStatsFile(const std::string& path, const std::string& source);
    bool Open(std::string* error);
    // Makes the job report its frames here, after whatever it reported to before.
    void Attach(SequenceJob* job);
    bool Commit(std::string* error);

private:
    std::string path_;
    std::string source_;
    StatsTracker tracker_{kDefaultStepMargin};
    StatsTable table_;
    bool complete_ = true;  // every frame carried the library's statistics
};

// The JSON of `gtm --json FILE`: one record per frame of what the library
// reported, the file in place once the output is.
class FrameJsonFile {
public:
    FrameJsonFile(const std::string& path, const std::string& source);
    bool Open(std::string* error);
    void Add(uint64_t frame, const LibraryReport& report, Vorn::SWResult result);
    bool Commit(std::string* error);
    void Abort() { file_.Abort(); }

private:
    std::string path_;
    std::string source_;
    JsonArrayFile file_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_STATS_COMMAND_H
