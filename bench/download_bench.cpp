// The import's download run (detection, marker list, filter, test download, cache files) of N
// tests from the simulator paced at 115200 baud in both directions, against the wire-time bound
// (every byte that crossed the line, both directions, at 11,520 bytes per second), and the replay
// of the same N tests from the cache files the run wrote (or, run alone, from the pair the cache
// writer makes of the same tests). Each size runs several times; the
// medians are the figures. The add-in is linked to the stand-in host as in
// qmhost, so the traffic log is written as in a real import. The progress forms' fixed pauses
// (50 ms per phase, 70 ms per finish) are set to 0 and so are outside the figures. cpu_s is the
// processor time of the whole process, the simulator's thread included; host_cpu_s that of the
// thread that runs the download, as the host's thread does (host_cpu_s_per_1000 per 1000 tests).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "bench/BenchRoad.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/import/CachedDownload.h"
#include "platform/posix/Process.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"

namespace {

namespace fs = std::filesystem;
using bench::CacheRecords;
using bench::CacheRecordsOf;
using bench::Road;
using bench::StoreOf;
using bench::TheRoad;
using bench::WriteCachePair;

constexpr unsigned kBaud = 115200;
constexpr double kWireBytesPerSecond = kBaud / 10.0;  // start, eight data bits, stop

// The cache pair of the last download of each size, for the replay.
std::map<unsigned, fs::path>& CacheFolders() {
    static std::map<unsigned, fs::path> folders;
    return folders;
}

void BM_Download(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    Road& road = TheRoad();
    Sim::Options options;
    options.baud = kBaud;
    Sim::Simulator sim(StoreOf(n), options);
    sim.Start();
    Win32::MapSerialPort(u"COM1", sim.DevicePath());

    // Processor time of the whole process, the simulator's thread included, and of this thread
    // alone: the download runs here as in the host's own thread.
    double seconds = 0, wireSeconds = 0, answerSeconds = 0, cpuSeconds = 0, hostCpuSeconds = 0;
    std::size_t tests = 0;
    for (auto _ : state) {
        KS6::CDriver driver;
        std::vector<CMeasureList> lists;
        const std::uint64_t before = sim.BytesReceived() + sim.BytesSent(), sentBefore = sim.BytesSent();
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const double hostCpuStart = Posix::ThreadCpuSeconds();
        const bool ok = driver.DownloadTests(lists);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        hostCpuSeconds += Posix::ThreadCpuSeconds() - hostCpuStart;
        wireSeconds += double(sim.BytesReceived() + sim.BytesSent() - before) / kWireBytesPerSecond;
        answerSeconds += double(sim.BytesSent() - sentBefore) / kWireBytesPerSecond;
        tests = ok && lists.size() == 1 ? lists[0].size() : 0;
        KS6::CDriver::DeleteDetector();
    }
    sim.Stop();
    Win32::ClearSerialPortMappings();
    if (tests != n) {
        state.SkipWithError("not every test arrived");
        return;
    }
    CacheFolders()[n] = road.Keep(n);
    state.counters["wire_s"] = wireSeconds / double(state.iterations());
    // The program's own pauses are set to 0 above, so the bound is the wire time alone.
    state.counters["ratio_to_wire"] = seconds / wireSeconds;
    state.counters["answers_s"] = answerSeconds / double(state.iterations());
    state.counters["cpu_s"] = cpuSeconds / double(state.iterations());
    state.counters["host_cpu_s"] = hostCpuSeconds / double(state.iterations());
    state.counters["host_cpu_s_per_1000"] = hostCpuSeconds / double(state.iterations()) * 1000.0 / double(n);
    state.counters["tests"] = double(tests);
    state.counters["log_kB"] = double(road.LogBytes()) / 1024.0;
}

// The cache pair a download of n tests writes, written straight from the store when no download
// of that size ran before.
fs::path CacheFolderOf(unsigned n) {
    if (!CacheFolders().count(n)) {
        const fs::path folder = TheRoad().Folder("replay-" + std::to_string(n));
        WriteCachePair(folder, StoreOf(n));
        CacheFolders()[n] = folder;
    }
    return CacheFolders()[n];
}

void BM_Replay(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const UnicodeString folder = Win32::WindowsPath(CacheFolderOf(n).string()) + u"\\";
    KS6::LayoutTables layouts;
    KS6::FillLayoutTables(layouts);
    std::size_t tests = 0;
    for (auto _ : state) {
        const CCachedDownload cache = ReadCacheFiles(folder);
        tests = DecodeCachedTests(layouts, cache).Tests.size();
        benchmark::DoNotOptimize(tests);
    }
    if (tests != n) state.SkipWithError("not every test was replayed");
    state.counters["tests"] = double(tests);
}

// The cache pair a download of n tests ends with.
void BM_WriteCache(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const CacheRecords records = CacheRecordsOf(StoreOf(n));
    const UnicodeString folder = Win32::WindowsPath(TheRoad().Folder("write-" + std::to_string(n)).string()) + u"\\";
    for (auto _ : state) KS6::WriteDownloadCache(folder, AWU::CTestDevInfo(), records.headers, records.data);
    state.counters["tests"] = double(n);
}

BENCHMARK(BM_Download)->Arg(10)->Arg(100)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Download)->Arg(1000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Replay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCache)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
