// A program run as a user for whom file permissions hold: root runs it without the rights that let
// it past them (util-linux setpriv); or run as another account.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/posix/Process.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace ks6test {

// Whether this process is kept out of a folder without write access; root is not, unless it
// gives up the rights that let it past file permissions.
inline bool PermissionsHold() {
    static const bool hold = [] {
        namespace fs = std::filesystem;
        TempFolder probe("qmhost-permissions-");
        fs::permissions(probe.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        const bool made = std::ofstream(probe.Path() / "x").good();
        fs::permissions(probe.Path(), fs::perms::owner_all);
        return !made;
    }();
    return hold;
}

// Whether a program can be run as such a user here.
inline bool CanRunAsUser() { return PermissionsHold() || std::filesystem::exists("/usr/bin/setpriv"); }

// What goes before a command line to run it as such a user: nothing when permissions hold already.
inline std::vector<std::string> AsUser() {
    if (PermissionsHold()) return {};
    return {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
}

// Running a program as another account, by its user number (one without an entry in the password
// database too), such that the account reaches the program wherever the checkout lies, also in a
// folder only root may enter (mktemp -d): root becomes the account (setpriv) and runs a copy of the
// programs in a folder every account may read; any other account maps itself to that number in a
// user namespace of its own (unshare), where its files stay its own. The folders a test hands the
// program must let the account in.
class OtherAccount {
public:
    explicit OtherAccount(unsigned id) {
        const std::string number = std::to_string(id);
        if (::geteuid() == 0) {
            if (!std::filesystem::exists("/usr/bin/setpriv")) return;
            prefix_ = {"/usr/bin/setpriv", "--reuid=" + number, "--regid=" + number, "--clear-groups"};
            bin_ = ReachableCopy();
        } else {
            prefix_ = {"unshare", "--user", "--map-user=" + number, "--map-group=" + number};
            std::vector<std::string> probe(prefix_.begin() + 1, prefix_.end());
            probe.push_back("true");
            if (Posix::RunProcess(prefix_.front(), probe, "", kHangLimit).exitCode == 0) bin_ = KS6_BINARY_DIR;
        }
        if (bin_.empty()) prefix_.clear();
    }

    // Whether it can be done here; the reason when not.
    bool Possible() const { return !bin_.empty(); }
    static const char* Impossible() {
        return "no way to run a program as another account here (root needs setpriv and a temporary folder that every "
               "account may enter, another account a user namespace)";
    }
    // What goes before the program's command line.
    const std::vector<std::string>& Prefix() const { return prefix_; }
    // The same for a shell's command line, each word quoted.
    std::string ShellPrefix() const {
        std::string words;
        for (const std::string& word : prefix_) words += "'" + word + "' ";
        return words;
    }
    // The folder of qmhost and ks6addin.so with what they load beside them (Data, Docs, IDS).
    const std::string& Bin() const { return bin_; }

private:
    // The programs copied once into a folder every account may enter, when the system's temporary
    // folder lets every account through; empty otherwise.
    static std::string ReachableCopy() {
        namespace fs = std::filesystem;
        static const std::string folder = []() -> std::string {
            for (fs::path up = fs::temp_directory_path(); !up.empty(); up = up.parent_path()) {
                std::error_code error;
                if ((fs::status(up, error).permissions() & fs::perms::others_exec) == fs::perms::none) return {};
                if (up == up.parent_path()) break;
            }
            static TempFolder copy("ks6-programs-");
            const fs::path from = KS6_BINARY_DIR;
            for (const char* file : {"qmhost", "ks6addin.so"}) fs::copy_file(from / file, copy.Path() / file);
            for (const char* sub : {"Data", "Docs", "IDS"})
                if (fs::is_directory(from / sub)) fs::copy(from / sub, copy.Path() / sub, fs::copy_options::recursive);
            for (const auto& entry : fs::recursive_directory_iterator(copy.Path()))
                fs::permissions(entry.path(), entry.is_directory() || entry.path().filename() == "qmhost"
                                                  ? fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec
                                                  : fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read);
            fs::permissions(copy.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
            return copy.Native();
        }();
        return folder;
    }

    std::vector<std::string> prefix_;
    std::string bin_;
};

}  // namespace ks6test
