// The output door: every file the tool writes goes through OutputFile,
// which never destroys what its path names (a regular file is replaced
// whole and only once complete; a device, FIFO or socket is written as it
// is).
#ifndef VORNSWPROC_OUTPUT_FILE_H
#define VORNSWPROC_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/output_target.h"

namespace VornTool {

// The folder an output's files go into (a report, a tuning page): made when
// it does not exist, accepted when it is a directory. `what` names the
// output in the messages ("report": "cannot write report: DIR is not a
// directory", "cannot create report directory DIR: ...").
bool EnsureOutputFolder(const std::string& dir, const std::string& what, std::string* error);

// An output. A regular file or a new path is written to an unnamed file in
// the folder of the path's resolved target (O_TMPFILE) and linked into its
// place by Commit(), or where the file system has no unnamed files, to a
// temporary `.vornswproc-XXXXXX` there, renamed by Commit(). The new file
// takes the old one's permission bits, set-user-ID and set-group-ID
// dropped, and, where permitted, its owner; nothing of it stays if it is
// not committed. A character or block device, FIFO or socket is opened and
// written directly and never removed; so are standard output ("-") and
// the descriptors /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N,
// written at their offset. A directory is refused.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool Write(const uint8_t* data, size_t size, std::string* error);
    // Writes two pieces in one go (a mapped luma plane and the chroma after it).
    bool Write(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize, std::string* error);
    // Ends the writing and reports any error still pending; the temporary
    // file stays, to be put in place by Commit() or dropped by Abort().
    bool Close(std::string* error);
    bool Commit(std::string* error);
    void Abort();
    // True when written directly (standard output, a descriptor, device,
    // FIFO, socket): what was written stays even if the run fails later.
    bool IsDirect() const { return direct_; }

private:
    bool OpenTemporary(const OutputTarget& target, std::string* error);
    bool OpenDirect(const OutputTarget& target, std::string* error);
    bool LinkUnnamed(std::string* error);
    bool Broken(const std::string& reason, std::string* error);  // aborts

    std::string path_;      // as the user named it, quoted, for messages
    std::string target_;    // the file put in place
    std::string tempPath_;  // a named temporary; empty once committed or aborted
    bool unnamed_ = false;  // an O_TMPFILE file, not yet linked
    int fd_ = -1;
    bool owned_ = false;
    bool direct_ = false;
    bool closed_ = false;  // by Close(), not yet committed
};

// Opens, writes and commits in one go.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data,
                         std::string* error);

// Files written together: every one is written to its temporary file
// before the first is renamed into place, so a write error leaves none.
struct NamedBytes {
    std::string path;
    std::vector<uint8_t> bytes;
};
bool WriteFilesAtomically(const std::vector<NamedBytes>& files, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_OUTPUT_FILE_H
