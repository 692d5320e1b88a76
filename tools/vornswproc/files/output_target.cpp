#include "files/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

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

bool ParseDescriptor(const std::string& digits, int* fd) {
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *fd = std::atoi(digits.c_str());
    return true;
}

// The kernel's protected_symlinks rule: a symlink in a sticky,
// world-writable folder is followed only by its owner, or when it belongs
// to the folder's owner.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return link.st_uid == folder.st_uid;
}

// Splits a path into its names, in order ("a//b/" gives a, b).
void PushNames(const std::string& path, std::vector<std::string>* reversed) {
    std::vector<std::string> names;
    for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        if (slash > from) names.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    reversed->insert(reversed->end(), names.rbegin(), names.rend());
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return "/" + name;  // the root
    if (folder == ".") return name;
    return folder + "/" + name;
}

// Follows `path` name by name, as the kernel's path walk does, and applies
// the protected_symlinks rule to every symlink met on the way, the last
// name's and any folder's. `resolved` receives the path with no symlink
// left in it ("" stands for the root).
bool ResolvePath(const std::string& path, std::string* resolved, struct stat* st, bool* exists,
                 std::string* error) {
    const std::string fail = "cannot write " + QuoteName(path) + ": ";
    std::vector<std::string> names;  // still to walk, the next one last
    PushNames(path, &names);
    std::string done = !path.empty() && path[0] == '/' ? "" : ".";
    *exists = true;
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        const bool last = names.empty();
        if (name == ".") continue;
        const std::string next = Join(done, name);
        if (::lstat(next.c_str(), st) != 0) {
            if (errno != ENOENT) return Fail(error, fail + Errno());
            // A new file, in a folder that may be missing still (a report's).
            *exists = false;
            *resolved = next;
            for (auto rest = names.rbegin(); rest != names.rend(); ++rest) *resolved += "/" + *rest;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) {
            done = next;
            if (!last && !S_ISDIR(st->st_mode)) {
                errno = ENOTDIR;
                return Fail(error, fail + Errno());
            }
            continue;
        }
        struct stat folder;
        const std::string folderPath = done.empty() ? "/" : done;
        if (::stat(folderPath.c_str(), &folder) != 0) return Fail(error, fail + Errno());
        if (!MayFollow(*st, folder)) {
            errno = EACCES;  // what the kernel's own refusal of such a link gives
            return Fail(error, fail + "not following the symlink " + QuoteName(next) +
                                   ": it lies in the sticky, world-writable folder " +
                                   QuoteName(folderPath) +
                                   " and belongs to neither this user nor the folder's owner "
                                   "(the kernel's protected_symlinks rule)");
        }
        if (++links > 40) {
            errno = ELOOP;
            return Fail(error, fail + Errno());
        }
        std::vector<char> link(size_t(st->st_size > 0 ? st->st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(next.c_str(), link.data(), link.size());
        if (n < 0) return Fail(error, fail + Errno());
        if (size_t(n) >= link.size()) return Fail(error, fail + "symlink changed while read");
        const std::string to(link.data(), size_t(n));
        if (!to.empty() && to[0] == '/') done = "";
        PushNames(to, &names);
    }
    *resolved = done;
    return ::lstat(done.empty() ? "/" : done.c_str(), st) == 0 || Fail(error, fail + Errno());
}

}  // namespace

std::string Dirname(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int DescriptorOfOutput(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    int fd = -1;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.compare(0, p.size(), p) == 0 && ParseDescriptor(path.substr(p.size()), &fd))
            return fd;
    }
    return -1;
}

bool WritesStandardOutput(const std::string& path) {
    return DescriptorOfOutput(path) == STDOUT_FILENO;
}

bool ResolveOutput(const std::string& path, OutputTarget* target, std::string* error) {
    const std::string fail = "cannot write " + OutputName(path) + ": ";
    target->fd = DescriptorOfOutput(path);
    target->path = path;
    if (target->fd >= 0) {
        // Written through the descriptor, as the shell opened it: a pipe, a
        // terminal, or a file at its offset.
        target->kind = OutputTarget::Descriptor;
        const int flags = ::fcntl(target->fd, F_GETFL);
        if (flags < 0 || ::fstat(target->fd, &target->st) != 0) return Fail(error, fail + Errno());
        if ((flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return Fail(error, fail + "the descriptor is open for reading only");
        }
        return true;
    }
    bool exists = false;
    if (!ResolvePath(path, &target->path, &target->st, &exists, error)) return false;
    if (target->path.empty()) target->path = "/";
    if (!exists) {
        target->kind = OutputTarget::New;
        return true;
    }
    target->kind = S_ISDIR(target->st.st_mode)   ? OutputTarget::Directory
                   : S_ISREG(target->st.st_mode) ? OutputTarget::Regular
                                                 : OutputTarget::Special;
    // A file this user may not write is not replaced behind its back: the
    // shell's `>` refuses a 0444 file, and so does the tool.
    if (target->kind == OutputTarget::Regular &&
        ::faccessat(AT_FDCWD, target->path.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(error, fail + Errno());
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace VornTool
