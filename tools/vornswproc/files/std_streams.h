// The standard streams: the name "-" that stands for them, how messages
// name them, and standard output flushed and closed with its errors kept.
#ifndef VORNSWPROC_STD_STREAMS_H
#define VORNSWPROC_STD_STREAMS_H

#include <cstdio>
#include <string>

namespace VornTool {

// "-" names standard input as an input and standard output as an output.
bool IsStdStream(const std::string& path);

// A file name as messages and stdout show it: "standard input" or
// "standard output" for "-", else the name quoted by QuoteName.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// Flushes a stdio stream; a failure on stdout is kept for CloseStdout().
void FlushStream(std::FILE* stream);

// Flushes and closes standard output. False with the reason when anything
// written to it through stdio was lost (a full disk, a reader gone).
bool CloseStdout(std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_STD_STREAMS_H
