/*
 * Maps "-" to the standard streams in messages and carries a stdout failure from any FlushStream
 * call to CloseStdout, which reports it at the end.
 */
#include "files/std_streams.h"

#include <cerrno>
#include <cstring>

#include "files/quote_name.h"

namespace VornTool {

bool IsStdStream(const std::string& path) {
    return path == "-";
}

std::string InputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard input") : QuoteName(path);
}

std::string OutputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard output") : QuoteName(path);
}

namespace {
int gStdoutErrno = 0;  // the reason of the first failed flush of stdout
}  // namespace

void FlushStream(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0 && stream == stdout && gStdoutErrno == 0) gStdoutErrno = errno;
}

bool CloseStdout(std::string* error) {
    FlushStream(stdout);
    const bool flushed = gStdoutErrno == 0;
    int reason = gStdoutErrno;
    // Read before fclose, which ends the stream's life; the flag also reveals a write that failed
    // earlier though the last flush succeeded.
    const bool clean = std::ferror(stdout) == 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (flushed && clean && closed) return true;
    // With no saved flush error, the reason comes from fclose, or is plain "write error" if errno
    // is still 0.
    if (reason == 0) reason = errno;
    *error = "cannot write standard output: " +
             std::string(reason != 0 ? std::strerror(reason) : "write error");
    return false;
}

}  // namespace VornTool
