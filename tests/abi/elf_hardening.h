// What readelf and objdump show of a built ELF file's hardening: RELRO and
// immediate binding, the stack protector, the landing pads at the entry of
// its functions, return-address signing, and its segments.
#ifndef VORN_TESTS_ABI_ELF_HARDENING_H
#define VORN_TESTS_ABI_ELF_HARDENING_H

#include <cstdint>
#include <string>
#include <vector>

namespace VornAbi {

struct ElfHardening {
    std::string error;  // a tool that could not be run or printed nothing usable

    bool relro = false;           // a PT_GNU_RELRO segment
    bool bindNow = false;         // DF_BIND_NOW or DF_1_NOW
    bool stackProtector = false;  // imports __stack_chk_fail
    bool executableStack = true;  // PT_GNU_STACK missing or with X
    std::vector<uint64_t> loadAlignments;

    // Functions checked for a landing pad at their entry: every function
    // symbol of the file's own code that is not local, and every function
    // whose address the file stores in its data (function-pointer tables,
    // vtables), except the C runtime start files' (elf_hardening.cpp).
    size_t functionsChecked = 0;
    std::vector<std::string> functionsWithoutLandingPad;
    // Functions whose first instruction signs the return address (paciasp).
    size_t functionsSigningReturn = 0;
};

// The landing pad each architecture's indirect branches need at a function
// entry: endbr64 on x86-64; on arm64 "bti c", or paciasp, which is one too.
enum class Isa { X86_64, Arm64 };

ElfHardening ReadElfHardening(const std::string& readelf, const std::string& objdump,
                              const std::string& file, Isa isa);

// The file's DT_RPATH and DT_RUNPATH strings, as readelf -dW shows them;
// false with a message when readelf gave nothing.
bool ReadSearchPaths(const std::string& readelf, const std::string& file,
                     std::vector<std::string>* paths, std::string* error);

// The elements of those search paths that make the loader look where the
// program is run from: empty ("a::b", a trailing ':') or relative ("lib",
// "../lib"). Absolute paths and ones starting with $ORIGIN are safe.
std::vector<std::string> UnsafeSearchPathElements(const std::vector<std::string>& paths);

}  // namespace VornAbi

#endif  // VORN_TESTS_ABI_ELF_HARDENING_H
