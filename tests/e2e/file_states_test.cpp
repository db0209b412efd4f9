// Every file that qmhost and the add-in read or write, in each state a user, a script or another account
// can leave it in, through each command that touches it, as root and as an ordinary account, each cell
// a whole run of qmhost under a German locale and the umask 022. Each cell expects:
// - a status from the README's table, never a signal, a sanitizer's report or the runtime's abort;
// - where the state kept the command from doing what it does on an undamaged data folder (its status
//   differs, a box or line tells something new, or the file it writes there stays as it was), a line
//   that names the file by its path on this machine and the cause that the state makes, in German;
//   where the state keeps nothing from the account (a file of mode 664; root and a file of another
//   account's), nothing told and the status of the undamaged run;
// - the file as it was (its bytes, owner, group and mode; a folder, a link or a pipe in its place never
//   opened, moved or taken away), unless the command saved it: then owner, group and mode kept, and only
//   where the account may write it (qmhost's log appended to, its earlier bytes kept; a copy of the
//   installation's files readable by the account); a writer's leftover may be finished or taken away;
// - nothing else below the data folder changed that the undamaged run leaves alone, nothing written
//   outside it (a canary folder beside it, TEMP, HOME), and no message about a missing text stored as data.
// The data folder is made once (a first start, one download, one support package) and copied per cell;
// the cells of a command and an account run side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/FolderSnapshot.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AnsweredRun.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;
using ks6test::AnsweredResult;
using ks6test::FolderSnapshot;
using ks6test::SnapshotEntry;

const std::string kBin = KS6_BINARY_DIR;
// Every run's login, so that the desktop of the support package is one place for every account.
const std::string kLogin = "tester";
const std::string kCache = "UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA";

enum class ECommand { Start, Replay, Download, Options, Support };
const char* const kCommandNames[] = {"start", "replay import", "download", "options' OK with a change",
                                     "support package"};

// clang-format off
enum class EState { Mode000, Mode200, Mode400, Mode444, Mode664, Others600, Others644, ReadOnlyFolder, Folder, Link,
                    Pipe };
const char* const kStateNames[] = {"mode 000", "mode 200", "mode 400", "mode 444", "mode 664",
                                   "another account's, mode 600", "another account's, mode 644",
                                   "in a read-only folder (555)", "a folder in its place",
                                   "a symbolic link in its place", "a named pipe in its place"};
const EState kStates[] = {EState::Mode000, EState::Mode200, EState::Mode400, EState::Mode444, EState::Mode664,
                          EState::Others600, EState::Others644, EState::ReadOnlyFolder, EState::Folder, EState::Link,
                          EState::Pipe};
// clang-format on

// How the commands use a file.
enum class EUse {
    Read,       // read only
    Settings,   // read, and saved whole over itself (its lines kept: a save needs the file read)
    Replaced,   // written whole, over itself
    Appended,   // written at its end
    Database,   // written in place by the database engine
    Beside,     // the database engine's own file beside the database: absent, or as the engine left it
    Leftover,   // a stopped writer's file: absent, or finished or taken away by the next reader or writer
    Lock,       // opened and locked, never written
    Installed,  // a copy of the installation's file, made at each start
    Numbered,   // a folder made new under the process's number ($$), by an exclusive create: whatever
                // stands under that name stays as it is, and the next number is taken
};

struct FileRow {
    std::string path;  // in the data folder
    EUse use;
    std::vector<ECommand> commands;
    // Where the data folder has none: the file whose bytes a leftover holds (none: it is empty).
    std::string leftoverOf = {};
};

using enum ECommand;
// clang-format off
const std::vector<FileRow> kRows = {
    {"UserData/Ini/ks6addin.ini",                        EUse::Settings,  {Start, Replay, Download, Options, Support}},
    {"ProgramData/Product/Application.ini",              EUse::Read,      {Start}},
    {"Log/qmhost.log",                                   EUse::Appended,  {Start, Download}},
    {"Database/qmhost.db",                               EUse::Database,  {Start, Replay, Download}},
    {"Database/qmhost.db-journal",                       EUse::Beside,    {Start, Replay, Download}},
    {"Database/qmhost.db-wal",                           EUse::Beside,    {Start, Replay, Download}},
    {"Database/qmhost.db-shm",                           EUse::Beside,    {Start, Replay, Download}},
    {kCache + "_Header_data",                            EUse::Replaced,  {Replay, Download, Support}},
    {kCache + "_Measure_data",                           EUse::Replaced,  {Replay, Download, Support}},
    {kCache + "_Header_data.new",                        EUse::Leftover,  {Replay, Download, Support}, kCache + "_Header_data"},
    {kCache + "_Measure_data.new",                       EUse::Leftover,  {Replay, Download, Support}, kCache + "_Measure_data"},
    {kCache + "_Measure_data.committed",                 EUse::Leftover,  {Replay, Download, Support}, kCache + "_Measure_data"},
    {"UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA.lock", EUse::Lock, {Replay, Download, Support}},
    {"UserData/Log/ks6addin.log",                        EUse::Replaced,  {Replay, Download, Support}},
    {"users/" + kLogin + "/Desktop/ks6addin.msf",        EUse::Replaced,  {Support}},
    {"users/" + kLogin + "/Desktop/ks6addin.msf.new",    EUse::Leftover,  {Support}, "users/" + kLogin + "/Desktop/ks6addin.msf"},
    {"AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",  EUse::Installed, {Start, Replay}},
    {"ProgramData/IDS/AWU_German.ids",                   EUse::Installed, {Start, Replay}},
    {"ProgramData/IDS/BTL_German.ids",                   EUse::Installed, {Start, Replay}},
    {"AddIns/Docs/Readme_ger.rtf",                       EUse::Installed, {Start}},
    {"UserData/Temp/SupportPackage.$$",                  EUse::Numbered,  {Support}},
};
// clang-format on

// Who runs qmhost, and whose a file of "another account's" is.
struct Account {
    std::string name;
    bool root = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::optional<uid_t> other;  // none where this process cannot give a file away
    std::string otherName;
    std::vector<std::string> prefix;  // before a command line, to run it as this account
    std::string bin;                  // the folder of qmhost and the add-in it runs
    std::string unavailable;          // why its cells cannot run here
};

std::string AccountName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry && entry->pw_name ? entry->pw_name : std::to_string(uid);
}

// A user number other than root's and this one's, with an entry in the password database where there is one.
uid_t SomeAccount(uid_t besides, uid_t from, uid_t to, uid_t fallback) {
    for (uid_t uid = from; uid < to; ++uid)
        if (uid != besides && ::getpwuid(uid)) return uid;
    return fallback;
}

const Account& RootAccount() {
    static const Account account = [] {
        Account a;
        a.root = true;
        a.bin = kBin;
        if (::geteuid() != 0) {
            a.name = "root";
            a.unavailable = "the table's cells as root need the suite to run as root";
            return a;
        }
        a.other = SomeAccount(0, 1000, 60000, 4242);
        a.otherName = AccountName(*a.other);
        a.name = "root";
        return a;
    }();
    return account;
}

const Account& OrdinaryAccount() {
    static const Account account = [] {
        Account a;
        if (::geteuid() != 0) {
            a.uid = ::geteuid();
            a.gid = ::getegid();
            a.bin = kBin;
            a.name = "account " + AccountName(a.uid);
            return a;
        }
        // Root runs the ordinary account's cells as that account (setpriv; the group of its number).
        a.uid = SomeAccount(0, 1000, 60000, 4242);
        a.gid = a.uid;
        a.name = "account " + AccountName(a.uid);
        static const ks6test::OtherAccount other(a.uid);
        if (!other.Possible()) {
            a.unavailable = ks6test::OtherAccount::Impossible();
            return a;
        }
        a.prefix = other.Prefix();
        a.bin = other.Bin();
        a.other = ::getpwnam("nobody") ? ::getpwnam("nobody")->pw_uid : SomeAccount(a.uid, 1001, 60000, 4343);
        a.otherName = AccountName(*a.other);
        return a;
    }();
    return account;
}

// --- files and folders ------------------------------------------------------------------------------------

// The helpers below run in the cells' threads: what fails there is thrown, and the cell tells it.
void Require(bool done, const std::string& what) {
    if (!done) throw std::runtime_error(what);
}

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    Require(bool(out.flush()), "cannot write " + file.string());
}

void Own(const fs::path& path, uid_t uid, gid_t gid) {
    if (::geteuid() == 0) Require(::lchown(path.c_str(), uid, gid) == 0, "cannot give away " + path.string());
}

void Mode(const fs::path& path, mode_t mode) {
    Require(::chmod(path.c_str(), mode) == 0, "cannot change the mode of " + path.string());
}

void OwnAll(const fs::path& folder, const Account& account) {
    Own(folder, account.uid, account.gid);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) Own(entry.path(), account.uid, account.gid);
}

// A copy that keeps modes, owners and links, as cp -a makes it.
void CopyAll(const fs::path& from, const fs::path& to) {
    const Posix::ProcessResult copy = Posix::RunProcess("cp", {"-a", from.string(), to.string()});
    Require(copy.exitCode == 0, "cp -a " + from.string() + ": " + copy.errors);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A setting's value in the text of the settings file changed.
void SetSetting(const fs::path& settings, const std::string& key, const std::string& value) {
    std::string text = ks6test::FileBytes(settings);
    const std::size_t at = text.find("\n" + key + "=");
    Require(at != std::string::npos, "no " + key + " in " + settings.string());
    const std::size_t from = at + key.size() + 2, end = text.find('\r', from);
    text.replace(from, end - from, value);
    Put(settings, text);
}

// "-rw-r--r-- 1000:1000, 382 bytes", "named pipe 0644 0:0", "link -> /x", "nothing".
std::string Describe(const std::optional<SnapshotEntry>& entry) {
    if (!entry) return "nothing";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(entry->mode & 07777));
    const std::string owner = " " + std::to_string(entry->uid) + ":" + std::to_string(entry->gid);
    if (S_ISREG(entry->mode))
        return std::string("file ") + mode + owner + ", " + std::to_string(entry->bytes.size()) + " bytes";
    if (S_ISDIR(entry->mode)) return std::string("folder ") + mode + owner;
    if (S_ISLNK(entry->mode)) return "symbolic link" + owner + " -> " + entry->bytes;
    if (S_ISFIFO(entry->mode)) return std::string("named pipe ") + mode + owner;
    return std::string("something else ") + mode + owner;
}

std::optional<SnapshotEntry> Find(const FolderSnapshot& snapshot, const std::string& path) {
    const auto found = snapshot.find(path);
    if (found == snapshot.end()) return std::nullopt;
    return found->second;
}

bool Within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// A temporary name's process number counts for nothing: "x.ini.~wr4711" is "x.ini.~wr#".
std::string WithoutNumbers(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text.compare(i, 3, "~wr") == 0) {
            plain += "wr#";
            i += 2;
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i;
        }
    }
    return plain;
}

// What differs between two snapshots: each path with the entry before and after; with `written`, also
// each file written again with the bytes it had.
std::map<std::string, std::pair<std::optional<SnapshotEntry>, std::optional<SnapshotEntry>>> Differences(
    const FolderSnapshot& before, const FolderSnapshot& after, bool written = false) {
    std::map<std::string, std::pair<std::optional<SnapshotEntry>, std::optional<SnapshotEntry>>> differences;
    for (const auto& [path, entry] : before) {
        // A folder counts by its kind, owner and mode; what it holds counts entry by entry.
        const std::optional<SnapshotEntry> now = Find(after, path);
        if (!now || !(*now == entry) || (written && S_ISREG(entry.mode) && !now->Untouched(entry)))
            differences[path] = {entry, now};
    }
    for (const auto& [path, entry] : after)
        if (!before.contains(path)) differences[path] = {std::nullopt, entry};
    return differences;
}

// --- running qmhost -------------------------------------------------------------------------------------

// The answers a user gives: Enter (a box's default button, a list's first row, the read-me's OK), every
// marker in the marker filter ("3" twice, as marker 3 has that number too), a task kind of its own in the
// options, and the support package from the about box's e-mail picture.
class Answers {
public:
    std::optional<std::string> operator()(const std::string& screen) {
        if (++total_ > 60) return std::nullopt;
        const std::string caption = Caption(screen);
        const int seen = seen_[caption]++;
        if (caption == "== Filter ==") return seen < 2 ? "3" : "";
        if (caption == "== Optionen ==") return seen == 0 ? "5 2" : "";
        if (caption.starts_with("== Info über")) return seen == 0 ? "4" : "";
        if (caption.starts_with("Menü (")) return "2";
        return "";
    }

private:
    static std::string Caption(const std::string& screen) {
        std::istringstream lines(screen);
        std::string line, caption;
        while (std::getline(lines, line))
            if ((line.starts_with("== ") && line.ends_with(" ==")) || line.starts_with("Menü (")) caption = line;
        return caption;
    }
    int total_ = 0;
    std::map<std::string, int> seen_;
};

// The folders of one run: the data folder, and beside it HOME, TEMP, the machine's devices (none) and
// a canary folder, which no run may change.
struct RunFolders {
    explicit RunFolders(const fs::path& root) : root(root) {}
    fs::path root;
    fs::path Data() const { return root / "data"; }
    fs::path Home() const { return root / "home"; }
    fs::path Temp() const { return root / "temp"; }
    fs::path Machine() const { return root / "machine"; }
    fs::path Canary() const { return root / "canary"; }

    void MakeBeside(const Account& account) const {
        for (const fs::path& folder : {Home(), Temp(), Machine(), Canary()}) fs::create_directories(folder);
        Put(Canary() / "Notizen.txt", "Zählerstand 4711\n");
        for (const fs::path& folder : {Home(), Temp(), Machine(), Canary()}) OwnAll(folder, account);
    }
};

// ks6sim with the store on a pseudo-terminal that the account may open.
class Instrument {
public:
    Instrument(const fs::path& store, const Account& account)
        : process_(kBin + "/ks6sim", {store.string(), "--baud", "0"}) {
        if (!process_.ReadLine(device_, ks6test::kHangLimit)) device_.clear();
        if (!device_.empty() && ::geteuid() == 0 && !account.root) Own(device_, account.uid, account.gid);
    }
    const std::string& Device() const { return device_; }

private:
    Posix::BackgroundProcess process_;
    std::string device_;
};

// What stands under a name with "$$" is put under the name with qmhost's number in its place just before
// qmhost runs: a shell as this process renames it (through a folder made read-only too) and becomes
// qmhost by exec, keeping its number.
const char* const kRunShell = R"(umask 022
if [ -n "$1" ]; then
    above=${1%/*} mode=$(stat -c %a "${1%/*}")
    chmod u+w "$above" && mv "$1" "${1%.\$\$}.$$" && chmod "$mode" "$above" ||
        { echo "the test could not put $1 under qmhost's number" >&2; exit 125; }
fi
shift
exec "$@")";

AnsweredResult RunQmHost(const Account& account, const RunFolders& folders, ECommand command, const fs::path& store,
                         const fs::path& numbered = {}) {
    std::unique_ptr<Instrument> instrument;
    std::vector<std::string> arguments;
    switch (command) {
        case Start:
            break;
        case Replay:
            arguments = {"import"};
            break;
        case Download:
            instrument = std::make_unique<Instrument>(store, account);
            if (instrument->Device().empty()) {
                AnsweredResult none;
                none.errors = "ks6sim did not start";
                return none;
            }
            arguments = {"--port", "COM1=" + instrument->Device(), "import"};
            break;
        case Options:
            arguments = {"click", "205"};
            break;
        case Support:
            arguments = {"click", "201"};
            break;
    }
    std::vector<std::string> words = {"/bin/sh", "-c", kRunShell, "sh", numbered.string()};
    words.insert(words.end(), account.prefix.begin(), account.prefix.end());
    const std::string temp = folders.Temp().string();
    words.insert(words.end(), {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8",
                               "HOME=" + folders.Home().string(), "USER=" + kLogin, "TEMP=" + temp, "TMP=" + temp,
                               "TMPDIR=" + temp, "KS6_DEVICE_ROOT=" + folders.Machine().string(),
                               account.bin + "/qmhost", "--home", folders.Data().string()});
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ks6test::RunAnswered(words, Answers(), ks6test::kHangLimit);
}

// Before a command runs: a replay needs the data file mode "from".
void Prepare(ECommand command, const RunFolders& folders) {
    if (command == Replay) SetSetting(folders.Data() / "UserData/Ini/ks6addin.ini", "Data file mode", "from");
}

std::string PercentEncoded(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

// The lines a run showed, its folders' paths as "<root>", without the progress bars, whose redraws
// follow the clock.
std::vector<std::string> ShownLines(const AnsweredResult& run, const fs::path& root) {
    std::string text = run.output + "\n" + run.errors;
    text = ReplaceAll(ReplaceAll(text, root.string(), "<root>"), PercentEncoded(root.string()), "<root>");
    text = ReplaceAll(text, "Z:" + ReplaceAll(root.string(), "/", "\\"), "<root>");
    std::vector<std::string> lines;
    std::istringstream in(WithoutNumbers(text));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !line.starts_with("[#") && !line.starts_with("[-")) lines.push_back(line);
    return lines;
}

// Whether the text names the path below the folders' root, as this machine writes it or as the add-in
// does on the drive of the machine's root (Z:\tmp\...).
bool Names(const std::string& text, const std::string& path) {
    return text.find("<root>/" + path) != std::string::npos ||
           text.find("<root>\\" + ReplaceAll(path, "/", "\\")) != std::string::npos;
}

std::string Indented(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "      " + line + "\n";
    return text;
}

// --- the data folder, once ---------------------------------------------------------------------------------

// The data folders the cells copy: a first start's, with one download (of the sample store's first marker)
// and one support package, and the user's own notes; one for each account.
class Fixture {
public:
    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }
    const fs::path& Store() const { return store_; }
    // The account's data folder, or why there is none.
    const fs::path& Data(const Account& account) const { return account.root ? rootData_ : accountData_; }
    const std::string& Failure() const { return failure_; }

private:
    Fixture() {
        try {
            Make();
        } catch (const std::exception& e) {
            failure_ += e.what();
        }
    }

    void Make() {
        fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        store_ = folder_.Path() / "store.json";
        nlohmann::json store =
            nlohmann::json::parse(ks6test::FileBytes(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json"));
        store["markers"] = nlohmann::json::array({store["markers"][0]});
        Put(store_, store.dump());
        fs::permissions(
            store_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::group_read);
        // Root's folder is made by root, the ordinary account's copied from it and given to that account; where
        // this process is the ordinary account, its folder is made by it.
        const Account& maker = ::geteuid() == 0 ? RootAccount() : OrdinaryAccount();
        const fs::path made = MakeFor(maker);
        if (!failure_.empty()) return;
        (maker.root ? rootData_ : accountData_) = made;
        if (maker.root && OrdinaryAccount().unavailable.empty()) {
            accountData_ = folder_.Path() / "account" / "data";
            fs::create_directories(accountData_.parent_path());
            CopyAll(made, accountData_);
            OwnAll(accountData_.parent_path(), OrdinaryAccount());
        }
    }

    fs::path MakeFor(const Account& account) {
        const RunFolders folders(folder_.Path() / (account.root ? "root" : "account"));
        fs::create_directories(folders.root);
        folders.MakeBeside(account);
        fs::create_directories(folders.Data());
        OwnAll(folders.Data(), account);
        const auto run = [&](ECommand command) {
            const AnsweredResult result = RunQmHost(account, folders, command, store_);
            if (result.exitCode != 0)
                failure_ += std::string("the data folder's ") + kCommandNames[int(command)] + " as " + account.name +
                            " ended with status " + std::to_string(result.exitCode) + ":\n" + result.output +
                            result.errors + "\n";
        };
        run(Start);
        if (!failure_.empty()) return {};
        SetSetting(folders.Data() / "UserData/Ini/ks6addin.ini", "Used port", "0");
        run(Download);
        run(Support);
        // The user's own files in the data folder.
        fs::create_directories(folders.Data() / "UserData/Berichte/Kunde-0012");
        Put(folders.Data() / "UserData/Berichte/Kunde-0012/Notizen.txt", "Verteiler im Keller prüfen\n");
        Put(folders.Data() / "users" / kLogin / "Desktop/Angebot.txt", "Angebot 2026-031\n");
        OwnAll(folders.Data(), account);
        for (const char* name : {"UserData/Ini/ks6addin.ini", "Database/qmhost.db", "UserData/Log/ks6addin.log",
                                 "users/tester/Desktop/ks6addin.msf"})
            if (!fs::is_regular_file(folders.Data() / name))
                failure_ += std::string("the data folder lacks ") + name + "\n";
        for (const FileRow& row : kRows)
            if (!row.leftoverOf.empty() && !fs::is_regular_file(folders.Data() / row.leftoverOf))
                failure_ += "the data folder lacks " + row.leftoverOf + "\n";
        return folders.Data();
    }

    ks6test::TempFolder folder_{"ks6-file-states-"};
    fs::path store_, rootData_, accountData_;
    std::string failure_;
};

// --- one cell ------------------------------------------------------------------------------------------------

// What a run of a command did on an undamaged data folder: its status, the lines it showed, and the
// paths it wrote or changed (temporary names without their numbers).
struct Reference {
    int status = -1;
    std::set<std::string> lines;
    std::set<std::string> changed;
    std::string failure;
};

struct Cell {
    const FileRow* row;
    EState state;
    ECommand command;
    const Account* account;
};

bool ReadOnlyMark(EState state) {
    return state == EState::Mode000 || state == EState::Mode400 || state == EState::Mode444;
}
bool Others(EState state) { return state == EState::Others600 || state == EState::Others644; }

// qmhost's own files, and the copies its start makes: the file system's rules hold for them, under which
// root writes any file. The add-in's files hold to Windows' rules, under which the owner's write bit is
// the read-only mark, for root too.
bool HostFile(EUse use) {
    return use == EUse::Appended || use == EUse::Database || use == EUse::Beside || use == EUse::Installed;
}

// Whether the account may write the file. Another account's file only root may; the read-only mark
// only the settings' save takes off, as their owner may, and the start replaces a copy of its own.
bool MayWrite(const FileRow& row, EState state, const Account& account) {
    if (Others(state)) return account.root;
    if (ReadOnlyMark(state))
        return row.use == EUse::Settings || row.use == EUse::Installed || (account.root && HostFile(row.use));
    return true;
}

bool MayRead(EState state, const Account& account) {
    return account.root || (state != EState::Mode000 && state != EState::Mode200 && state != EState::Others600);
}

// A state that keeps nothing from the account: nothing to tell.
bool Harmless(const FileRow& row, EState state, const Account& account) {
    if (row.use == EUse::Numbered) return true;
    if (state == EState::Mode664) return true;
    if (state > EState::ReadOnlyFolder) return false;
    if (account.root && (HostFile(row.use) || row.use == EUse::Read || row.use == EUse::Settings)) return true;
    if (account.root && !ReadOnlyMark(state)) return true;
    if (row.use == EUse::Settings && (state == EState::Mode400 || state == EState::Mode444)) return true;
    return row.use == EUse::Read && MayRead(state, account);
}

// Words of which a line on the state names one: its true cause.
std::vector<std::string> CauseWords(EState state) {
    switch (state) {
        case EState::Folder:
            return {"steht ein Ordner"};
        case EState::Link:
            return {"symbolische Verknüpfung"};
        case EState::Pipe:
            return {"benannte Pipe"};
        case EState::Others600:
        case EState::Others644:
            return {"Zugriff verweigert", "schreibgeschützt", "gehört", "Dieses Konto darf"};
        default:
            return {"Zugriff verweigert", "schreibgeschützt", "Dieses Konto darf"};
    }
}

// Words that name a cause the states here never make, or a cause in English under a German locale.
const char* const kWrongWords[] = {"fehlt in der Datei",
                                   "Das Handle ist ungültig",
                                   "Das System kann die angegebene Datei nicht finden",
                                   "Das System kann den angegebenen Pfad nicht finden",
                                   "Access is denied",
                                   "The handle is invalid",
                                   "symbolic link",
                                   "named pipe",
                                   "not a file"};

// The leftover's bytes, or the file's as the data folder has it.
std::string StartingBytes(const FileRow& row, const RunFolders& folders) {
    const fs::path file = folders.Data() / row.path;
    if (fs::is_regular_file(fs::symlink_status(file))) return ks6test::FileBytes(file);
    return row.leftoverOf.empty() ? std::string() : ks6test::FileBytes(folders.Data() / row.leftoverOf);
}

// Puts the file of the row in the state.
void Apply(const FileRow& row, EState state, const Account& account, const RunFolders& folders) {
    const fs::path file = folders.Data() / row.path;
    const std::string bytes = StartingBytes(row, folders);
    if (state <= EState::ReadOnlyFolder) {
        if (!fs::exists(fs::symlink_status(file))) {
            Put(file, bytes);
            Own(file, account.uid, account.gid);
            Mode(file, 0644);
        }
    } else {
        fs::remove(file);
    }
    switch (state) {
        case EState::Mode000:
            return Mode(file, 0);
        case EState::Mode200:
            return Mode(file, 0200);
        case EState::Mode400:
            return Mode(file, 0400);
        case EState::Mode444:
            return Mode(file, 0444);
        case EState::Mode664:
            return Mode(file, 0664);
        case EState::Others600:
        case EState::Others644:
            Own(file, *account.other, gid_t(*account.other));
            return Mode(file, state == EState::Others600 ? 0600 : 0644);
        case EState::ReadOnlyFolder:
            return Mode(file.parent_path(), 0555);
        case EState::Folder:
            fs::create_directory(file);
            Put(file / "Notizen.txt", "Ordner des Benutzers\n");
            return OwnAll(file, account);
        case EState::Link: {
            const fs::path target = folders.Canary() / file.filename();
            Put(target, bytes);
            Own(target, account.uid, account.gid);
            fs::create_symlink(target, file);
            return Own(file, account.uid, account.gid);
        }
        case EState::Pipe:
            Require(ks6test::MakePipe(file), "cannot make a named pipe " + file.string());
            Mode(file, 0644);
            return Own(file, account.uid, account.gid);
    }
}

// A scratch folder for one run, with a copy of the account's data folder prepared for the command.
class Scratch {
    ks6test::TempFolder folder_{"ks6-file-state-"};
    std::error_code ignored_;

public:
    Scratch(const Account& account, ECommand command) : folders(folder_.Path()) {
        fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        CopyAll(Fixture::Get().Data(account), folders.Data());
        folders.MakeBeside(account);
        Prepare(command, folders);
    }
    ~Scratch() {
        // A folder made read-only keeps an ordinary account from taking its files away.
        for (const auto& entry : fs::recursive_directory_iterator(folder_.Path()))
            if (entry.is_directory(ignored_) && !entry.is_symlink(ignored_))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored_);
    }
    const RunFolders folders;
};

// The snapshot with what stood under one path, and what it holds, under another.
FolderSnapshot Renamed(const FolderSnapshot& snapshot, const std::string& from, const std::string& to) {
    FolderSnapshot renamed;
    for (const auto& [path, entry] : snapshot)
        renamed[Within(path, from) ? to + path.substr(from.size()) : path] = entry;
    return renamed;
}

// Runs the cell in a copy of the account's data folder; what went wrong, or nothing.
std::string RunCell(const Cell& cell, const Reference& reference) {
    const Account& account = *cell.account;
    const FileRow& row = *cell.row;
    std::optional<Scratch> scratch;
    try {
        scratch.emplace(account, cell.command);
        Apply(row, cell.state, account, scratch->folders);
    } catch (const std::exception& e) {
        return std::string("  - the state could not be made: ") + e.what() + "\n";
    }
    const RunFolders& folders = scratch->folders;
    const fs::path numbered = row.use == EUse::Numbered ? folders.Data() / row.path : fs::path();
    FolderSnapshot before = ks6test::TakeSnapshot(folders.root);
    const AnsweredResult run = RunQmHost(account, folders, cell.command, Fixture::Get().Store(), numbered);
    const FolderSnapshot after = ks6test::TakeSnapshot(folders.root);
    const std::string relative = "data/" + ReplaceAll(row.path, "$$", std::to_string(run.pid));
    if (!numbered.empty()) before = Renamed(before, "data/" + row.path, relative);

    std::vector<std::string> findings;
    if (run.timedOut) findings.push_back("it ran past the hang limit and was killed");
    if (run.signal) findings.push_back("it ended by signal " + std::to_string(run.signal));
    if (!run.timedOut && !run.signal && (run.exitCode < 0 || run.exitCode > 7))
        findings.push_back("its status " + std::to_string(run.exitCode) + " is none of the README's table");
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called"})
        if (run.errors.find(report) != std::string::npos)
            findings.push_back(std::string("its errors hold \"") + report + "\"");
    const std::vector<std::string> shown = ShownLines(run, folders.root);
    for (const char* wrong : kWrongWords)
        for (const std::string& line : shown)
            if (line.find(wrong) != std::string::npos) {
                findings.push_back(std::string("it shows \"") + wrong + "\": " + line);
                break;
            }
    if (cell.command == Replay || cell.command == Download) {
        const std::optional<SnapshotEntry> database = Find(after, "data/Database/qmhost.db");
        if (database && database->bytes.find("Der Text mit der Nummer") != std::string::npos)
            findings.push_back("the database holds \"Der Text mit der Nummer …\" as data");
    }

    // A committed leftover that the reader finished went to its pair's name, whose file it replaced and
    // whose owner, group and mode it took; a download then replaces it with its own.
    const std::optional<SnapshotEntry> was = Find(before, relative), is = Find(after, relative);
    const std::string pair = row.leftoverOf.empty() ? std::string() : "data/" + row.leftoverOf;
    const std::optional<SnapshotEntry> pairWas = Find(before, pair), pairIs = Find(after, pair);
    const bool moved = row.use == EUse::Leftover && was && !is && pairWas && pairIs && S_ISREG(pairIs->mode) &&
                       (pairIs->bytes == was->bytes || cell.command == Download) && pairIs->mode == pairWas->mode &&
                       pairIs->uid == pairWas->uid && pairIs->gid == pairWas->gid;

    // What changed besides the file: only what the undamaged run changes too, and nothing outside the
    // data folder; what the user put under the file's name stays as it was, down to what it holds.
    for (const auto& [path, change] : Differences(before, after)) {
        const bool inData = Within(path, "data");
        if (path == relative || (moved && path == pair)) continue;
        if (Within(path, relative))
            findings.push_back("what the folder under the name holds changed: " + path + ": " + Describe(change.first) +
                               " -> " + Describe(change.second));
        else if (!inData)
            findings.push_back("it wrote outside the data folder: " + path + ": " + Describe(change.first) + " -> " +
                               Describe(change.second));
        else if (!reference.changed.contains(WithoutNumbers(path)))
            findings.push_back("it changed " + path + ", which an undamaged run leaves alone: " +
                               Describe(change.first) + " -> " + Describe(change.second));
    }

    // Where the state kept the run from what it does, a line names the file and the cause.
    std::vector<std::string> told;
    for (const std::string& line : shown)
        if (!reference.lines.contains(line)) told.push_back(line);
    const bool untouched =
        reference.changed.contains(relative) && was && is && S_ISREG(was->mode) && was->Untouched(*is);
    const bool keptFromWork = run.exitCode != reference.status || !told.empty() || untouched;
    if (Harmless(row, cell.state, account)) {
        if (keptFromWork)
            findings.push_back("the state keeps nothing from this account, yet the run differs from an undamaged one" +
                               std::string(untouched ? " (it left the file as it was)" : ""));
    } else if (keptFromWork) {
        std::string text;
        for (const std::string& line : told.empty() ? shown : told) text += line + "\n";
        const fs::path named =
            cell.state == EState::ReadOnlyFolder ? fs::path(row.path).parent_path() : fs::path(row.path);
        if (!Names(text, "data/" + named.string()) && !(moved && Names(text, pair)))
            findings.push_back("no line names <root>/data/" + named.string() +
                               (untouched ? ", and the run left it as it was" : ""));
        const std::vector<std::string> words = CauseWords(cell.state);
        if (std::none_of(words.begin(), words.end(),
                         [&](const std::string& word) { return text.find(word) != std::string::npos; }))
            findings.push_back("no line gives the cause (\"" + words.front() + "\"" +
                               (words.size() > 1 ? " or \"" + words.back() + "\")" : ")"));
        if ((cell.state == EState::Others600 || cell.state == EState::Others644) &&
            text.find(account.otherName) == std::string::npos)
            findings.push_back("no line says whose the file is (" + account.otherName + ")");
    }

    // The file itself.
    if (cell.state >= EState::Folder || row.use == EUse::Numbered) {
        if (!(was == is)) findings.push_back("what stood under the name was changed");
    } else if (!is) {
        const bool ownOrRoot = account.root || !Others(cell.state);
        if (!((row.use == EUse::Leftover && MayWrite(row, cell.state, account)) ||
              (row.use == EUse::Beside && ownOrRoot) || (moved && ownOrRoot)))
            findings.push_back("the file was taken away");
    } else if (!S_ISREG(is->mode)) {
        findings.push_back("the file was replaced by something else");
    } else if (row.use == EUse::Installed) {
        // A copy made anew keeps its owner and group and is readable by the account.
        if (!(*was == *is)) {
            if (!MayWrite(row, cell.state, account))
                findings.push_back("a file this account may not write was replaced");
            if (was->uid != is->uid || was->gid != is->gid) findings.push_back("its owner or group changed");
            if (!account.root && !(is->mode & S_IRUSR))
                findings.push_back("the new copy is not readable by the account");
        }
    } else if (was->bytes == is->bytes) {
        if (!(*was == *is)) findings.push_back("its owner, group or mode changed, though no byte was written");
    } else {
        if (!MayWrite(row, cell.state, account)) findings.push_back("a file this account may not write was written");
        if (row.use == EUse::Settings && !MayRead(cell.state, account))
            findings.push_back("a settings file this account may not read was saved over");
        if (row.use == EUse::Read || row.use == EUse::Lock)
            findings.push_back("a file the command does not write was written");
        if (row.use == EUse::Appended && !is->bytes.starts_with(was->bytes))
            findings.push_back("its earlier bytes were not kept");
        if (was->uid != is->uid || was->gid != is->gid) findings.push_back("its owner or group changed");
        // The settings' save takes the read-only mark off, and nothing else.
        const mode_t expected = row.use == EUse::Settings && ReadOnlyMark(cell.state) ? was->mode | S_IWUSR : was->mode;
        if ((expected & 07777) != (is->mode & 07777)) findings.push_back("its mode changed");
    }
    if (findings.empty()) return {};
    std::string text;
    for (const std::string& finding : findings) text += "  - " + finding + "\n";
    text += "    status " + std::to_string(run.exitCode) + " (undamaged: " + std::to_string(reference.status) +
            "); the file: " + Describe(was) + " -> " + Describe(is) + "\n";
    if (!told.empty()) text += "    what it told that the undamaged run does not:\n" + Indented(told);
    return text;
}

// The command on an undamaged copy of the account's data folder.
Reference RunReference(ECommand command, const Account& account) {
    Reference reference;
    const Scratch scratch(account, command);
    const RunFolders& folders = scratch.folders;
    const FolderSnapshot before = ks6test::TakeSnapshot(folders.root);
    const AnsweredResult run = RunQmHost(account, folders, command, Fixture::Get().Store());
    const FolderSnapshot after = ks6test::TakeSnapshot(folders.root);
    reference.status = run.exitCode;
    for (const std::string& line : ShownLines(run, folders.root)) reference.lines.insert(line);
    if (run.exitCode != 0)
        reference.failure += "  - status " + std::to_string(run.exitCode) + ":\n" + run.output + run.errors + "\n";
    // A file the run writes counts as changed though it may happen to write the bytes it had (a support
    // package made within the two seconds of its zip's time stamps).
    for (const auto& [path, change] : Differences(before, after, true)) {
        reference.changed.insert(WithoutNumbers(path));
        if (!Within(path, "data"))
            reference.failure += "  - it wrote outside the data folder: " + path + ": " + Describe(change.first) +
                                 " -> " + Describe(change.second) + "\n";
    }
    return reference;
}

// --- the table --------------------------------------------------------------------------------------------------

// A part of the table that one test runs: the cells of one account, of one file or of one command, or
// all of them.
struct Part {
    bool root;
    std::optional<std::size_t> row;
    std::optional<ECommand> command;
};

void PrintTo(const Part& part, std::ostream* out) {
    *out << (part.row ? kRows[*part.row].path : "every file") << ", "
         << (part.command ? kCommandNames[int(*part.command)] : "every command")
         << (part.root ? ", as root" : ", as an ordinary account");
}

// "AsRoot", then the file's name in words ("Ks6addinIni"), then the command.
std::string PartName(const testing::TestParamInfo<Part>& info) {
    static const char* const commands[] = {"Start", "Replay", "Download", "Options", "SupportPackage"};
    std::string name = info.param.root ? "AsRoot" : "AsAccount";
    if (info.param.row) {
        bool next = true;
        for (char c : fs::path(kRows[*info.param.row].path).filename().string()) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                next = true;
                continue;
            }
            name += next ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            next = false;
        }
    }
    if (info.param.command) name += commands[int(*info.param.command)];
    return name;
}

// One test for each file and account, which ctest runs side by side with the others.
std::vector<Part> Parts() {
    std::vector<Part> parts;
    for (bool root : {true, false})
        for (std::size_t row = 0; row < kRows.size(); ++row) parts.push_back({root, row, std::nullopt});
    return parts;
}

// Whether the machine has a processor to spare: fewer tasks ready to run than it has processors, as
// make's load limit judges it. The cells of a test run side by side as far as that holds.
bool ProcessorToSpare() {
    std::ifstream loadAverage("/proc/loadavg");
    double minute = 0, five = 0, fifteen = 0;
    unsigned running = 0;
    if (!(loadAverage >> minute >> five >> fifteen >> running)) return false;
    return running <= std::max(1u, std::thread::hardware_concurrency());
}

class FileStates : public testing::TestWithParam<Part> {};

TEST_P(FileStates, EveryFileInEveryStateIsNamedWithItsCauseAndKeptAsItWas) {
    const Part part = GetParam();
    const Account& account = part.root ? RootAccount() : OrdinaryAccount();
    if (!account.unavailable.empty()) GTEST_SKIP() << account.unavailable;
    const Fixture& fixture = Fixture::Get();
    ASSERT_TRUE(fixture.Failure().empty()) << fixture.Failure();

    // The undamaged run of each command the part holds, which its cells are held to.
    std::map<ECommand, Reference> references;
    std::vector<Cell> cells;
    std::size_t skipped = 0;
    for (std::size_t at = 0; at < kRows.size(); ++at) {
        if (part.row && *part.row != at) continue;
        const FileRow& row = kRows[at];
        for (ECommand command : row.commands) {
            if (part.command && *part.command != command) continue;
            if (!references.contains(command)) {
                references[command] = RunReference(command, account);
                const Reference& reference = references[command];
                EXPECT_TRUE(reference.failure.empty())
                    << "the undamaged " << kCommandNames[int(command)] << " as " << account.name << ":\n"
                    << reference.failure;
                ASSERT_GE(reference.status, 0);
            }
            for (EState state : kStates) {
                if (Others(state) && !account.other)
                    ++skipped;
                else
                    cells.push_back({&row, state, command, &account});
            }
        }
    }
    if (skipped) std::cout << skipped << " cells skipped: only root may give a file to another account\n";

    // The first worker runs a cell after the other; the others join it while a processor is to spare.
    std::vector<std::string> failures(cells.size());
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < std::max(1u, std::thread::hardware_concurrency()); ++worker)
        workers.emplace_back([&, worker] {
            for (;;) {
                while (worker > 0 && next < cells.size() && !ProcessorToSpare())
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const std::size_t at = next++;
                if (at >= cells.size()) return;
                failures[at] = RunCell(cells[at], references.at(cells[at].command));
            }
        });
    for (std::thread& worker : workers) worker.join();

    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!failures[i].empty())
            ADD_FAILURE() << cells[i].row->path << " | " << kStateNames[int(cells[i].state)] << " | "
                          << kCommandNames[int(cells[i].command)] << " | " << account.name << "\n"
                          << failures[i];
}

INSTANTIATE_TEST_SUITE_P(Table, FileStates, testing::ValuesIn(Parts()), PartName);

}  // namespace
