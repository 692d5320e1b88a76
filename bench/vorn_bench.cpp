// Throughput of SWAlgoProcess beside what bounds it and what a user would
// write instead, on 12 MP and 2 MP planes, all in one process on one thread:
//   memcpy of the plane (the write limit) and a read pass (the read limit),
//   SWAlgoProcess: adaptive GTM on a bright and a dim frame, fixed GTM
//   (gamma 2.2, gain 1), adaptive GTM in place, LTM pass-through,
//   a plain scalar loop doing the adaptive GTM's work,
//   OpenCV's cv::sum plus cv::LUT, on one thread and on its default threads.
// After the runs it prints each figure as a ratio to the memcpy of its plane,
// and the per-call cost on a 16 x 16 plane.
#include <benchmark/benchmark.h>
#include <math.h>
#include <opencv2/core.hpp>
#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct PlaneSize {
    const char* name;
    int32_t width;
    int32_t height;
};

const PlaneSize kSizes[] = {{"12MP", 4000, 3000}, {"2MP", 1920, 1080}, {"16x16", 16, 16}};

// Bright: uniform noise over the whole range, mean about 127.5 (gain 1, so
// the table has no saturated tail and every entry is looked up). Dim: noise
// over 0..80, mean about 40 (gain 2.5, gamma 1.2: the table is 255 from 102 up).
enum class Frame { Bright, Dim };

struct Planes {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> src, dst;
};

Planes MakePlanes(const PlaneSize& size, Frame frame) {
    Planes p;
    p.width = size.width;
    p.height = size.height;
    const size_t n = static_cast<size_t>(size.width) * size.height;
    p.src.resize(n);
    p.dst.assign(n, 1);  // touched before timing
    std::mt19937 rng(1234);
    const uint32_t span = frame == Frame::Bright ? 256 : 81;
    for (auto& v : p.src) v = static_cast<uint8_t>(rng() % span);
    return p;
}

Vorn::SWProcGTMParams GtmParams(Planes& p, bool adaptive, bool inPlace) {
    Vorn::SWProcGTMParams params;
    std::memset(&params, 0, sizeof params);
    params.inPlace = inPlace ? 1 : 0;
    params.input.buffer = p.src.data();
    params.input.width = p.width;
    params.input.height = p.height;
    params.input.stride = p.width;
    params.output.buffer = p.dst.data();
    params.adaptive = adaptive ? 1 : 0;
    params.fixed = adaptive ? 0 : 1;
    params.gamma = 2.2f;
    params.gain = 1.0f;
    return params;
}

void RunRequest(benchmark::State& state, void* params, Vorn::SWAlgoType type, size_t bytes) {
    Vorn::SWAlgoRequest request;
    std::memset(&request, 0, sizeof request);
    request.params = params;
    request.paramSize = 208;
    request.algoType = type;
    for (auto _ : state) {
        const Vorn::SWResult result = SWAlgoProcess(&request);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The adaptive table, computed as the library defines it.
void AdaptiveTable(uint64_t sum, int64_t count, uint8_t* table) {
    const float mean = static_cast<float>(sum) / static_cast<float>(count);
    const float luma = mean > 1.0f ? mean : 1.0f;
    float gain = 100.0f / luma;
    gain = gain < 1.0f ? 1.0f : (gain > 10.0f ? 10.0f : gain);
    const float gamma = gain > 3.0f ? 1.4f : gain > 2.0f ? 1.2f : gain > 1.5f ? 1.1f : 1.0f;
    const float exponent = 1.0f / gamma;
    for (int x = 0; x < 256; ++x) {
        const float s = powf((gain * static_cast<float>(x)) / 255.0f, exponent) * 255.0f;
        table[x] = static_cast<uint8_t>(static_cast<int32_t>(fminf(s, 255.0f)));
    }
}

void Register(const PlaneSize& size) {
    const std::string prefix = std::string(size.name) + "/";
    const size_t bytes = static_cast<size_t>(size.width) * size.height;
    auto add = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark((prefix + name).c_str(), fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
    };

    add("memcpy", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        for (auto _ : state) {
            std::memcpy(p.dst.data(), p.src.data(), bytes);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    });
    add("read", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        for (auto _ : state) {
            // Four independent sums of eight bytes at a time: as fast as the
            // loads come in.
            uint64_t acc[4] = {0, 0, 0, 0};
            const uint8_t* s = p.src.data();
            for (size_t i = 0; i + 32 <= bytes; i += 32) {
                for (int k = 0; k < 4; ++k) {
                    uint64_t w;
                    std::memcpy(&w, s + i + 8 * k, 8);
                    acc[k] += w;
                }
            }
            benchmark::DoNotOptimize(acc);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    });
    add("adaptive_bright", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        Vorn::SWProcGTMParams params = GtmParams(p, true, false);
        RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
    });
    add("adaptive_dim", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Dim);
        Vorn::SWProcGTMParams params = GtmParams(p, true, false);
        RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
    });
    add("fixed_gamma2.2", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        Vorn::SWProcGTMParams params = GtmParams(p, false, false);
        RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
    });
    // The bright frame maps to itself, so every iteration sees the same plane.
    add("adaptive_bright_in_place", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        Vorn::SWProcGTMParams params = GtmParams(p, true, true);
        RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
    });
    add("ltm_pass_through", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        Vorn::SWProcLTMParams params;
        std::memset(&params, 0, sizeof params);
        params.input.buffer = p.src.data();
        params.input.width = p.width;
        params.input.height = p.height;
        params.input.stride = p.width;
        params.output.buffer = p.dst.data();
        params.contrastFactor = 1.0f;
        params.normalizedGrayPoint = 0.5f;
        params.clipLimit = 2.0f;
        params.gridX = 8;
        params.gridY = 8;
        RunRequest(state, &params, Vorn::SWAlgoLTM, bytes);
    });
    add("scalar_loop_adaptive_bright", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, Frame::Bright);
        for (auto _ : state) {
            const uint8_t* s = p.src.data();
            uint64_t sum = 0;
            for (size_t i = 0; i < bytes; ++i) sum += s[i];
            uint8_t table[256];
            AdaptiveTable(sum, static_cast<int64_t>(bytes), table);
            uint8_t* d = p.dst.data();
            for (size_t i = 0; i < bytes; ++i) d[i] = table[s[i]];
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    });
    for (const int threads : {1, 0}) {
        const std::string name = threads == 1 ? "opencv_sum_lut_1thread" : "opencv_sum_lut_default_threads";
        add(name, [size, bytes, threads](benchmark::State& state) {
            Planes p = MakePlanes(size, Frame::Bright);
            const int previous = cv::getNumThreads();
            cv::setNumThreads(threads == 1 ? 1 : -1);
            cv::Mat src(p.height, p.width, CV_8UC1, p.src.data(), static_cast<size_t>(p.width));
            cv::Mat dst(p.height, p.width, CV_8UC1, p.dst.data(), static_cast<size_t>(p.width));
            cv::Mat lut(1, 256, CV_8UC1);
            for (auto _ : state) {
                const cv::Scalar sum = cv::sum(src);
                AdaptiveTable(static_cast<uint64_t>(sum[0]), static_cast<int64_t>(bytes), lut.ptr<uint8_t>());
                cv::LUT(src, lut, dst);
                benchmark::ClobberMemory();
            }
            cv::setNumThreads(previous);
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
        });
    }
}

// Console output as usual, and the fastest repetition of every benchmark
// kept for the table: on a shared machine the minimum is the figure least
// disturbed by other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double time = run.GetAdjustedRealTime();
            auto [it, inserted] = times_.emplace(run.benchmark_name(), time);
            if (!inserted && time < it->second) it->second = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nRatio of each figure to the memcpy of its plane, fastest repetition of each"
                    " (lower is faster):\n");
        for (const PlaneSize& size : kSizes) {
            const std::string prefix = std::string(size.name) + "/";
            const std::string memcpyName = prefix + "memcpy/real_time";
            const auto base = times_.find(memcpyName);
            if (base == times_.end() || base->second <= 0) continue;
            std::printf("  %s (%d x %d), memcpy %.1f us\n", size.name, size.width, size.height, base->second);
            for (const auto& [name, time] : times_) {
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                std::string shortName = name.substr(prefix.size());
                shortName = shortName.substr(0, shortName.find("/real_time"));
                std::printf("    %-34s %10.1f us  %6.2f x\n", shortName.c_str(), time, time / base->second);
            }
        }
        const auto small = times_.find("16x16/adaptive_bright/real_time");
        if (small != times_.end())
            std::printf("\nPer-call cost, adaptive GTM on a 16 x 16 plane: %.3f us\n", small->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // The library's log lines would otherwise be written on every call.
    VornHost::SetLogSink(VornHost::LogSink::Silent);
    for (const PlaneSize& size : kSizes) Register(size);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
