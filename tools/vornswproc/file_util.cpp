#include "file_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VornTool {
namespace {

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string Errno() {
    return std::strerror(errno);
}

// The temporary file a signal handler must remove: a fixed buffer, since a
// handler may only read memory and call async-signal-safe functions.
char gPendingTemp[4096];
volatile sig_atomic_t gHasPendingTemp = 0;

void RememberTemp(const std::string& path) {
    if (path.size() >= sizeof gPendingTemp) return;
    gHasPendingTemp = 0;
    std::memcpy(gPendingTemp, path.c_str(), path.size() + 1);
    gHasPendingTemp = 1;
}

void ForgetTemp() {
    gHasPendingTemp = 0;
}

extern "C" void RemoveTempAndExit(int signo) {
    if (gHasPendingTemp) ::unlink(gPendingTemp);
    ::_exit(128 + signo);
}

}  // namespace

bool FileSize(const std::string& path, uint64_t* size, std::string* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Fail(error, "cannot open " + path + ": " + Errno());
    if (!S_ISREG(st.st_mode)) return Fail(error, path + " is not a regular file");
    *size = uint64_t(st.st_size);
    return true;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* out,
                   std::string* error) {
    uint64_t size = 0;
    if (!FileSize(path, &size, error)) return false;
    if (size > maxBytes)
        return Fail(error, path + " is " + std::to_string(size) + " bytes, above the limit of " +
                               std::to_string(maxBytes));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Fail(error, "cannot open " + path + ": " + Errno());
    out->resize(size_t(size));
    const size_t got = size == 0 ? 0 : std::fread(out->data(), 1, out->size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got != out->size())
        return Fail(error, "cannot read " + path + (failed ? ": " + Errno() : ": short read"));
    return true;
}

AtomicFile::~AtomicFile() {
    Abort();
}

bool AtomicFile::Open(const std::string& path, std::string* error) {
    Abort();
    path_ = path;
    std::string templ = path + ".tmp.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, "cannot write " + path + ": " + Errno());
    tempPath_ = name.data();
    RememberTemp(tempPath_);
    // mkstemp creates the file private; give it the usual mode under umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        Abort();
        return Fail(error, "cannot write " + path + ": " + Errno());
    }
    return true;
}

bool AtomicFile::Write(const uint8_t* data, size_t size, std::string* error) {
    if (file_ == nullptr) return Fail(error, "cannot write " + path_ + ": not open");
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        const std::string reason = Errno();
        Abort();
        return Fail(error, "cannot write " + path_ + ": " + reason);
    }
    return true;
}

bool AtomicFile::Commit(std::string* error) {
    if (file_ == nullptr) return Fail(error, "cannot write " + path_ + ": not open");
    const bool flushed = std::fflush(file_) == 0;
    const std::string reason = Errno();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        Abort();
        return Fail(error, "cannot write " + path_ + ": " + reason);
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const std::string why = Errno();
        Abort();
        return Fail(error, "cannot write " + path_ + ": " + why);
    }
    ForgetTemp();
    tempPath_.clear();
    return true;
}

void AtomicFile::Abort() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        ForgetTemp();
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void RemoveTemporaryOnSignal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempAndExit;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signo, &action, nullptr);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data,
                         std::string* error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(data.data(), data.size(), error) &&
           file.Commit(error);
}

}  // namespace VornTool
