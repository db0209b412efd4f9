// qmhost's command line: help, version, usage errors, the data folder and the port mappings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;

// The tests' own processes run under LC_ALL=C; empty variables count as unset.
const char kGerman[] = "LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8";

// qmhost started in the folder, so that what it makes by mistake lands there, under the locale's
// variables when they are given.
Posix::ProcessResult RunIn(const fs::path& folder, const std::vector<std::string>& arguments,
                           const std::string& locale = "") {
    std::string command = "cd '" + folder.string() + "' && exec env " + locale + " '" + kBin + "/qmhost'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return Posix::RunProcess("/bin/sh", {"-c", command});
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
}

TEST(QmHostCommandLine, HelpListsEveryExitStatusAndVersionNamesTheHost) {
    const Posix::ProcessResult help = Posix::RunProcess(kBin + "/qmhost", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* status :
         {"  0  done", "  1  failed", "  2  usage error", "  3  no instrument found", "  4  cancelled by the user",
          "  5  database write rolled back", "  6  nothing to import"})
        EXPECT_NE(help.output.find(status), std::string::npos) << status << " in\n" << help.output;

    const Posix::ProcessResult version = Posix::RunProcess(kBin + "/qmhost", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "qmhost 11.0 (add-in interface 1100)\n");
}

// Each is refused before anything is made: the usage goes to standard error, status 2, and the
// folder qmhost runs in stays empty (an empty --home once laid the data folder out there).
TEST(QmHostCommandLine, UsageErrorsShowTheUsageAndMakeNothing) {
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"},
        {"import", "extra"},
        {"import", "click", "200"},
        {"click"},
        {"module-import", "--kind", "3"},
        {"--home", "", "import"},
        {"--port", "COM3", "import"},
        {"--port", "COM3=", "import"},
        {"--port", "=/dev/null", "import"},
        {"--port", "LPT1=/dev/null", "import"},
        {"--port", "COM0=/dev/null", "import"},
        {"--port", "COM257=/dev/null", "import"},
        {"--fail", "Commit"},
        {"--fail", "_CRoDatabase.Commit:0"},
    };
    for (const auto& arguments : cases) {
        ks6test::TempFolder folder("qmhost-usage-");
        const Posix::ProcessResult run = RunIn(folder.Path(), arguments);
        const std::string label = arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : "");
        EXPECT_EQ(run.exitCode, 2) << label << run.errors;
        EXPECT_TRUE(run.errors.starts_with("qmhost: ")) << label << run.errors;
        EXPECT_NE(run.errors.find("Usage: "), std::string::npos) << label << run.errors;
        EXPECT_NE(run.errors.find("Exit status:"), std::string::npos) << label;
        EXPECT_EQ(run.output, "") << label;
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{}) << label;
    }
}

// A data folder that cannot be made is named, and nothing is made beside it.
TEST(QmHostCommandLine, AHomeThatCannotBeMadeIsNamed) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path file = folder.Path() / "a-file";
    std::ofstream(file) << "x";
    const Posix::ProcessResult run = RunIn(folder.Path(), {"--home", (file / "home").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("qmhost: cannot make " + (file / "home").string()), std::string::npos) << run.errors;
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{file.string()});
}

// The usage and its errors follow the locale: German under de_*.
TEST(QmHostCommandLine, TheUsageIsGermanUnderAGermanLocale) {
    ks6test::TempFolder folder("qmhost-usage-");
    const Posix::ProcessResult help = RunIn(folder.Path(), {"--help"}, kGerman);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"Aufruf:", "Optionen:", "Befehle:", "--verbose", "Entwicklerzeilen", "Exit-Status:"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part << " in\n" << help.output;
    for (const char* part : {"Usage", "Options", "Subcommands", "Print this help"})
        EXPECT_EQ(help.output.find(part), std::string::npos) << part << " in\n" << help.output;

    const Posix::ProcessResult wrong = RunIn(folder.Path(), {"--port", "COM3", "import"}, kGerman);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.errors.starts_with("qmhost: --port braucht COMn=GERÄT, nicht \"COM3\"\n")) << wrong.errors;
    EXPECT_NE(wrong.errors.find("Aufruf:"), std::string::npos) << wrong.errors;
}

// A mapping to a device that is not there is named at the start, in the locale's language, on
// standard error and in qmhost's log, and the run goes on.
TEST(QmHostCommandLine, AMissingPortDeviceIsNamedAtStartAndInTheLog) {
    ks6test::TempFolder home("qmhost-home-");
    const std::string device = (home.Path() / "no-such-tty").string();
    const struct {
        const char* locale;
        std::string says;
    } cases[] = {
        {"", "there is no device " + device + ", so the add-in will not find COM3"},
        {kGerman, "Das Gerät " + device + " gibt es nicht, das AddIn findet COM3 deshalb nicht."},
    };
    for (const auto& c : cases) {
        const Posix::ProcessResult run =
            RunIn(home.Path(), {"--home", home.Path().string(), "--port", "com3=" + device}, c.locale);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const std::string message = "qmhost: --port COM3=" + device + ": " + c.says + "\n";
        EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
        EXPECT_NE(ks6test::FileBytes(home.Path() / "Log/qmhost.log").find(message), std::string::npos);
        EXPECT_EQ(run.output.find("handshake: "), std::string::npos) << "no developer line without --verbose";
    }
}

}  // namespace
