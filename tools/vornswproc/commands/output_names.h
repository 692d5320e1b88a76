// The names a command's outputs may have: a file name's extension, and the
// picture formats --plot draws.
#ifndef VORNSWPROC_OUTPUT_NAMES_H
#define VORNSWPROC_OUTPUT_NAMES_H

#include <string>

namespace VornTool {

// The extension of a file name in lower case, without the dot; empty when
// the name has none.
std::string ExtensionOf(const std::string& path);
// Whether --plot may draw into `path` (.svg or .png; "-" when allowStdout).
// False with a message otherwise.
bool CheckPlotName(const std::string& path, bool allowStdout, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_OUTPUT_NAMES_H
