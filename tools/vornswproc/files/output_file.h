// File helpers of the tool: bounded whole-file reads, inputs and outputs
// named "-" for the standard streams, and outputs that never destroy what
// their path names (a regular file is replaced whole and only once complete;
// a device, FIFO or socket is written as it is).
#ifndef VORNSWPROC_FILE_UTIL_H
#define VORNSWPROC_FILE_UTIL_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/quote_name.h"

namespace VornTool {

// "-" names standard input as an input and standard output as an output.
bool IsStdStream(const std::string& path);

// A file name as messages and stdout show it: "standard input" or
// "standard output" for "-", else the name quoted by QuoteName.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// An input opened for reading: a regular file, or a stream (standard input,
// a pipe, a FIFO, a device) whose size is not known in advance.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // A directory is refused.
    bool Open(const std::string& path, std::string* error);
    bool IsRegular() const { return S_ISREG(stat_.st_mode); }
    uint64_t Size() const { return uint64_t(stat_.st_size); }  // regular files only
    const struct stat& Stat() const { return stat_; }
    // Reads up to size bytes, fewer only at the end of the input; *got
    // receives the count. False with a message on a read error. A stream
    // waits for data or for cancelFd (when not -1) to become readable; false
    // with an empty message when cancelled.
    bool Read(uint8_t* data, size_t size, size_t* got, std::string* error, int cancelFd = -1);
    // The whole input, at most maxBytes (checked before reading a regular
    // file, while reading a stream).
    bool ReadAll(uint64_t maxBytes, std::vector<uint8_t>* out, std::string* error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool owned_ = false;
    struct stat stat_ {};
};

// Reads a whole input ("-" for standard input) of at most maxBytes bytes.
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* out,
                   std::string* error);

// What an output path names once symlinks are followed.
struct OutputTarget {
    enum Kind { Descriptor, New, Regular, Special, Directory } kind = New;
    std::string path;   // the path written: every symlink of it resolved
    int fd = -1;        // for Descriptor: the open descriptor it names
    struct stat st {};  // for Regular and Special, and a Descriptor's file
};

// The descriptor an output name stands for, as "-" stands for standard
// output: "-" and /dev/stdout are 1, /dev/stderr 2, /dev/fd/N and
// /proc/self/fd/N are N. -1 for any other name.
int DescriptorOfOutput(const std::string& path);

// True when the output is written to standard output ("-", /dev/stdout,
// /dev/fd/1, /proc/self/fd/1): the tool's own lines go to stderr then.
bool WritesStandardOutput(const std::string& path);

// Says what is at `path`: the descriptor it names, or, with every symlink
// followed as the kernel follows it (a dangling one names a new file at its
// target), the file or the new path. A symlink that lies in a sticky,
// world-writable folder and belongs to neither this user nor the folder's
// owner is not followed, whatever fs.protected_symlinks says (a link
// planted in /tmp by another user). False with a message for that, a loop,
// an unreadable link, a missing folder, a descriptor that is not open for
// writing, and an existing regular file this user may not write (0444:
// refused as the shell's `>` refuses it).
bool ResolveOutput(const std::string& path, OutputTarget* target, std::string* error);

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

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the
// OutputFiles open at that moment before the process ends with 128 + the
// signal's number, saying which outputs were already put in place when
// there are any; a signal that was ignored when the process started stays
// ignored. SIGPIPE is ignored: a write to a reader that has gone away fails
// with EPIPE, as any write error.
void HandleSignals();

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

// Flushes a stdio stream; a failure on stdout is kept for CloseStdout().
void FlushStream(std::FILE* stream);

// Flushes and closes standard output. False with the reason when anything
// written to it through stdio was lost (a full disk, a reader gone).
bool CloseStdout(std::string* error);

// Every file a run writes, declared before any work and checked together:
// no output may be an input (same device and inode, or the same path once
// symlinks and folders are resolved), another output, or a file the
// report writes; each must be writable as OutputFile writes it.
class OutputPlan {
public:
    // A file the run reads ("-": standard input). Only regular files are
    // protected: a terminal or FIFO that is both is no file to lose.
    void Input(const std::string& path);
    // A file the run writes ("-": standard output). `option` names it in
    // messages ("--csv", or empty for OUT); mayBeInput lets it be an input
    // (--overwrite).
    void Output(const std::string& path, const std::string& option, bool mayBeInput = false);
    // A folder the run creates if missing, and the names it writes there.
    void Folder(const std::string& dir, const std::string& option,
                const std::vector<std::string>& names);
    // kExitOk, or kExitUsage (an output is an input or another output) or
    // kExitOutput (an output cannot be written) with a message.
    int Check(std::string* error) const;

private:
    struct Entry {
        std::string path;
        std::string option;
        bool mayBeInput = false;
        std::string folder;  // non-empty for the files of a declared folder
    };
    std::vector<std::string> inputs_;
    std::vector<Entry> outputs_;
    std::vector<std::pair<std::string, std::string>> folders_;  // dir, option
};

// True when the two are the same file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// Whether a folder exists or can be created (its parent is a writable
// folder), without creating it. False with a message otherwise.
bool CheckFolderCanBeCreated(const std::string& dir, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_FILE_UTIL_H
