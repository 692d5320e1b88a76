// "Did you mean": the known word a mistyped one is closest to.
#ifndef VORNSWPROC_CLOSEST_WORD_H
#define VORNSWPROC_CLOSEST_WORD_H

#include <cstddef>
#include <string>
#include <vector>

namespace VornTool {

// Edits needed to turn a into b (Levenshtein distance).
size_t Distance(const std::string& a, const std::string& b);

// The candidate closest to `word` by edit distance, if it is near enough to
// be a misspelling (at most a third of its letters, and at least 2); empty
// otherwise.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace VornTool

#endif  // VORNSWPROC_CLOSEST_WORD_H
