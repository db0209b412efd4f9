// A start that finds saves in place cut off midway, through qmhost's real runs: as an ordinary account and
// as root, with one desktop below the data folder or a second one beside it (as an old PC's copy leaves
// it), with the copy that keeps the old bytes beside the file (a second hard link makes the save go in
// place) or in UserData/Temp (the file's folder, of mode 555, refuses the account a new name), for each
// file a save in place writes: the start ends 0, puts the old bytes back into each file and names each by
// its own path, and no line names a path that is not the file's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"
#include "tests/e2e/CutSave.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;
// The ordinary account where root runs the suite.
constexpr unsigned kAccount = 4341;
const std::string kCache = "UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA";
// Every file a save in place writes: the add-in's settings, the host's, the database and the cache pair.
const std::vector<std::string> kFiles = {"UserData/Ini/ks6addin.ini", "ProgramData/Product/Application.ini",
                                         "Database/qmhost.db", kCache + "_Header_data", kCache + "_Measure_data"};

enum class EWho { Account, Root };

// How qmhost runs as who: the words before its command line, the folder of its programs, and the owner
// of the files it makes as this process sees them. Root runs the account as another user (setpriv); an
// ordinary account runs root as root of a user namespace of its own, where its files are root's.
struct Runner {
    std::vector<std::string> prefix;
    std::string bin;
    uid_t owner = 0;
    bool possible = true;
};

Runner RunnerFor(EWho who) {
    const bool root = ::geteuid() == 0;
    if ((who == EWho::Root) == root) return {{}, kBin, ::geteuid()};
    static const ks6test::OtherAccount other(root ? kAccount : 0);
    return {other.Prefix(), other.Bin(), root ? kAccount : ::geteuid(), other.Possible()};
}

// A plain start in German on the data folder, with no answers.
Posix::ProcessResult Start(const Runner& runner, const fs::path& home) {
    std::vector<std::string> command = runner.prefix;
    command.insert(command.end(), {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", "USER=tester",
                                   runner.bin + "/qmhost", "--home", home.string()});
    return Posix::RunProcess(command.front(), {command.begin() + 1, command.end()}, "", kHangLimit);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a line begins as the put-back line does and names the file by its path.
bool PutBackNamed(const std::string& errors, const fs::path& file) {
    return ("\n" + errors).find("\nqmhost: das Speichern von " + file.string() + " ") != std::string::npos;
}

// The paths in the lines that end in the file's name but are not the file's ("…/Bin//ks6addin.ini"); a
// longer name that begins with it (a copy's) is none.
std::vector<std::string> OtherPathsOf(const std::string& errors, const fs::path& file) {
    const std::string leaf = "/" + file.filename().string(), path = file.string();
    std::vector<std::string> others;
    for (std::size_t at = errors.find(leaf); at != std::string::npos; at = errors.find(leaf, at + 1)) {
        const std::size_t end = at + leaf.size();
        const auto nameChar = [&](std::size_t i) {
            return i < errors.size() && (std::isalnum(static_cast<unsigned char>(errors[i])) ||
                                         std::string_view("_-~").find(errors[i]) != std::string_view::npos);
        };
        if (nameChar(end) || (end < errors.size() && errors[end] == '.' && nameChar(end + 1))) continue;
        if (end >= path.size() && errors.compare(end - path.size(), path.size(), path) == 0 &&
            (end == path.size() || errors[end - path.size() - 1] != '/'))
            continue;
        const std::size_t begin = errors.find_last_of(" \n", at);
        others.push_back(errors.substr(begin == std::string::npos ? 0 : begin + 1, end - begin - 1));
    }
    return others;
}

void PrintTo(EWho who, std::ostream* out) { *out << (who == EWho::Account ? "an ordinary account" : "root"); }

using Cell = std::tuple<EWho, bool, bool>;  // who, a second desktop, the copy in UserData/Temp

class CutOffSaves : public testing::TestWithParam<Cell> {};

TEST_P(CutOffSaves, TheNextStartPutsEachFileBackAndNamesItByItsPath) {
    const auto [who, secondDesktop, aside] = GetParam();
    const Runner runner = RunnerFor(who);
    if (!runner.possible) GTEST_SKIP() << ks6test::OtherAccount::Impossible();
    ks6test::TempFolder scratch("qmhost-cut-off-");
    fs::permissions(scratch.Path(), fs::perms::all);
    const fs::path home = scratch.Path() / "home", source = scratch.Path() / "new";
    std::ofstream(source, std::ios::binary) << std::string(200000, ';');
    const Posix::ProcessResult first = Start(runner, home);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const auto own = [&](const fs::path& path) {
        if (runner.owner != ::geteuid()) {
            ASSERT_EQ(::lchown(path.c_str(), runner.owner, runner.owner), 0) << path;
        }
    };
    // The cache pair as a download leaves it; a second desktop as an old PC's copy leaves it.
    fs::create_directory((home / kCache).parent_path());
    own((home / kCache).parent_path());
    for (const char* file : {"_Header_data", "_Measure_data"}) {
        std::ofstream(home / (kCache + file), std::ios::binary) << "KESTA" << file << std::string(5000, 'x');
        own(home / (kCache + file));
    }
    if (secondDesktop) {
        fs::create_directories(home / "users/other/Desktop");
        own(home / "users/other");
        own(home / "users/other/Desktop");
    }
    // The folders refused to the account are open again at the end, so that the scratch folder goes.
    struct Reopened {
        std::vector<fs::path> folders;
        ~Reopened() {
            for (const fs::path& folder : folders) ::chmod(folder.c_str(), 0755);
        }
    } reopened;
    struct Cut {
        fs::path file;
        std::string old;
        std::vector<std::string> names;
    };
    std::vector<Cut> cuts;
    // A second name makes each save go in place; a folder of mode 555 puts its copy in UserData/Temp.
    for (const std::string& name : kFiles)
        fs::create_hard_link(home / name,
                             (home / name).parent_path() / ("Zweitname-" + fs::path(name).filename().string()));
    for (const std::string& name : kFiles) {
        const fs::path folder = (home / name).parent_path();
        if (aside && std::count(reopened.folders.begin(), reopened.folders.end(), folder) == 0) {
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            reopened.folders.push_back(folder);
        }
    }
    for (const std::string& name : kFiles)
        cuts.push_back({home / name, ks6test::FileBytes(home / name), Names((home / name).parent_path())});
    const fs::path temp = home / "UserData/Temp";
    const std::vector<std::string> tempNames = Names(temp);
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.file.string());
        const std::size_t beside = Names(cut.file.parent_path()).size(), inTemp = Names(temp).size();
        ASSERT_TRUE(ks6test::CutASave(home, source, cut.file, runner.owner));
        ASSERT_TRUE(ks6test::FileBytes(cut.file) != cut.old);
        // The copy that keeps the old bytes, beside the file or aside.
        EXPECT_EQ(Names(cut.file.parent_path()).size(), beside + (aside ? 0 : 1));
        EXPECT_EQ(Names(temp).size(), inTemp + (aside ? 1 : 0));
    }

    const Posix::ProcessResult start = Start(runner, home);
    EXPECT_EQ(start.exitCode, 0) << start.errors;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.file.string());
        EXPECT_TRUE(PutBackNamed(start.errors, cut.file)) << start.errors;
        EXPECT_EQ(OtherPathsOf(start.errors, cut.file), std::vector<std::string>{}) << start.errors;
        EXPECT_TRUE(ks6test::FileBytes(cut.file) == cut.old);
        EXPECT_TRUE(ks6test::FileBytes(cut.file.parent_path() / ("Zweitname-" + cut.file.filename().string())) ==
                    cut.old);
        EXPECT_EQ(Names(cut.file.parent_path()), cut.names);
    }
    EXPECT_EQ(Names(temp), tempNames);
}

// The cell's name, as a test's name shows it.
std::string CellName(const testing::TestParamInfo<Cell>& info) {
    return std::string(std::get<0>(info.param) == EWho::Account ? "AnOrdinaryAccount" : "Root") +
           (std::get<1>(info.param) ? "_ASecondDesktop" : "_OneDesktop") +
           (std::get<2>(info.param) ? "_TheCopyInUserDataTemp" : "_TheCopyBesideTheFile");
}

INSTANTIATE_TEST_SUITE_P(Cells, CutOffSaves,
                         testing::Combine(testing::Values(EWho::Account, EWho::Root), testing::Bool(), testing::Bool()),
                         CellName);

}  // namespace
