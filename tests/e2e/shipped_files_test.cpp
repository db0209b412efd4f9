// The add-in's installation as a start finds it: files that ship beside the library emptied or cut short
// by an update that failed, a folder of it that cannot be listed, a file or the library itself that the
// account may not read. Each is named before anything is made, the run ends with status 1, and the data
// folder keeps what it holds.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/HomeFolder.h"
#include "host/ShippedFiles.h"
#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/FolderSnapshot.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
const std::string kGerman = "LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8";

// An installation in the folder: the add-in's library (a link to the build's, or the library given) with
// a copy of the files that ship beside it, each folder and file readable by every account.
fs::path Installation(const fs::path& folder, const std::string& library = kBin + "/ks6addin.so") {
    fs::create_directories(folder);
    fs::create_symlink(library, folder / "ks6addin.so");
    for (const char* sub : {"Data", "Docs", "IDS"})
        fs::copy(kBin + "/" + sub, folder / sub, fs::copy_options::recursive);
    fs::permissions(folder, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
    return folder / "ks6addin.so";
}

// A start in the folder as a shell runs it, with the environment and the prefix (another account's)
// before qmhost.
Posix::ProcessResult StartIn(const fs::path& folder, const std::string& environment, const std::string& prefix,
                             const std::string& qmhost, const fs::path& home, const fs::path& library) {
    const std::string command = "cd '" + folder.string() + "' && exec env " + environment + " " + prefix + "'" +
                                qmhost + "' --home '" + home.string() + "' --addin '" + library.string() +
                                "' --unattended";
    return Posix::RunProcess("/bin/sh", {"-c", command}, "", ks6test::kHangLimit);
}

// The bytes cut short at about half, where no line ends: a cut of a line, not one after it.
std::string Half(const std::string& bytes) {
    std::size_t at = bytes.size() / 2;
    while (at < bytes.size() && bytes[at - 1] == '\n') ++at;
    return bytes.substr(0, at);
}

}  // namespace

// Every file that ships, emptied or cut short, as an update that failed leaves it: the start names it, with
// why it is damaged and to install the add-in again, in the user's language, makes nothing and ends with
// status 1; the data folder keeps its copy of the file byte for byte, and all else it holds. Before, the
// start copied the damaged file over the good copy in silence, and the next import failed with boxes of
// texts missing.
TEST(ShippedFiles, ADamagedFileIsNamedAndTheDataFolderKeepsItsCopy) {
    ks6test::TempFolder folder("qmhost-shipped-");
    const fs::path library = Installation(folder.Path() / "addin"), home = folder.Path() / "home";
    const fs::path installed = library.parent_path();
    const Posix::ProcessResult first = StartIn(folder.Path(), "LC_ALL=C", "", kBin + "/qmhost", home, library);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const ks6test::FolderSnapshot before = ks6test::TakeSnapshot(home);
    const struct {
        const char* label;
        bool cut;
        bool german;
    } damages[] = {{"emptied", false, false}, {"cut short", true, true}};
    for (const std::string& file : QMHost::InstallationFiles())
        for (const auto& damage : damages) {
            SCOPED_TRACE(file + ", " + damage.label);
            const std::string bytes = ks6test::FileBytes(installed / file);
            std::ofstream(installed / file, std::ios::binary | std::ios::trunc) << (damage.cut ? Half(bytes) : "");
            const Posix::ProcessResult run =
                StartIn(folder.Path(), damage.german ? kGerman : "LC_ALL=C", "", kBin + "/qmhost", home, library);
            std::ofstream(installed / file, std::ios::binary | std::ios::trunc) << bytes;
            EXPECT_EQ(run.exitCode, 1) << run.errors;
            const std::string named =
                damage.german ? "qmhost: die AddIn-Datei " + (installed / file).string() + " ist beschädigt: "
                              : "qmhost: the add-in's file " + (installed / file).string() + " is damaged: ";
            EXPECT_TRUE(run.errors.starts_with(named)) << run.errors;
            EXPECT_TRUE(run.errors.ends_with(damage.german ? " Installieren Sie das AddIn erneut.\n"
                                                           : " Install the add-in again.\n"))
                << run.errors;
            EXPECT_EQ(run.errors.find(damage.german ? "abgeschnitten" : "it is empty") != std::string::npos, true)
                << run.errors;
            EXPECT_TRUE(run.output.ends_with(damage.german ? "Ergebnis: fehlgeschlagen (Exit-Status 1)\n"
                                                           : "outcome: failed (exit status 1)\n"))
                << run.output;
            EXPECT_EQ(ks6test::TakeSnapshot(home), before);
        }
    // Whole again, the installation starts.
    const Posix::ProcessResult again = StartIn(folder.Path(), "LC_ALL=C", "", kBin + "/qmhost", home, library);
    EXPECT_EQ(again.exitCode, 0) << again.errors;
}

// What of the installation this account may not read: a folder it may search but not list (another
// account's of mode 711, here root's where the test runs as root, else the account's own of mode 311), a
// shipped file and the library itself (another account's of mode 600, else the account's own of mode 200).
// Each is named as the installation's, with the system's reason and what to do: whose it is and the
// command that lets the account read it, where another account's kept it out, the account's own the chmod
// that gives it its read back, a folder not to be listed to install the add-in again. Nothing is made,
// status 1. Before, a folder that could not be listed was named as the data
// folder's AddIns/Docs, which is the account's and writable.
TEST(ShippedFiles, WhatOfTheInstallationTheAccountMayNotReadIsNamedWithWhatToDo) {
    const bool root = ::geteuid() == 0;
    // Root runs qmhost as an account without an entry in the password database.
    std::optional<ks6test::OtherAccount> account;
    if (root) {
        uid_t stranger = 54321;
        while (::getpwuid(stranger)) ++stranger;
        account.emplace(stranger);
        if (!account->Possible()) GTEST_SKIP() << account->Impossible();
    }
    const std::string bin = root ? account->Bin() : kBin;
    const std::string prefix = root ? account->ShellPrefix() : "";
    // What follows the reason: whose it is and what mends it, or to install again.
    const std::string again = " Install the add-in again.\n";
    const struct {
        const char* label;
        const char* shut;  // below the installation
        unsigned mode, ownMode;
        std::string said;  // I stands for the installation's folder
    } cases[] = {
        {"a folder that cannot be listed", "Docs", 0711, 0311,
         "qmhost: cannot list the folder I/Docs of the add-in's installation: Access is denied." + again},
        {"a shipped file", "Data/Hint_Transfer.png", 0600, 0200,
         "qmhost: cannot read the add-in's file I/Data/Hint_Transfer.png: Access is denied."},
        {"the library", "library.so", 0600, 0200, "qmhost: cannot load the add-in I/library.so: Access is denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder folder("qmhost-shipped-");
        fs::permissions(folder.Path(), fs::perms::all);
        const fs::path installed = folder.Path() / "addin", home = folder.Path() / "home";
        fs::path addIn = Installation(installed, bin + "/ks6addin.so");
        // A library the account may not read is not loaded: its bytes play no part.
        if (std::string(c.shut) == "library.so") {
            addIn = installed / c.shut;
            std::ofstream(addIn) << "library";
        }
        fs::permissions(installed / c.shut, fs::perms(root ? c.mode : c.ownMode));
        const Posix::ProcessResult run = StartIn(folder.Path(), "LC_ALL=C", prefix, bin + "/qmhost", home, addIn);
        fs::permissions(installed / c.shut, fs::perms(0755));
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        std::string said = c.said;
        said.replace(said.find("I/"), 1, installed.string());
        EXPECT_TRUE(run.errors.starts_with(said)) << run.errors;
        if (c.said.ends_with(again)) {
            EXPECT_EQ(run.errors, said);
        } else if (root) {
            // Whose the file is, and a command that lets the account read it.
            const std::string note = run.errors.substr(said.size());
            EXPECT_NE(note.find(" root"), std::string::npos) << note;
            EXPECT_NE(note.find("sudo "), std::string::npos) << note;
            EXPECT_NE(note.find((installed / c.shut).string()), std::string::npos) << note;
        } else {
            // The account's own: the command that gives it its read back.
            EXPECT_EQ(run.errors, said +
                                      " The file is this account's: give the account its rights to it back with "
                                      "\"chmod u+r " +
                                      (installed / c.shut).string() + "\".\n");
        }
        EXPECT_FALSE(fs::exists(home));
    }
}
