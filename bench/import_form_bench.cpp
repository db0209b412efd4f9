// The data-import form with many structure nodes. A store of n tests, each on a structure path of
// its own (one installation, a board per 100 tests, circuits F1 to F100 on every board, so equal
// circuit texts are numbered), is written as the cache pair, and
//  - BM_ImportFormReplay replays it as the menu's import from the cache does, up to the open form,
//    where the user clicks (left) a circuit, then the installation, whose click reaches every node
//    below it, presses "Weiter", says No to going on with untyped nodes (they are marked from now
//    on), clicks the circuit again and cancels: replay_to_form_s, click_circuit_ms,
//    click_installation_ms, click_marked_ms;
//  - BM_ImportFormShare opens the form on the decoded tests alone: form_s, the form's own share.
// Times are the processor time of the running thread. n = 1000 runs first as the baseline of the
// same run: ratio_to_1000 is the figure at n over the figure at 1000, divided by n / 1000, so 1
// means the cost grows in proportion to the nodes, and 10 that it grows with their square.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

#include "bench/BenchRoad.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/import/CachedDownload.h"
#include "instrument/import/DecodeStoredTest.h"
#include "platform/posix/Process.h"
#include "platform/win32/MessageBox.h"

namespace {

using Vcl::ScriptedFrontEnd;

constexpr int kBoardField = 21;    // structure level 2 in header layout A
constexpr int kCircuitField = 23;  // structure level 3
constexpr unsigned kCircuitsPerBoard = 100;

// Writes the text into the header field, padded with blanks as the instrument stores it.
void PutText(std::string& record, const KS6::LayoutTables& layouts, int field, const std::string& text) {
    const CData entry = *KS6::GetLayoutEntry(layouts[0], std::size_t(field));
    std::string padded = text;
    padded.resize(std::size_t(entry.length), ' ');
    record.replace(std::size_t(entry.offset), padded.size(), padded);
}

// The sample store's single tests (header layout A), n of them, each on a path of its own.
bench::CacheRecords DistinctPathRecords(unsigned n) {
    KS6::LayoutTables layouts;
    KS6::FillLayoutTables(layouts);
    Sim::Store store = bench::StoreOf(n * 2);
    std::vector<Sim::StoredTest> single;
    for (const Sim::StoredTest& test : store.markers[0].tests) {
        const CharList header(test.header.begin(), test.header.end());
        if (!DecodeTestHeader(layouts, header).FirstText.IsEmpty()) single.push_back(test);
    }
    store.markers[0].tests.clear();
    for (unsigned i = 0; i < n; ++i) {
        Sim::StoredTest test = single[i % single.size()];
        std::string header(test.header.begin(), test.header.end());
        PutText(header, layouts, kBoardField, std::string("UV ").append(std::to_string(i / kCircuitsPerBoard + 1)));
        PutText(header, layouts, kCircuitField, std::string("F").append(std::to_string(i % kCircuitsPerBoard + 1)));
        test.header.assign(header.begin(), header.end());
        store.markers[0].tests.push_back(test);
    }
    return bench::CacheRecordsOf(store);
}

// The cache folder holds the pair of n such tests.
void WriteCache(unsigned n) {
    static unsigned written = 0;
    if (written == n) return;
    const bench::CacheRecords records = DistinctPathRecords(n);
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), AWU::CTestDevInfo(), records.headers, records.data);
    written = n;
}

// What the user does in the form, in the current benchmark; the road's user answers the form once.
std::function<void(TDLG_MFilter&)>& FormScript() {
    static std::function<void(TDLG_MFilter&)> script;
    static const bool answered = [] {
        bench::TheRoad().User().Answer<TDLG_MFilter>([](TDLG_MFilter& form) {
            if (script) script(form);
        });
        return true;
    }();
    (void)answered;
    return script;
}

// Figures at n = 1000, the baseline of the ratios.
std::map<std::string, double>& Baseline() {
    static std::map<std::string, double> figures;
    return figures;
}

void Report(benchmark::State& state, const std::string& name, double value) {
    const double n = double(state.range(0));
    state.counters[name] = value;
    if (n == 1000)
        Baseline()[name] = value;
    else if (Baseline().count(name) && Baseline()[name] > 0)
        state.counters["ratio_to_1000 " + name] = value / Baseline()[name] / (n / 1000.0);
}

double Cpu() { return Posix::ThreadCpuSeconds(); }

void BM_ImportFormReplay(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    bench::TheRoad();
    WriteCache(n);
    double toForm = 0, clickCircuit = 0, clickInstallation = 0, clickMarked = 0, start = 0;
    int nodes = 0;
    FormScript() = [&](TDLG_MFilter& form) {
        toForm += Cpu() - start;
        TTreeView& tree = *form.fTreeView;
        nodes = tree.Items.Count();
        // The last test's circuit, then the installation below "Data".
        TTreeNode* circuit = tree.Items.Item(tree.Items.Count() - 1)->Parent();
        TTreeNode* installation = tree.Items.GetFirstNode()->GetFirstChild();
        double t = Cpu();
        ScriptedFrontEnd::ClickNode(tree, *circuit, mbLeft);
        clickCircuit += Cpu() - t;
        t = Cpu();
        ScriptedFrontEnd::ClickNode(tree, *installation, mbLeft);
        clickInstallation += Cpu() - t;
        bench::TheRoad().User().QueueMessageBoxAnswer(IDNO);
        ScriptedFrontEnd::Click(*form.fB_OK);
        t = Cpu();
        ScriptedFrontEnd::ClickNode(tree, *circuit, mbLeft);
        clickMarked += Cpu() - t;
    };
    for (auto _ : state) {
        KS6::CDriver driver;
        start = Cpu();
        ShowCachedDownload(driver);
    }
    FormScript() = nullptr;
    const double runs = double(state.iterations());
    if (nodes < int(2 * n)) state.SkipWithError("the form did not show every test");
    state.counters["tree_items"] = nodes;
    Report(state, "replay_to_form_s", toForm / runs);
    Report(state, "click_circuit_ms", clickCircuit / runs * 1000);
    Report(state, "click_installation_ms", clickInstallation / runs * 1000);
    Report(state, "click_marked_ms", clickMarked / runs * 1000);
}

void BM_ImportFormShare(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    bench::TheRoad();
    WriteCache(n);
    std::vector<CMeasureList> lists;
    {
        KS6::CDriver driver;
        ReadCachedDownload(driver, lists);
    }
    double formSeconds = 0, start = 0;
    FormScript() = [&](TDLG_MFilter&) { formSeconds += Cpu() - start; };
    for (auto _ : state) {
        std::vector<CMeasureList> tests = lists;
        TDLG_MFilter form(nullptr);
        const CDatabaseImportSetup setup = KS6::DatabaseImportSetup();
        start = Cpu();
        form.ExecuteDatabaseImport(std::move(tests), setup);
    }
    FormScript() = nullptr;
    Report(state, "form_s", formSeconds / double(state.iterations()));
}

BENCHMARK(BM_ImportFormReplay)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormReplay)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormShare)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormShare)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
