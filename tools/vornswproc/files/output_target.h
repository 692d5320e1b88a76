// What an output name names: the descriptor it stands for, or the file or
// new path at the end of its symlinks, followed as the kernel follows them.
#ifndef VORNSWPROC_OUTPUT_TARGET_H
#define VORNSWPROC_OUTPUT_TARGET_H

#include <sys/stat.h>

#include <string>

namespace VornTool {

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

// True when the two are the same file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// The folder part of a path: "." for a bare name, "/" for one in the root.
std::string Dirname(const std::string& path);

}  // namespace VornTool

#endif  // VORNSWPROC_OUTPUT_TARGET_H
