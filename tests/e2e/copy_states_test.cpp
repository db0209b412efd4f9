// What a start does with what stands under the name of a copy that a save in place keeps, through
// qmhost's real runs as an ordinary account: for each file a save in place writes and a file of the user's
// own below the data folder, with the thing beside the file or in UserData/Temp. Only the account's own
// copy of this very file, a plain file with one name that no other account may write, goes back; every
// other thing stays as it is, is named by its own path with what it is, and no byte of it reaches the file;
// a copy that cannot be matched with the file keeps every write from the file while it stands; a thing
// that is no plain file keeps no save from going on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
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
// Every file a save in place writes (the add-in's settings, the host's, the database, the cache pair's
// first), and a file of the user's own.
const std::vector<std::string> kFiles = {"UserData/Ini/ks6addin.ini", "ProgramData/Product/Application.ini",
                                         "Database/qmhost.db", kCache + "_Header_data",
                                         "UserData/Berichte/Notizen.txt"};

// What stands under the copy's name.
enum class EState {
    Own,            // the account's own copy that a killed save left: it goes back
    OtherAccounts,  // a plain file of another account's under the copy's very name
    GroupWritable,  // the account's own copy, that its group may write
    OtherWritable,  // the same, that every account may write
    HardLink,       // the account's own copy with a second name
    SymbolicLink,   // a symbolic link to another file
    Folder,
    Pipe,
    ReusedInode,  // a copy of an earlier file that had the file's inode number
    FileMoved,    // the file moved away and a copy of it put under its name since
    NoStamp,      // a copy as earlier versions named it, with the inode alone
    FileGone,     // the account's own copy of a file no longer under its name
};

struct Row {
    EState state;
    const char* name;
    const char* told;  // what the line says of it
};
const Row kRows[] = {
    {EState::Own, "TheAccountsOwn", "hat den früheren Inhalt wiederhergestellt."},
    {EState::OtherAccounts, "AnotherAccounts", "gehört dem Konto"},
    {EState::GroupWritable, "GroupWritable", "andere Konten dürfen sie ändern"},
    {EState::OtherWritable, "OtherWritable", "andere Konten dürfen sie ändern"},
    {EState::HardLink, "AHardLink", "sie hat einen weiteren Namen"},
    {EState::SymbolicLink, "ASymbolicLink", "ist keine Kopie: Unter dem Namen steht eine symbolische Verknüpfung"},
    {EState::Folder, "AFolder", "ist keine Kopie: Unter dem Namen steht ein Ordner"},
    {EState::Pipe, "APipe", "ist keine Kopie: "},
    {EState::ReusedInode, "ACopyOfAReusedInode", "lässt sich dieser Kopie nicht zuordnen"},
    {EState::FileMoved, "ACopyWhoseFileMoved", "lässt sich dieser Kopie nicht zuordnen"},
    {EState::NoStamp, "ACopyWithoutAStamp", "lässt sich dieser Kopie nicht zuordnen"},
    {EState::FileGone, "ACopyOfAFileGone", "geben Sie der Kopie den Namen der Datei"},
};

bool Unmatched(EState state) {
    return state == EState::ReusedInode || state == EState::FileMoved || state == EState::NoStamp;
}
bool NoPlainFile(EState state) {
    return state == EState::SymbolicLink || state == EState::Folder || state == EState::Pipe;
}

// The ordinary account: the words before qmhost's command line, the folder of its programs, its number.
struct Runner {
    std::vector<std::string> prefix;
    std::string bin;
    uid_t owner = 0;
    bool possible = true;
};
Runner OrdinaryAccount() {
    if (::geteuid() != 0) return {{}, kBin, ::geteuid()};
    static const ks6test::OtherAccount other(kAccount);
    return {other.Prefix(), other.Bin(), kAccount, other.Possible()};
}

// A plain start in German on the data folder, with no answers.
Posix::ProcessResult Start(const Runner& runner, const fs::path& home) {
    std::vector<std::string> command = runner.prefix;
    command.insert(command.end(), {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", "USER=tester",
                                   runner.bin + "/qmhost", "--home", home.string()});
    return Posix::RunProcess(command.front(), {command.begin() + 1, command.end()}, "", kHangLimit);
}

// The line of the start's errors that names the path, empty where none does.
std::string LineNaming(const std::string& errors, const std::string& path) {
    std::size_t at = errors.find(path);
    if (at == std::string::npos) return {};
    const std::size_t begin = errors.rfind('\n', at);
    const std::size_t end = errors.find('\n', at);
    return errors.substr(begin == std::string::npos ? 0 : begin + 1, (end == std::string::npos ? errors.size() : end) -
                                                                         (begin == std::string::npos ? 0 : begin + 1));
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

using Cell = std::tuple<Row, bool>;  // what stands there, in UserData/Temp

class CopyStates : public testing::TestWithParam<Cell> {};

TEST_P(CopyStates, OnlyTheAccountsOwnCopyOfThisVeryFileGoesBack) {
    const auto [row, aside] = GetParam();
    const Runner runner = OrdinaryAccount();
    if (!runner.possible) GTEST_SKIP() << ks6test::OtherAccount::Impossible();
    // Another account's file is made by root alone.
    if (row.state == EState::OtherAccounts && ::geteuid() != 0) GTEST_SKIP() << "another account's file needs root";
    ks6test::TempFolder scratch("qmhost-copy-states-");
    fs::permissions(scratch.Path(), fs::perms::all);
    const fs::path home = scratch.Path() / "home", source = scratch.Path() / "new", temp = home / "UserData/Temp";
    std::ofstream(source, std::ios::binary) << std::string(200000, ';');
    const Posix::ProcessResult first = Start(runner, home);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const auto own = [&](const fs::path& path) {
        if (runner.owner != ::geteuid()) {
            ASSERT_EQ(::lchown(path.c_str(), runner.owner, runner.owner), 0) << path;
        }
    };
    for (const fs::path& folder : {(home / kCache).parent_path(), home / "UserData/Berichte"}) {
        fs::create_directory(folder);
        own(folder);
    }
    std::ofstream(home / (kCache + "_Header_data"), std::ios::binary) << "KESTA" << std::string(5000, 'x');
    std::ofstream(home / "UserData/Berichte/Notizen.txt", std::ios::binary) << "Notizen des Kontos\n";
    ::chmod((home / "UserData/Berichte/Notizen.txt").c_str(), 0600);
    own(home / (kCache + "_Header_data"));
    own(home / "UserData/Berichte/Notizen.txt");
    // A second name makes each save go in place.
    for (const std::string& name : kFiles) fs::create_hard_link(home / name, (home / name).parent_path() / "Zweitname");

    struct Case {
        fs::path file, thing;
        std::string old, before, planted;
    };
    std::vector<Case> cases;
    const std::string plant = "PFLANZE eines anderen Kontos\n";
    const fs::path elsewhere = scratch.Path() / "woanders";
    std::ofstream(elsewhere, std::ios::binary) << plant;
    for (const std::string& name : kFiles) {
        SCOPED_TRACE(name);
        Case c{home / name, {}, ks6test::FileBytes(home / name), {}, {}};
        const fs::path folder = c.file.parent_path();
        c.thing = aside ? temp / ks6test::AsideCopyOf(c.file) : folder / ks6test::CopyAsideOf(c.file);
        if (row.state == EState::Own) {
            // A folder of mode 555 puts the copy in UserData/Temp.
            if (aside) {
                ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            }
            const bool cut = ks6test::CutASave(home, source, c.file, runner.owner);
            ::chmod(folder.c_str(), 0755);
            ASSERT_TRUE(cut);
            ASSERT_TRUE(fs::exists(c.thing)) << c.thing;
        } else if (row.state == EState::SymbolicLink) {
            fs::create_symlink(elsewhere, c.thing);
            own(c.thing);
        } else if (row.state == EState::Folder) {
            fs::create_directory(c.thing);
            own(c.thing);
        } else if (row.state == EState::Pipe) {
            ASSERT_EQ(::mkfifo(c.thing.c_str(), 0600), 0);
            own(c.thing);
        } else {
            // A plain file under the copy's name, as an ended writer leaves it (no lock held).
            if (row.state == EState::ReusedInode || row.state == EState::NoStamp) {
                // The stamp of an earlier file that had the inode number, or none.
                std::string renamed = c.thing.filename().string();
                renamed = renamed.substr(0, renamed.rfind("-b"));
                if (row.state == EState::ReusedInode) renamed += "-b1000000000.5";
                c.thing = c.thing.parent_path() / renamed;
            }
            std::ofstream(c.thing, std::ios::binary) << plant;
            // Another account's readable by all, as a colleague's file would be that is to be taken.
            ASSERT_EQ(::chmod(c.thing.c_str(), row.state == EState::GroupWritable   ? 0620
                                               : row.state == EState::OtherWritable ? 0602
                                               : row.state == EState::OtherAccounts ? 0644
                                                                                    : 0600),
                      0);
            // Another account's: root's where the account runs as another (kAccount), else of a number
            // of no account's.
            if (row.state == EState::OtherAccounts)
                ASSERT_EQ(::lchown(c.thing.c_str(), runner.owner == 0 ? 4342 : 0, 0), 0);
            else
                own(c.thing);
            if (row.state == EState::HardLink) {
                fs::create_hard_link(c.thing, c.thing.parent_path() / ("Kopie-zweit-" + std::to_string(cases.size())));
            }
            if (row.state == EState::FileGone) fs::remove(c.file);
            if (row.state == EState::FileMoved) {
                fs::rename(c.file, folder / "weg");
                fs::copy_file(folder / "weg", c.file);
                own(c.file);
            }
        }
        c.before = fs::exists(c.file) ? ks6test::FileBytes(c.file) : std::string();
        c.planted = fs::is_regular_file(fs::symlink_status(c.thing)) ? ks6test::FileBytes(c.thing) : std::string();
        cases.push_back(c);
    }

    const Posix::ProcessResult start = Start(runner, home);
    EXPECT_EQ(start.exitCode, 0) << start.errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        if (row.state == EState::Own) {
            EXPECT_TRUE(ks6test::FileBytes(c.file) == c.old);
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.thing)));
            EXPECT_NE(LineNaming(start.errors, "das Speichern von " + c.file.string() + " ").find(row.told),
                      std::string::npos)
                << start.errors;
            continue;
        }
        // The thing stays as it was, named by its own path with what it is.
        EXPECT_TRUE(fs::exists(fs::symlink_status(c.thing))) << c.thing;
        if (!c.planted.empty()) {
            EXPECT_TRUE(ks6test::FileBytes(c.thing) == c.planted);
        }
        EXPECT_NE(LineNaming(start.errors, c.thing.string()).find(row.told), std::string::npos) << start.errors;
        // Where no file is, there are not two to compare.
        if (row.state == EState::FileGone) {
            EXPECT_EQ(LineNaming(start.errors, c.thing.string()).find("Vergleichen"), std::string::npos);
        }
        // No byte of it reaches the file; a copy that cannot be matched keeps every write from the file.
        if (!c.planted.empty()) {
            EXPECT_TRUE(ks6test::FileBytes(c.file) != c.planted);
        }
        if (Unmatched(row.state)) {
            // Both by their sizes and times.
            const std::string line = LineNaming(start.errors, c.thing.string());
            EXPECT_NE(
                line.find(c.thing.string() + " (" + std::to_string(fs::file_size(c.thing)) + " Bytes, geändert am "),
                std::string::npos)
                << line;
            EXPECT_NE(
                line.find(c.file.string() + " (" + std::to_string(fs::file_size(c.file)) + " Bytes, geändert am "),
                std::string::npos)
                << line;
            EXPECT_TRUE(ks6test::FileBytes(c.file) == c.before);
            EXPECT_FALSE(ks6test::SaveAs(home, source, c.file, runner.owner, false));
            EXPECT_TRUE(ks6test::FileBytes(c.file) == c.before);
        }
        // A save goes on under another name of the writer's.
        if (NoPlainFile(row.state)) {
            EXPECT_TRUE(ks6test::SaveAs(home, source, c.file, runner.owner, false));
            EXPECT_TRUE(ks6test::FileBytes(c.file) == ks6test::FileBytes(source));
            EXPECT_TRUE(fs::exists(fs::symlink_status(c.thing)));
        }
    }
}

std::string CellName(const testing::TestParamInfo<Cell>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_InUserDataTemp" : "_BesideTheFile");
}

INSTANTIATE_TEST_SUITE_P(Cells, CopyStates, testing::Combine(testing::ValuesIn(kRows), testing::Bool()), CellName);

}  // namespace
