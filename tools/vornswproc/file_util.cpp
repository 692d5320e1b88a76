/*
 * Opens, reads and writes files on POSIX, with "-" standing for standard input or output.
 * InputFile reads regular files and streams across short reads and signals. OutputFile asks
 * ResolveOutput what a path is, then writes either straight to it (stdout, devices, pipes,
 * sockets) or to a temporary file beside the target, which Commit renames into place and Abort
 * removes. The names of live temporaries are also kept in fixed slots, where the handler set by
 * RemoveTemporaryOnSignal finds them. An output is opened, written and then committed; without the
 * Commit, its destructor discards the temporary.
 */
#include "file_util.h"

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
#include <cstring>

namespace VornTool {
namespace {

// Returns false so that a failing step can set its message and leave in one statement.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Reads errno as it stands, so call it before anything that may change it, such as close or
// unlink.
std::string Errno() {
    return std::strerror(errno);
}

std::string InputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard input") : path;
}

// The folder part of a path: "." for a bare name.
std::string Dirname(const std::string& path) {
    // For example out/a.png gives out, /a.png gives / and a.png gives a dot. A trailing slash is
    // not skipped: out/ gives out.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The temporary files a signal handler must remove: fixed buffers, since a
// handler may only read memory and call async-signal-safe functions. A run
// holds a few outputs open at once (a sequence and its statistics tables).
constexpr int kPendingSlots = 4;
char gPendingTemp[kPendingSlots][4096];
volatile sig_atomic_t gHasPendingTemp[kPendingSlots] = {};

void RememberTemp(const std::string& path) {
    // The slot must also hold the terminating zero, so 4095 characters fit. A longer path, or a
    // fifth temporary at once, is written and renamed as usual but is not known to the signal
    // handler.
    if (path.size() >= sizeof gPendingTemp[0]) return;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (gHasPendingTemp[i]) continue;
        // The name is copied before the flag goes up, since the handler takes a raised flag to
        // mean a complete path.
        std::memcpy(gPendingTemp[i], path.c_str(), path.size() + 1);
        gHasPendingTemp[i] = 1;
        return;
    }
}

void ForgetTemp(const std::string& path) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i] && path == gPendingTemp[i]) gHasPendingTemp[i] = 0;
}

// Both unlink and _exit are async-signal-safe; _exit runs no destructors and flushes no stdio
// buffers. The exit code follows the shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives
// 143.
extern "C" void RemoveTempAndExit(int signo) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i]) ::unlink(gPendingTemp[i]);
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
        // Skips the pieces written in full, then moves into the partly written one. With pieces of
        // 10 and 20 bytes and 15 written, the first is dropped, 5 are left over, and the second
        // goes on from its byte 5 with 15 to go. The >= also drops empty pieces, so the loop ends.
        // The caller's array is changed on the way.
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
    // The terminating zero needs room too. errno is set by hand so that OpenDirect can report this
    // like a failed system call.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and the caller needs the reason connect failed.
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

// ---- Inputs ------------------------------------------------------------------

InputFile::~InputFile() {
    // Standard input is not owned and stays open.
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (IsStdStream(path)) {
        fd_ = STDIN_FILENO;
        owned_ = false;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Fail(error, "cannot open " + path + ": " + Errno());
        owned_ = true;
    }
    if (::fstat(fd_, &stat_) != 0)
        return Fail(error, "cannot open " + InputName(path) + ": " + Errno());
    // open() accepts a directory for reading, so it is refused here and not at the first read.
    if (S_ISDIR(stat_.st_mode)) return Fail(error, InputName(path) + " is a directory");
    // A pipe's default 64 KiB makes a frame take dozens of wake-ups of
    // reader and writer; a larger one (where permitted) roughly halves them.
    if (S_ISFIFO(stat_.st_mode)) (void)::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    return true;
}

bool InputFile::Read(uint8_t* data, size_t size, size_t* got, std::string* error, int cancelFd) {
    // Returns true with *got below size when the input ended early. False with a message is a read
    // error, false with an empty message is a cancel; in both cases *got says how many bytes had
    // arrived.
    size_t done = 0;
    while (done < size) {
        // Only inputs that are not regular files are polled; a negative cancelFd turns the cancel
        // off and the reads simply block.
        if (cancelFd >= 0 && !IsRegular()) {
            // A producer may stall: wait for its data or for the cancel.
            pollfd waits[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                *got = done;
                return Fail(error, "cannot read " + InputName(path_) + ": " + Errno());
            }
            // Looked at before the data, so a cancel wins even when input is ready. Any event on
            // the descriptor counts, a hang-up included.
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
        // The size is checked before the buffer is allocated.
        if (Size() > maxBytes)
            return Fail(error, name + " is " + std::to_string(Size()) +
                                   " bytes, above the limit of " + std::to_string(maxBytes));
        out->resize(size_t(Size()));
        size_t got = 0;
        if (!Read(out->data(), out->size(), &got, error)) return false;
        // Fewer bytes than the size seen at Open means that the file shrank in the meantime.
        if (got != out->size()) return Fail(error, "cannot read " + name + ": short read");
        return true;
    }
    // A stream: read in growing steps, one byte past the limit to see it.
    out->clear();
    size_t filled = 0;
    for (;;) {
        // The buffer goes 64 KiB, 128 KiB, 256 KiB and so on, capped one past the limit. With a
        // limit of 100000 the second step stops at 100001: a stream of exactly 100000 bytes leaves
        // it one short and passes, a longer one fills it and is refused.
        const size_t want = std::max<size_t>(size_t(1) << 16, out->size());
        const size_t cap = size_t(std::min<uint64_t>(maxBytes + 1, filled + want));
        out->resize(cap);
        size_t got = 0;
        if (!Read(out->data() + filled, cap - filled, &got, error)) return false;
        filled += got;
        if (filled > maxBytes)
            return Fail(error,
                        name + " is above the limit of " + std::to_string(maxBytes) + " bytes");
        // Read stops short only at the end of the input.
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

bool ResolveOutput(const std::string& path, OutputTarget* target, std::string* error) {
    if (IsStdStream(path)) {
        target->kind = OutputTarget::Stdout;
        target->path = path;
        return true;
    }
    std::string p = path;
    // Symlinks are followed by hand, so that the later rename replaces the file a link points to
    // and not the link itself. A loop of links uses up the 40 hops and ends as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            // A missing name is a new file. This also covers a dangling link, whose target is then
            // created.
            if (errno != ENOENT) return Fail(error, "cannot write " + path + ": " + Errno());
            target->kind = OutputTarget::New;
            target->path = p;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            // Some file systems report a link's size as 0, hence PATH_MAX. The extra byte shows a
            // link that grew after lstat: readlink then fills the whole buffer.
            std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
            if (n < 0) return Fail(error, "cannot write " + path + ": " + Errno());
            if (size_t(n) >= link.size())
                return Fail(error, "cannot write " + path + ": symlink changed while read");
            const std::string to(link.data(), size_t(n));
            // A relative link counts from the folder that holds it: out/a pointing to b/c becomes
            // out/b/c.
            p = !to.empty() && to[0] == '/' ? to : Dirname(p) + "/" + to;
            continue;
        }
        target->path = p;
        target->st = st;
        target->kind = S_ISDIR(st.st_mode)   ? OutputTarget::Directory
                       : S_ISREG(st.st_mode) ? OutputTarget::Regular
                                             : OutputTarget::Special;
        return true;
    }
    errno = ELOOP;
    return Fail(error, "cannot write " + path + ": " + Errno());
}

OutputFile::~OutputFile() {
    Abort();
}

bool OutputFile::Open(const std::string& path, std::string* error) {
    // Opening again discards an earlier output that was not committed.
    Abort();
    path_ = path;
    OutputTarget target;
    if (!ResolveOutput(path, &target, error)) return false;
    switch (target.kind) {
        case OutputTarget::Directory:
            // Set by hand to get the system's own wording for the message.
            errno = EISDIR;
            return Fail(error, "cannot write " + path + ": " + Errno());
        case OutputTarget::Stdout:
        case OutputTarget::Special: return OpenDirect(target, error);
        case OutputTarget::New:
        case OutputTarget::Regular: return OpenTemporary(target, error);
    }
    return false;
}

bool OutputFile::OpenTemporary(const OutputTarget& target, std::string* error) {
    target_ = target.path;
    // The temporary lies in the target's folder because rename cannot cross file systems.
    std::string templ = target.path + ".tmp.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    // mkostemp writes the final name into this buffer, so it must be writable and end in a zero.
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(error, "cannot write " + path_ + ": " + Errno());
    owned_ = true;
    tempPath_ = name.data();
    RememberTemp(tempPath_);
    if (target.kind == OutputTarget::Regular) {
        // The replacement keeps the old file's owner where this process may
        // give it (its group alone otherwise), then its mode: chown clears
        // the set-id bits, so the mode comes second.
        const struct stat& st = target.st;
        // Asks for owner and group together; if that is refused and the group differs, for the
        // group alone, where uid_t(-1) leaves the owner as it is.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd_, st.st_uid, st.st_gid) != 0 && st.st_gid != ::getegid() &&
            ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
            // Neither could be given: the file keeps this process's owner.
        }
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        // mkstemp creates the file private; give it the usual mode under umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool OutputFile::OpenDirect(const OutputTarget& target, std::string* error) {
    // Here tempPath_ stays empty, so Commit has nothing to rename and Abort cannot take back bytes
    // already written.
    direct_ = true;
    if (target.kind == OutputTarget::Stdout) {
        fd_ = STDOUT_FILENO;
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

// The reason comes as finished text because Abort closes and unlinks, which may change errno.
// Afterwards the output is closed, and a further Write or Commit fails as "not open".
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
    // iovec has no const form, but writev only reads from the pieces.
    struct iovec pieces[2] = {{const_cast<uint8_t*>(a), aSize}, {const_cast<uint8_t*>(b), bSize}};
    // An empty second piece is left out; the single-buffer Write passes a null one this way.
    if (!WriteAll(fd_, pieces, bSize == 0 ? 1 : 2)) return Broken(Errno(), error);
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (fd_ < 0) return Broken("not open", error);
    const int fd = fd_;
    // Cleared before the close, so that Abort, reached through Broken, does not close the same
    // descriptor twice.
    fd_ = -1;
    // Some file systems report a failed write only at close, so this is checked before the rename
    // can replace the old file.
    if (owned_ && ::close(fd) != 0) return Broken(Errno(), error);
    if (!tempPath_.empty()) {
        // rename swaps the new file in as one step. If it fails, tempPath_ is still set and Broken
        // removes the temporary.
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Broken(Errno(), error);
        ForgetTemp(tempPath_);
        // Without this the destructor's Abort would try to unlink a name that is no longer this
        // object's.
        tempPath_.clear();
    }
    return true;
}

// Each part is reset once it is undone, so calling this again, or after a Commit, does nothing.
void OutputFile::Abort() {
    if (fd_ >= 0) {
        if (owned_) ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ForgetTemp(tempPath_);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

// The handler reads the slots when the signal arrives, so temporaries remembered before this call
// are covered as well.
void RemoveTemporaryOnSignal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempAndExit;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signo, &action, nullptr);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data,
                         std::string* error) {
    // One rename replaces a regular file or makes a new one; to standard output or a device the
    // bytes go directly. On failure Write and Commit have already cleaned up.
    OutputFile file;
    return file.Open(path, error) && file.Write(data.data(), data.size(), error) &&
           file.Commit(error);
}

// Device and inode together identify a file, so hard links and different spellings of one path
// compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only checks; nothing is created. An existing folder must be writable and searchable, and for a
// missing one the same is asked of its parent.
bool CheckFolderCanBeCreated(const std::string& dir, std::string* error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return Fail(error, "cannot write report: " + dir + " is not a directory");
        if (::access(dir.c_str(), W_OK | X_OK) != 0)
            return Fail(error, "cannot write report into " + dir + ": " + Errno());
        return true;
    }
    if (errno != ENOENT)
        return Fail(error, "cannot create report directory " + dir + ": " + Errno());
    // Without the trimming, Dirname of out/rep/ would be out/rep, the missing folder itself, and
    // not its parent out. A lone / is kept.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string parent = Dirname(trimmed);
    const std::string fail = "cannot create report directory " + dir + ": ";
    // Only the last level may be missing: for out/a/b this fails when out/a does not exist.
    if (::stat(parent.c_str(), &st) != 0) return Fail(error, fail + Errno());
    if (!S_ISDIR(st.st_mode)) return Fail(error, fail + std::strerror(ENOTDIR));
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return Fail(error, fail + Errno());
    return true;
}

}  // namespace VornTool
