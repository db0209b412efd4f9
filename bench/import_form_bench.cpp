// The data-import form with many structure nodes. A store of n tests, each on a structure path of
// its own (one installation, a board per 100 tests, circuits F1 to F100 on every board, so equal
// circuit texts are numbered), is written as the cache pair, and
//  - BM_ImportFormReplay replays it as the menu's import from the cache does, up to the open form,
//    where the user clicks (left) a circuit, then the installation, whose click reaches every node
//    below it, presses "Weiter", says No to going on with untyped nodes (they are marked from now
//    on), clicks the circuit again and cancels: replay_to_form_s, click_circuit_ms,
//    click_installation_ms, click_marked_ms;
//  - BM_ImportFormShare opens the form on the decoded tests alone: form_s, the form's own share.
//  - BM_ImportFormOnTheTerminal runs the same replay with the terminal front end, writing to a
//    file through the buffer qmhost's standard output has (Posix::CLineOutput): the form opens
//    (open_s, up to the first screen written and its answer asked for), then the user clicks five
//    tree items, a circuit and the installation in turn, each answered by the whole screen again
//    (clicks_s), and the input ends. Its baseline, in the same run, is the same road with the
//    front end writing into memory, each screen then written to the same file in one write
//    (baseline_open_s, baseline_clicks_s); each run follows one of the other, and each figure is
//    the median of its runs. ratio_open and ratio_clicks are a figure over its baseline; writes
//    and baseline_writes the write calls of one run of each, screen_bytes what one screen holds.
//    The goals: opening at most 1 s, the five clicks at most 0.25 s.
// Times are the processor time of the running thread. n = 1000 runs first as the baseline of the
// same run: ratio_to_1000 is the figure at n over the figure at 1000, divided by n / 1000, so 1
// means the cost grows in proportion to the nodes, and 10 that it grows with their square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/BenchRoad.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/import/CachedDownload.h"
#include "instrument/import/DecodeStoredTest.h"
#include "platform/posix/LineOutput.h"
#include "platform/posix/Process.h"
#include "platform/vcl/TerminalFrontEnd.h"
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

// Output gathered in memory; the baseline writes what a screen holds in one write.
class MemoryOutput : public std::streambuf {
public:
    std::string text;

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) text += char(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        text.append(data, std::size_t(count));
        return count;
    }
};

// The user's answers, a line each time the front end reads one. The processor time is taken as
// each read begins (after shown, what the caller does with the screen before it is answered) and
// as it ends, so the figures leave out what the answers cost to find.
class TimedAnswers : public std::streambuf {
public:
    // The answers are found when the first is asked for; the input ends after the last.
    TimedAnswers(std::function<std::vector<std::string>()> answers, std::function<void()> shown)
        : answers_(std::move(answers)), shown_(std::move(shown)) {}
    std::vector<double> asked, answered;

protected:
    int_type underflow() override {
        if (shown_) shown_();
        asked.push_back(Cpu());
        if (asked.size() == 1) lines_ = answers_();
        int_type next = traits_type::eof();
        if (asked.size() <= lines_.size()) {
            line_ = lines_[asked.size() - 1] + "\n";
            setg(line_.data(), line_.data(), line_.data() + line_.size());
            next = traits_type::to_int_type(line_[0]);
        }
        answered.push_back(Cpu());
        return next;
    }

private:
    std::function<std::vector<std::string>()> answers_;
    std::function<void()> shown_;
    std::vector<std::string> lines_;
    std::string line_;
};

// Write calls the process made so far (0 where the system does not count them).
long long WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "syscw:") return value;
    return 0;
}

constexpr std::size_t kClicks = 5;

// The clicks on the form's first screen: its tree's number with the last circuit (the parent of
// the last item) and the installation (item 2) in turn.
std::vector<std::string> Clicks(const std::string& output) {
    std::size_t label = output.find("> tree, ");
    if (label == std::string::npos) label = output.find("> Baum, ");
    const std::size_t open = label == std::string::npos ? label : output.rfind('<', label);
    if (open == std::string::npos) return {};
    const std::string tree = output.substr(open + 1, label - open - 1);
    std::istringstream lines(output.substr(output.find('\n', label) + 1));
    std::vector<std::pair<std::size_t, std::string>> items;  // indentation and number
    for (std::string line; std::getline(lines, line);) {
        const std::size_t number = line.find_first_not_of(' '), dot = line.find(". ", number);
        if (number == std::string::npos || dot == std::string::npos ||
            line.find_first_not_of("0123456789", number) != dot)
            break;
        items.emplace_back(number, line.substr(number, dot - number));
    }
    if (items.size() < 2) return {};
    std::size_t parent = items.size() - 1;
    while (parent > 0 && items[parent].first >= items.back().first) --parent;
    const std::string circuit = tree + " " + items[parent].second, installation = tree + " 2";
    std::vector<std::string> clicks;
    for (std::size_t i = 0; i < kClicks; ++i) clicks.push_back(i % 2 ? installation : circuit);
    return clicks;
}

struct TerminalRun {
    double open = 0, clicks = 0;
    long long writes = 0;
};

// The replay with the terminal front end writing to out; false when the form did not take the
// clicks.
bool RunOnTheTerminal(std::ostream& out, const std::function<std::vector<std::string>()>& answers,
                      const std::function<void()>& shown, TerminalRun& run) {
    TimedAnswers input(answers, shown);
    std::istream in(&input);
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    KS6::CDriver driver;
    const long long writes = WriteCalls();
    const double start = Cpu();
    ShowCachedDownload(driver);
    run.writes = WriteCalls() - writes;
    // The first screen's answer, one after each click, then the end of the input.
    if (input.asked.size() != kClicks + 1) return false;
    run.open = input.asked[0] - start;
    for (std::size_t i = 1; i <= kClicks; ++i) run.clicks += input.asked[i] - input.answered[i - 1];
    return true;
}

void BM_ImportFormOnTheTerminal(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    bench::TheRoad();
    WriteCache(n);
    const std::filesystem::path path = bench::TheRoad().Folder("terminal") / "output";
    // A first run finds the clicks on its first screen.
    std::vector<std::string> answers;
    {
        MemoryOutput memory;
        std::ostream inMemory(&memory);
        TerminalRun run;
        if (!RunOnTheTerminal(
                inMemory, [&] { return answers = Clicks(memory.text); }, nullptr, run)) {
            state.SkipWithError("the form did not take five clicks in its tree");
            return;
        }
    }
    std::vector<TerminalRun> runs, baseRuns;
    std::size_t screenBytes = 0;
    bool ok = true;
    // As qmhost writes: on its standard output's buffer.
    const auto measured = [&] {
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file) {
            ok = false;
            return;
        }
        {
            Posix::CLineOutput output(fileno(file));
            std::ostream toFile(&output);
            ok = ok && RunOnTheTerminal(
                           toFile, [&] { return answers; }, nullptr, runs.emplace_back());
        }
        std::fclose(file);
    };
    // The baseline: the same screens gathered in memory, each written in one write.
    const auto baseline = [&] {
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file) {
            ok = false;
            return;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        MemoryOutput memory;
        memory.text.reserve(screenBytes * 2);
        std::ostream inMemory(&memory);
        const auto shown = [&] {
            std::fwrite(memory.text.data(), 1, memory.text.size(), file);
            if (!memory.text.empty()) screenBytes = memory.text.size();
            memory.text.clear();
        };
        ok = ok && RunOnTheTerminal(
                       inMemory, [&] { return answers; }, shown, baseRuns.emplace_back());
        std::fclose(file);
    };
    // Each follows a run of the other, as the first follows the run that found the clicks; the
    // medians leave out a run that another process slowed.
    for (auto _ : state) {
        measured();
        baseline();
    }
    if (!ok) {
        state.SkipWithError("the form did not take five clicks in its tree");
        return;
    }
    const auto median = [](const std::vector<TerminalRun>& all, double TerminalRun::*figure) {
        std::vector<double> values;
        for (const TerminalRun& run : all) values.push_back(run.*figure);
        std::sort(values.begin(), values.end());
        return values.size() % 2 ? values[values.size() / 2]
                                 : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    };
    const double open = median(runs, &TerminalRun::open), clicks = median(runs, &TerminalRun::clicks);
    const double baseOpen = median(baseRuns, &TerminalRun::open), baseClicks = median(baseRuns, &TerminalRun::clicks);
    state.counters["open_s"] = open;
    state.counters["clicks_s"] = clicks;
    state.counters["baseline_open_s"] = baseOpen;
    state.counters["baseline_clicks_s"] = baseClicks;
    state.counters["ratio_open"] = open / baseOpen;
    state.counters["ratio_clicks"] = clicks / baseClicks;
    state.counters["writes"] = double(runs.back().writes);
    state.counters["baseline_writes"] = double(baseRuns.back().writes);
    state.counters["screen_bytes"] = double(screenBytes);
    state.SetLabel(std::to_string(n) + " nodes; goals: opening <= 1.0 s, five clicks <= 0.25 s");
}

BENCHMARK(BM_ImportFormReplay)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormReplay)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormShare)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormShare)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFormOnTheTerminal)->Arg(10000)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
