// A program run as a user for whom file permissions hold: root runs it without the rights that let
// it past them (util-linux setpriv).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace ks6test
