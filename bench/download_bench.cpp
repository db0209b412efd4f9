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
#include <random>
#include <string>

#include "BTL/BTL_Folders.h"
#include "bench/BenchStore.h"
#include "framework/AW_AddInLink.h"
#include "framework/AW_LoadOrder.h"
#include "framework/user/AWU_AddIn.h"
#include "host/HostStandIn.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/Ks6_hint.h"
#include "instrument/U_ks6_filter.h"
#include "instrument/import/CachedDownload.h"
#include "platform/posix/Process.h"
#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"

extern "C" void SORVA(AW::CAddInLink* link);

namespace {

namespace fs = std::filesystem;
using Vcl::ScriptedFrontEnd;
using Bench::CacheRecordsOf;
using Bench::StoreOf;

constexpr unsigned kBaud = 115200;
constexpr double kWireBytesPerSecond = kBaud / 10.0;  // start, eight data bits, stop

// The add-in linked to the stand-in host, with its data folder (drive C:) in a fresh folder and
// no serial ports but the simulator's: the detection finds it as the only one.
class Road {
public:
    Road() : root_(fs::temp_directory_path() / ("ks6-bench-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root_ / "c");
        fs::create_directories(root_ / "tty");
        Win32::SetTtyClassFolder((root_ / "tty").string());
        Win32::SetDriveFolder(u'C', (root_ / "c").string());
        Win32::SetProcessImagePath((root_ / "P/Host/Bin/Host.exe").string());
        BTL::ResetFolderCaches();
        AW::RunLoadRegistrations();
        SORVA(&host_.Link());
        fs::create_directories(Win32::NativePath(KS6::GetCacheFolder()));
        KS6::TDLG_PROGBAR::OverridePauses(0);
        // The user confirms the hint and takes every marker.
        user_.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
        user_.Answer<KS6::TDLG_Filter>([](KS6::TDLG_Filter& f) {
            ScriptedFrontEnd::Click(*f.fB_SelectAll);
            ScriptedFrontEnd::Click(*f.fcxBtn_OK);
        });
    }
    ~Road() {
        KS6::CDriver::DeleteDetector();
        fs::remove_all(root_);
    }
    // A fresh folder of the bench's own.
    fs::path Folder(const std::string& name) const {
        fs::create_directories(root_ / name);
        return root_ / name;
    }
    fs::path Keep(unsigned n) const {
        const fs::path from = Win32::NativePath(KS6::GetCacheFolder()), to = root_ / ("cache-" + std::to_string(n));
        fs::create_directories(to);
        fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        return to;
    }

    // The traffic log so far: it is written as in a real import.
    std::uintmax_t LogBytes() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(Win32::NativePath(AWU::GetAddIn()->GetLogFilePath()), error);
        return error ? 0 : size;
    }

private:
    fs::path root_;
    QMHost::CHost host_;
    ScriptedFrontEnd user_;
    Vcl::FrontEndScope scope_{user_};
};

Road& TheRoad() {
    static Road road;
    return road;
}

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
        const Bench::CacheRecords records = CacheRecordsOf(n);
        KS6::WriteDownloadCache(Win32::WindowsPath(folder.string()) + u"\\", AWU::CTestDevInfo(), records.headers,
                                records.data);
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
        tests = DecodeCachedTests(layouts, cache).size();
        benchmark::DoNotOptimize(tests);
    }
    if (tests != n) state.SkipWithError("not every test was replayed");
    state.counters["tests"] = double(tests);
}

// The cache pair a download of n tests ends with.
void BM_WriteCache(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const Bench::CacheRecords records = CacheRecordsOf(n);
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
