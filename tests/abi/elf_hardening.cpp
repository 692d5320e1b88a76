/*
 * Judges how an ELF file was hardened by reading the text that readelf and objdump print, and
 * separately lists its library search paths. ReadElfHardening collects the outputs first, then
 * hands each to a small line parser that skips lines of another shape. Symbols and relocations
 * decide which function addresses need a landing pad, and the disassembly shows what stands at
 * each; the address is the key that joins the three. ReadSearchPaths and UnsafeSearchPathElements
 * form a second, independent path: the first extracts the path strings, the second splits and
 * judges them.
 */
#include "elf_hardening.h"

#include <map>
#include <set>
#include <sstream>

#include "abi_description.h"

namespace VornAbi {
namespace {

// The C runtime's start files and libgcc's arm64 outline-atomics
// constructor, linked into every file (the constructor into programs):
// Debian builds them without landing pads, and the loader reaches _init,
// _fini and the init/fini array entries (frame_dummy,
// __do_global_dtors_aux, init_have_lse_atomics) through pointers all the
// same. They are not this project's code, and they are why the linker does
// not mark the files as IBT or BTI.
const std::set<std::string> kStartFileFunctions = {
    "_init",
    "_fini",
    "_start",
    "_dl_relocate_static_pie",
    "frame_dummy",
    "__do_global_dtors_aux",
    "register_tm_clones",
    "deregister_tm_clones",
    "call_weak_fn",
    "init_have_lse_atomics",
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Succeeds only if the whole text is one hex number, with or without 0x; overflow gives false. Use
// the value only on true, since text such as "10zz" stores 16 and still returns false.
bool ParseHex(const std::string& text, uint64_t* value) {
    if (text.empty()) return false;
    size_t used = 0;
    try {
        *value = std::stoull(text, &used, 16);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

// readelf -lW: the segment types, the stack's flags, the LOAD alignments.
void ReadSegments(const std::string& text, ElfHardening* out) {
    std::istringstream in(text);
    bool sawStack = false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        // Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg... Align
        if (w.size() < 8 || w[1].rfind("0x", 0) != 0) continue;
        if (w[0] == "GNU_RELRO") out->relro = true;
        if (w[0] == "GNU_STACK") {
            sawStack = true;
            std::string flags;
            // readelf prints flags with gaps, so "R E" arrives as two words. Joining the words
            // from index 6 up to the one before the alignment gives "RE", whatever the number of
            // pieces.
            for (size_t i = 6; i + 1 < w.size(); ++i) flags += w[i];
            out->executableStack = flags.find('E') != std::string::npos;
        }
        uint64_t align = 0;
        if (w[0] == "LOAD" && ParseHex(w.back().substr(2), &align))
            out->loadAlignments.push_back(align);
    }
    // A file without a GNU_STACK header is reported as having an executable stack, so missing
    // evidence does not count as a pass.
    if (!sawStack) out->executableStack = true;
}

// readelf -dW: DT_FLAGS with BIND_NOW, DT_FLAGS_1 with NOW, or DT_BIND_NOW.
bool ReadsBindNow(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("(BIND_NOW)") != std::string::npos) return true;
        if (line.find("(FLAGS)") != std::string::npos && line.find("BIND_NOW") != std::string::npos)
            return true;
        if (line.find("(FLAGS_1)") != std::string::npos) {
            const std::vector<std::string> w = Words(line);
            // Compares whole words, so "Flags: NOW PIE" matches while a longer flag name that
            // merely contains these letters does not.
            for (const std::string& word : w)
                if (word == "NOW") return true;
        }
    }
    return false;
}

// One symbol table entry at an address; several may share an address, which is why they are held
// in a multimap.
struct FunctionSymbol {
    std::string name;
    bool local = false;
};

// readelf -sW --wide (both symbol tables): every function symbol, by
// address for the defined ones. Num: Value Size Type Bind Vis [other] Ndx Name
void ReadFunctions(const std::string& text, std::multimap<uint64_t, FunctionSymbol>* defined,
                   std::set<std::string>* imported) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.size() < 8 || w[0].back() != ':' || w[3] != "FUNC") continue;
        std::string name = w.back();
        name = name.substr(0, name.find('@'));
        // Counted from the end, because the optional [other] column shifts everything after the
        // visibility.
        const std::string& ndx = w[w.size() - 2];
        if (ndx == "UND") {
            imported->insert(name);
            continue;
        }
        uint64_t address = 0;
        if (!ParseHex(w[1], &address) || address == 0) continue;
        defined->emplace(address, FunctionSymbol{name, w[4] == "LOCAL"});
    }
}

// readelf -rW: the code addresses the loader writes into the file's data
// (R_*_RELATIVE addends: function-pointer tables, vtables, init arrays).
std::set<uint64_t> ReadRelativeTargets(const std::string& text) {
    // A row of exactly four words is offset, info, type and addend, with no symbol columns.
    // Addends may point at data as well as code; ReadElfHardening keeps those that match a
    // function's address.
    std::set<uint64_t> targets;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.size() != 4 || w[2].find("_RELATIVE") == std::string::npos) continue;
        uint64_t addend = 0;
        if (ParseHex(w[3], &addend)) targets.insert(addend);
    }
    return targets;
}

// objdump -d (GNU or LLVM): the first instruction after each label, blanks
// collapsed ("endbr64", "bti c", "paciasp"). An instruction line is
// "  <hex address>:<blanks><instruction>".
std::map<uint64_t, std::string> ReadEntryInstructions(const std::string& text) {
    std::map<uint64_t, std::string> entries;
    std::istringstream in(text);
    uint64_t label = 0;
    bool pending = false;
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find(" <");
        if (open != std::string::npos && line.size() > 2 &&
            line.compare(line.size() - 2, 2, ">:") == 0) {
            // A label that does not parse clears pending, so the instructions below it are not
            // credited to the previous label.
            pending = ParseHex(line.substr(0, open), &label);
            continue;
        }
        if (!pending) continue;
        const size_t start = line.find_first_not_of(' ');
        const size_t colon = line.find(':');
        uint64_t address = 0;
        if (start == std::string::npos || colon == std::string::npos || colon <= start ||
            !ParseHex(line.substr(start, colon - start), &address))
            continue;
        std::string instruction;
        // Joining the words with single blanks turns a tab between mnemonic and operand into a
        // space, so the result can be compared with "bti c".
        for (const std::string& word : Words(line.substr(colon + 1)))
            instruction += (instruction.empty() ? "" : " ") + word;
        entries[label] = instruction;
        pending = false;
    }
    return entries;
}

// Tells whether an indirect call may land on this instruction. On arm64 paciasp and pacibsp act as
// landing pads themselves, while "bti j" is refused because it admits jumps, not calls.
bool IsLandingPad(const std::string& instruction, Isa isa) {
    if (isa == Isa::X86_64) return instruction == "endbr64";
    return instruction == "bti c" || instruction.rfind("bti jc", 0) == 0 ||
           instruction == "paciasp" || instruction == "pacibsp";
}

}  // namespace

ElfHardening ReadElfHardening(const std::string& readelf, const std::string& objdump,
                              const std::string& file, Isa isa) {
    ElfHardening out;
    const std::string quotedFile = ShellQuoted(file);
    const std::string segments = CommandOutput(ShellQuoted(readelf) + " -lW " + quotedFile);
    const std::string dynamic = CommandOutput(ShellQuoted(readelf) + " -dW " + quotedFile);
    const std::string symbols = CommandOutput(ShellQuoted(readelf) + " -sW " + quotedFile);
    const std::string relocations = CommandOutput(ShellQuoted(readelf) + " -rW " + quotedFile);
    const std::string code =
        CommandOutput(ShellQuoted(objdump) + " -d --no-show-raw-insn " + quotedFile);
    // Empty relocation output is not an error here: it just adds no pointer targets. On the error
    // path the other results keep their defaults, so callers must look at error first.
    if (segments.empty() || dynamic.empty() || symbols.empty() || code.empty()) {
        out.error = "readelf or objdump gave no output for " + file;
        return out;
    }

    ReadSegments(segments, &out);
    out.bindNow = ReadsBindNow(dynamic);

    std::multimap<uint64_t, FunctionSymbol> functions;
    std::set<std::string> imported;
    ReadFunctions(symbols, &functions, &imported);
    // This is evidence for the file as a whole: the import shows that some code refers to the
    // check, not that each function has it.
    out.stackProtector = imported.count("__stack_chk_fail") > 0;

    // The functions to check, by address (one name each), and the start
    // files' addresses, which are left out.
    std::map<uint64_t, std::string> checked;
    std::set<uint64_t> startFiles;
    for (const auto& [address, symbol] : functions) {
        // Start files are recognised by name but left out by address, so another symbol at the
        // same address is left out too.
        if (kStartFileFunctions.count(symbol.name)) startFiles.insert(address);
        // Functions that are not local may be reached from other files; emplace keeps the first
        // such name when aliases share an address.
        if (!symbol.local) checked.emplace(address, symbol.name);
    }
    // Brings in local functions whose address is stored in data, since they can be called through
    // a pointer without being exported. Addresses already in the map keep their name.
    for (uint64_t target : ReadRelativeTargets(relocations)) {
        const auto it = functions.find(target);
        if (it != functions.end()) checked.emplace(target, it->second.name);
    }
    const std::map<uint64_t, std::string> entries = ReadEntryInstructions(code);
    for (const auto& [address, name] : checked) {
        if (startFiles.count(address)) continue;
        ++out.functionsChecked;
        const auto it = entries.find(address);
        // A function with no entry in the disassembly is listed as failing rather than passed
        // over. Otherwise the offending instruction is shown: on x86-64, foo starting with "push
        // %rbp" yields "foo: push %rbp".
        if (it == entries.end())
            out.functionsWithoutLandingPad.push_back(name + " (not disassembled)");
        else if (!IsLandingPad(it->second, isa))
            out.functionsWithoutLandingPad.push_back(name + ": " + it->second);
    }
    // Runs over all disassembled labels, including local functions that were not checked, so this
    // count can exceed functionsChecked. Only the first instruction is considered.
    for (const auto& [address, instruction] : entries)
        if ((instruction == "paciasp" || instruction == "pacibsp") && !startFiles.count(address))
            ++out.functionsSigningReturn;
    return out;
}

// Appends to paths without clearing it. A file with no search path entry still returns true and
// adds nothing; false means that readelf printed nothing, and only then is error set.
bool ReadSearchPaths(const std::string& readelf, const std::string& file,
                     std::vector<std::string>* paths, std::string* error) {
    const std::string dynamic = CommandOutput(ShellQuoted(readelf) + " -dW " + ShellQuoted(file));
    if (dynamic.empty()) {
        *error = "readelf gave no output for " + file;
        return false;
    }
    // 0x000000000000001d (RUNPATH)            Library runpath: [$ORIGIN:/x]
    std::istringstream in(dynamic);
    for (std::string line; std::getline(in, line);) {
        if (line.find("(RPATH)") == std::string::npos &&
            line.find("(RUNPATH)") == std::string::npos)
            continue;
        // Takes the first '[' and the last ']', so a ']' inside a path is kept. An empty "[]" adds
        // an empty string, which UnsafeSearchPathElements then reports.
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            paths->push_back(line.substr(open + 1, close - open - 1));
    }
    return true;
}

// Returns the elements that are neither absolute nor based on $ORIGIN, in order and with repeats.
// For "$ORIGIN/../lib:lib:" the pieces are "$ORIGIN/../lib", "lib" and "", and the last two are
// returned.
std::vector<std::string> UnsafeSearchPathElements(const std::vector<std::string>& paths) {
    std::vector<std::string> unsafe;
    for (const std::string& path : paths) {
        size_t from = 0;
        for (;;) {
            const size_t colon = path.find(':', from);
            const std::string element =
                path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            const bool origin = [&] {
                for (const char* token : {"$ORIGIN", "${ORIGIN}"}) {
                    const std::string t = token;
                    // The token must end the element or be followed by '/', so "$ORIGINAL/lib"
                    // does not pass as $ORIGIN.
                    if (element.compare(0, t.size(), t) == 0 &&
                        (element.size() == t.size() || element[t.size()] == '/'))
                        return true;
                }
                return false;
            }();
            // An empty element is reported because the loader takes it as the current directory;
            // testing for it first also keeps element[0] from being judged on an empty string.
            if (element.empty() || (element[0] != '/' && !origin)) unsafe.push_back(element);
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
    }
    return unsafe;
}

}  // namespace VornAbi
