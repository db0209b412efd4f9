// Download of N tests from the simulator paced at 115200 baud, against the wire-time bound (every
// byte that crossed the line, both directions, at 11,520 bytes per second), and the replay of the
// same N tests from the download cache files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_Marker.h"
#include "instrument/import/CachedDownload.h"
#include "instrument/import/ReadMarkerTests.h"
#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"

namespace {

constexpr unsigned kBaud = 115200;
constexpr double kWireBytesPerSecond = kBaud / 10.0;  // start, eight data bits, stop
constexpr WIN::ECom kPort = 89;                        // COM90
const UnicodeString kPortName = u"COM90";

// One marker with n tests, the sample store's tests taken in turn; numbers skip a zero low byte,
// which the add-in cannot ask for.
Sim::Store StoreOf(unsigned n) {
    const Sim::Store sample = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::vector<Sim::StoredTest> pool;
    for (const Sim::Marker& marker : sample.markers) pool.insert(pool.end(), marker.tests.begin(), marker.tests.end());
    Sim::Store store{sample.identity, {{'A', "Bench", {}}}};
    unsigned number = 0;
    for (unsigned i = 0; i < n; ++i) {
        if ((++number & 0xFF) == 0) ++number;
        Sim::StoredTest test = pool[i % pool.size()];
        test.number = number;
        store.markers[0].tests.push_back(test);
    }
    return store;
}

// The raw records of the last download of each size, for the replay.
std::map<unsigned, std::filesystem::path>& CacheFolders() {
    static std::map<unsigned, std::filesystem::path> folders;
    return folders;
}

void BM_Download(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    Sim::Options options;
    options.baud = kBaud;
    Sim::Simulator sim(StoreOf(n), options);
    sim.Start();
    Win32::MapSerialPort(kPortName, sim.DevicePath());
    Vcl::ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    KS6::CCom_Port port(kPort, nullptr, 0);
    KS6::CDriver driver;
    driver.Port = &port;
    KS6::FillLayoutTables(driver.Layouts);
    const CMarker marker{'A', std::int32_t(n), u"Bench", true};

    double seconds = 0, wireSeconds = 0;
    std::size_t tests = 0;
    for (auto _ : state) {
        driver.RawHeaders.clear();
        driver.RawData.clear();
        const std::uint64_t before = sim.BytesReceived() + sim.BytesSent();
        const auto start = std::chrono::steady_clock::now();
        const CMeasureList measures = ReadMarkerTests(driver, marker);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wireSeconds += double(sim.BytesReceived() + sim.BytesSent() - before) / kWireBytesPerSecond;
        tests = measures.size();
    }
    sim.Stop();
    Win32::MapSerialPort(kPortName, "");
    if (tests != n) state.SkipWithError("not every test arrived");

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ks6-bench-cache-" + std::to_string(n));
    std::filesystem::create_directories(folder);
    KS6::WriteDownloadCache(Win32::WindowsPath(folder.string()) + u"\\", AWU::CTestDevInfo{}, driver.RawHeaders,
                            driver.RawData);
    CacheFolders()[n] = folder;

    state.counters["wire_s"] = wireSeconds / double(state.iterations());
    state.counters["over_wire_%"] = 100.0 * (seconds / wireSeconds - 1.0);
    state.counters["tests"] = double(tests);
}

void BM_Replay(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    if (!CacheFolders().count(n)) {
        state.SkipWithError("no download of this size to replay");
        return;
    }
    const UnicodeString folder = Win32::WindowsPath(CacheFolders()[n].string()) + u"\\";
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

BENCHMARK(BM_Download)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Replay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
