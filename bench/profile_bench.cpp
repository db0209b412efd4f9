// The add-in's settings file at size: its keys and a section of n notes (80,000 make 4.4 MiB), read
// and written through the private-profile layer as a start and a save of the options do it, against
// its baseline in the same run: reading the file's bytes once and finding its line ends.
//
// BM_SettingsFile/n: each run reads the file anew (the cache emptied), every key of the add-in as
// the settings objects read it, and the same through an image of the file; then the image is given
// the same values again (no change) and one that changes, and stored: read_ms, write_ms (the
// image's writes and its store), baseline_ms, and ratio, the two over the baseline. n = 10,000 runs
// first: ratio_to_10000 is the cost at n over that at 10,000, divided by n / 10,000, so 1 means the
// cost grows in proportion to the file. BM_SettingsFileUtf16/n: the same file in UTF-16 little endian
// without its mark, as a script writes it, whose form its zero bytes across the whole file show.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <random>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Profile.h"

namespace {

namespace fs = std::filesystem;

struct Key {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
};
const Key kKeys[] = {
    {u"STANDARD", u"Version", u"1.0.3.0"},
    {u"STANDARD", u"AddIn name", u"KESTA_6XX_VELTRONA"},
    {u"STANDARD", u"Show first use dialog", u"0"},
    {u"STANDARD", u"AddIn is active", u"1"},
    {u"COMMUNICATION", u"Detection active", u"1"},
    {u"COMMUNICATION", u"Used port", u"-1"},
    {u"COMMUNICATION", u"Max. ports number", u"20"},
    {u"COMMUNICATION", u"Use invalid ports", u"0"},
    {u"COMMUNICATION", u"Supported port types", u",Serial"},
    {u"COMMUNICATION", u"Used port type", u""},
    {u"COMMUNICATION", u"Logging active", u"1"},
    {u"COMMUNICATION", u"Detection sound on", u"0"},
    {u"COMMUNICATION", u"Support mode on", u"1"},
    {u"IMPORT", u"Data file mode", u"via"},
    {u"SPECIFIC", u"AddGeneralTest", u"1"},
    {u"SPECIFIC", u"TaskKind", u"Torvane"},
};

// The add-in's keys, then the notes; a letter of code page 1252 in each note.
std::string SettingsText(int notes) {
    std::string text;
    std::u16string_view section;
    for (const Key& k : kKeys) {
        if (section != k.section) text.append("[").append(UnicodeString(k.section).ToUtf8()).append("]\r\n");
        section = k.section;
        text.append(UnicodeString(k.key).ToUtf8()).append("=").append(UnicodeString(k.value).ToUtf8()).append("\r\n");
    }
    text += "[NOTES]\r\n";
    char line[96];
    for (int i = 0; i < notes; ++i) {
        std::snprintf(line, sizeof line,
                      "Note%05d=Pr\xFC"
                      "fung im Keller, Stromkreis %02d, ohne Befund\r\n",
                      i, i % 97);
        text += line;
    }
    return text;
}

double Cpu() { return Posix::ThreadCpuSeconds(); }

// Figures at n = 10,000, the baseline of ratio_to_10000.
std::map<std::string, double>& Smallest() {
    static std::map<std::string, double> figures;
    return figures;
}

void Report(benchmark::State& state, bool utf16, const std::string& name, double value) {
    const double n = double(state.range(0));
    const std::string key = (utf16 ? "utf16 " : "") + name;
    state.counters[name] = value;
    if (n == 10000)
        Smallest()[key] = value;
    else if (Smallest().count(key) && Smallest()[key] > 0)
        state.counters["ratio_to_10000 " + name] = value / Smallest()[key] / (n / 10000.0);
}

// The text in UTF-16 little endian without a mark: its letters are all of Latin-1.
std::string Utf16LeUnmarked(const std::string& text) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (const char c : text) bytes.append({c, '\0'});
    return bytes;
}

void Measure(benchmark::State& state, bool utf16) {
    const int notes = int(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("ks6-bench-profile-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    const fs::path path = folder / "ks6addin.ini";
    const std::string text = utf16 ? Utf16LeUnmarked(SettingsText(notes)) : SettingsText(notes);
    const UnicodeString file = Win32::WindowsPath(path.string());
    std::vector<double> read, write, baseline;
    std::size_t lineEnds = 0;
    for (auto _ : state) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        Win32::ResetProfileCache();

        double start = Cpu();
        {
            std::ifstream in(path, std::ios::binary);
            std::string bytes(fs::file_size(path), '\0');
            in.read(bytes.data(), std::streamsize(bytes.size()));
            lineEnds = std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
        }
        baseline.push_back(Cpu() - start);

        start = Cpu();
        char16_t buffer[256];
        for (const Key& k : kKeys) GetPrivateProfileStringW(k.section, k.key, u"", buffer, 256, file.c_str());
        Win32::ProfileImage image(file.c_str());
        for (const Key& k : kKeys) image.GetString(k.section, k.key, u"", buffer, 256);
        read.push_back(Cpu() - start);

        start = Cpu();
        for (const Key& k : kKeys) image.WriteString(k.section, k.key, k.value);
        image.WriteString(u"IMPORT", u"Data file mode", u"from");
        if (!image.Store()) state.SkipWithError("the image was not stored");
        write.push_back(Cpu() - start);
    }
    fs::remove_all(folder);
    const auto median = [](std::vector<double> figures) {
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2] * 1000;
    };
    state.counters["lines"] = double(lineEnds);
    state.counters["MiB"] = double(text.size()) / (1 << 20);
    Report(state, utf16, "baseline_ms", median(baseline));
    Report(state, utf16, "read_ms", median(read));
    Report(state, utf16, "write_ms", median(write));
    state.counters["ratio read"] = median(read) / median(baseline);
    state.counters["ratio write"] = median(write) / median(baseline);
}

void BM_SettingsFile(benchmark::State& state) { Measure(state, false); }
void BM_SettingsFileUtf16(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_SettingsFile)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_SettingsFileUtf16)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
