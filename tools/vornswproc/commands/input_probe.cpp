/*
 * Opens an input, reads just enough bytes to recognise a y4m signature, and then lets either an
 * image reader or a sequence job carry on from there. The probed bytes are already consumed from
 * the file, so whoever continues has to put the saved head in front of what it reads next.
 * Separate checks on a path alone serve raw input: one spots a y4m file, the other suggests
 * GStreamer's layout when the file size fits it but not the packed one.
 */
#include "commands/input_probe.h"

#include <sys/stat.h>

#include <cstring>

#include "files/std_streams.h"
#include "formats/gstreamer_layout.h"
#include "formats/y4m.h"

namespace VornTool {

bool ProbeInput(const std::string& path, ProbedInput* input, std::string* error) {
    if (!input->file.Open(path, error)) return false;
    input->head.resize(kY4mSignatureBytes);
    size_t got = 0;
    if (!input->file.Read(input->head.data(), input->head.size(), &got, error)) return false;
    // An input shorter than the signature leaves only the bytes it really had, and an empty one
    // leaves none.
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
        // The size is never taken below the head, so the subtraction in the read cannot wrap
        // around if the file reports fewer bytes than were already read.
        out->resize(std::max<size_t>(size_t(file.Size()), headBytes));
        size_t got = 0;
        if (!file.Read(out->data() + headBytes, out->size() - headBytes, &got, error)) return false;
        if (got != out->size() - headBytes) {
            *error = "cannot read " + name + ": short read";
            return false;
        }
        return true;
    }
    // A pipe has no size to check beforehand, so the limit is enforced while reading, less the
    // head bytes that already count towards it.
    std::vector<uint8_t> rest;
    if (!file.ReadAll(maxBytes - headBytes, &rest, error)) return false;
    *out = input->head;
    out->insert(out->end(), rest.begin(), rest.end());
    return true;
}

bool ReadProbedImageFile(ProbedInput* input, uint64_t maxBytes, std::vector<uint8_t>* file,
                         FileKind* kind, std::string* error) {
    if (!ReadProbedFile(input, maxBytes, file, error)) return false;
    const std::string name = InputName(input->file.path());
    if (file->empty()) {
        *error = name + ": input is empty";
        return false;
    }
    *kind = DetectFileKind(file->data(), file->size());
    if (*kind == FileKind::Unknown) {
        *error = name + ": neither PGM (P5), PNG nor y4m; for a raw frame give --format and --size";
        return false;
    }
    return true;
}

bool IsY4mFile(const std::string& path) {
    if (IsStdStream(path)) return false;
    InputFile file;
    std::string error;
    if (!file.Open(path, &error) || !file.IsRegular()) return false;
    uint8_t head[kY4mSignatureBytes];
    size_t got = 0;
    // The error text is dropped: a file that cannot be opened or read just counts as not y4m.
    return file.Read(head, sizeof head, &got, &error) && IsY4mSignature(head, got);
}

std::string Y4mWithFormat(const std::string& path) {
    return InputName(path) +
           " is a y4m stream, whose header gives its format and size: drop --format, --size "
           "and the layout options";
}

std::string GstreamerLayoutHint(const std::string& path, const RawFrameOptions& raw,
                                const RawLayout& packed) {
    if (raw.gstreamerLayout || raw.stride != 0 || !raw.planeStrides.empty() ||
        !raw.planeOffsets.empty() || raw.frameSize != 0 || IsStdStream(path))
        return "";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return "";
    const uint64_t size = uint64_t(st.st_size);
    // Say packed frames take 150 bytes and GStreamer's 160: a file of 480 leaves 30 here and goes
    // on to match 3 GStreamer frames, while one of 2400 fits both and gets no hint.
    if (size % packed.frameBytes == 0) return "";
    RawLayout gst;
    std::string error;
    // The order matters: the remainder is taken only once the layout was made and its frame size
    // is set.
    if (!MakeRawLayout(raw.format, raw.width, raw.height,
                       GstreamerLayout(raw.format, raw.width, raw.height), &gst, &error) ||
        size % gst.frameBytes != 0)
        return "";
    return InputName(path) + ": " + std::to_string(size) + " bytes are no whole number of " +
           std::to_string(packed.frameBytes) + "-byte packed frames, but " +
           std::to_string(size / gst.frameBytes) + " frames of " + std::to_string(gst.frameBytes) +
           " bytes in GStreamer's layout: add --layout gstreamer";
}

// The job keeps a pointer to the probed file, so the ProbedInput must outlive the job's run.
void UseProbedInput(ProbedInput* input, SequenceJob* job) {
    job->y4m = input->y4m;
    job->input = &input->file;
    job->head = input->head;
}

}  // namespace VornTool
