// Every file a run writes, declared before any work and checked together,
// and the report folder a run may create.
#ifndef VORNSWPROC_OUTPUT_PLAN_H
#define VORNSWPROC_OUTPUT_PLAN_H

#include <string>
#include <utility>
#include <vector>

namespace VornTool {

// Every file a run writes, declared before any work and checked together:
// no output may be an input (same device and inode, or the same path once
// symlinks and folders are resolved), another output, or a file the
// report writes; each must be writable as OutputFile writes it.
class OutputPlan {
public:
    // A file the run reads ("-": standard input). Only regular files are
    // protected: a terminal or FIFO that is both is no file to lose.
    void Input(const std::string& path);
    // A file the run writes ("-": standard output). `option` names it in
    // messages ("--csv", or empty for OUT); mayBeInput lets it be an input
    // (--overwrite).
    void Output(const std::string& path, const std::string& option, bool mayBeInput = false);
    // A folder the run creates if missing, and the names it writes there.
    void Folder(const std::string& dir, const std::string& option,
                const std::vector<std::string>& names);
    // kExitOk, or kExitUsage (an output is an input or another output) or
    // kExitOutput (an output cannot be written) with a message.
    int Check(std::string* error) const;

private:
    struct Entry {
        std::string path;
        std::string option;
        bool mayBeInput = false;
        std::string folder;  // non-empty for the files of a declared folder
    };
    std::vector<std::string> inputs_;
    std::vector<Entry> outputs_;
    std::vector<std::pair<std::string, std::string>> folders_;  // dir, option
};

// Whether a folder exists or can be created (its parent is a writable
// folder), without creating it. False with a message otherwise.
bool CheckFolderCanBeCreated(const std::string& dir, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_OUTPUT_PLAN_H
