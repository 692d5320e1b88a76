// Inputs: a file or a stream opened for reading, read in pieces or whole
// within a bound.
#ifndef VORNSWPROC_INPUT_FILE_H
#define VORNSWPROC_INPUT_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VornTool {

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

}  // namespace VornTool

#endif  // VORNSWPROC_INPUT_FILE_H
