/*
 * Collects the inputs, outputs and output folders a run declares, then decides in one pass whether
 * they can coexist and be written. Input, Output and Folder only record, so they must all be
 * called before Check. Check resolves each output to a target and an identity, compares those with
 * the inputs and with each other, and tests folder permissions. It stops at the first problem,
 * returning kExitUsage for paths that clash and kExitOutput for paths that cannot be written.
 */
#include "files/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/exit_codes.h"
#include "files/output_target.h"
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

// An existing folder must allow new entries, which takes both write and search permission. A
// missing one passes only if its immediate parent exists and allows the same, because
// EnsureOutputFolder makes a single level: for "a/b" with "a" missing, this fails.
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
    // Without trailing slashes, "a/b//" is taken as "a/b", so the parent is "a"; a lone "/" is
    // kept.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string parent = Dirname(trimmed);
    const std::string fail = "cannot create report directory " + QuoteName(dir) + ": ";
    if (::stat(parent.c_str(), &st) != 0) return Fail(error, fail + Errno());
    if (!S_ISDIR(st.st_mode)) return Fail(error, fail + std::strerror(ENOTDIR));
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return Fail(error, fail + Errno());
    return true;
}

namespace {

// The absolute path that `path` names once symlinks, "." and ".." are
// resolved, for a path that does not exist yet too (its deepest existing
// folder resolved, the rest appended).
std::string CanonicalPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to be freed here.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    const std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    // Recurses towards the root until a folder resolves, then appends the names on the way back.
    // If only /srv exists, "/srv/x/y" resolves /srv, then gives /srv/x and /srv/x/y.
    std::string dir = CanonicalPath(Dirname(trimmed));
    if (base == "." || base.empty()) return dir;
    // The step up is taken on the resolved folder, so "/srv/x/.." gives /srv even when x does not
    // exist.
    if (base == "..") return Dirname(dir);
    return (dir == "/" ? "" : dir) + "/" + base;
}

// What a declared path is, to compare it with the others.
struct Identity {
    // The stat data means something only when this is set; an output still to be created has just
    // a path.
    bool hasInode = false;
    struct stat st {};
    std::string path;  // resolved; empty for the standard streams and descriptors
    bool isCharDevice = false;
};

// Inodes decide when both sides have one, so hard links and different spellings of one file match.
// Otherwise resolved paths are compared, and an empty path matches nothing.
bool Same(const Identity& a, const Identity& b) {
    if (a.hasInode && b.hasInode) return SameFile(a.st, b.st);
    return !a.path.empty() && a.path == b.path;
}

// An input worth protecting: a regular file. False for anything else.
bool InputIdentity(const std::string& path, Identity* id) {
    // Standard input is examined through its descriptor, so a file redirected into it is protected
    // as well. The path then stays empty and the inode alone identifies it.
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
    // Resolved even for a new file, since that is all two outputs naming the same missing file can
    // be matched by.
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

// An empty option marks an output that messages call "the output". The mayBeInput flag lifts only
// the comparison with inputs; a clash with another output is still refused.
void OutputPlan::Output(const std::string& path, const std::string& option, bool mayBeInput) {
    outputs_.push_back(Entry{path, option, mayBeInput, ""});
}

// Each name becomes an output of its own that remembers its folder, so it takes part in the clash
// checks, while permissions are checked once on the folder.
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
            // Only outputs given by themselves count here, as a folder's own files lie inside it.
            // A folder "out/" and an output "./out" clash even when neither exists, because both
            // resolve to the same path.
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
    // Runs parallel to outputs_, as does targets: index i means the same output in all three.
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
        // Missing, unreadable or non-regular inputs are passed over here, since there is no file
        // content to protect.
        if (!InputIdentity(input, &in)) continue;
        for (size_t i = 0; i < outputs_.size(); ++i) {
            if (outputs_[i].mayBeInput || !Same(in, ids[i])) continue;
            const Entry& e = outputs_[i];
            // The advice follows the kind of output: the main one, one given by an option, or a
            // file inside a folder.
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
        // Devices, pipes and descriptors are written in place and need nothing from their folder.
        if (t.kind != OutputTarget::New && t.kind != OutputTarget::Regular) continue;
        // A regular file is replaced through a new one put beside it, so what counts is the
        // folder's permission: a read-only file in a writable folder passes.
        if (::access(Dirname(t.path).c_str(), W_OK | X_OK) != 0) {
            *error = "cannot write " + OutputName(outputs_[i].path) + ": " + Errno();
            return kExitOutput;
        }
    }
    return kExitOk;
}

}  // namespace VornTool
