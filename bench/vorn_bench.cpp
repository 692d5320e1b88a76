// Throughput of SWAlgoProcess on every kind of frame, beside what bounds it
// and what a user would write instead, all in one process on one thread.
//
// On a 2 MP, a 12 MP and a 50 MP plane:
//   memcpy of the plane (the write limit) and a copy with streaming stores
//   (what a copy that skips the cache costs);
//   the floors of a two-pass call: the plane sum of the CPU's kernel set
//   (the first pass of every adaptive call, and the read limit), the same
//   sum then a memcpy, then a streaming copy (into the separate plane), and
//   in place the sum then a rewrite of the plane at vector load/store speed;
//   the adaptive GTM on a bright frame (its table is the identity), a mid
//   frame (mean about 80: a clamped linear ramp), a frame of mean about 60
//   (gamma 1.1), a dim one (about 40) and a very dark one (about 12), each
//   into a separate plane and in place;
//   the fixed GTM with gamma 2.2 and gain 1 (a curve over the whole table);
//   the LTM pass-through;
//   OpenCV's cv::sum plus cv::LUT on one thread, doing the adaptive work on
//   the bright frame (its cost does not depend on the table).
// Every GTM case and the plane sum run under each kernel set this CPU has,
// forced through the static library's test hook. On 16 x 16, 64 x 64 and
// 320 x 240 planes, the per-call cost of the same frames, with the log
// lines taken by nobody (a thread sink that discards them: they are not
// even formatted) and written to a file (/dev/null). After the runs it
// prints each figure as a ratio to the memcpy and to the streaming copy of
// its plane, one line per large-plane target with the call's ratio and its
// floor's, and the per-call costs in microseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <math.h>
#include <unistd.h>
#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>
#include <opencv2/core.hpp>

#include "request_builder.h"
#include "vornswprocess_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <chrono>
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
    bool large;  // ratios to memcpy; otherwise per-call cost
};

const PlaneSize kSizes[] = {
    // A 1080p luma plane, as the GStreamer element sees it: it stays in the cache.
    {"2MP", 1920, 1080, true},    {"12MP", 4000, 3000, true}, {"50MP", 8160, 6144, true},
    {"320x240", 320, 240, false}, {"64x64", 64, 64, false},   {"16x16", 16, 16, false},
};

using Vorn::Kernels::KernelSet;

std::vector<const KernelSet*> Sets() {
    const KernelSet* sets[8];
    const size_t count = Vorn::Kernels::SupportedKernels(sets, 8);
    return std::vector<const KernelSet*>(sets, sets + count);
}

// Runs the benchmark under one kernel set, then gives the CPU's choice back.
class ForcedSet {
public:
    explicit ForcedSet(const KernelSet* set) { Vorn::Kernels::ForceKernelsForTesting(set); }
    ~ForcedSet() { Vorn::Kernels::ForceKernelsForTesting(nullptr); }
    ForcedSet(const ForcedSet&) = delete;
    ForcedSet& operator=(const ForcedSet&) = delete;
};

// Where a small call's log lines go: nowhere (the thread's discarding sink),
// or each written to /dev/null as the host's stderr sink writes it.
int gNullFd = -1;
void WriteLine(void*, int, const char*, const char* text) {
    const ssize_t written = write(gNullFd, text, strlen(text));
    benchmark::DoNotOptimize(written);
}

class LinesTo {
public:
    explicit LinesTo(bool written)
        : previous_(VornHostSetThreadLogSink(
              VornLogSink{written ? WriteLine : VornHostDiscardLogLine, nullptr})) {}
    ~LinesTo() { VornHostSetThreadLogSink(previous_); }
    LinesTo(const LinesTo&) = delete;
    LinesTo& operator=(const LinesTo&) = delete;

private:
    VornLogSink previous_;
};

// A copy with streaming stores, 64 bytes a step (x86-64); elsewhere memcpy.
void StreamCopy(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__x86_64__)
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0) {
        dst[i] = src[i];
        ++i;
    }
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    _mm_sfence();
    std::memcpy(dst + i, src + i, n - i);
#else
    std::memcpy(dst, src, n);
#endif
}

// Every byte of a plane read and written back, XORed with `key`: what an
// in-place pass costs when it does no work between its loads and stores.
// The caller passes a zero the compiler cannot see through, so the plane
// keeps its bytes and no store can be left out. Four vectors a step, of the
// widest kind the CPU has.
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void RewriteAvx512(uint8_t* p, size_t n, uint8_t key) {
    const __m512i k = _mm512_set1_epi32(static_cast<int>(key * 0x01010101u));
    size_t i = 0;
    for (; i + 256 <= n; i += 256) {
        for (size_t j = 0; j < 256; j += 64) {
            void* at = p + i + j;
            _mm512_storeu_si512(at, _mm512_xor_si512(_mm512_loadu_si512(at), k));
        }
    }
    for (; i < n; ++i) p[i] ^= key;
}

__attribute__((target("avx2"))) void RewriteAvx2(uint8_t* p, size_t n, uint8_t key) {
    const __m256i k = _mm256_set1_epi8(static_cast<char>(key));
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        for (size_t j = 0; j < 128; j += 32) {
            auto* at = reinterpret_cast<__m256i*>(p + i + j);
            _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), k));
        }
    }
    for (; i < n; ++i) p[i] ^= key;
}
#endif

void RewriteInPlace(uint8_t* p, size_t n, uint8_t key) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return RewriteAvx512(p, n, key);
    if (__builtin_cpu_supports("avx2")) return RewriteAvx2(p, n, key);
#endif
    // Eight bytes at a time, which the compiler vectorises for the baseline.
    const uint64_t k = key * 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= k;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] ^= key;
}

// Uniform noise over 0 .. top: the mean is top / 2.
struct Frame {
    const char* name;
    const char* description;
    uint32_t top;
};

const Frame kFrames[] = {
    {"bright", "bright (mean 127.5): identity", 255},
    {"mid", "mid (mean 80): linear ramp", 160},
    {"mean60", "mean 60 (gamma 1.1): curve", 120},
    {"dim", "dim (mean 40): curve, tail from 102", 80},
    {"dark", "very dark (mean 12): curve, tail from 26", 24},
};

struct Planes {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> frame, src, dst;
};

Planes MakePlanes(const PlaneSize& size, uint32_t top) {
    Planes p;
    p.width = size.width;
    p.height = size.height;
    const size_t n = static_cast<size_t>(size.width) * size.height;
    p.frame.resize(n);
    std::mt19937 rng(1234);
    for (auto& v : p.frame) v = static_cast<uint8_t>(rng() % (top + 1));
    p.src = p.frame;
    p.dst.assign(n, 1);  // touched before timing
    return p;
}

// The library's own plane sum, by the kernel set in force: the first pass
// of every adaptive call.
uint64_t SumOf(const Planes& p) {
    return Vorn::Kernels::SumPlane(p.src.data(), p.width, p.height, p.width);
}

// The fixed flavour always uses gamma 2.2 and gain 1, a curve over the whole table.
Vorn::SWProcGTMParams GtmParams(Planes& p, bool adaptive, bool inPlace) {
    VornTest::GtmCase c;
    c.width = p.width;
    c.height = p.height;
    c.stride = p.width;
    c.inPlace = inPlace ? 1 : 0;
    c.adaptive = adaptive ? 1 : 0;
    c.fixed = adaptive ? 0 : 1;
    c.gamma = 2.2f;
    c.gain = 1.0f;
    return VornTest::MakeGtmParams(c, p.src.data(), p.dst.data());
}

void RunRequest(benchmark::State& state, void* params, Vorn::SWAlgoType type, size_t bytes) {
    Vorn::SWAlgoRequest request = VornTest::MakeRequest(params, VORN_SW_PARAM_SIZE, type);
    for (auto _ : state) {
        const Vorn::SWResult result = SWAlgoProcess(&request);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// In place, a frame that is not bright changes with every call; it is
// restored from its copy before each call, outside the timed part.
void RunInPlace(benchmark::State& state, Planes& p, size_t bytes) {
    Vorn::SWProcGTMParams params = GtmParams(p, true, true);
    Vorn::SWAlgoRequest request =
        VornTest::MakeRequest(&params, VORN_SW_PARAM_SIZE, Vorn::SWAlgoGTM);
    for (auto _ : state) {
        std::memcpy(p.src.data(), p.frame.data(), bytes);
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        const Vorn::SWResult result = SWAlgoProcess(&request);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void CopyWithMemcpy(uint8_t* dst, const uint8_t* src, size_t n) {
    std::memcpy(dst, src, n);
}

// A copy of the whole plane into the separate one, after the plane sum of
// the CPU's kernel set when withSum: the copy rows, and the floors of a
// call into a separate plane.
void RunCopy(benchmark::State& state, const PlaneSize& size, size_t bytes, bool withSum,
             void (*copy)(uint8_t*, const uint8_t*, size_t)) {
    Planes p = MakePlanes(size, 255);
    for (auto _ : state) {
        if (withSum) benchmark::DoNotOptimize(SumOf(p));
        copy(p.dst.data(), p.src.data(), bytes);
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
    const std::vector<const KernelSet*> sets = Sets();
    const size_t bytes = static_cast<size_t>(size.width) * size.height;
    auto add = [&](const std::string& name, auto fn, bool manualTime = false) {
        auto* b = benchmark::RegisterBenchmark((prefix + name).c_str(), fn)
                      ->Unit(benchmark::kMicrosecond);
        if (manualTime)
            b->UseManualTime();
        else
            b->UseRealTime();
    };

    if (size.large) {
        add("memcpy", [size, bytes](benchmark::State& state) {
            RunCopy(state, size, bytes, false, CopyWithMemcpy);
        });
        add("stream_copy", [size, bytes](benchmark::State& state) {
            RunCopy(state, size, bytes, false, StreamCopy);
        });
        // The floors of a two-pass call: every adaptive call sums the whole
        // plane before its table exists, then maps or copies the plane. With
        // the plane sum of the CPU's kernel set as the first pass and a
        // second pass at copy speed, the faster of these two bounds a call
        // into a separate plane (the identity's own second pass is such a
        // copy: memmove below 10 MiB, streaming stores from there).
        add("floor_sum_memcpy", [size, bytes](benchmark::State& state) {
            RunCopy(state, size, bytes, true, CopyWithMemcpy);
        });
        add("floor_sum_stream_copy", [size, bytes](benchmark::State& state) {
            RunCopy(state, size, bytes, true, StreamCopy);
        });
        // In place: the sum, then every byte read and written back by a
        // plain vector loop. It bounds an in-place map that writes every
        // byte (the identity writes none: its floor is the sum alone). The
        // plane is restored before each pass, outside the timed part, as
        // for the in-place calls, so that both start from the same cache.
        add(
            "floor_sum_in_place",
            [size, bytes](benchmark::State& state) {
                Planes p = MakePlanes(size, 255);
                uint8_t key = 0;
                for (auto _ : state) {
                    std::memcpy(p.src.data(), p.frame.data(), bytes);
                    benchmark::DoNotOptimize(key);
                    benchmark::ClobberMemory();
                    const auto start = std::chrono::steady_clock::now();
                    benchmark::DoNotOptimize(SumOf(p));
                    RewriteInPlace(p.src.data(), bytes, key);
                    benchmark::ClobberMemory();
                    const auto end = std::chrono::steady_clock::now();
                    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
            },
            true);
    }
    // Large planes: every set, lines to the silent sink. Small planes: every
    // set, lines taken by nobody and written.
    const std::vector<int> lineModes = size.large ? std::vector<int>{-1} : std::vector<int>{0, 1};
    for (const KernelSet* set : sets) {
        for (const int lines : lineModes) {
            const std::string tag = std::string(set->name) + "/" +
                                    (lines < 0    ? ""
                                     : lines == 0 ? "no_lines/"
                                                  : "lines/");
            // The first pass of each set's adaptive calls, alone.
            if (size.large)
                add(tag + "plane_sum", [size, bytes, set](benchmark::State& state) {
                    const ForcedSet forced(set);
                    Planes p = MakePlanes(size, 255);
                    for (auto _ : state) benchmark::DoNotOptimize(SumOf(p));
                    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
                });
            for (const Frame& frame : kFrames) {
                const uint32_t top = frame.top;
                add(tag + "adaptive_" + frame.name,
                    [size, bytes, top, set, lines](benchmark::State& state) {
                        const ForcedSet forced(set);
                        Planes p = MakePlanes(size, top);
                        Vorn::SWProcGTMParams params = GtmParams(p, true, false);
                        if (lines < 0) {
                            RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
                        } else {
                            const LinesTo to(lines == 1);
                            RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
                        }
                    });
                if (!size.large) continue;
                add(
                    tag + "adaptive_" + frame.name + "_in_place",
                    [size, bytes, top, set](benchmark::State& state) {
                        const ForcedSet forced(set);
                        Planes p = MakePlanes(size, top);
                        RunInPlace(state, p, bytes);
                    },
                    true);
            }
            add(tag + "fixed_gamma2.2", [size, bytes, set, lines](benchmark::State& state) {
                const ForcedSet forced(set);
                Planes p = MakePlanes(size, 255);
                Vorn::SWProcGTMParams params = GtmParams(p, false, false);
                if (lines < 0) {
                    RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
                } else {
                    const LinesTo to(lines == 1);
                    RunRequest(state, &params, Vorn::SWAlgoGTM, bytes);
                }
            });
        }
    }
    if (!size.large) return;
    add("ltm_pass_through", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, 255);
        VornTest::LtmCase c;
        c.width = p.width;
        c.height = p.height;
        c.stride = p.width;
        Vorn::SWProcLTMParams params = VornTest::MakeLtmParams(c, p.src.data(), p.dst.data());
        RunRequest(state, &params, Vorn::SWAlgoLTM, bytes);
    });
    add("opencv_sum_lut_1thread", [size, bytes](benchmark::State& state) {
        Planes p = MakePlanes(size, 255);
        const int previous = cv::getNumThreads();
        cv::setNumThreads(1);
        cv::Mat src(p.height, p.width, CV_8UC1, p.src.data(), static_cast<size_t>(p.width));
        cv::Mat dst(p.height, p.width, CV_8UC1, p.dst.data(), static_cast<size_t>(p.width));
        cv::Mat lut(1, 256, CV_8UC1);
        for (auto _ : state) {
            const cv::Scalar sum = cv::sum(src);
            AdaptiveTable(static_cast<uint64_t>(sum[0]), static_cast<int64_t>(bytes),
                          lut.ptr<uint8_t>());
            cv::LUT(src, lut, dst);
            benchmark::ClobberMemory();
        }
        cv::setNumThreads(previous);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    });
}

// Console output as usual, and the fastest repetition of every benchmark
// kept for the tables: on a shared machine the minimum is the figure least
// disturbed by other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double time = run.GetAdjustedRealTime();
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/real_time"));
            name = name.substr(0, name.find("/manual_time"));
            auto [it, inserted] = times_.emplace(name, time);
            if (!inserted && time < it->second) it->second = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintTables() const {
        std::printf(
            "\nFastest repetition of each, as a ratio to the memcpy of its plane and to the"
            " streaming copy (lower is faster):\n\n");
        std::printf("| %-62s |", "case");
        for (const PlaneSize& size : kSizes)
            if (size.large) std::printf(" %-8s us | memcpy | stream |", size.name);
        std::printf("\n|---|");
        for (const PlaneSize& size : kSizes)
            if (size.large) std::printf("---|---|---|");
        std::printf("\n");
        const std::string chosen = Vorn::Kernels::ActiveKernels().name;
        Row("memcpy", "memcpy");
        Row("streaming copy", "stream_copy");
        Row("plane sum, " + chosen + " (the first pass; the read limit)", chosen + "/plane_sum");
        Row("floor: plane sum, then memcpy", "floor_sum_memcpy");
        Row("floor: plane sum, then streaming copy", "floor_sum_stream_copy");
        Row("floor, in place: plane sum, then a vector rewrite", "floor_sum_in_place");
        for (const KernelSet* set : Sets()) {
            const std::string tag = std::string(set->name) + "/";
            const std::string label = std::string(set->name) + ": ";
            Row(label + "plane sum (the first pass)", tag + "plane_sum");
            for (const Frame& frame : kFrames) {
                Row(label + "adaptive, " + frame.description, tag + "adaptive_" + frame.name);
                Row(label + "adaptive, " + frame.description + ", in place",
                    tag + "adaptive_" + frame.name + "_in_place");
            }
            Row(label + "fixed, gamma 2.2, gain 1: whole curve", tag + "fixed_gamma2.2");
        }
        Row("LTM pass-through", "ltm_pass_through");
        Row("OpenCV sum + LUT, 1 thread", "opencv_sum_lut_1thread");
        PrintTargets(chosen);

        std::printf(
            "\nPer-call cost in us, the lines taken by nobody / written to a file:\n\n| %-62s |",
            "case");
        for (const PlaneSize& size : kSizes)
            if (!size.large) std::printf(" %s |", size.name);
        std::printf("\n|---|");
        for (const PlaneSize& size : kSizes)
            if (!size.large) std::printf("---|");
        std::printf("\n");
        for (const KernelSet* set : Sets()) {
            const std::string tag = std::string(set->name) + "/";
            const std::string label = std::string(set->name) + ": ";
            for (const Frame& frame : kFrames)
                SmallRow(label + "adaptive, " + frame.description, tag,
                         "adaptive_" + std::string(frame.name));
            SmallRow(label + "fixed, gamma 2.2, gain 1", tag, "fixed_gamma2.2");
        }
    }

private:
    // The large-plane targets, each beside the floor a two-pass call cannot
    // beat on this machine: where the floor is above the target, no call
    // that sums the plane before it maps it can meet it here.
    struct Target {
        const char* label;
        const char* size;
        const char* frame;
        bool inPlace;
        double limit;  // times the memcpy of the plane
    };

    void PrintTargets(const std::string& chosen) const {
        static const Target kTargets[] = {
            {"2 MP mid, separate", "2MP", "mid", false, 1.30},
            {"12 MP mid, separate", "12MP", "mid", false, 1.20},
            {"12 MP mid, in place", "12MP", "mid", true, 0.80},
            {"12 MP bright, separate", "12MP", "bright", false, 1.25},
            {"50 MP bright, separate", "50MP", "bright", false, 1.25},
        };
        bool header = false;
        bool belowFloor = false;
        for (const Target& t : kTargets) {
            const std::string prefix = std::string(t.size) + "/";
            const double call = Ratio(
                prefix + chosen + "/adaptive_" + t.frame + (t.inPlace ? "_in_place" : ""), t.size);
            if (call < 0) continue;
            if (!header) {
                std::printf("\nTargets, %s (ratios to the memcpy of the plane in this run):\n\n",
                            chosen.c_str());
                header = true;
            }
            std::printf("%s: target <= %.2f x memcpy; call %.2f", t.label, t.limit, call);
            // In place the rewrite bounds the call; into a separate plane the
            // lower of the two copies does.
            struct Floor {
                const char* name;
                const char* label;
            };
            const std::vector<Floor> floors =
                t.inPlace
                    ? std::vector<Floor>{{"floor_sum_in_place", "sum then in-place rewrite"}}
                    : std::vector<Floor>{{"floor_sum_memcpy", "sum then memcpy"},
                                         {"floor_sum_stream_copy", "sum then streaming copy"}};
            double floor = -1;
            const char* separator = ", floor ";
            for (const Floor& f : floors) {
                const double ratio = Ratio(prefix + f.name, t.size);
                if (ratio < 0) continue;
                std::printf("%s%.2f (%s)", separator, ratio, f.label);
                separator = ", ";
                if (floor < 0 || ratio < floor) floor = ratio;
            }
            std::printf(": %s%s\n", call <= t.limit ? "met" : "missed",
                        floor > t.limit ? ", the floor is above the target" : "");
            if (floor >= 0 && call < floor) belowFloor = true;
        }
        if (belowFloor)
            std::printf(
                "(A call below its floor shows the noise of the run: each figure is the fastest"
                " of its repetitions, taken at other moments.)\n");
    }

    // The fastest repetition of `name` over the memcpy of its plane; -1
    // when either was not run.
    double Ratio(const std::string& name, const char* size) const {
        const double* time = Find(name);
        const double* base = Find(std::string(size) + "/memcpy");
        if (time == nullptr || base == nullptr || *base <= 0) return -1;
        return *time / *base;
    }

    const double* Find(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }

    void Row(const std::string& label, const std::string& name) const {
        bool any = false;
        for (const PlaneSize& size : kSizes)
            if (size.large && Find(std::string(size.name) + "/" + name)) any = true;
        if (!any) return;
        std::printf("| %-62s |", label.c_str());
        for (const PlaneSize& size : kSizes) {
            if (!size.large) continue;
            const double* time = Find(std::string(size.name) + "/" + name);
            const double* base = Find(std::string(size.name) + "/memcpy");
            const double* stream = Find(std::string(size.name) + "/stream_copy");
            if (time == nullptr || base == nullptr || *base <= 0 || stream == nullptr ||
                *stream <= 0)
                std::printf(" %11s | %6s | %6s |", "", "", "");
            else
                std::printf(" %11.0f | %6.2f | %6.2f |", *time, *time / *base, *time / *stream);
        }
        std::printf("\n");
    }

    void SmallRow(const std::string& label, const std::string& tag, const std::string& name) const {
        std::printf("| %-62s |", label.c_str());
        for (const PlaneSize& size : kSizes) {
            if (size.large) continue;
            const std::string prefix = std::string(size.name) + "/" + tag;
            const double* none = Find(prefix + "no_lines/" + name);
            const double* written = Find(prefix + "lines/" + name);
            if (none == nullptr || written == nullptr)
                std::printf(" |");
            else
                std::printf(" %.2f / %.2f |", *none, *written);
        }
        std::printf("\n");
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // The library's log lines would otherwise be written on every call.
    VornHost::SetLogSink(VornHost::LogSink::Silent);
    gNullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const PlaneSize& size : kSizes) Register(size);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTables();
    benchmark::Shutdown();
    return 0;
}
