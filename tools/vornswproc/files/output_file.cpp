#include "files/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/output_signals.h"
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

// The folder that holds `path` once resolved, as Dirname gives it.
std::string FolderOf(const std::string& resolved) {
    return resolved.empty() ? "/" : Dirname(resolved);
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

bool EnsureOutputFolder(const std::string& dir, const std::string& what, std::string* error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = "cannot write " + what + ": " + QuoteName(dir) + " is not a directory";
        return false;
    }
    if (::mkdir(dir.c_str(), 0777) != 0) {
        *error =
            "cannot create " + what + " directory " + QuoteName(dir) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace VornTool
