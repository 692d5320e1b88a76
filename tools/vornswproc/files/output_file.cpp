#include "files/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/exit_codes.h"
#include "files/quote_name.h"

namespace VornTool {
namespace {

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string Errno() {
    return std::strerror(errno);
}

// The folder part of a path: "." for a bare name.
std::string Dirname(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The temporary files a signal handler must remove: fixed buffers, since a
// handler may only read memory and call async-signal-safe functions. A run
// holds a few outputs open at once (a sequence and its statistics tables,
// the files of a report).
constexpr int kPendingSlots = 16;
char gPendingTemp[kPendingSlots][4096];
volatile sig_atomic_t gHasPendingTemp[kPendingSlots] = {};

void RememberTemp(const std::string& path) {
    if (path.size() >= sizeof gPendingTemp[0]) return;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (gHasPendingTemp[i]) continue;
        std::memcpy(gPendingTemp[i], path.c_str(), path.size() + 1);
        gHasPendingTemp[i] = 1;
        return;
    }
}

void ForgetTemp(const std::string& path) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i] && path == gPendingTemp[i]) gHasPendingTemp[i] = 0;
}

// The outputs already put in place, for the message of a signal that ends
// the run after them: "NAME, NAME", filled with the ending signals blocked.
char gCommitted[4096];
volatile sig_atomic_t gCommittedLength = 0;
volatile sig_atomic_t gCommittedCount = 0;

void RememberCommitted(const std::string& name) {
    const std::string piece = (gCommittedCount == 0 ? "" : ", ") + name;
    const size_t length = size_t(gCommittedLength);
    if (length + piece.size() > sizeof gCommitted) return;
    std::memcpy(gCommitted + length, piece.data(), piece.size());
    gCommittedLength = sig_atomic_t(length + piece.size());
    gCommittedCount = gCommittedCount + 1;
}

// The signals that end a run and remove its temporary files.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the ending signals back on this thread while it lives: a temporary
// file is created and recorded for removal with no signal in between.
class BlockEndingSignals {
public:
    BlockEndingSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int signo : kEndingSignals) sigaddset(&set, signo);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockEndingSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BlockEndingSignals(const BlockEndingSignals&) = delete;
    BlockEndingSignals& operator=(const BlockEndingSignals&) = delete;

private:
    sigset_t previous_;
};

void WriteText(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

void WriteText(const char* text) {
    WriteText(text, std::strlen(text));
}

// Only async-signal-safe calls: unlink, write, _exit.
extern "C" void RemoveTempAndExit(int signo) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i]) ::unlink(gPendingTemp[i]);
    if (gCommittedLength > 0) {
        // "vornswproc: ended by SIGTERM (the output o.pgm is written)"
        const char* name = signo == SIGINT ? "SIGINT" : signo == SIGHUP ? "SIGHUP" : "SIGTERM";
        const bool several = gCommittedCount > 1;
        WriteText("vornswproc: ended by ");
        WriteText(name);
        WriteText(several ? " (the outputs " : " (the output ");
        WriteText(gCommitted, size_t(gCommittedLength));
        WriteText(several ? " are written)\n" : " is written)\n");
    }
    ::_exit(128 + signo);
}

// Writes every byte of the pieces, across short writes (pipes) and signals.
bool WriteAll(int fd, struct iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t n = ::writev(fd, pieces, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t left = size_t(n);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

// A Unix socket is written through a connection, as `nc -U` would.
int ConnectSocket(const std::string& path) {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

bool IsStdStream(const std::string& path) {
    return path == "-";
}

std::string InputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard input") : QuoteName(path);
}

std::string OutputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard output") : QuoteName(path);
}

// ---- Inputs ------------------------------------------------------------------

InputFile::~InputFile() {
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
        if (got != out->size()) return Fail(error, "cannot read " + name + ": short read");
        return true;
    }
    // A stream: read in growing steps, one byte past the limit to see it.
    out->clear();
    size_t filled = 0;
    for (;;) {
        const size_t want = std::max<size_t>(size_t(1) << 16, out->size());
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

// ---- Outputs -----------------------------------------------------------------

namespace {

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

// The folder that holds `path` once resolved, as Dirname gives it.
std::string FolderOf(const std::string& resolved) {
    return resolved.empty() ? "/" : Dirname(resolved);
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
        if (!MayFollow(*st, folder))
            return Fail(error, fail + "not following the symlink " + QuoteName(next) +
                                   ": it lies in the sticky, world-writable folder " +
                                   QuoteName(folderPath) +
                                   " and belongs to neither this user nor the folder's owner "
                                   "(the kernel's protected_symlinks rule)");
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

// Test hook: the file system has no unnamed files.
bool UnnamedFilesDisabled() {
    return std::getenv("VORNSWPROC_TEST_NAMED_TEMPORARIES") != nullptr;
}

// A new name for a temporary beside `target`: short, so that any name the
// folder takes leaves room for it.
std::string TemporaryTemplate(const std::string& target) {
    return (target.find('/') == std::string::npos ? std::string(".") : FolderOf(target)) +
           "/.vornswproc-XXXXXX";
}

// Links an unnamed file (O_TMPFILE) under `name`: through its descriptor
// where the process may (CAP_DAC_READ_SEARCH), else through /proc.
int LinkDescriptor(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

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

OutputFile::~OutputFile() {
    Abort();
}

bool OutputFile::Open(const std::string& path, std::string* error) {
    Abort();
    path_ = OutputName(path);
    OutputTarget target;
    if (!ResolveOutput(path, &target, error)) return false;
    switch (target.kind) {
        case OutputTarget::Directory:
            errno = EISDIR;
            return Fail(error, "cannot write " + path_ + ": " + Errno());
        case OutputTarget::Descriptor:
        case OutputTarget::Special: return OpenDirect(target, error);
        case OutputTarget::New:
        case OutputTarget::Regular: return OpenTemporary(target, error);
    }
    return false;
}

bool OutputFile::OpenTemporary(const OutputTarget& target, std::string* error) {
    target_ = target.path;
    const std::string folder =
        target.path.find('/') == std::string::npos ? std::string(".") : FolderOf(target.path);
    {
        BlockEndingSignals blocked;
        // An unnamed file needs no removal: a kill at any moment leaves
        // nothing. It is linked in through /proc where the process lacks the
        // capability to link a descriptor itself.
        if (!UnnamedFilesDisabled() && ::access("/proc/self/fd", X_OK) == 0)
            fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else {
            std::string templ = TemporaryTemplate(target.path);
            std::vector<char> name(templ.begin(), templ.end());
            name.push_back('\0');
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ < 0) return Fail(error, "cannot write " + path_ + ": " + Errno());
            tempPath_ = name.data();
        }
        owned_ = true;
        // Test hook: the process stops with the file made and not yet
        // recorded, so that a test can send a signal at exactly this point.
        if (std::getenv("VORNSWPROC_TEST_STOP_IN_OPEN") != nullptr) ::raise(SIGSTOP);
        if (!tempPath_.empty()) RememberTemp(tempPath_);
    }
    if (target.kind == OutputTarget::Regular) {
        // The replacement keeps the old file's owner where this process may
        // give it (its group alone otherwise), then its permission bits:
        // chown clears the set-ID bits, and they are not given back, since
        // the new content is not what was trusted with them.
        const struct stat& st = target.st;
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd_, st.st_uid, st.st_gid) != 0 && st.st_gid != ::getegid() &&
            ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
            // Neither could be given: the file keeps this process's owner.
        }
        ::fchmod(fd_, st.st_mode & 01777);
    } else {
        // Created private; given the usual mode under umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool OutputFile::OpenDirect(const OutputTarget& target, std::string* error) {
    direct_ = true;
    if (target.kind == OutputTarget::Descriptor) {
        fd_ = target.fd;
        owned_ = false;
        return true;
    }
    // No O_CREAT: if the node went away, nothing is made in its place.
    fd_ = S_ISSOCK(target.st.st_mode) ? ConnectSocket(target.path)
                                      : ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail(error, "cannot write " + path_ + ": " + Errno());
    owned_ = true;
    return true;
}

bool OutputFile::Broken(const std::string& reason, std::string* error) {
    Abort();
    *error = "cannot write " + path_ + ": " + reason;
    return false;
}

bool OutputFile::Write(const uint8_t* data, size_t size, std::string* error) {
    return Write(data, size, nullptr, 0, error);
}

bool OutputFile::Write(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize,
                       std::string* error) {
    if (fd_ < 0) return Broken("not open", error);
    struct iovec pieces[2] = {{const_cast<uint8_t*>(a), aSize}, {const_cast<uint8_t*>(b), bSize}};
    if (!WriteAll(fd_, pieces, bSize == 0 ? 1 : 2)) return Broken(Errno(), error);
    return true;
}

bool OutputFile::Close(std::string* error) {
    if (fd_ < 0) return closed_ ? true : Broken("not open", error);
    closed_ = true;
    if (unnamed_) return true;  // linked by its descriptor on Commit
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0) return Broken(Errno(), error);
    return true;
}

// Puts the unnamed file in place: linked straight under its name when that
// is still free, else under a temporary name renamed over the old file.
bool OutputFile::LinkUnnamed(std::string* error) {
    if (LinkDescriptor(fd_, target_) == 0) return true;
    if (errno != EEXIST) return Broken(Errno(), error);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryTemplate(target_);
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        uint32_t seed = uint32_t(::getpid()) * 2654435761u ^ uint32_t(attempt) * 40503u ^
                        uint32_t(reinterpret_cast<uintptr_t>(this));
        for (size_t i = name.size() - 6; i < name.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            name[i] = kLetters[(seed >> 16) % 36];
        }
        if (LinkDescriptor(fd_, name) != 0) {
            if (errno == EEXIST) continue;
            return Broken(Errno(), error);
        }
        if (::rename(name.c_str(), target_.c_str()) != 0) {
            const int saved = errno;
            ::unlink(name.c_str());
            errno = saved;
            return Broken(Errno(), error);
        }
        return true;
    }
    return Broken(std::strerror(EEXIST), error);
}

bool OutputFile::Commit(std::string* error) {
    if (!Close(error)) return false;
    closed_ = false;
    if (direct_) return true;
    {
        // No signal between putting the file in place and recording that it
        // is: the message of a signal after that names it.
        BlockEndingSignals blocked;
        if (unnamed_) {
            if (!LinkUnnamed(error)) return false;
            unnamed_ = false;
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0) return Fail(error, "cannot write " + path_ + ": " + Errno());
        } else if (!tempPath_.empty()) {
            if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Broken(Errno(), error);
            ForgetTemp(tempPath_);
            tempPath_.clear();
        }
        RememberCommitted(path_);
    }
    // Test hook: the process stops with the output in place, so that a test
    // can send a signal after the commit.
    if (std::getenv("VORNSWPROC_TEST_STOP_AFTER_COMMIT") != nullptr) ::raise(SIGSTOP);
    return true;
}

void OutputFile::Abort() {
    closed_ = false;
    unnamed_ = false;  // an unnamed file goes with its descriptor
    if (fd_ >= 0) {
        if (owned_) ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        // Removed before it is forgotten: a signal in between removes it again, harmlessly.
        ::unlink(tempPath_.c_str());
        ForgetTemp(tempPath_);
        tempPath_.clear();
    }
}

void HandleSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempAndExit;
    sigemptyset(&action.sa_mask);
    for (int signo : kEndingSignals) sigaddset(&action.sa_mask, signo);
    for (int signo : kEndingSignals) {
        // A signal ignored by whoever started the tool (nohup, a background
        // job) stays ignored.
        struct sigaction inherited;
        if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signo, &action, nullptr);
    }
    // A reader that goes away makes writes fail with EPIPE, handled as any
    // write error, instead of killing the process with temporary files left.
    ::signal(SIGPIPE, SIG_IGN);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data,
                         std::string* error) {
    OutputFile file;
    return file.Open(path, error) && file.Write(data.data(), data.size(), error) &&
           file.Commit(error);
}

bool WriteFilesAtomically(const std::vector<NamedBytes>& files, std::string* error) {
    std::vector<OutputFile> outputs(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (!outputs[i].Open(files[i].path, error) ||
            !outputs[i].Write(files[i].bytes.data(), files[i].bytes.size(), error) ||
            !outputs[i].Close(error))
            return false;
    for (OutputFile& output : outputs)
        if (!output.Commit(error)) return false;
    return true;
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
    const bool clean = std::ferror(stdout) == 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (flushed && clean && closed) return true;
    if (reason == 0) reason = errno;
    *error = "cannot write standard output: " +
             std::string(reason != 0 ? std::strerror(reason) : "write error");
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CheckFolderCanBeCreated(const std::string& dir, std::string* error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return Fail(error, "cannot write report: " + QuoteName(dir) + " is not a directory");
        if (::access(dir.c_str(), W_OK | X_OK) != 0)
            return Fail(error, "cannot write report into " + QuoteName(dir) + ": " + Errno());
        return true;
    }
    if (errno != ENOENT)
        return Fail(error, "cannot create report directory " + QuoteName(dir) + ": " + Errno());
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string parent = Dirname(trimmed);
    const std::string fail = "cannot create report directory " + QuoteName(dir) + ": ";
    if (::stat(parent.c_str(), &st) != 0) return Fail(error, fail + Errno());
    if (!S_ISDIR(st.st_mode)) return Fail(error, fail + std::strerror(ENOTDIR));
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return Fail(error, fail + Errno());
    return true;
}

}  // namespace VornTool

namespace VornTool {
namespace {

// The absolute path that `path` names once symlinks, "." and ".." are
// resolved, for a path that does not exist yet too (its deepest existing
// folder resolved, the rest appended).
std::string CanonicalPath(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    const std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    std::string dir = CanonicalPath(Dirname(trimmed));
    if (base == "." || base.empty()) return dir;
    if (base == "..") return Dirname(dir);
    return (dir == "/" ? "" : dir) + "/" + base;
}

// What a declared path is, to compare it with the others.
struct Identity {
    bool hasInode = false;
    struct stat st {};
    std::string path;  // resolved; empty for the standard streams and descriptors
    bool isCharDevice = false;
};

bool Same(const Identity& a, const Identity& b) {
    if (a.hasInode && b.hasInode) return SameFile(a.st, b.st);
    return !a.path.empty() && a.path == b.path;
}

// An input worth protecting: a regular file. False for anything else.
bool InputIdentity(const std::string& path, Identity* id) {
    const bool found = IsStdStream(path) ? ::fstat(STDIN_FILENO, &id->st) == 0
                                         : ::stat(path.c_str(), &id->st) == 0;
    if (!found || !S_ISREG(id->st.st_mode)) return false;
    id->hasInode = true;
    if (!IsStdStream(path)) id->path = CanonicalPath(path);
    return true;
}

Identity OutputIdentity(const OutputTarget& target) {
    Identity id;
    if (target.kind == OutputTarget::Descriptor) {
        // Whatever the descriptor holds: a file, a pipe, a terminal.
        id.hasInode = true;
        id.st = target.st;
        id.isCharDevice = S_ISCHR(target.st.st_mode);
        return id;
    }
    id.path = CanonicalPath(target.path);
    if (target.kind != OutputTarget::New) {
        id.hasInode = true;
        id.st = target.st;
        id.isCharDevice = S_ISCHR(target.st.st_mode);
    }
    return id;
}

}  // namespace

void OutputPlan::Input(const std::string& path) {
    inputs_.push_back(path);
}

void OutputPlan::Output(const std::string& path, const std::string& option, bool mayBeInput) {
    outputs_.push_back(Entry{path, option, mayBeInput, ""});
}

void OutputPlan::Folder(const std::string& dir, const std::string& option,
                        const std::vector<std::string>& names) {
    folders_.emplace_back(dir, option);
    const std::string prefix = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
    for (const std::string& name : names)
        outputs_.push_back(Entry{prefix + name, option, false, dir});
}

int OutputPlan::Check(std::string* error) const {
    // A folder where a file of the run is to be written would take its
    // place, or fail once that file is written: refused before any work.
    for (const auto& folder : folders_) {
        std::string dir = folder.first;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        const std::string at = CanonicalPath(dir);
        for (const Entry& e : outputs_) {
            if (!e.folder.empty() || IsStdStream(e.path) || CanonicalPath(e.path) != at) continue;
            *error = folder.second + " " + folder.first + " is " +
                     (e.option.empty() ? "the output " : e.option + " ") + e.path + "; give " +
                     folder.second + " a folder of its own";
            return kExitUsage;
        }
    }
    for (const auto& folder : folders_)
        if (!CheckFolderCanBeCreated(folder.first, error)) return kExitOutput;

    std::vector<OutputTarget> targets(outputs_.size());
    std::vector<Identity> ids(outputs_.size());
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (!ResolveOutput(outputs_[i].path, &targets[i], error)) return kExitOutput;
        if (targets[i].kind == OutputTarget::Directory) {
            errno = EISDIR;
            *error = "cannot write " + OutputName(outputs_[i].path) + ": " + Errno();
            return kExitOutput;
        }
        ids[i] = OutputIdentity(targets[i]);
    }
    auto name = [](const Entry& e) {
        const std::string path = OutputName(e.path);
        if (!e.folder.empty())
            return path + " (written by " + e.option + " " + QuoteName(e.folder) + ")";
        return e.option.empty() ? path : e.option + " " + path;
    };
    for (const std::string& input : inputs_) {
        Identity in;
        if (!InputIdentity(input, &in)) continue;
        for (size_t i = 0; i < outputs_.size(); ++i) {
            if (outputs_[i].mayBeInput || !Same(in, ids[i])) continue;
            const Entry& e = outputs_[i];
            const std::string hint = e.option.empty()   ? "give --overwrite to replace it"
                                     : e.folder.empty() ? "write it to another file"
                                                        : "give " + e.option + " another folder";
            *error = name(e) + " is the input file " + InputName(input) + "; " + hint;
            return kExitUsage;
        }
    }
    for (size_t i = 0; i < outputs_.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            // A terminal or /dev/null takes any number of writers.
            if (ids[i].isCharDevice || !Same(ids[i], ids[j])) continue;
            const std::string first = outputs_[j].option.empty()
                                          ? "the output " + OutputName(outputs_[j].path)
                                          : name(outputs_[j]);
            *error = name(outputs_[i]) + " is the same file as " + first +
                     "; give each output its own file";
            return kExitUsage;
        }
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const OutputTarget& t = targets[i];
        // A report's files are checked with their folder, which may not exist yet.
        if (!outputs_[i].folder.empty()) continue;
        if (t.kind != OutputTarget::New && t.kind != OutputTarget::Regular) continue;
        if (::access(Dirname(t.path).c_str(), W_OK | X_OK) != 0) {
            *error = "cannot write " + OutputName(outputs_[i].path) + ": " + Errno();
            return kExitOutput;
        }
    }
    return kExitOk;
}

}  // namespace VornTool
