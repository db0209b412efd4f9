// The layer check on a small source tree of one file: which includes it lets through, and that it
// names the file of one it refuses. The project's own tree passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/Process.h"
#include "tests/common/TempFolder.h"

namespace {

// Runs the layer script under bash on a root folder and judges it by its exit status and error
// text alone. The table test builds a new tree for each row, so a refusal can only come from that
// row's include; the last test hands the script the real source folder instead.
const std::string kScript = std::string(KS6_SOURCE_DIR) + "/scripts/check-layers.sh";

Posix::ProcessResult Check(const std::string& root) { return Posix::RunProcess("bash", {kScript, root}); }

TEST(LayerCheck, RefusesIncludesThatPointUp) {
    struct Case {
        const char* file;
        // Written to the file as it stands. The quoted headers do not exist in the tree, so a row
        // that passes also shows that the script does not need to find them.
        const char* line;
        bool passes;
    } cases[] = {
        {"BTL/a.cpp", "#include \"platform/win32/Profile.h\"", true},
        {"framework/a.h", "#include \"BTL/BTL_Ini.h\"", true},
        {"measurements/a.cpp", "#include \"record_objects/AW_RoObjects.h\"", true},
        {"instrument/a.cpp", "#include \"import_dialog/U_ks6_mfilter.h\"", true},
        {"instrument/a.cpp", "#include <vector>", true},
        {"platform/win32/a.cpp", "#include <sys/stat.h>", true},
        {"host/a.cpp", "#include \"framework/AW_AddInLink.h\"", true},
        {"simulator/a.cpp", "#include \"platform/posix/Process.h\"", true},
        {"simulator/a.cpp", "#include \"resources/KS6_Version.h\"", true},
        {"tests/a.cpp", "#include \"instrument/KS6_Driver.h\"", true},
        {"platform/rtl/a.cpp", "#include \"BTL/BTL_Ini.h\"", false},
        {"framework/a.cpp", "#include \"instrument/KS6_CAddIn.h\"", false},
        {"framework/a.cpp", "#include \"resources/KS6_VersionResource.h\"", false},
        {"framework/a.cpp", "  #  include \"measurements/CValue.h\"", false},
        {"measurements/a.h", "#include \"instrument/KS6_Driver.h\"", false},
        {"import_dialog/a.cpp", "#include \"instrument/KS6_Driver.h\"", false},
        {"host/a.cpp", "#include \"framework/AW_AddIn.h\"", false},
        {"simulator/a.cpp", "#include \"measurements/CValue.h\"", false},
        {"simulator/a.cpp", "#include \"resources/KS6_VersionResource.h\"", false},
        {"BTL/a.cpp", "#include <unistd.h>", false},
        {"instrument/a.cpp", "#include <sys/stat.h>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // Made anew inside the loop: in a shared tree, a refused file of one row would fail the
        // rows after it.
        ks6test::TempFolder tree("ks6-layers-");
        const std::filesystem::path file = tree.Path() / c.file;
        // An ofstream makes no folders: without this the write would fail silently and the script
        // would see an empty tree.
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the script reads it.
        std::ofstream(file) << "// a source\n" << c.line << "\n";
        const Posix::ProcessResult run = Check(tree.Native());
        // Exactly 1, not just any failure: bash ends with 127 where it cannot find the script,
        // which must not count as a refusal.
        EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << run.errors;
        if (!c.passes) {
            EXPECT_NE(run.errors.find(c.file), std::string::npos) << run.errors;
        }
    }
}

TEST(LayerCheck, TheProjectPasses) {
    const Posix::ProcessResult run = Check(KS6_SOURCE_DIR);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

}  // namespace
