// The add-in library exports its external entries and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/posix/Process.h"

namespace {

// Runs nm on the built ks6addin.so and compares the names it exports with a fixed list in both
// directions, so a lost entry and a stray export each fail by name.
TEST(LibrarySymbols, OnlyTheExternalEntriesAreExported) {
    // Without --defined-only the symbols the library merely imports would count as exports.
    const Posix::ProcessResult nm =
        Posix::RunProcess("nm", {"-D", "--defined-only", "-C", std::string(KS6_BINARY_DIR) + "/ks6addin.so"});
    // Stops here, as an empty listing would report each required name as missing and bury nm's own
    // error.
    ASSERT_EQ(nm.exitCode, 0) << nm.errors;
    std::set<std::string> exported;
    // In "0000000000001130 T KS6::DLG_Filter" the second blank is at 18, so substr(19) keeps
    // "KS6::DLG_Filter".
    std::istringstream lines(nm.output);
    // "value type name"; a demangled name may hold blanks ("... const").
    for (std::string line; std::getline(lines, line);)
        exported.insert(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    // Spelled exactly as nm -C prints them: C++ functions with parameter list and const, C
    // functions and variables bare.
    const std::set<std::string> required = {
        "SORVA",
        "SORVA_RO",
        "Ks6HostSetDriveFolder",
        "Ks6HostSetProcessImagePath",
        "Ks6HostMapSerialPort",
        "Ks6HostUseTerminalFrontEnd",
        "Ks6HostSetApplicationTitle",
        "Ks6HostWatchMessageBoxes",
        "Ks6HostWatchImportFacts",
        "Ks6HostWatchExportFailures",
        "Ks6HostWatchPortOpens",
        "DLG_Hint",
        "DLG_MFilter",
        "KS6::DLG_PROGBAR",
        "KS6::DLG_Filter",
        "Ks6_com_protocols::Initialize()",
        "Ks6_com_protocols::Finalize()",
        "Ks6_hint::Initialize()",
        "Ks6_hint::Finalize()",
        "U_ks6_filter::Initialize()",
        "U_ks6_filter::Finalize()",
        "U_ks6_mfilter::Initialize()",
        "U_ks6_mfilter::Finalize()",
        "TProgressDLG::GetMax() const",
        "TProgressDLG::GetPosition() const",
    };
    // EXPECT, not ASSERT, so one run lists all differences.
    for (const std::string& name : required) EXPECT_TRUE(exported.count(name)) << "missing: " << name;
    for (const std::string& name : exported) EXPECT_TRUE(required.count(name)) << "exported as well: " << name;
}

}  // namespace
