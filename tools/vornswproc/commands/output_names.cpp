/*
 * Takes the lower-case extension from a path and decides by it whether --plot may draw there. The
 * check looks at the name only and never touches the file.
 */
#include "commands/output_names.h"

#include <cctype>
#include <iterator>

#include "files/quote_name.h"
#include "files/std_streams.h"

namespace VornTool {
namespace {

// The names --plot accepts: what each command can draw.
const char* const kPlotExtensions[] = {"svg", "png", "pdf"};

}  // namespace

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".svg" gives none, while "a.tar.PNG"
    // gives "png".
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = base.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool CheckPlotName(const std::string& path, bool allowStdout, std::string* error) {
    // An empty path passes as well.
    if (path.empty() || (allowStdout && IsStdStream(path))) return true;
    std::string names;
    const size_t count = std::size(kPlotExtensions);
    // The list for the message grows while searching, so it is complete exactly when nothing
    // matched.
    for (size_t i = 0; i < count; ++i) {
        if (ExtensionOf(path) == kPlotExtensions[i]) return true;
        names += std::string(i == 0           ? ""
                             : i + 1 == count ? " or "
                                              : ", ") +
                 "." + kPlotExtensions[i];
    }
    *error = "--plot draws into a " + names + " file, not " + QuoteName(path);
    return false;
}

}  // namespace VornTool
