// The manual page docs/vornswproc.1 against the tool's own --help: every
// option of every command and every exit code is in the page, and the page
// lists no option that a command does not have.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_util.h"

namespace {

using VornToolTest::ReadText;
using VornToolTest::RunTool;
using VornToolTest::ScratchDir;

// The page's text with the escapes that matter here undone: \- is a
// hyphen, \fB, \fI, \fR and \fP only change the font.
std::string Unescaped(std::string line) {
    // Turns "128+\fIN\fR" into "128+N" and "\-\-size" into "--size", the spelling that --help
    // uses, so both sides can be compared as plain strings.
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(line, std::regex(R"(\\-)"), "-");
}

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Option names in a piece of text: -h, --plane-strides, ...
std::set<std::string> OptionNames(const std::string& text) {
    std::set<std::string> names;
    // The name must follow the start, a blank, a quote or a comma, so the hyphen inside a word
    // such as "read-only" starts no option. Group 2 leaves that separator out. Digits and capitals
    // end a name.
    const std::regex option(R"((^|[\s",])(--?[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    return names;
}

// What the page says: for each command, the options in the tags of the .SS
// subsections of OPTIONS whose parentheses name it ("Raw input (gtm, ltm,
// stats)"); and the tags of EXIT STATUS.
struct ManPage {
    std::map<std::string, std::set<std::string>> options;
    std::set<std::string> exitCodes;
};

// Walks the page once, carrying three pieces of state from line to line: the current section, the
// commands named by the current subsection, and whether the next line is a tag.
ManPage ParseManPage(const std::string& text) {
    ManPage page;
    std::string section;
    std::vector<std::string> commands;
    bool tagNext = false;
    for (const std::string& raw : Lines(text)) {
        const std::string line = Unescaped(raw);
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            // Without this, tags placed before the first subsection of a new section would be
            // credited to the commands of the previous one.
            commands.clear();
        } else if (line.rfind(".SS ", 0) == 0) {
            commands.clear();
            // The last pair of parentheses counts. From "Raw (gtm, stats)" the split at commas
            // gives "gtm" and " stats", whose leading space is then dropped.
            const size_t open = line.rfind('('), close = line.rfind(')');
            if (open != std::string::npos && close > open) {
                std::stringstream names(line.substr(open + 1, close - open - 1));
                for (std::string name; std::getline(names, name, ',');)
                    commands.push_back(name.substr(name.find_first_not_of(' ')));
            }
        } else if (line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            // Only the one line after .TP is a tag. Options mentioned in the description below it
            // are therefore not taken as documented.
            tagNext = false;
            if (section == "OPTIONS")
                for (const std::string& command : commands)
                    for (const std::string& name : OptionNames(line))
                        page.options[command].insert(name);
            // The whole unescaped line is the key, so a tag must match the code in --help
            // character for character.
            if (section == "EXIT STATUS") page.exitCodes.insert(line);
        }
    }
    return page;
}

// What --help says: the option names at the start of its lines
// ("  -h,--help", "  --stride INT:BYTES ..."), and the exit codes listed
// under "Exit codes:".
struct Help {
    std::set<std::string> options;
    std::set<std::string> exitCodes;
};

Help ParseHelp(const std::string& text) {
    Help help;
    bool inExitCodes = false;
    // Exactly two spaces must come before the dash, which keeps out the deeper indented
    // continuation lines. The match stops at the next space, so "-h,--help" is taken whole and an
    // "Excludes: --plane-strides" further along is not.
    const std::regex optionLine(R"(^  (-[^ ]+))"), exitLine(R"(^  (\d+|128\+N)  )");
    for (const std::string& line : Lines(text)) {
        std::smatch match;
        // Never reset: from this heading on, lines are read as exit codes only, and before it as
        // options only.
        if (line == "Exit codes:") inExitCodes = true;
        if (inExitCodes && std::regex_search(line, match, exitLine)) {
            help.exitCodes.insert(match[1]);
        } else if (!inExitCodes && std::regex_search(line, match, optionLine)) {
            std::stringstream names(match[1].str());
            for (std::string name; std::getline(names, name, ',');) help.options.insert(name);
        }
    }
    return help;
}

// Names come out in the set's byte order, where "-" sorts before letters: "--help --stride -h".
std::string Listed(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

class ManPageTest : public ::testing::TestWithParam<const char*> {
protected:
    static ManPage Page() { return ParseManPage(ReadText(VORN_MAN_PAGE)); }
    Help HelpOf(const std::string& command) {
        std::vector<std::string> args;
        // "vornswproc" stands for the tool without a command, whose --help is the general one.
        if (command != "vornswproc") args.push_back(command);
        args.push_back("--help");
        const VornToolTest::ToolRun run = RunTool(scratch_, args);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ParseHelp(run.out);
    }
    ScratchDir scratch_;
};

TEST_P(ManPageTest, ListsExactlyTheCommandsOptions) {
    const std::string command = GetParam();
    const Help help = HelpOf(command);
    // If the help format changed and nothing were read, nothing could be reported missing; stop
    // here instead.
    ASSERT_FALSE(help.options.empty()) << "no options read from " << command << " --help";
    // A command the page doesn't name gets an empty set from operator[], so all its options are
    // then reported as missing.
    std::set<std::string> documented = Page().options[command];
    std::set<std::string> missing, extra;
    for (const std::string& name : help.options)
        if (!documented.count(name)) missing.insert(name);
    for (const std::string& name : documented)
        if (!help.options.count(name)) extra.insert(name);
    EXPECT_TRUE(missing.empty()) << command << ": in --help, not in the page: " << Listed(missing);
    EXPECT_TRUE(extra.empty()) << command << ": in the page, not in --help: " << Listed(extra);
}

TEST_P(ManPageTest, ListsEveryExitCodeOfHelp) {
    const std::string command = GetParam();
    const ManPage page = Page();
    // Checked in one direction only: the page may list exit codes that this command's help does
    // not.
    for (const std::string& code : HelpOf(command).exitCodes)
        EXPECT_TRUE(page.exitCodes.count(code)) << command << " --help lists exit " << code;
}

INSTANTIATE_TEST_SUITE_P(Commands, ManPageTest,
                         ::testing::Values("vornswproc", "gtm", "ltm", "curve", "stats", "tune"));

TEST(ManPage, ReadsTheHelpAndThePageAsTheyAreWritten) {
    // The readers themselves, on small pieces of each.
    const Help help = ParseHelp(
        "Usage: x\n\nOptions:\n  -h,--help    help\n  --stride INT:BYTES Excludes: --plane-strides\n"
        "                              pitch --not-this\n\nExit codes:\n  0  success\n"
        "  128+N  ended by signal N\n");
    // "--plane-strides" and "--not-this" are absent because neither starts an option line.
    EXPECT_EQ(Listed(help.options), "--help --stride -h");
    EXPECT_EQ(Listed(help.exitCodes), "0 128+N");
    ManPage page = ParseManPage(
        ".SH OPTIONS\n.SS \"Raw (gtm, stats)\"\ntext --not-a-tag\n.TP\n.BI \\-\\-size \" WxH\"\n"
        "raw size, with \\-\\-format\n.SS \"Local tone mapping (ltm)\"\n.TP\n.BR \\-h \", \" \\-\\-help\n"
        ".SH EXIT STATUS\n.TP\n128+\\fIN\\fR\nended by signal\n");
    // Neither "--not-a-tag", which comes before .TP, nor "--format", in the text below the tag, is
    // counted.
    EXPECT_EQ(Listed(page.options["gtm"]), "--size");
    EXPECT_EQ(Listed(page.options["stats"]), "--size");
    EXPECT_EQ(Listed(page.options["ltm"]), "--help -h");
    EXPECT_EQ(Listed(page.exitCodes), "128+N");
}

TEST(ManPage, NamesTheInstalledGuideAndRendersWithoutWarnings) {
    const std::string text = ReadText(VORN_MAN_PAGE);
    EXPECT_NE(Unescaped(text).find("share/doc/libvornswprocessalgo/docs/tool.md"),
              std::string::npos)
        << "the page does not name the installed guide";
    const std::string groff = VORN_GROFF;
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing. The skip comes
    // after the check of the guide's path, which thus runs without groff too.
    if (groff.empty() || groff.find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "groff not found at configure time (Debian package groff-base)";
    ScratchDir scratch;
    const std::string warnings = scratch / "warnings";
    // -ww turns on all warnings and -z suppresses the formatted page, so the file receives
    // diagnostics alone.
    const std::string cmd = VornToolTest::Quote(groff) + " -man -Tutf8 -ww -z " +
                            VornToolTest::Quote(VORN_MAN_PAGE) + " 2>" +
                            VornToolTest::Quote(warnings);
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // groff can warn and still exit with 0, so the exit status alone would not show a warning.
    EXPECT_EQ(ReadText(warnings), "");
}

}  // namespace
