// Every file that qmhost and the add-in open by name (each command traced: the data folder's files and
// folders, the installation's files), in each state a user, a script, a colleague or another account can
// leave it in, through each command that opens it, as root and as an ordinary account, each cell a whole
// run of qmhost under a German locale. Each cell expects the outcome its state allows:
// - where the state leaves the command all it needs (the account may read and write the file through its
//   owner, its group or an ACL, the file has a second name, its folder is root's and lets the account's
//   group write, the command only reads a file the account may read, or the program puts the state right
//   itself: a copy of the installation's files left unreadable or cut, a hot journal), the undamaged run:
//   its status, nothing told that it does not tell, the file written where it writes it;
// - where the installation cannot serve the start (a shipped file cut, unreadable or no file), status 1
//   and a line that names the file and its cause;
// - otherwise, where the state kept the command from what it does on an undamaged data folder, a line
//   that names the file (or its folder) by its path on this machine and the cause, in German, and whose
//   it is where it is another account's; and the commands such lines advise, run once as a user would,
//   mend it: the next run is the undamaged one;
// - in every cell: a status from the README's table, never a signal, a sanitizer's report or the
//   runtime's abort; the file as it was (its bytes, owner, group, mode, ACL and extended attributes; a
//   folder, a link or a pipe in its place never opened, moved or taken away), unless the command saved
//   it: then owner, group, mode, ACL and every name of it kept, and only where the account may write it;
//   each file made new with 0666 less the run's umask; nothing else below the data folder changed that
//   the undamaged run leaves alone, nothing written outside it (a canary folder beside it, TEMP, HOME, the
//   installation), and no message about a missing text stored as data.
// The data folder is made once (a first start, one download, one support package) and copied per cell;
// the cells of a file and an account run side by side on the processors this process may use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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
#include "platform/sqlite/Sqlite.h"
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
const std::string kDesktop = "users/" + kLogin + "/Desktop/";

enum class ECommand { Start, Replay, Download, Options, Support };
const char* const kCommandNames[] = {"start", "replay import", "download", "options' OK with a change",
                                     "support package"};
using enum ECommand;
const std::vector<ECommand> kEveryCommand = {Start, Replay, Download, Options, Support};

// --- the states ---------------------------------------------------------------------------------------------

// clang-format off
enum class EState {
    Mode000, Mode200, Mode400, Mode444, Mode664, Empty, Others600, Others644, Others444, Colleagues664, Colleagues644,
    OwnInRootsGroup, WithAcl, HardLinked, HotJournal, ReadOnlyFolder, UnlistedFolder, SharedFolder, RootsFolder,
    Umask002, Umask077, Folder, Link, Pipe
};
// clang-format on

// What a state changes: the file (a plain file with the owner, group and mode given), its folder (the file
// as it is, in a folder with the owner, group and mode given), nothing under the name (the run makes the
// file, under the umask given), or the name (something else in the file's place).
enum class EWhere { File, Folder, Absent, InPlace };
// Whose: the account's, another account's, root's (in root's own cells, another account's).
enum class EWho { Account, Other, Root };
// Which group: the owner's own, a group both accounts are in (the account runs in it), root's (in root's
// own cells, another account's).
enum class EGroup { Owners, Shared, Root };

struct State {
    EState id;
    const char* name;
    EWhere where = EWhere::File;
    mode_t mode = 0644;
    EWho owner = EWho::Account;
    EGroup group = EGroup::Owners;
    mode_t umask = 022;
    // Met by the same code as another state (or as the undamaged file): the sanitizer build leaves it out.
    bool alike = false;
};

// clang-format off
const State kStates[] = {
    {.id = EState::Mode000,         .name = "mode 000",                                  .mode = 0},
    {.id = EState::Mode200,         .name = "mode 200",                                  .mode = 0200, .alike = true},
    {.id = EState::Mode400,         .name = "mode 400",                                  .mode = 0400},
    {.id = EState::Mode444,         .name = "mode 444",                                  .mode = 0444, .alike = true},
    {.id = EState::Mode664,         .name = "mode 664",                                  .mode = 0664, .alike = true},
    {.id = EState::Empty,           .name = "empty"},
    {.id = EState::Others600,       .name = "another account's, mode 600",               .mode = 0600,
     .owner = EWho::Other},
    {.id = EState::Others644,       .name = "another account's, mode 644",               .owner = EWho::Other},
    {.id = EState::Others444,       .name = "another account's, mode 444",               .mode = 0444,
     .owner = EWho::Other},
    {.id = EState::Colleagues664,   .name = "a colleague's, mode 664, in a group the account is in",
     .mode = 0664, .owner = EWho::Other, .group = EGroup::Shared},
    {.id = EState::Colleagues644,   .name = "a colleague's, mode 644, in a group the account is in",
     .owner = EWho::Other, .group = EGroup::Shared},
    {.id = EState::OwnInRootsGroup, .name = "the account's own in root's group",         .group = EGroup::Root},
    {.id = EState::WithAcl,         .name = "with an ACL naming another account, and an extended attribute"},
    {.id = EState::HardLinked,      .name = "with a second name in the data folder (a hard link)"},
    {.id = EState::HotJournal,      .name = "a hot journal, as a killed writer leaves it"},
    {.id = EState::ReadOnlyFolder,  .name = "in a read-only folder (555)",               .where = EWhere::Folder,
     .mode = 0555},
    {.id = EState::UnlistedFolder,  .name = "in a folder that may be searched, not listed (711)",
     .where = EWhere::Folder, .mode = 0711},
    {.id = EState::SharedFolder,    .name = "in root's folder of mode 2775, in a group the account is in",
     .where = EWhere::Folder, .mode = 02775, .owner = EWho::Root, .group = EGroup::Shared},
    {.id = EState::RootsFolder,     .name = "in root's folder of mode 755",              .where = EWhere::Folder,
     .mode = 0755, .owner = EWho::Root},
    {.id = EState::Umask002,        .name = "made new under umask 002",                  .where = EWhere::Absent,
     .umask = 002, .alike = true},
    {.id = EState::Umask077,        .name = "made new under umask 077",                  .where = EWhere::Absent,
     .umask = 077},
    {.id = EState::Folder,          .name = "a folder in its place",                     .where = EWhere::InPlace},
    {.id = EState::Link,            .name = "a symbolic link in its place",              .where = EWhere::InPlace},
    {.id = EState::Pipe,            .name = "a named pipe in its place",                 .where = EWhere::InPlace},
};
// clang-format on

// --- the files ----------------------------------------------------------------------------------------------

// How the commands use a file.
enum class EUse {
    Read,       // read only
    StartMade,  // written whole by a start where it is absent or empty, else read
    Settings,   // read, and saved whole over itself (its lines kept: a save needs the file read)
    Replaced,   // written beside and renamed over itself
    Rewritten,  // written whole, in place
    Appended,   // written at its end
    Database,   // written in place by the database engine
    Beside,     // the database engine's own file beside the database: absent, or as the engine left it
    Leftover,   // a stopped writer's file: absent, or finished or taken away by the next reader or writer
    Lock,       // opened and locked, never written
    Installed,  // a copy of the installation's file, made at each start
    Numbered,   // a folder made new under the process's number ($$), by an exclusive create: whatever
                // stands under that name stays as it is, and the next number is taken
    Temporary,  // a file made new under the process's number ($$) and renamed into place: a plain file
                // there is a dead writer's and goes, anything else stays and is named
    Shipped,    // a file of the installation, beside the add-in's library: read by every start
};

struct FileRow {
    std::string path;  // in the data folder; a shipped file's in the installation
    EUse use;
    std::vector<ECommand> commands;
    // The commands of the sanitizer build's part, one for each code that meets the file (all where none).
    std::vector<ECommand> part = {};
    // Where the data folder has none: the file whose bytes a leftover holds (none: it is empty).
    std::string leftoverOf = {};
    // Met by the same code as another row's file, alike in every state: the sanitizer build leaves it out.
    bool alike = false;
};

// clang-format off
const std::vector<FileRow> kRows = {
    {"UserData/Ini/ks6addin.ini",                       EUse::Settings,  kEveryCommand, {Start, Options, Support}},
    {"UserData/Ini/ks6addin.ini.~wr$$",                 EUse::Temporary, {Start, Options}},
    {"ProgramData/Product/Application.ini",             EUse::StartMade, kEveryCommand, {Start}},
    {"Log/qmhost.log",                                  EUse::Appended,  kEveryCommand, {Start}},
    {"Database/qmhost.db",                              EUse::Database,  kEveryCommand, {Start, Download}},
    {"Database/qmhost.db-journal",                      EUse::Beside,    kEveryCommand, {Start, Download}},
    {"Database/qmhost.db-wal",                          EUse::Beside,    kEveryCommand, {}, {}, true},
    {"Database/qmhost.db-shm",                          EUse::Beside,    kEveryCommand, {}, {}, true},
    {kCache + "_Header_data",                           EUse::Replaced,  {Replay, Download, Support}},
    {kCache + "_Measure_data",                          EUse::Replaced,  {Replay, Download, Support}, {}, {}, true},
    {kCache + "_Header_data.new",                       EUse::Leftover,  {Replay, Download, Support}, {},
                                                                         kCache + "_Header_data"},
    {kCache + "_Measure_data.new",                      EUse::Leftover,  {Replay, Download, Support}, {},
                                                                         kCache + "_Measure_data", true},
    {kCache + "_Measure_data.committed",                EUse::Leftover,  {Replay, Download, Support}, {},
                                                                         kCache + "_Measure_data"},
    {"UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA.lock", EUse::Lock, {Replay, Download, Support}},
    {"UserData/Log/ks6addin.log",                       EUse::Rewritten, {Replay, Download, Support}},
    {"UserData/Temp/ks6addin.dat",                      EUse::Read,      {Support}},
    {"AddIns/Docs/Image.bmp",                           EUse::Read,      {Support}},
    {kDesktop + "ks6addin.msf",                         EUse::Replaced,  {Support}},
    {kDesktop + "ks6addin.msf.new",                     EUse::Leftover,  {Support}, {}, kDesktop + "ks6addin.msf"},
    {"UserData/Temp/SupportPackage.$$",                 EUse::Numbered,  {Support}},
    {"AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids", EUse::Installed, kEveryCommand, {Start}},
    {"AddIns/Data/Hint_Display640.png",                 EUse::Installed, kEveryCommand, {Start}},
    {"AddIns/Data/Hint_Transfer.png",                   EUse::Installed, kEveryCommand, {}, {}, true},
    {"AddIns/Docs/Hints_ger.rtf",                       EUse::Installed, kEveryCommand, {}, {}, true},
    {"AddIns/Docs/Manual_ger.pdf",                      EUse::Installed, kEveryCommand, {}, {}, true},
    {"AddIns/Docs/Readme_ger.rtf",                      EUse::Installed, kEveryCommand, {}, {}, true},
    {"ProgramData/IDS/AWU_German.ids",                  EUse::Installed, kEveryCommand, {Start}},
    {"ProgramData/IDS/BTL_German.ids",                  EUse::Installed, kEveryCommand, {}, {}, true},
    {"Data/AddIn_KESTA_6XX_VELTRONA_German.ids",        EUse::Shipped,   kEveryCommand, {Start}},
    {"Data/Hint_Display640.png",                        EUse::Shipped,   kEveryCommand, {Start}},
    {"Data/Hint_Transfer.png",                          EUse::Shipped,   kEveryCommand, {}, {}, true},
    {"Docs/Hints_ger.rtf",                              EUse::Shipped,   kEveryCommand, {}, {}, true},
    {"Docs/Manual_ger.pdf",                             EUse::Shipped,   kEveryCommand, {}, {}, true},
    {"Docs/Readme_ger.rtf",                             EUse::Shipped,   kEveryCommand, {Start}},
    {"IDS/AWU_German.ids",                              EUse::Shipped,   kEveryCommand, {Start}},
    {"IDS/BTL_German.ids",                              EUse::Shipped,   kEveryCommand, {}, {}, true},
};
// clang-format on

// Whether the state can be made of the row's file: a second name only in the data folder, a hot journal
// only beside the database, a file made new only of a file the commands make (MadeWhenAbsent says by
// which), a folder not listed only in the installation.
bool Applies(const State& state, const FileRow& row) {
    switch (state.id) {
        case EState::HotJournal:
            return row.path == "Database/qmhost.db-journal";
        case EState::HardLinked:
            return row.use != EUse::Shipped && row.use != EUse::Numbered;
        case EState::UnlistedFolder:
            return row.use == EUse::Shipped;
        case EState::Umask002:
        case EState::Umask077:
            return row.use != EUse::Read && row.use != EUse::Beside && row.use != EUse::Leftover &&
                   row.use != EUse::Numbered && row.use != EUse::Temporary && row.use != EUse::Shipped;
        default:
            return true;
    }
}

// --- the accounts -------------------------------------------------------------------------------------------

// Who runs qmhost, and whose a file of "another account's" is.
struct Account {
    std::string name;   // in the findings
    std::string login;  // the account's name in the password database, for the commands it runs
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

// The group that the account shares with a colleague: "users" where the machine has it.
gid_t SharedGroup() {
    static const gid_t shared = [] {
        const group* users = ::getgrnam("users");
        return users ? users->gr_gid : gid_t(4711);
    }();
    return shared;
}

const Account& RootAccount() {
    static const Account account = [] {
        Account a;
        a.root = true;
        a.bin = kBin;
        a.name = a.login = "root";
        if (::geteuid() != 0) {
            a.unavailable = "the table's cells as root need the suite to run as root";
            return a;
        }
        a.other = SomeAccount(0, 1000, 60000, 4242);
        a.otherName = AccountName(*a.other);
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
            a.login = AccountName(a.uid);
            a.name = "account " + a.login;
            return a;
        }
        // Root runs the ordinary account's cells as that account (setpriv; the group of its number).
        a.uid = SomeAccount(0, 1000, 60000, 4242);
        a.gid = a.uid;
        a.login = AccountName(a.uid);
        a.name = "account " + a.login;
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

// What goes before a command line to run it as the account, in the group it shares where asked.
std::vector<std::string> Prefix(const Account& account, bool shared) {
    std::vector<std::string> prefix = account.prefix;
    if (shared)
        for (std::string& word : prefix)
            if (word == "--clear-groups") word = "--groups=" + std::to_string(SharedGroup());
    return prefix;
}

// Whose a state's file or folder is, by user and group number.
uid_t Owner(EWho who, const Account& account) {
    switch (who) {
        case EWho::Account:
            return account.uid;
        case EWho::Other:
            return *account.other;
        case EWho::Root:
            return account.root ? *account.other : 0;
    }
    return account.uid;
}

gid_t Group(const State& state, const Account& account) {
    switch (state.group) {
        case EGroup::Owners:
            return state.owner == EWho::Account ? account.gid : gid_t(Owner(state.owner, account));
        case EGroup::Shared:
            return SharedGroup();
        case EGroup::Root:
            return account.root ? gid_t(*account.other) : 0;
    }
    return account.gid;
}

// Whether only root can make the state: it gives a file or folder away, or puts it in a group the account
// is not in.
bool NeedsRoot(const State& state) { return state.owner != EWho::Account || state.group != EGroup::Owners; }

// The colleague: the account's other, in the shared group.
const Account& ColleagueOf(const Account& account) {
    static const Account colleague = [&] {
        Account c;
        c.uid = *account.other;
        const passwd* entry = ::getpwuid(c.uid);
        c.gid = entry ? entry->pw_gid : c.uid;
        c.login = account.otherName;
        c.name = "colleague " + c.login;
        static const ks6test::OtherAccount other(c.uid);
        c.prefix = other.Prefix();
        c.bin = other.Bin();
        return c;
    }();
    return colleague;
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

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// "file 0644 1000:1000, 382 bytes, ACL", "named pipe 0644 0:0", "link -> /x", "nothing".
std::string Describe(const std::optional<SnapshotEntry>& entry) {
    if (!entry) return "nothing";
    const std::string mode = Octal(entry->mode);
    const std::string owner = " " + std::to_string(entry->uid) + ":" + std::to_string(entry->gid);
    const std::string attributes = entry->attributes.empty() ? "" : ", with extended attributes";
    if (S_ISREG(entry->mode))
        return "file " + mode + owner + ", " + std::to_string(entry->bytes.size()) + " bytes" + attributes;
    if (S_ISDIR(entry->mode)) return "folder " + mode + owner + attributes;
    if (S_ISLNK(entry->mode)) return "symbolic link" + owner + " -> " + entry->bytes;
    if (S_ISFIFO(entry->mode)) return "named pipe " + mode + owner;
    return "something else " + mode + owner;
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

std::string WithoutDigits(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }, '#');
    return text;
}

using Changes = std::map<std::string, std::pair<std::optional<SnapshotEntry>, std::optional<SnapshotEntry>>>;

// What differs between two snapshots: each path with the entry before and after; with `written`, also
// each file written again with the bytes it had.
Changes Differences(const FolderSnapshot& before, const FolderSnapshot& after, bool written = false) {
    Changes differences;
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

// The folders of one run: the data folder, and beside it HOME, TEMP, the machine's devices (none), a
// canary folder, which no run may change, and where a cell needs one of its own, the installation.
struct RunFolders {
    explicit RunFolders(const fs::path& root) : root(root) {}
    fs::path root;
    fs::path Data() const { return root / "data"; }
    fs::path Home() const { return root / "home"; }
    fs::path Temp() const { return root / "temp"; }
    fs::path Machine() const { return root / "machine"; }
    fs::path Canary() const { return root / "canary"; }
    fs::path Installation() const { return root / "installation"; }

    void MakeBeside(const Account& account) const {
        for (const fs::path& folder : {Home(), Temp(), Machine(), Canary()}) fs::create_directories(folder);
        Put(Canary() / "Notizen.txt", "Zählerstand 4711\n");
        for (const fs::path& folder : {Home(), Temp(), Machine(), Canary()}) OwnAll(folder, account);
    }

    // A copy of the account's installation, root's as a package leaves it: qmhost and the add-in's library
    // as second names of the copies made before the cells run (programs), so that no program a cell runs
    // is open for writing in a process another cell forks meanwhile; the folders copied.
    void MakeInstallation(const Account& account, const fs::path& programs) const {
        fs::create_directory(Installation());
        for (const char* program : {"qmhost", "ks6addin.so"})
            fs::create_hard_link(programs / program, Installation() / program);
        for (const char* folder : {"Data", "Docs", "IDS"})
            fs::copy(fs::path(account.bin) / folder, Installation() / folder, fs::copy_options::recursive);
        fs::permissions(Installation(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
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

// A run of a command: under which umask, whether the account runs in the group it shares, from which
// installation (the account's where none), and what to put under qmhost's number.
struct RunPlan {
    ECommand command;
    mode_t umask = 022;
    bool shared = false;
    fs::path installation = {};
    fs::path numbered = {};
};

// The run's umask is set, and what stands under a name with "$$" is put under the name with qmhost's
// number in its place just before qmhost runs: a shell as this process renames it (through a folder made
// read-only too) and becomes qmhost by exec, keeping its number.
const char* const kRunShell = R"(umask "$1"
if [ -n "$2" ]; then
    above=${2%/*} mode=$(stat -c %a "${2%/*}")
    chmod u+w "$above" && mv "$2" "${2%\$\$}$$" && chmod "$mode" "$above" ||
        { echo "the test could not put $2 under qmhost's number" >&2; exit 125; }
fi
shift 2
exec "$@")";

AnsweredResult RunQmHost(const Account& account, const RunFolders& folders, const RunPlan& plan,
                         const fs::path& store) {
    std::unique_ptr<Instrument> instrument;
    std::vector<std::string> arguments;
    switch (plan.command) {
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
    char umask[8];
    std::snprintf(umask, sizeof umask, "%03o", unsigned(plan.umask));
    std::vector<std::string> words = {"/bin/sh", "-c", kRunShell, "sh", umask, plan.numbered.string()};
    const std::vector<std::string> prefix = Prefix(account, plan.shared);
    words.insert(words.end(), prefix.begin(), prefix.end());
    const std::string temp = folders.Temp().string();
    const std::string bin = plan.installation.empty() ? account.bin : plan.installation.string();
    words.insert(words.end(),
                 {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8", "HOME=" + folders.Home().string(),
                  "USER=" + kLogin, "TEMP=" + temp, "TMP=" + temp, "TMPDIR=" + temp,
                  "KS6_DEVICE_ROOT=" + folders.Machine().string(), bin + "/qmhost", "--home", folders.Data().string()});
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

const char kHotTable[] = "CREATE TABLE spill";

// The data folders the cells copy: a first start's, with one download (of the sample store's first marker)
// and one support package, the add-in's data file and a picture for the about box, and the user's own
// notes; one for each account. Beside each, the database as a writer killed in the middle of a
// transaction leaves it, with its hot journal.
class Fixture {
public:
    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }
    const fs::path& Store() const { return store_; }
    const fs::path& Data(const Account& account) const { return account.root ? rootData_ : accountData_; }
    // The killed writer's database and journal of the account's data folder.
    fs::path Hot(const Account& account) const { return Data(account).parent_path() / "hot"; }
    const std::string& Failure() const { return failure_; }
    // Copies of qmhost and the add-in's library that the account runs, beside the cells' folders.
    fs::path Programs(const Account& account) const {
        return folder_.Path() / (account.root ? "programs-root" : "programs-account");
    }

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
        for (const Account* account : {&RootAccount(), &OrdinaryAccount()}) {
            if (!account->unavailable.empty()) continue;
            fs::create_directory(Programs(*account));
            for (const char* program : {"qmhost", "ks6addin.so"})
                fs::copy_file(fs::path(account->bin) / program, Programs(*account) / program);
        }
        const Account& maker = ::geteuid() == 0 ? RootAccount() : OrdinaryAccount();
        const fs::path made = MakeFor(maker);
        if (!failure_.empty()) return;
        (maker.root ? rootData_ : accountData_) = made;
        MakeHot(maker);
        if (maker.root && OrdinaryAccount().unavailable.empty()) {
            accountData_ = folder_.Path() / "account" / "data";
            fs::create_directories(accountData_.parent_path());
            CopyAll(made, accountData_);
            MakeHot(OrdinaryAccount());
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
            const AnsweredResult result = RunQmHost(account, folders, {command}, store_);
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
        // The add-in's data file, which the package takes, a picture for the about box, and the user's own
        // files in the data folder.
        Put(folders.Data() / "UserData/Temp/ks6addin.dat", "[Zustand]\r\nLetzter Port=3\r\n");
        Put(folders.Data() / "AddIns/Docs/Image.bmp", "BM" + std::string(60, '\x7f'));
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

    // The database as a writer leaves it when it is killed with a transaction open: pages of its own in the
    // database file (a cache too small to hold them), the pages they replaced in the journal. The two are
    // copied while the transaction is open, and the transaction is then undone.
    void MakeHot(const Account& account) {
        const fs::path hot = Hot(account), work = hot / "work";
        fs::create_directories(work);
        fs::copy_file(Data(account) / "Database/qmhost.db", work / "qmhost.db");
        {
            Sqlite::Database writer((work / "qmhost.db").string());
            writer.Exec("PRAGMA cache_size=2; BEGIN IMMEDIATE; " + std::string(kHotTable) +
                        "(x); INSERT INTO spill WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 400) SELECT randomblob(500) FROM n;");
            Require(fs::file_size(work / "qmhost.db-journal") > 512, "the writer left no journal worth the name");
            for (const char* name : {"qmhost.db", "qmhost.db-journal"}) fs::copy_file(work / name, hot / name);
            writer.Exec("ROLLBACK");
        }
        fs::remove_all(work);
        Require(ks6test::FileBytes(hot / "qmhost.db").find(kHotTable) != std::string::npos,
                "the killed writer's database holds none of its pages");
        OwnAll(hot, account);
    }

    ks6test::TempFolder folder_{"ks6-file-states-"};
    fs::path store_, rootData_, accountData_;
    std::string failure_;
};

// --- the cells --------------------------------------------------------------------------------------------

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
    const State* state;
    ECommand command;
    const Account* account;
};

// What a cell expects of the run.
enum class EExpect {
    Undamaged,  // the state leaves the command all it needs: the undamaged run
    Refused,    // the installation cannot serve the start: status 1, the file named with its cause
    Told,       // where the state keeps the command from its work, the file named with its cause
    Other,      // the command rightly does another thing (the settings' defaults, a database without the
                // earlier imports): no line asked for
};

bool Shipped(const FileRow& row) { return row.use == EUse::Shipped; }

// Where the row's file lies below the cell's root.
std::string Place(const FileRow& row) { return (Shipped(row) ? "installation/" : "data/") + row.path; }

// qmhost's own files, and the copies its start makes: the file system's rules hold for them, under which
// root writes any file. The add-in's files hold to Windows' rules, under which the owner's write bit is
// the read-only mark, for root too.
bool HostFile(EUse use) {
    return use == EUse::Appended || use == EUse::Database || use == EUse::Beside || use == EUse::Installed ||
           use == EUse::StartMade;
}

// The permission bits that the account's access to a file of the state goes by: the owner's where it is
// the account's (a shipped file is root's, where root made it), the group's where the account is in the
// file's group, else the others'.
mode_t Bits(const FileRow& row, const State& state) {
    if (state.where != EWhere::File) return 06;
    if (state.owner == EWho::Account && (!Shipped(row) || ::geteuid() != 0)) return (state.mode >> 6) & 07;
    if (state.group == EGroup::Shared) return (state.mode >> 3) & 07;
    return state.mode & 07;
}

bool MayRead(const FileRow& row, const State& state, const Account& account) {
    return account.root || (Bits(row, state) & 04);
}

// Whether the account may write the file. The read-only mark (the owner's write bit missing on the
// account's own file) only the settings' save takes off, as their owner may, and the start replaces a copy
// of its own; root writes past it only a file of qmhost's.
bool MayWrite(const FileRow& row, const State& state, const Account& account) {
    if (state.where != EWhere::File) return true;
    if (state.owner == EWho::Account && !(state.mode & S_IWUSR))
        return row.use == EUse::Settings || row.use == EUse::Installed || (account.root && HostFile(row.use));
    return account.root || (Bits(row, state) & 02);
}

// A state that the program puts right itself: a copy of the installation's files that its owner cannot
// read or write, or that is cut, the start makes anew with the owner's read and write.
bool Mended(const FileRow& row, const State& state) {
    return row.use == EUse::Installed && state.where == EWhere::File && state.owner == EWho::Account &&
           ((state.mode & 0600) != 0600 || state.id == EState::Empty);
}

// Whether the command makes the file where it is absent: the start its log, its settings of the add-in's
// folder, the copies and the database; an import the lock; each command what it writes.
bool MadeWhenAbsent(const FileRow& row, const Reference& reference) {
    return reference.changed.contains(WithoutNumbers(Place(row))) || row.use == EUse::Appended ||
           row.use == EUse::StartMade || row.use == EUse::Installed || row.use == EUse::Database ||
           row.use == EUse::Lock;
}

// Whether the command makes names of its own in the folder: a file it wrote there (on an undamaged folder)
// other than one written in place.
bool MakesNamesIn(const std::string& folder, const Reference& reference) {
    for (const std::string& path : reference.changed) {
        if (fs::path(path).parent_path() != folder) continue;
        const auto row = std::find_if(kRows.begin(), kRows.end(), [&](const FileRow& r) { return Place(r) == path; });
        if (row == kRows.end() || (row->use != EUse::Settings && row->use != EUse::Rewritten &&
                                   row->use != EUse::Appended && row->use != EUse::Database))
            return true;
    }
    return false;
}

// What a command makes as its work: a run that ends 0 has made it (the package; the database an import
// stores in); none for a command whose work may go on without a file.
std::string Product(ECommand command) {
    switch (command) {
        case Support:
            return "data/" + kDesktop + "ks6addin.msf";
        case Replay:
        case Download:
            return "data/Database/qmhost.db";
        default:
            return {};
    }
}

// A plain file under the support package's new name is a package's that stopped half way: the next one
// takes it away whoever made it and whatever its mode, its folder being the account's.
bool StoppedPackage(const FileRow& row, const State& state) {
    return row.path == kDesktop + "ks6addin.msf.new" && state.where == EWhere::File;
}

// Whether the state leaves the command all it needs, so that the run is the undamaged one.
bool Allows(const FileRow& row, const State& state, ECommand command, const Account& account,
            const Reference& reference) {
    const bool import = command == Replay || command == Download;
    const bool writes = reference.changed.contains(WithoutNumbers(Place(row)));
    if (row.use == EUse::Numbered) return state.where != EWhere::Folder;
    if (Mended(row, state)) return true;
    if (StoppedPackage(row, state)) return true;
    switch (state.id) {
        case EState::Mode664:
        case EState::Colleagues664:
        case EState::OwnInRootsGroup:
        case EState::WithAcl:
        case EState::HardLinked:
        case EState::HotJournal:
        case EState::SharedFolder:
            return true;
        case EState::UnlistedFolder:
            // The installation is root's where root made it, else the account's own, which it may list.
            return account.root || ::geteuid() != 0;
        case EState::Folder:
        case EState::Link:
        case EState::Pipe:
            return false;
        case EState::Umask002:
        case EState::Umask077:
            // The settings' defaults and a database without the earlier imports show otherwise.
            return row.use != EUse::Settings && !(row.use == EUse::Database && import);
        case EState::Empty:
            switch (row.use) {
                case EUse::Appended:
                case EUse::Lock:
                case EUse::Beside:
                case EUse::Rewritten:
                case EUse::Temporary:
                case EUse::StartMade:
                    return true;
                case EUse::Read:
                    return row.path == "UserData/Temp/ks6addin.dat";
                case EUse::Leftover:
                    return !row.path.ends_with(".committed") || command != Replay;
                case EUse::Replaced:
                    return !row.path.starts_with(kCache) || command != Replay;
                case EUse::Database:
                    return !import;
                case EUse::Settings:
                    return command == Start || command == Support;
                default:
                    return false;
            }
        case EState::ReadOnlyFolder:
        case EState::RootsFolder:
            // In a folder the account may not write, a file it may write is written in place; what needs a
            // name of its own in the folder (the cache pair, the package, a leftover taken away, the
            // database's journal) cannot be made.
            if (account.root || Shipped(row)) return true;
            if ((row.use == EUse::Database || row.use == EUse::Beside) && import) return false;
            return row.use != EUse::Replaced && row.use != EUse::Leftover && row.use != EUse::Temporary &&
                   !MakesNamesIn(fs::path(Place(row)).parent_path().string(), reference);
        default:
            break;  // the modes, and another account's files
    }
    if (row.use == EUse::Temporary) return true;  // a dead writer's, whoever's, which goes
    if (Shipped(row) || row.use == EUse::Installed) return MayRead(row, state, account);
    // Root writes past another account's read-only mark only a file of qmhost's; the settings' save takes
    // the mark off root's own file alone.
    if (account.root)
        return HostFile(row.use) || row.use == EUse::Read || (state.mode & S_IWUSR) ||
               (row.use == EUse::Settings && state.owner == EWho::Account);
    // A file the command only reads, which the account may read.
    if (MayRead(row, state, account) && !writes)
        return row.use == EUse::Read || row.use == EUse::StartMade || row.use == EUse::Settings;
    return false;
}

EExpect Expected(const FileRow& row, const State& state, ECommand command, const Account& account,
                 const Reference& reference) {
    if (Allows(row, state, command, account, reference)) return EExpect::Undamaged;
    // The settings' defaults, a database without the earlier imports, a cut cache told as damaged, as the
    // replay's own tests hold it.
    const bool empty = state.id == EState::Empty || state.where == EWhere::Absent;
    if (empty && (row.use == EUse::Settings || row.use == EUse::Database || row.path.starts_with(kCache)))
        return EExpect::Other;
    if (Shipped(row) && state.id != EState::Link) return EExpect::Refused;
    return EExpect::Told;
}

// Words of which a line on the state names one: its true cause.
std::vector<std::string> CauseWords(const State& state) {
    switch (state.id) {
        case EState::Folder:
            return {"steht ein Ordner"};
        case EState::Link:
            return {"symbolische Verknüpfung"};
        case EState::Pipe:
            return {"benannte Pipe"};
        case EState::Empty:
            return {"leer", "gekürzt", "abgeschnitten", "unvollständig", "beschädigt"};
        case EState::UnlistedFolder:
            return {"Zugriff verweigert", "auflisten", "lesen", "Dieses Konto darf"};
        default:
            if (state.owner != EWho::Account)
                return {"Zugriff verweigert", "schreibgeschützt", "gehört", "Dieses Konto darf"};
            return {"Zugriff verweigert", "schreibgeschützt", "Dieses Konto darf"};
    }
}

// Words that name a cause the states here never make, or a cause in English under a German locale.
const char* const kWrongWords[] = {"fehlt in der Datei",
                                   "Das Handle ist ungültig",
                                   "Das System kann die angegebene Datei nicht finden",
                                   "Das System kann den angegebenen Pfad nicht finden",
                                   "Access is denied",
                                   "Cannot open file",
                                   "The handle is invalid",
                                   "symbolic link",
                                   "named pipe",
                                   "not a file"};

// The installation's file that a copy in the data folder is made from.
std::string ShippedOf(const FileRow& row) {
    for (const auto& [copies, shipped] :
         {std::pair{"AddIns/Data/", "Data/"}, {"AddIns/Docs/", "Docs/"}, {"ProgramData/IDS/", "IDS/"}})
        if (row.path.starts_with(copies)) return shipped + row.path.substr(std::string(copies).size());
    return row.path;
}

// The second name of a file with two, in the user's own folder of the data folder.
std::string SecondName(const FileRow& row) {
    return "UserData/Berichte/Zweitname-" + fs::path(row.path).filename().string();
}

// The leftover's bytes, or the file's as the data folder (or the installation) has it.
std::string StartingBytes(const FileRow& row, const fs::path& file, const RunFolders& folders) {
    if (fs::is_regular_file(fs::symlink_status(file))) return ks6test::FileBytes(file);
    return row.leftoverOf.empty() ? std::string() : ks6test::FileBytes(folders.Data() / row.leftoverOf);
}

// Puts the file of the row in the state.
void Apply(const FileRow& row, const State& state, const Account& account, const RunFolders& folders) {
    const fs::path file = folders.root / Place(row);
    const std::string bytes = state.id == EState::Empty ? std::string() : StartingBytes(row, file, folders);
    // A shipped file is root's, as a package installs it; every other the account's, but as the state gives it.
    const uid_t uid = Shipped(row) ? 0 : account.uid;
    const gid_t gid = Shipped(row) ? 0 : account.gid;
    const uid_t owner = state.owner == EWho::Account ? uid : Owner(state.owner, account);
    const gid_t group = state.group != EGroup::Owners  ? Group(state, account)
                        : state.owner == EWho::Account ? gid
                                                       : gid_t(owner);
    if (state.where == EWhere::File || state.where == EWhere::Folder) {
        if (!fs::is_regular_file(fs::symlink_status(file)) || state.id == EState::Empty) {
            Put(file, bytes);
            Own(file, uid, gid);
            Mode(file, 0644);
        }
    } else {
        fs::remove(file);
    }
    switch (state.where) {
        case EWhere::File:
            if (state.id == EState::HotJournal) {
                const fs::path hot = Fixture::Get().Hot(account);
                fs::copy_file(hot / "qmhost.db", folders.Data() / "Database/qmhost.db",
                              fs::copy_options::overwrite_existing);
                fs::copy_file(hot / "qmhost.db-journal", file, fs::copy_options::overwrite_existing);
                Own(folders.Data() / "Database/qmhost.db", uid, gid);
                Own(file, uid, gid);
            }
            Own(file, owner, group);
            Mode(file, state.mode);
            if (state.id == EState::WithAcl) {
                const Posix::ProcessResult acl =
                    Posix::RunProcess("setfacl", {"-m", "u:" + std::to_string(*account.other) + ":rw", file.string()});
                Require(acl.exitCode == 0, "setfacl: " + acl.errors);
                const std::string note = "Kunde 0012";
                Require(::setxattr(file.c_str(), "user.herkunft", note.data(), note.size(), 0) == 0,
                        "cannot set an extended attribute of " + file.string());
            }
            if (state.id == EState::HardLinked)
                Require(::link(file.c_str(), (folders.Data() / SecondName(row)).c_str()) == 0,
                        "cannot give " + file.string() + " a second name");
            return;
        case EWhere::Folder:
            Own(file.parent_path(), owner, group);
            return Mode(file.parent_path(), state.mode);
        case EWhere::Absent:
            return;
        case EWhere::InPlace:
            break;
    }
    switch (state.id) {
        case EState::Folder:
            fs::create_directory(file);
            Put(file / "Notizen.txt", "Ordner des Benutzers\n");
            Own(file / "Notizen.txt", uid, gid);
            return Own(file, uid, gid);
        case EState::Link: {
            const fs::path target = folders.Canary() / file.filename();
            Put(target, bytes);
            Own(target, uid, gid);
            fs::create_symlink(target, file);
            return Own(file, uid, gid);
        }
        default:
            Require(ks6test::MakePipe(file), "cannot make a named pipe " + file.string());
            Mode(file, 0644);
            return Own(file, uid, gid);
    }
}

// A scratch folder for one run, with a copy of the account's data folder prepared for the command, and
// where the cell asks for one, an installation of its own.
class Scratch {
    ks6test::TempFolder folder_{"ks6-file-state-"};
    std::error_code ignored_;

public:
    Scratch(const Account& account, ECommand command, bool installation) : folders(folder_.Path()) {
        fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        CopyAll(Fixture::Get().Data(account), folders.Data());
        folders.MakeBeside(account);
        if (installation) folders.MakeInstallation(account, Fixture::Get().Programs(account));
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

// --- advice -------------------------------------------------------------------------------------------------

// The commands that the lines advise, as a user would copy them: each text between „ and “ that starts with
// a command that mends files (after sudo, where it has it), with the folders' root in place of "<root>".
std::vector<std::string> AdvisedCommands(const std::vector<std::string>& lines, const fs::path& root) {
    static const std::set<std::string> kMending = {"chmod", "chown", "chgrp", "setfacl", "rm", "rmdir", "mv", "mkdir"};
    const std::string open = "„", close = "“";
    std::vector<std::string> commands;
    for (const std::string& line : lines)
        for (std::size_t at = line.find(open); at != std::string::npos; at = line.find(open, at + open.size())) {
            const std::size_t from = at + open.size(), to = line.find(close, from);
            if (to == std::string::npos) break;
            const std::string command = ReplaceAll(line.substr(from, to - from), "<root>", root.string());
            std::istringstream words(command);
            std::string first;
            words >> first;
            if (first == "sudo") words >> first;
            if (kMending.contains(first) && std::find(commands.begin(), commands.end(), command) == commands.end())
                commands.push_back(command);
        }
    return commands;
}

// Whether a line gives the command as one for the colleague to run ("anna kann der Gruppe mit „chmod g+w …“
// das Schreiben erlauben"): the account could not run it on the colleague's file.
bool ColleaguesCommand(const std::vector<std::string>& lines, const std::string& command, const Account& account,
                       const fs::path& root) {
    const std::string quoted = "„" + ReplaceAll(command, root.string(), "<root>") + "“";
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(account.otherName + " kann der Gruppe mit " + quoted) != std::string::npos;
    });
}

// Runs an advised command as a user would: as root where it starts with sudo, else as the account, in a
// shell of the account's (its login in USER); how it failed, or nothing.
std::string RunAdvised(const std::string& command, const Account& account, const RunFolders& folders, bool shared) {
    const bool sudo = command.starts_with("sudo ");
    std::vector<std::string> words;
    if (!sudo) words = Prefix(account, shared);
    words.insert(words.end(),
                 {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8", "HOME=" + folders.Home().string(),
                  "USER=" + account.login, "/bin/sh", "-c", sudo ? command.substr(5) : command});
    const std::string program = words.front();
    words.erase(words.begin());
    const Posix::ProcessResult result = Posix::RunProcess(program, words, "", ks6test::kHangLimit);
    if (result.exitCode == 0) return {};
    return "„" + command + "“ ended with status " + std::to_string(result.exitCode) + ": " + result.errors;
}

// --- one cell ------------------------------------------------------------------------------------------------

// Runs the cell in a copy of the account's data folder; what went wrong, or nothing.
std::string RunCell(const Cell& cell, const Reference& reference) {
    const Account& account = *cell.account;
    const FileRow& row = *cell.row;
    const State& state = *cell.state;
    std::optional<Scratch> scratch;
    try {
        scratch.emplace(account, cell.command, Shipped(row));
        Apply(row, state, account, scratch->folders);
    } catch (const std::exception& e) {
        return std::string("  - the state could not be made: ") + e.what() + "\n";
    }
    const RunFolders& folders = scratch->folders;
    RunPlan plan{cell.command, state.umask, state.group == EGroup::Shared};
    if (Shipped(row)) plan.installation = folders.Installation();
    if (row.path.ends_with("$$")) plan.numbered = folders.Data() / row.path;
    // The installation's programs are second names of the account's, which no cell changes.
    const std::set<std::string> programs = {"installation/qmhost", "installation/ks6addin.so"};
    FolderSnapshot before = ks6test::TakeSnapshot(folders.root, programs);
    const AnsweredResult run = RunQmHost(account, folders, plan, Fixture::Get().Store());
    const FolderSnapshot after = ks6test::TakeSnapshot(folders.root, programs);
    const std::string relative = ReplaceAll(Place(row), "$$", std::to_string(run.pid));
    if (!plan.numbered.empty()) before = Renamed(before, Place(row), relative);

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
    const std::optional<SnapshotEntry> database = Find(after, "data/Database/qmhost.db");
    if ((cell.command == Replay || cell.command == Download) && database &&
        database->bytes.find("Der Text mit der Nummer") != std::string::npos)
        findings.push_back("the database holds \"Der Text mit der Nummer …\" as data");

    // A committed leftover that the reader finished went to its pair's name, whose file it replaced and
    // whose owner, group and mode it took; a download then replaces it with its own.
    const std::optional<SnapshotEntry> was = Find(before, relative), is = Find(after, relative);
    const std::string pair = row.leftoverOf.empty() ? std::string() : "data/" + row.leftoverOf;
    const std::optional<SnapshotEntry> pairWas = Find(before, pair), pairIs = Find(after, pair);
    const bool moved = row.use == EUse::Leftover && was && !is && pairWas && pairIs && S_ISREG(pairIs->mode) &&
                       (pairIs->bytes == was->bytes || cell.command == Download) && pairIs->mode == pairWas->mode &&
                       pairIs->uid == pairWas->uid && pairIs->gid == pairWas->gid;
    const std::string second = state.id == EState::HardLinked ? "data/" + SecondName(row) : std::string();
    const std::string hotDatabase = state.id == EState::HotJournal ? "data/Database/qmhost.db" : std::string();

    // What changed besides the file: only what the undamaged run changes too, and nothing outside the
    // data folder; what the user put under the file's name stays as it was, down to what it holds. Each
    // file made new takes the umask.
    for (const auto& [path, change] : Differences(before, after)) {
        const bool inData = Within(path, "data");
        if (change.second && !change.first && S_ISREG(change.second->mode) && inData) {
            // Copies of the installation's files too, as every shipped file may be read by all.
            const mode_t made = 0666 & ~state.umask;
            if ((change.second->mode & 07777) != made)
                findings.push_back("it made " + path + " with mode " + Octal(change.second->mode) + ", not " +
                                   Octal(made) + " (" + Octal(made | state.umask) + " less the umask " +
                                   Octal(state.umask) + ")");
        }
        if (path == relative || (moved && path == pair) || path == second || path == hotDatabase) continue;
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

    // What the run told that the undamaged run does not, and whether the state kept it from its work.
    std::vector<std::string> told;
    // The start's note on what in the data folder is not the account's, with its one command, is no
    // damage where the start goes on: it names the state, as it should.
    const auto strayNote = [](const std::string& line) {
        return line.starts_with("qmhost: im Datenordner ") && line.find("chown ") != std::string::npos &&
               line.find("abgebrochen") == std::string::npos;
    };
    for (const std::string& line : shown)
        if (!reference.lines.contains(line) && !strayNote(line)) told.push_back(line);
    const bool writes = reference.changed.contains(WithoutNumbers(relative));
    const bool untouched = writes && was && is && S_ISREG(was->mode) && was->Untouched(*is);
    const bool keptFromWork = run.exitCode != reference.status || !told.empty() || untouched;
    const EExpect expected = Expected(row, state, cell.command, account, reference);
    std::string text;
    for (const std::string& line : told.empty() ? shown : told) text += line + "\n";
    const fs::path named =
        state.where == EWhere::Folder ? fs::path(Place(row)).parent_path() : fs::path(WithoutNumbers(relative));
    const auto nameAndCause = [&] {
        if (!Names(text, named.string()) && !(moved && Names(text, pair)))
            findings.push_back("no line names <root>/" + named.string() +
                               (untouched ? ", and the run left it as it was" : ""));
        const std::vector<std::string> words = CauseWords(state);
        if (std::none_of(words.begin(), words.end(),
                         [&](const std::string& word) { return text.find(word) != std::string::npos; }))
            findings.push_back("no line gives the cause (\"" + words.front() + "\"" +
                               (words.size() > 1 ? " or \"" + words.back() + "\")" : ")"));
        const std::string whose = state.owner == EWho::Other                   ? account.otherName
                                  : state.owner == EWho::Root && !account.root ? "root"
                                                                               : std::string();
        if (!whose.empty() && text.find(whose) == std::string::npos)
            findings.push_back("no line says whose it is (" + whose + ")");
    };
    switch (expected) {
        case EExpect::Undamaged:
            if (keptFromWork)
                findings.push_back(
                    "the state leaves the command all it needs, yet the run differs from an undamaged one" +
                    std::string(untouched ? " (it left the file as it was)" : ""));
            if (state.where == EWhere::Absent && !is) findings.push_back("it did not make the file");
            break;
        case EExpect::Other:
            break;
        case EExpect::Refused:
            if (run.exitCode != 1)
                findings.push_back("its status is " + std::to_string(run.exitCode) +
                                   ", not 1, though the installation cannot serve the start");
            nameAndCause();
            break;
        case EExpect::Told:
            if (keptFromWork) {
                nameAndCause();
                // A run that ends 0 has made what its command makes, as the undamaged run does.
                if (const std::string made = Product(cell.command);
                    !made.empty() && run.exitCode == 0 && reference.changed.contains(made)) {
                    const std::optional<SnapshotEntry> madeWas = Find(before, made), madeIs = Find(after, made);
                    if (!madeIs || !S_ISREG(madeIs->mode) || (madeWas && madeWas->Untouched(*madeIs)))
                        findings.push_back("it tells a line and ends with status 0, yet " + made +
                                           " was not made: " + Describe(madeIs));
                }
            }
            break;
    }

    // The file itself.
    if (state.where == EWhere::InPlace || row.use == EUse::Numbered) {
        if (!(was == is)) findings.push_back("what stood under the name was changed");
    } else if (state.where == EWhere::Absent) {
        if (is && (is->uid != account.uid || is->gid != account.gid))
            findings.push_back("the file made is not the account's: " + Describe(is));
    } else if (!is) {
        const bool mayTake = account.root || state.owner == EWho::Account || MayWrite(row, state, account);
        if (!((row.use == EUse::Leftover && MayWrite(row, state, account)) || (row.use == EUse::Beside && mayTake) ||
              (moved && mayTake) || row.use == EUse::Temporary || StoppedPackage(row, state)))
            findings.push_back("the file was taken away");
    } else if (!S_ISREG(is->mode)) {
        findings.push_back("the file was replaced by something else");
    } else if (row.use == EUse::Installed) {
        // A copy made anew keeps its owner and group and is the account's to read and write; one its owner
        // could not read or write, or that was cut, is made anew with the shipped bytes.
        const std::string copied = ks6test::FileBytes(fs::path(account.bin) / ShippedOf(row));
        if (Mended(row, state)) {
            if (is->bytes != copied) findings.push_back("the copy was not made anew with the shipped bytes");
            if ((is->mode & 07777) != ((was->mode | 0600) & 07777))
                findings.push_back("its mode is " + Octal(is->mode) + ", not " + Octal(was->mode | 0600) +
                                   " (the owner's read and write given back)");
        } else if (!(*was == *is)) {
            if (!MayWrite(row, state, account)) findings.push_back("a file this account may not write was replaced");
            if (!account.root && !(is->mode & S_IRUSR))
                findings.push_back("the new copy is not readable by the account");
        }
        if (was->uid != is->uid || was->gid != is->gid) findings.push_back("its owner or group changed");
        if (was->attributes != is->attributes) findings.push_back("its ACL or extended attributes changed");
    } else if (was->bytes == is->bytes) {
        if (!(*was == *is))
            findings.push_back(
                "its owner, group, mode, ACL or extended attributes changed, though no byte was written");
    } else {
        if (!MayWrite(row, state, account)) findings.push_back("a file this account may not write was written");
        if (row.use == EUse::Settings && !MayRead(row, state, account))
            findings.push_back("a settings file this account may not read was saved over");
        if (row.use == EUse::Read || row.use == EUse::Lock || row.use == EUse::Shipped)
            findings.push_back("a file the command does not write was written");
        if (row.use == EUse::Appended && !is->bytes.starts_with(was->bytes))
            findings.push_back("its earlier bytes were not kept");
        if (was->uid != is->uid || was->gid != is->gid) findings.push_back("its owner or group changed");
        if (was->attributes != is->attributes) findings.push_back("its ACL or extended attributes changed");
        // The settings' save takes the read-only mark off, and nothing else.
        const bool mark = state.owner == EWho::Account && !(state.mode & S_IWUSR) && state.where == EWhere::File;
        const mode_t expectedMode = row.use == EUse::Settings && mark ? was->mode | S_IWUSR : was->mode;
        if ((expectedMode & 07777) != (is->mode & 07777))
            findings.push_back("its mode changed: " + Octal(was->mode) + " -> " + Octal(is->mode));
    }
    // Every name of a file with two holds what a save wrote.
    if (!second.empty() && was && is && S_ISREG(is->mode) && was->bytes != is->bytes) {
        const std::optional<SnapshotEntry> other = Find(after, second);
        if (!other || other->bytes != is->bytes)
            findings.push_back("its second name " + second + " keeps the old bytes: " + Describe(other));
    }
    // A hot journal is rolled back: the killed writer's pages leave the database.
    if (state.id == EState::HotJournal) {
        if (is && is->bytes.size() >= 8 && is->bytes.compare(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7") == 0)
            findings.push_back("the journal is still hot");
        if (!database || database->bytes.find(kHotTable) != std::string::npos)
            findings.push_back("the database still holds the killed writer's pages: " + Describe(database));
        else if (!reference.changed.contains("data/Database/qmhost.db") &&
                 database->bytes != ks6test::FileBytes(Fixture::Get().Data(account) / "Database/qmhost.db"))
            findings.push_back("the database rolled back is not the one before the killed writer");
    }

    // Where lines advise commands, they mend the state: each run once, as a user would, and the next run
    // is the undamaged one.
    const std::vector<std::string> advised =
        keptFromWork ? AdvisedCommands(told, folders.root) : std::vector<std::string>();
    const bool followable = ::geteuid() == 0 || std::none_of(advised.begin(), advised.end(), [](const std::string& c) {
                                return c.starts_with("sudo ");
                            });
    if (!advised.empty() && followable && (expected == EExpect::Told || expected == EExpect::Refused)) {
        std::string failed;
        for (const std::string& command : advised)
            failed += RunAdvised(
                command, ColleaguesCommand(told, command, account, folders.root) ? ColleagueOf(account) : account,
                folders, plan.shared);
        RunPlan again = plan;
        again.numbered.clear();
        const AnsweredResult next = RunQmHost(account, folders, again, Fixture::Get().Store());
        // An import run again stores its tests again, under numbers of their own.
        std::set<std::string> undamaged;
        for (const std::string& line : reference.lines) undamaged.insert(WithoutDigits(line));
        std::vector<std::string> still;
        for (const std::string& line : ShownLines(next, folders.root))
            if (!undamaged.contains(WithoutDigits(line))) still.push_back(line);
        if (next.exitCode != reference.status || !still.empty() || !failed.empty()) {
            std::string commands;
            for (const std::string& command : advised) commands += (commands.empty() ? "„" : ", „") + command + "“";
            findings.push_back("its advice, followed once (" + ReplaceAll(commands, folders.root.string(), "<root>") +
                               "), does not mend it: the next run ends with status " + std::to_string(next.exitCode) +
                               (failed.empty() ? "" : "; " + ReplaceAll(failed, folders.root.string(), "<root>")) +
                               (still.empty() ? "" : "; it still tells:\n" + Indented(still)));
        }
    }

    if (findings.empty()) return {};
    std::string report;
    for (const std::string& finding : findings) report += "  - " + finding + "\n";
    report += "    status " + std::to_string(run.exitCode) + " (undamaged: " + std::to_string(reference.status) +
              "); the file: " + Describe(was) + " -> " + Describe(is) + "\n";
    if (!told.empty()) report += "    what it told that the undamaged run does not:\n" + Indented(told);
    return report;
}

// The command on an undamaged copy of the account's data folder.
Reference RunReference(ECommand command, const Account& account) {
    Reference reference;
    const Scratch scratch(account, command, false);
    const RunFolders& folders = scratch.folders;
    const FolderSnapshot before = ks6test::TakeSnapshot(folders.root);
    const AnsweredResult run = RunQmHost(account, folders, {command}, Fixture::Get().Store());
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

// Whether the table runs the cell. The plain builds run every one; the sanitizer build, whose runs cost
// ten times as much, a part that meets each code path once (the compile definition KS6_FILE_STATES_PART):
// no row or state that the code meets as it meets another, for each row the commands of its part, and as
// root only the states of another account's or group, where root's saves take roads of their own.
bool Runs([[maybe_unused]] const FileRow& row, [[maybe_unused]] const ECommand* command = nullptr,
          [[maybe_unused]] const State* state = nullptr, [[maybe_unused]] const Account* account = nullptr) {
#ifdef KS6_FILE_STATES_PART
    if (row.alike || (state && state->alike)) return false;
    if (command && !row.part.empty() && std::find(row.part.begin(), row.part.end(), *command) == row.part.end())
        return false;
    return !state || !account->root || NeedsRoot(*state);
#else
    return true;
#endif
}

// A part of the table that one test runs: the cells of one file, as root, as an ordinary account, or in
// the sanitizer build's part, both (its cells are few, and the data folder is made once for both).
struct Part {
    std::size_t row;
    std::vector<bool> root;
};

void PrintTo(const Part& part, std::ostream* out) {
    *out << kRows[part.row].path
         << (part.root.size() > 1 ? ", as root and as an ordinary account"
             : part.root[0]       ? ", as root"
                                  : ", as an ordinary account");
}

// "AsRoot" or "AsAccount" (neither where the part holds both), "Shipped" before a file of the installation,
// then the file's name in words ("Ks6addinIni").
std::string PartName(const testing::TestParamInfo<Part>& info) {
    const FileRow& row = kRows[info.param.row];
    std::string name = info.param.root.size() > 1 ? "" : info.param.root[0] ? "AsRoot" : "AsAccount";
    name += Shipped(row) ? "Shipped" : "";
    bool next = true;
    for (char c : fs::path(row.path).filename().string()) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            next = true;
            continue;
        }
        name += next ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        next = false;
    }
    return name;
}

std::vector<Part> Parts() {
    std::vector<Part> parts;
#ifdef KS6_FILE_STATES_PART
    for (std::size_t row = 0; row < kRows.size(); ++row)
        if (Runs(kRows[row])) parts.push_back({row, {true, false}});
#else
    for (bool root : {true, false})
        for (std::size_t row = 0; row < kRows.size(); ++row) parts.push_back({row, {root}});
#endif
    return parts;
}

// The processors this process may use (its affinity), which may be fewer than the machine has.
unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Whether a processor is to spare: fewer tasks ready to run than this process may use, as make's load
// limit judges it. The cells of a test run side by side as far as that holds.
bool ProcessorToSpare() {
    std::ifstream loadAverage("/proc/loadavg");
    double minute = 0, five = 0, fifteen = 0;
    unsigned running = 0;
    if (!(loadAverage >> minute >> five >> fifteen >> running)) return false;
    return running <= UsableProcessors();
}

class FileStates : public testing::TestWithParam<Part> {};

TEST_P(FileStates, EveryFileInEveryStateGetsTheOutcomeItsStateAllows) {
    const Part part = GetParam();
    const Fixture& fixture = Fixture::Get();
    ASSERT_TRUE(fixture.Failure().empty()) << fixture.Failure();

    // The undamaged run of each command of the row, which its cells are held to.
    const FileRow& row = kRows[part.row];
    std::map<std::pair<bool, ECommand>, Reference> references;
    std::vector<Cell> cells;
    std::size_t skipped = 0;
    std::string unavailable;
    for (bool root : part.root) {
        const Account& account = root ? RootAccount() : OrdinaryAccount();
        if (!account.unavailable.empty()) {
            unavailable += account.unavailable + "\n";
            continue;
        }
        for (ECommand command : row.commands) {
            if (!Runs(row, &command)) continue;
            Reference& reference = references[{root, command}] = RunReference(command, account);
            EXPECT_TRUE(reference.failure.empty())
                << "the undamaged " << kCommandNames[int(command)] << " as " << account.name << ":\n"
                << reference.failure;
            ASSERT_GE(reference.status, 0);
            for (const State& state : kStates) {
                if (!Applies(state, row) || (state.where == EWhere::Absent && !MadeWhenAbsent(row, reference)) ||
                    !Runs(row, &command, &state, &account))
                    continue;
                if (NeedsRoot(state) && (::geteuid() != 0 || !account.other))
                    ++skipped;
                else
                    cells.push_back({&row, &state, command, &account});
            }
        }
    }
    if (unavailable.size() && references.empty()) GTEST_SKIP() << unavailable;
    std::cout << unavailable << cells.size() << " cells";
    if (skipped) std::cout << ", " << skipped << " skipped: only root may give a file to another account or group";
    std::cout << "\n";

    // The first worker runs a cell after the other; the others join it while a processor is to spare.
    std::vector<std::string> failures(cells.size());
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < UsableProcessors(); ++worker)
        workers.emplace_back([&, worker] {
            for (;;) {
                while (worker > 0 && next < cells.size() && !ProcessorToSpare())
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const std::size_t at = next++;
                if (at >= cells.size()) return;
                failures[at] = RunCell(cells[at], references.at({cells[at].account->root, cells[at].command}));
            }
        });
    for (std::thread& worker : workers) worker.join();

    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const std::string title = Place(*cell.row) + " | " + cell.state->name + " | " +
                                  kCommandNames[int(cell.command)] + " | " + cell.account->name + "\n";
        if (!failures[i].empty()) ADD_FAILURE() << title << failures[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FileStates, testing::ValuesIn(Parts()), PartName);

// --- advice in a folder shared by a group ---------------------------------------------------------------------

// Each state of a data folder shared by a group (the README's sharing: the group's, group-writable and setgid,
// a colleague's settings file among the account's) whose line advises something: the advice followed once as
// printed (a command of the colleague's, "anna kann …", by the colleague; joining the group by running in it
// from then on, as the machine's group database is no test's to change), then the account's run and the
// colleague's run both end as the undamaged run, and no file of the colleague's changed its owner or left the
// group. The first run is the account's, or root's where the row says so.
struct SharedRow {
    const char* name;
    ECommand command;
    bool firstInGroup;  // the account's first run has the group (else its processes lack it)
    bool firstAsRoot;   // the first run is root's (sudo qmhost in the group's folder)
    bool shared;        // the data folder is a group's; else the account's own, as an old machine's copy
    void (*make)(const RunFolders& folders, const Account& account);
};

void ShareFolder(const RunFolders& folders, const Account& account) {
    const auto share = [](const fs::path& path) {
        const bool folder = fs::is_directory(fs::symlink_status(path));
        Require(::lchown(path.c_str(), uid_t(-1), SharedGroup()) == 0, "cannot give " + path.string() + " the group");
        if (!fs::is_symlink(fs::symlink_status(path))) Mode(path, folder ? 02775 : 0664);
    };
    share(folders.Data());
    for (const auto& entry : fs::recursive_directory_iterator(folders.Data())) share(entry.path());
    Own(folders.Data() / "UserData/Ini/ks6addin.ini", *account.other, SharedGroup());
    for (const fs::path& beside : {folders.Home(), folders.Temp(), folders.Machine()}) Mode(beside, 01777);
}

// (the colleague's 644 settings) A colleague's file the group may not write.
void ColleaguesReadOnly(const RunFolders& folders, const Account&) {
    Mode(folders.Data() / "UserData/Ini/ks6addin.ini", 0644);
}

// Root's files as a run of "sudo qmhost" left them under sudo's umask 022.
void RootsAfterSudo(const RunFolders& folders, const Account&) {
    for (const char* file : {"Log/qmhost.log", "Database/qmhost.db", "UserData/Log/ks6addin.log"}) {
        Own(folders.Data() / file, 0, SharedGroup());
        Mode(folders.Data() / file, 0644);
    }
}

// A file of the installation that an update left root's 600.
void ShippedRoots600(const RunFolders& folders, const Account&) {
    Mode(folders.Installation() / "IDS/AWU_German.ids", 0600);
}

// The data folder as "sudo cp -a" from an old machine keeps it: every thing an account's with no entry here.
void OldMachines(const RunFolders& folders, const Account&) {
    constexpr uid_t kOld = 4711;
    Require(::lchown(folders.Data().c_str(), kOld, kOld) == 0, "cannot give the data folder away");
    for (const auto& entry : fs::recursive_directory_iterator(folders.Data()))
        Require(::lchown(entry.path().c_str(), kOld, kOld) == 0, "cannot give " + entry.path().string() + " away");
}

void Unchanged(const RunFolders&, const Account&) {}

// clang-format off
const SharedRow kSharedRows[] = {
    {"processes without the group",                    Options, false, false, true,  Unchanged},
    {"a colleague's 644 settings file",                Options, true,  false, true,  ColleaguesReadOnly},
    {"root's files after a sudo run in the folder",    Start,   true,  true,  true,  RootsAfterSudo},
    {"a shipped file of root's 600",                   Start,   true,  false, true,  ShippedRoots600},
    {"another uid's data folder after cp -a",          Options, false, false, false, OldMachines},
};
// clang-format on

// The commands a line gives, each text between „ and “ that runs a program (after sudo, where it has it) that
// mends files, find among them, with the folders' root in place of "<root>".
std::vector<std::string> GivenCommands(const std::string& line, const fs::path& root) {
    std::vector<std::string> commands = AdvisedCommands({line}, root);
    for (std::size_t at = line.find("„"); at != std::string::npos; at = line.find("„", at + 1)) {
        const std::size_t from = at + std::string("„").size(), to = line.find("“", from);
        if (to == std::string::npos) break;
        const std::string command = ReplaceAll(line.substr(from, to - from), "<root>", root.string());
        if (command.starts_with("sudo find ") || command.starts_with("find ")) commands.push_back(command);
    }
    return commands;
}

// Who owns each thing below the data folder, by path.
std::map<std::string, std::pair<uid_t, gid_t>> OwnersBelow(const fs::path& data) {
    std::map<std::string, std::pair<uid_t, gid_t>> owners;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0) owners[entry.path().string()] = {st.st_uid, st.st_gid};
    }
    return owners;
}

TEST(SharedFolderAdvice, FollowedOnceItMendsTheStateForTheAccountAndTheColleague) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a colleague's files";
    const Account& account = OrdinaryAccount();
    if (!account.unavailable.empty()) GTEST_SKIP() << account.unavailable;
    const Fixture& fixture = Fixture::Get();
    ASSERT_TRUE(fixture.Failure().empty()) << fixture.Failure();
    const Account& colleague = ColleagueOf(account);
    for (const SharedRow& row : kSharedRows) {
        SCOPED_TRACE(row.name);
        const Reference reference = RunReference(row.command, account);
        ASSERT_TRUE(reference.failure.empty()) << reference.failure;
        std::optional<Scratch> scratch;
        try {
            scratch.emplace(account, row.command, true);
            if (row.shared) ShareFolder(scratch->folders, account);
            row.make(scratch->folders, account);
        } catch (const std::exception& e) {
            FAIL() << "the state could not be made: " << e.what();
        }
        const RunFolders& folders = scratch->folders;
        RunPlan plan{row.command, row.shared ? mode_t(002) : mode_t(022), row.firstInGroup, folders.Installation()};
        const auto before = OwnersBelow(folders.Data());
        const AnsweredResult first =
            RunQmHost(row.firstAsRoot ? RootAccount() : account, folders, plan, fixture.Store());
        const std::vector<std::string> lines = ShownLines(first, folders.root);
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        if (row.firstAsRoot) {
            EXPECT_EQ(first.exitCode, 2) << text;
            EXPECT_EQ(OwnersBelow(folders.Data()), before) << "root's refused run changed an owner";
        } else {
            EXPECT_TRUE(first.exitCode != reference.status || text.find("„") != std::string::npos)
                << "the state told nothing:\n"
                << text;
        }
        // The advice, followed once as printed: nothing taken from the colleague, nothing out of the group.
        bool joins = false;
        std::string failed;
        for (const std::string& line : lines) {
            joins =
                joins || line.find("newgrp ") != std::string::npos || line.find("sudo adduser ") != std::string::npos;
            const bool colleagues = line.find(colleague.login + " kann der Gruppe") != std::string::npos;
            for (const std::string& command : GivenCommands(line, folders.root)) {
                EXPECT_EQ(command.find("chown") != std::string::npos && colleagues, false) << command;
                failed += RunAdvised(command, colleagues ? colleague : account, folders, true);
            }
        }
        EXPECT_EQ(failed, "");
        if (!row.firstInGroup && row.shared) {
            EXPECT_TRUE(joins) << "no line tells the account to join the group:\n" << text;
        }
        // The account's run and the colleague's, each in the group.
        plan.shared = true;
        for (const Account* runner : {&account, &colleague}) {
            if (!row.shared && runner == &colleague) continue;
            const AnsweredResult next = RunQmHost(*runner, folders, plan, fixture.Store());
            std::set<std::string> undamaged;
            for (const std::string& line : reference.lines) undamaged.insert(WithoutDigits(line));
            std::string still;
            for (const std::string& line : ShownLines(next, folders.root))
                if (!undamaged.contains(WithoutDigits(line))) still += "      " + line + "\n";
            EXPECT_EQ(next.exitCode, reference.status) << runner->name << ":\n" << still << next.errors;
            EXPECT_EQ(still, "") << runner->name << " after the advice (" << text << ")";
        }
        for (const auto& [path, owner] : before)
            if (owner.first == colleague.uid) {
                struct stat st {};
                ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
                EXPECT_EQ(st.st_uid, colleague.uid) << path << " left the colleague";
                EXPECT_EQ(st.st_gid, SharedGroup()) << path << " left the group";
            }
    }
}

// --- the import's refusal at its start ----------------------------------------------------------------------

// An import that needs a text its file does not give (a test's name in the marker tree here) refuses at its
// start: it asks nothing about where the tests go, stores nothing, and names the text and its file, status 1.
TEST(ImportStart, ATextMissingStopsTheImportBeforeItAsksWhereTheTestsGo) {
    const Account& account = ::geteuid() == 0 ? RootAccount() : OrdinaryAccount();
    if (!account.unavailable.empty()) GTEST_SKIP() << account.unavailable;
    const Fixture& fixture = Fixture::Get();
    ASSERT_TRUE(fixture.Failure().empty()) << fixture.Failure();
    const Scratch scratch(account, Replay, true);
    const RunFolders& folders = scratch.folders;
    const fs::path texts = folders.Installation() / "Data/AddIn_KESTA_6XX_VELTRONA_German.ids";
    std::string bytes = ks6test::FileBytes(texts);
    const std::size_t at = bytes.find("\n310000000=");
    ASSERT_NE(at, std::string::npos);
    bytes.erase(at + 1, bytes.find('\n', at + 1) - at);
    Put(texts, bytes);
    const std::string database = ks6test::FileBytes(folders.Data() / "Database/qmhost.db");

    RunPlan plan{Replay};
    plan.installation = folders.Installation();
    const AnsweredResult run = RunQmHost(account, folders, plan, fixture.Store());
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Der Import ist fehlgeschlagen, weil ein Text des AddIns fehlt"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Der Text mit der Nummer 310000000 fehlt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("vorhandenen Anlage"), std::string::npos) << "it asked where the tests go:\n"
                                                                        << run.output;
    EXPECT_EQ(run.output.find("host: Anlagen"), std::string::npos) << run.output;
    EXPECT_EQ(ks6test::FileBytes(folders.Data() / "Database/qmhost.db"), database);
}

}  // namespace
