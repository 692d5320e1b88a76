// A C++ client of the installed log sink: VornHost::ScopedThreadLogSink takes
// the thread's lines for its lifetime and restores the previous sink.
#include <cstdio>
#include <string>
#include <vector>

#include <vorn/logsink.h>
#include <vorn/swprocessalgo.h>

int main() {
    std::vector<std::string> lines;
    {
        VornHost::ScopedThreadLogSink sink(
            [](void* context, int, const char*, const char* text) {
                static_cast<std::vector<std::string>*>(context)->push_back(text);
            },
            &lines);
        SWAlgoProcess(nullptr);
    }
    const bool restored = VornHostGetThreadLogSink().function == nullptr;
    const bool one = lines.size() == 1 &&
                     lines[0].find("SWAlgoProcess() Invalid input param") != std::string::npos;
    if (!one || !restored) {
        std::fprintf(stderr, "logsink c++ consumer: %zu lines, sink %s\n", lines.size(),
                     restored ? "restored" : "not restored");
        return 1;
    }
    return 0;
}
