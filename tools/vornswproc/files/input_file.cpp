/*
 * Reads an input from a named path or standard input through one descriptor, in pieces or whole
 * within a byte limit. Open must come first: it takes the descriptor and the stat data that later
 * decide between the regular-file and stream paths. Read is the only place that consumes bytes,
 * and ReadAll is built on it. ReadWholeFile ties opening, reading and closing together for callers
 * that want just the bytes.
 */
#include "files/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/quote_name.h"
#include "files/std_streams.h"

namespace VornTool {
namespace {

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string Errno() {
    return std::strerror(errno);
}

}  // namespace

InputFile::~InputFile() {
    // Standard input is borrowed, so only a descriptor that Open obtained itself is closed.
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (IsStdStream(path)) {
        fd_ = STDIN_FILENO;
        owned_ = false;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Fail(error, "cannot open " + QuoteName(path) + ": " + Errno());
        owned_ = true;
    }
    // One stat serves both the file type and the size from here on, and standard input redirected
    // from a file counts as regular too.
    if (::fstat(fd_, &stat_) != 0)
        return Fail(error, "cannot open " + InputName(path) + ": " + Errno());
    if (S_ISDIR(stat_.st_mode)) return Fail(error, InputName(path) + " is a directory");
    // A pipe's default 64 KiB makes a frame take dozens of wake-ups of
    // reader and writer; a larger one (where permitted) roughly halves them.
    if (S_ISFIFO(stat_.st_mode)) (void)::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    return true;
}

bool InputFile::Read(uint8_t* data, size_t size, size_t* got, std::string* error, int cancelFd) {
    size_t done = 0;
    while (done < size) {
        if (cancelFd >= 0 && !IsRegular()) {
            // A producer may stall: wait for its data or for the cancel.
            pollfd waits[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                *got = done;
                return Fail(error, "cannot read " + InputName(path_) + ": " + Errno());
            }
            // Tested before the data, so a cancel wins when both are ready. Any event counts,
            // including a hang-up of the cancel descriptor.
            if (waits[1].revents != 0) {
                *got = done;
                error->clear();
                return false;
            }
        }
        const ssize_t n = ::read(fd_, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return Fail(error, "cannot read " + InputName(path_) + ": " + Errno());
        }
        // End of input is not an error: the call succeeds with a count below size.
        if (n == 0) break;
        done += size_t(n);
    }
    *got = done;
    return true;
}

bool InputFile::ReadAll(uint64_t maxBytes, std::vector<uint8_t>* out, std::string* error) {
    const std::string name = InputName(path_);
    if (IsRegular()) {
        if (Size() > maxBytes)
            return Fail(error, name + " is " + std::to_string(Size()) +
                                   " bytes, above the limit of " + std::to_string(maxBytes));
        out->resize(size_t(Size()));
        size_t got = 0;
        if (!Read(out->data(), out->size(), &got, error)) return false;
        // The file ended before the size seen by Open, for instance because it was truncated
        // meanwhile.
        if (got != out->size()) return Fail(error, "cannot read " + name + ": short read");
        return true;
    }
    // A stream: read in growing steps, one byte past the limit to see it.
    out->clear();
    size_t filled = 0;
    for (;;) {
        const size_t want = std::max<size_t>(size_t(1) << 16, out->size());
        // The buffer doubles after the first 64 KiB but stops one byte past the limit. With
        // maxBytes 100000 the caps are 65536, then 100001: an input of exactly 100000 bytes leaves
        // the last slot empty and passes, while one more byte fills it and is refused.
        const size_t cap = size_t(std::min<uint64_t>(maxBytes + 1, filled + want));
        out->resize(cap);
        size_t got = 0;
        if (!Read(out->data() + filled, cap - filled, &got, error)) return false;
        filled += got;
        if (filled > maxBytes)
            return Fail(error,
                        name + " is above the limit of " + std::to_string(maxBytes) + " bytes");
        if (filled < cap) break;
    }
    out->resize(filled);
    return true;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* out,
                   std::string* error) {
    InputFile input;
    return input.Open(path, error) && input.ReadAll(maxBytes, out, error);
}

}  // namespace VornTool
