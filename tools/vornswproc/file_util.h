// File helpers of the tool: bounded whole-file reads and outputs that appear
// under their final name only once complete.
#ifndef VORNSWPROC_FILE_UTIL_H
#define VORNSWPROC_FILE_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace VornTool {

// Size of a regular file; false with a message if it cannot be examined or
// is not a regular file.
bool FileSize(const std::string& path, uint64_t* size, std::string* error);

// Reads a whole regular file of at most maxBytes bytes. The size is checked
// before anything is allocated.
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* out,
                   std::string* error);

// An output written to a temporary file beside the target and renamed over
// it by Commit(); dropped without a trace if not committed.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool Write(const uint8_t* data, size_t size, std::string* error);
    bool Commit(std::string* error);
    void Abort();

private:
    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the
// AtomicFile open at that moment before the process ends (the tool has at
// most one open at a time).
void RemoveTemporaryOnSignal();

// Opens, writes and commits in one go.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data,
                         std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_FILE_UTIL_H
