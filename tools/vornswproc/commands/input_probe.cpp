#include "commands/input_probe.h"

#include <cstring>

#include "files/std_streams.h"
#include "formats/y4m.h"

namespace VornTool {

bool ProbeInput(const std::string& path, ProbedInput* input, std::string* error) {
    if (!input->file.Open(path, error)) return false;
    input->head.resize(kY4mSignatureBytes);
    size_t got = 0;
    if (!input->file.Read(input->head.data(), input->head.size(), &got, error)) return false;
    input->head.resize(got);
    input->y4m = IsY4mSignature(input->head.data(), input->head.size());
    return true;
}

bool ReadProbedFile(ProbedInput* input, uint64_t maxBytes, std::vector<uint8_t>* out,
                    std::string* error) {
    InputFile& file = input->file;
    const std::string name = InputName(file.path());
    const size_t headBytes = input->head.size();
    if (file.IsRegular()) {
        if (file.Size() > maxBytes) {
            *error = name + " is " + std::to_string(file.Size()) + " bytes, above the limit of " +
                     std::to_string(maxBytes);
            return false;
        }
        *out = input->head;
        out->resize(std::max<size_t>(size_t(file.Size()), headBytes));
        size_t got = 0;
        if (!file.Read(out->data() + headBytes, out->size() - headBytes, &got, error)) return false;
        if (got != out->size() - headBytes) {
            *error = "cannot read " + name + ": short read";
            return false;
        }
        return true;
    }
    std::vector<uint8_t> rest;
    if (!file.ReadAll(maxBytes - headBytes, &rest, error)) return false;
    *out = input->head;
    out->insert(out->end(), rest.begin(), rest.end());
    return true;
}

bool IsY4mFile(const std::string& path) {
    if (IsStdStream(path)) return false;
    InputFile file;
    std::string error;
    if (!file.Open(path, &error) || !file.IsRegular()) return false;
    uint8_t head[kY4mSignatureBytes];
    size_t got = 0;
    return file.Read(head, sizeof head, &got, &error) && IsY4mSignature(head, got);
}

std::string Y4mWithFormat(const std::string& path) {
    return InputName(path) +
           " is a y4m stream, whose header gives its format and size: drop --format, --size "
           "and the layout options";
}

void UseProbedInput(ProbedInput* input, SequenceJob* job) {
    job->y4m = input->y4m;
    job->input = &input->file;
    job->head = input->head;
}

}  // namespace VornTool
