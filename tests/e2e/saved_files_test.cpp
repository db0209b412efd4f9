// Files that qmhost and the add-in make and save in a data folder that more than one account touches,
// through qmhost's real runs: new files take the umask; a save keeps the owner, group, mode, ACL,
// attributes and hard links of the file it saves, writing it in place where a new file could not keep
// them; a save cut off midway is put back by the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "platform/rtl/Strings.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "tests/common/ExtendedAttributes.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
using ks6test::kHangLimit;

// The account that saves, a colleague of its group and their group, where root runs the account.
constexpr unsigned kAccount = 4321, kColleague = 4322, kGroup = 4400;

// qmhost in German on the data folder under the umask, as the account the prefix runs it as (nothing:
// this one) from the programs in bin, with the user's answers.
Posix::ProcessResult QmHost(const std::string& home, const std::vector<std::string>& prefix, const std::string& bin,
                            const std::string& umask, const std::vector<std::string>& command,
                            const std::string& answers) {
    std::vector<std::string> arguments{"-c", "umask \"$0\" && exec \"$@\"", umask};
    arguments.insert(arguments.end(), prefix.begin(), prefix.end());
    arguments.insert(arguments.end(),
                     {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", bin + "/qmhost", "--home", home});
    arguments.insert(arguments.end(), command.begin(), command.end());
    return Posix::RunProcess("/bin/sh", arguments, answers, kHangLimit);
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The settings file of a first start with the user's values: no read-me, the last download replayed.
std::string UsersSettings(const fs::path& settings) {
    std::string text = ks6test::FileBytes(settings);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Show first use dialog=", "0"},
                                     std::pair<std::string, std::string>{"Data file mode=", "from"}}) {
        const std::size_t at = text.find(key) + key.size();
        text.replace(at, text.find('\r', at) - at, value);
    }
    return text;
}

// "via" picked in the options, and OK.
constexpr char kPickVia[] = "4 1\nk F10\n6 3\n\n";

// Every file a start makes gets 0666 less the umask, whoever the group: the log, the database, the
// host's and the add-in's settings, a copy of the add-in's files (shipped 0644); under 002 the group may
// write each, under 077 nobody else may read it.
TEST(SavedFiles, EveryFileAStartMakesTakesTheUmask) {
    for (const auto& [umask, shown] : {std::pair{mode_t(002), "002"}, std::pair{mode_t(077), "077"}}) {
        SCOPED_TRACE(std::string("umask ") + shown);
        ks6test::TempFolder home("qmhost-umask-");
        const Posix::ProcessResult start = QmHost(home.Native(), {}, kBin, shown, {}, "\n");
        ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
        std::vector<std::string> files{"Log/qmhost.log", "Database/qmhost.db", "ProgramData/Product/Application.ini",
                                       "UserData/Ini/ks6addin.ini"};
        // A copy is the group's and others' where they may read the shipped file, as a checkout mostly has it.
        if ((ks6test::FileOwnerOf(kBin + "/Docs/Readme_ger.rtf").mode & 044) == 044)
            files.push_back("AddIns/Docs/Readme_ger.rtf");
        for (const std::string& file : files)
            EXPECT_EQ(ks6test::FileOwnerOf(home.Path() / file).mode, mode_t(0666 & ~umask)) << file;
    }
}

// The options' OK saves the settings file whoever shares it and however it is shared, and keeps all it
// has: its owner, group and mode, its ACL, its attributes and its hard links. Where a new file could not
// keep them (a colleague's group-writable file in a setgid group folder, the account in that group; the
// account's own file left in group root by "sudo cp -r"; root's file in a folder of root's that the
// account may write through its group; a second name; the account's file in its own folder of mode 555, its
// old bytes then kept in the add-in's temporary folder) it is written in place, and nothing is left beside
// it.
TEST(SavedFiles, TheOptionsSaveKeepsAllASharedSettingsFileHas) {
    const bool root = ::geteuid() == 0;
    const ks6test::OtherAccount account(kAccount);
    const struct {
        const char* label;
        bool asAccount;  // run as the account in kGroup (root only), else as this one
        std::optional<std::pair<unsigned, unsigned>> folder, file;  // owners set by root
        mode_t folderMode, fileMode;
        bool link, acl, attribute, inPlace;
    } cases[] = {
        {"a colleague's group-writable file in a setgid group folder", true, std::pair{kColleague, kGroup},
         std::pair{kColleague, kGroup}, 02775, 0664, false, false, false, true},
        {"the account's own file in group root",
         true,
         {},
         std::pair{kAccount, 0u},
         0755,
         0664,
         false,
         false,
         false,
         true},
        {"root's file in a folder of root's the account may write", true, std::pair{0u, kGroup}, std::pair{0u, kGroup},
         02775, 0664, false, false, false, true},
        {"the account's own file in its own folder of mode 555", true, {}, {}, 0555, 0664, false, false, false, true},
        {"the account's own with a second hard link", false, {}, {}, 0755, 0644, true, false, false, true},
        {"the account's own with an ACL naming another account", false, {}, {}, 0755, 0640, false, true, false, false},
        {"the account's own with a user attribute", false, {}, {}, 0755, 0644, false, false, true, false},
    };
    for (const auto& c : cases) {
        if (c.asAccount && (!root || !account.Possible())) continue;  // only root runs another account in a group
        SCOPED_TRACE(c.label);
        ks6test::TempFolder scratch("qmhost-saved-");
        fs::permissions(scratch.Path(), fs::perms::all);
        const std::string home = scratch.Native() + "/home";
        std::vector<std::string> prefix;
        if (c.asAccount) {
            prefix = account.Prefix();
            std::replace(prefix.begin(), prefix.end(), std::string("--clear-groups"),
                         "--groups=" + std::to_string(kGroup));
        }
        const std::string bin = c.asAccount ? account.Bin() : kBin;
        const Posix::ProcessResult first = QmHost(home, prefix, bin, "002", {}, "");
        ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
        const fs::path folder = home + "/UserData/Ini", settings = folder / "ks6addin.ini";
        ASSERT_TRUE(fs::exists(settings)) << first.output << first.errors;
        const std::string users = UsersSettings(settings);
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << users;
        if (c.acl && !ks6test::KeepsAclsAndAttributes(folder)) continue;
        if (c.folder) {
            ASSERT_EQ(::chown(folder.c_str(), c.folder->first, c.folder->second), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.file) {
            ASSERT_EQ(::chown(settings.c_str(), c.file->first, c.file->second), 0);
        }
        ASSERT_EQ(::chmod(settings.c_str(), c.fileMode), 0);
        if (c.link) fs::create_hard_link(settings, folder / "Sicherung.ini");
        if (c.acl) {
            ASSERT_TRUE(
                ks6test::SetAttribute(settings, ks6test::kAccessAcl, ks6test::AccessAclFor(6, kColleague, 4, 6, 0)));
        }
        if (c.attribute) {
            ASSERT_TRUE(ks6test::SetAttribute(settings, "user.origin", "Werkstatt"));
        }
        const ks6test::FileOwner before = ks6test::FileOwnerOf(settings);
        const auto acl = ks6test::AttributeOf(settings, ks6test::kAccessAcl);
        const auto attribute = ks6test::AttributeOf(settings, "user.origin");
        const ino_t inode = ks6test::InodeOf(settings);
        const std::vector<std::string> names = Names(folder);

        const Posix::ProcessResult options = QmHost(home, prefix, bin, "022", {"click", "205"}, kPickVia);
        EXPECT_EQ(options.exitCode, 0) << options.output << options.errors;
        EXPECT_TRUE(Holds(ks6test::FileBytes(settings), "Data file mode=via\r\n"));
        EXPECT_EQ(ks6test::FileOwnerOf(settings), before);
        EXPECT_EQ(ks6test::AttributeOf(settings, ks6test::kAccessAcl), acl);
        EXPECT_EQ(ks6test::AttributeOf(settings, "user.origin"), attribute);
        EXPECT_EQ(ks6test::InodeOf(settings) == inode, c.inPlace);
        if (c.link) {
            EXPECT_EQ(ks6test::FileBytes(folder / "Sicherung.ini"), ks6test::FileBytes(settings));
        }
        EXPECT_EQ(Names(folder), names);
    }
}

// A save in place cut off midway (its writer killed between two writes, which leaves the file half new)
// is put back by the next start, which says so; where the copy that keeps the old bytes cannot be read
// now, the start names it and leaves both (no save writes over them meanwhile), and the start after it
// can be read again puts them back. Both names of the file then hold the old bytes, and nothing is left
// beside them.
TEST(SavedFiles, ASaveCutOffMidwayIsPutBackByTheNextStart) {
    for (const bool readable : {true, false}) {
        if (!readable && !ks6test::CanRunAsUser()) continue;
        SCOPED_TRACE(readable ? "the copy readable" : "the copy unreadable at first");
        ks6test::TempFolder home("qmhost-cut-");
        ASSERT_EQ(QmHost(home.Native(), {}, kBin, "022", {}, "").exitCode, 0);
        const fs::path folder = home.Path() / "UserData/Ini", settings = folder / "ks6addin.ini";
        const std::string old = UsersSettings(settings);
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << old;
        fs::create_hard_link(settings, folder / "Sicherung.ini");
        const fs::path source = home.Path() / "new.ini";
        std::ofstream(source, std::ios::binary) << std::string(200000, ';');
        const std::string copy = ks6test::CopyAsideOf(settings);

        // A writer that copies the new file in, killed before its second write to the file.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(started[0]);
            int writes = 0;
            Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
                if (operation != Win32::FileOperation::Write || path != settings.string() || ++writes < 2) return;
                if (::write(started[1], "w", 1) != 1) ::_exit(1);
                for (;;) ::pause();
            });
            Win32::CopyFileNative(source, settings, false);
            ::_exit(1);
        }
        ::close(started[1]);
        char byte = 0;
        EXPECT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        ::kill(writer, SIGKILL);
        int status = 0;
        EXPECT_TRUE(ks6test::WaitForChild(writer, status));
        ASSERT_NE(ks6test::FileBytes(settings), old);
        ASSERT_TRUE(fs::exists(folder / copy));

        const std::string line = "qmhost: das Speichern von " + settings.string() +
                                 " wurde mittendrin abgebrochen (ein abgebrochener Lauf, ein Absturz oder ein "
                                 "Stromausfall); qmhost hat den früheren Inhalt wiederhergestellt.\n";
        if (!readable) {
            fs::permissions(folder / copy, fs::perms::none);
            const std::string cut = ks6test::FileBytes(settings);
            const Posix::ProcessResult named = QmHost(home.Native(), ks6test::AsUser(), kBin, "022", {}, "\n\n\n\n");
            EXPECT_TRUE(Holds(named.errors, "qmhost: das Speichern von " + settings.string() +
                                                " wurde mittendrin abgebrochen, und der frühere Inhalt, den " +
                                                (folder / copy).string() +
                                                " aufbewahrt, lässt sich nicht zurückschreiben: Zugriff verweigert."))
                << named.errors;
            EXPECT_TRUE(ks6test::FileBytes(settings) == cut);
            fs::permissions(folder / copy, fs::perms::owner_read | fs::perms::owner_write);
        }
        const Posix::ProcessResult start = QmHost(home.Native(), {}, kBin, "022", {}, "");
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_TRUE(Holds(start.errors, line)) << start.errors;
        EXPECT_TRUE(ks6test::FileBytes(settings) == old);
        EXPECT_EQ(ks6test::LinksOf(settings), 2u);
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"Sicherung.ini", "ks6addin.ini"}));
    }
}

}  // namespace
