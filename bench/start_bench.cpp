// qmhost's plain start (--unattended, no command) on a data folder that an earlier start set up,
// against the same start on a data folder that also holds what a user may leave there, in the same
// run, each start a whole process: 1100 folders side by side below UserData/Temp (BM_Start/Wide), a
// chain of 2000 folders below it (BM_Start/Deep), a settings file of 4 MiB, the add-in's keys and a
// section of 80,000 notes (BM_Start/LargeSettings). Each run starts on the plain folder first, then on
// the other; base_s and start_s are the medians of their wall times, ratio the second over the first,
// cpu_ratio the same for the processor time of the processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/FolderChain.h"

namespace {

namespace fs = std::filesystem;

enum class ECase { Wide, Deep, LargeSettings };

struct TimedStart {
    double wall = 0, cpu = 0;
    std::string error;  // empty where the start ended 0
};

TimedStart StartIn(const fs::path& home) {
    const auto begin = std::chrono::steady_clock::now();
    const Posix::ProcessResult run =
        Posix::RunProcess(std::string(KS6_BINARY_DIR) + "/qmhost", {"--home", home.string(), "--unattended"}, "",
                          std::chrono::minutes(5));
    TimedStart timed;
    timed.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    timed.cpu = run.cpuSeconds;
    if (run.exitCode != 0)
        timed.error = "qmhost did not start (exit code " + std::to_string(run.exitCode) + "): " + run.errors;
    return timed;
}

// The settings file a user's notes grew to: the add-in's own keys, as a start wrote them, and a section
// of 80,000 notes, 4 MiB in all.
void GrowSettings(const fs::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes += "[NOTES]\r\n";
    char line[80];
    for (int i = 0; bytes.size() < (std::size_t(4) << 20); ++i) {
        std::snprintf(line, sizeof line, "Note%05d=Verteiler %d, Stromkreis F%d: nachmessen am %02d.%02d.\r\n", i,
                      i % 100, i % 37, 1 + i % 28, 1 + i % 12);
        bytes += line;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The data folders, set up once: the plain one and one for each case, each by a start of its own.
struct Homes {
    fs::path root;
    std::string error;
    std::unique_ptr<ks6test::FolderChain> chain;

    Homes() : root(fs::temp_directory_path() / ("ks6-startbench-" + std::to_string(std::random_device{}()))) {
        for (const char* name : {"plain", "wide", "deep", "settings"}) {
            const TimedStart first = StartIn(root / name);
            if (!first.error.empty()) {
                error = first.error;
                return;
            }
        }
        const fs::path archive = root / "wide/UserData/Temp/archiv";
        for (int i = 1000; i < 2100; ++i) fs::create_directories(archive / std::string("f").append(std::to_string(i)));
        chain = std::make_unique<ks6test::FolderChain>(root / "deep/UserData/Temp/tief", 2000);
        if (!chain->Made()) error = "cannot make the chain of folders";
        GrowSettings(root / "settings/UserData/Ini/ks6addin.ini");
    }
    ~Homes() { Posix::RunProcess("/bin/rm", {"-rf", "--", root.string()}); }
    fs::path Of(ECase which) const {
        return root / (which == ECase::Wide ? "wide" : which == ECase::Deep ? "deep" : "settings");
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_Start(benchmark::State& state, ECase which) {
    static const Homes homes;
    if (!homes.error.empty()) {
        state.SkipWithError(homes.error.c_str());
        return;
    }
    std::vector<double> base, start, baseCpu, startCpu;
    for (auto _ : state) {
        const TimedStart plain = StartIn(homes.root / "plain"), other = StartIn(homes.Of(which));
        if (!plain.error.empty() || !other.error.empty()) {
            state.SkipWithError((plain.error + other.error).c_str());
            break;
        }
        base.push_back(plain.wall);
        start.push_back(other.wall);
        baseCpu.push_back(plain.cpu);
        startCpu.push_back(other.cpu);
    }
    state.counters["base_s"] = Median(base);
    state.counters["start_s"] = Median(start);
    state.counters["ratio"] = Median(start) / Median(base);
    state.counters["cpu_ratio"] = Median(startCpu) / Median(baseCpu);
}

BENCHMARK_CAPTURE(BM_Start, Wide, ECase::Wide)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, Deep, ECase::Deep)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, LargeSettings, ECase::LargeSettings)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
