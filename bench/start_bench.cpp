// qmhost's plain start (--unattended, no command) on a data folder that an earlier start set up,
// against the same start on a data folder that also holds what a user may leave there, in the same
// run, each start a whole process: 1100 folders side by side below UserData/Temp (BM_Start/Wide), a
// chain of 2000 folders below it (BM_Start/Deep), a settings file of 4 MiB, the add-in's keys and a
// section of 80,000 notes (BM_Start/LargeSettings). Each run starts on the plain folder first, then on
// the other; base_s and start_s are the medians of their wall times, ratio the second over the first,
// cpu_ratio the same for the processor time of the processes.
// BM_Sweep/N: the same with a chain of N folders below UserData/Temp that holds a killed writer's
// temporary name in every folder, each put there anew before a run, so that the start's sweep takes
// N names away; sweep_cpu_us_per_level is the processor time the chain adds, over N. BM_SweepStop/N: a
// stop request (SIGTERM) to that start once the sweep has taken the name at 19/20 of the depth, where
// each name cost most before; answer_ms is the time from the signal to the process's end, in_sweep the
// share of runs that it ended in the sweep (the bottom's name left) with the signal's status.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/FolderChain.h"

namespace {

namespace fs = std::filesystem;

enum class ECase { Wide, Deep, LargeSettings };

// The depths of the chains with a killed writer's name in every folder.
constexpr int kChains[] = {5000, 10000, 20000};
// The name a writer killed while it wrote left (it holds no lock).
constexpr const char* kLeftName = "notiz.txt.~wr1";

struct TimedStart {
    double wall = 0, cpu = 0;
    std::string error;  // empty where the start ended 0
};

TimedStart StartIn(const fs::path& home, const std::function<bool()>& stopWhen = {}) {
    const auto begin = std::chrono::steady_clock::now();
    const std::string qmhost = std::string(KS6_BINARY_DIR) + "/qmhost";
    const std::vector<std::string> arguments = {"--home", home.string(), "--unattended"};
    const Posix::ProcessResult run =
        stopWhen ? Posix::RunProcess(qmhost, arguments, "", std::chrono::minutes(10), stopWhen, SIGTERM)
                 : Posix::RunProcess(qmhost, arguments, "", std::chrono::minutes(10));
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

// How deep the folder is at which the stop request comes, in a chain of n.
int StopDepth(int n) { return n - n / 20; }

// Puts the name a killed writer left into every folder of the chain of n below the folder, each reached
// from the one above; gives the folder StopDepth(n) down, held open (-1 where a folder is missing).
int LeaveNames(const fs::path& chain, int n) {
    int at = ::open(chain.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), held = -1;
    for (int i = 1; at >= 0 && i <= n; ++i) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (i - 1 != StopDepth(n)) ::close(at);
        if ((at = next) < 0) break;
        ::close(::openat(at, kLeftName, O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        if (i == StopDepth(n)) held = at;
    }
    if (at < 0 && held >= 0) ::close(std::exchange(held, -1));
    if (at >= 0 && at != held) ::close(at);
    return held;
}

// The chain's folder in a data folder.
fs::path ChainIn(const fs::path& home) { return home / "UserData/Temp/tief"; }

// The data folders, set up once: the plain one and one for each case, each by a start of its own.
struct Homes {
    fs::path root;
    std::string error;
    std::unique_ptr<ks6test::FolderChain> chain;
    std::vector<std::unique_ptr<ks6test::FolderChain>> chains;

    Homes() : root(fs::temp_directory_path() / ("ks6-startbench-" + std::to_string(std::random_device{}()))) {
        for (const int n : kChains) {
            const fs::path home = Chain(n);
            if (const TimedStart first = StartIn(home); !first.error.empty()) {
                error = first.error;
                return;
            }
            chains.push_back(std::make_unique<ks6test::FolderChain>(ChainIn(home), n));
            if (!chains.back()->Made()) error = "cannot make the chain of folders";
        }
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
    // The data folder with the chain of n folders.
    fs::path Chain(int n) const { return root / ("chain" + std::to_string(n)); }
    fs::path Of(ECase which) const {
        return root / (which == ECase::Wide ? "wide" : which == ECase::Deep ? "deep" : "settings");
    }
};

// The data folders, the same for every benchmark of the start.
const Homes& TheHomes() {
    static const Homes homes;
    return homes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The homes, or none where they could not be made: the run then skips with why.
const Homes* ReadyHomes(benchmark::State& state) {
    const Homes& homes = TheHomes();
    if (homes.error.empty()) return &homes;
    state.SkipWithError(homes.error.c_str());
    return nullptr;
}

// The plain start's times beside the other's, run by run, and their medians as the counters.
struct StartTimes {
    std::vector<double> base, start, baseCpu, startCpu;
    void Add(const TimedStart& plain, const TimedStart& other) {
        base.push_back(plain.wall);
        start.push_back(other.wall);
        baseCpu.push_back(plain.cpu);
        startCpu.push_back(other.cpu);
    }
    void Report(benchmark::State& state) const {
        state.counters["base_s"] = Median(base);
        state.counters["start_s"] = Median(start);
        state.counters["ratio"] = Median(start) / Median(base);
        state.counters["cpu_ratio"] = Median(startCpu) / Median(baseCpu);
    }
};

void BM_Start(benchmark::State& state, ECase which) {
    const Homes* homes = ReadyHomes(state);
    if (!homes) return;
    StartTimes times;
    for (auto _ : state) {
        const TimedStart plain = StartIn(homes->root / "plain"), other = StartIn(homes->Of(which));
        if (!plain.error.empty() || !other.error.empty()) {
            state.SkipWithError((plain.error + other.error).c_str());
            break;
        }
        times.Add(plain, other);
    }
    times.Report(state);
}

// The start on the data folder with the chain of n, each name left anew before each run.
void BM_Sweep(benchmark::State& state) {
    const Homes* homes = ReadyHomes(state);
    if (!homes) return;
    const int n = int(state.range(0));
    const fs::path home = homes->Chain(n);
    StartTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        const int held = LeaveNames(ChainIn(home), n);
        state.ResumeTiming();
        if (held >= 0) ::close(held);
        const TimedStart plain = StartIn(homes->root / "plain"), other = StartIn(home);
        if (held < 0 || !plain.error.empty() || !other.error.empty()) {
            state.SkipWithError((plain.error + other.error + (held < 0 ? "no chain" : "")).c_str());
            break;
        }
        times.Add(plain, other);
    }
    times.Report(state);
    state.counters["cpu_s"] = Median(times.startCpu);
    state.counters["sweep_cpu_us_per_level"] = (Median(times.startCpu) - Median(times.baseCpu)) / n * 1e6;
}

// A stop request to the start on the chain of n once its sweep has taken the name StopDepth(n) down.
void BM_SweepStop(benchmark::State& state) {
    const Homes* homes = ReadyHomes(state);
    if (!homes) return;
    const int n = int(state.range(0));
    const fs::path home = homes->Chain(n);
    std::vector<double> answers;
    int inSweep = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int held = LeaveNames(ChainIn(home), n);
        state.ResumeTiming();
        if (held < 0) {
            state.SkipWithError("no chain");
            break;
        }
        std::chrono::steady_clock::time_point stopped;
        const TimedStart run = StartIn(home, [&] {
            if (::faccessat(held, kLeftName, F_OK, 0) == 0) return false;
            stopped = std::chrono::steady_clock::now();
            return true;
        });
        answers.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count() * 1e3);
        // The bottom's name still there: the sweep ended at the signal, with its status.
        int bottom = held;
        for (int i = StopDepth(n); bottom >= 0 && i < n; ++i) {
            const int next = ::openat(bottom, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (bottom != held) ::close(bottom);
            bottom = next;
        }
        inSweep += run.error.find("exit code 143") != std::string::npos && bottom >= 0 &&
                   ::faccessat(bottom, kLeftName, F_OK, 0) == 0;
        if (bottom >= 0) ::close(bottom);
        ::close(held);
    }
    state.counters["answer_ms"] = Median(answers);
    state.counters["in_sweep"] = answers.empty() ? 0 : double(inSweep) / double(answers.size());
}

BENCHMARK(BM_Sweep)->Arg(5000)->Arg(10000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepStop)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, Wide, ECase::Wide)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, Deep, ECase::Deep)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, LargeSettings, ECase::LargeSettings)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
