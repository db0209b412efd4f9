#include "host/ImportOutcome.h"

#include <fstream>

#include "platform/rtl/Strings.h"
#include "platform/win32/MessageBox.h"

namespace QMHost {
namespace {

// The add-in's German numbered-text file and the ids of its texts for "no instrument found" and
// "no tests to import".
constexpr char kAddInTexts[] = "/AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids";
constexpr char kNoInstrumentId[] = "330000003";
constexpr char kNothingToImportId[] = "210000028";

bool Shown(const std::vector<CShownBox>& boxes, const std::string& text) {
    if (text.empty()) return false;
    for (const CShownBox& box : boxes)
        if (box.text.starts_with(text)) return true;
    return false;
}

// A warning or error icon: the add-in reports a failure.
bool FailureShown(const std::vector<CShownBox>& boxes) {
    for (const CShownBox& box : boxes) {
        const unsigned icon = box.type & 0xF0;
        if (icon == MB_ICONERROR || icon == MB_ICONWARNING) return true;
    }
    return false;
}

const struct {
    int status;
    const char* name;
    const char* detail;
} kStatuses[] = {
    {int(EImportOutcome::Done), "done",
     "import committed its database write, module-import handed the module results, click ran"},
    {int(EImportOutcome::Failed), "failed",
     "the add-in reported a failure, or qmhost could not set up, load or start the add-in"},
    {kUsageStatus, "usage error", "the usage goes to standard error"},
    {int(EImportOutcome::NoInstrument), "no instrument found", nullptr},
    {int(EImportOutcome::Cancelled), "cancelled by the user", "nothing stored and no failure reported"},
    {int(EImportOutcome::RolledBack), "database write rolled back", nullptr},
    {int(EImportOutcome::NothingToImport), "nothing to import", "no tests on the instrument or in the chosen markers"},
};

}  // namespace

CAddInTexts ReadAddInTexts(const std::string& preparedHome) {
    CAddInTexts texts;
    std::ifstream file(preparedHome + kAddInTexts, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        std::string* text = line.starts_with(kNoInstrumentId + std::string("="))      ? &texts.noInstrument
                            : line.starts_with(kNothingToImportId + std::string("=")) ? &texts.nothingToImport
                                                                                      : nullptr;
        if (!text) continue;
        std::string value = line.substr(line.find('=') + 1);
        // Up to the first line break, written "\n" in the file.
        value = value.substr(0, std::min(value.find("\\n"), value.find('\r')));
        *text = UnicodeString(AnsiString(value.c_str())).ToUtf8();
    }
    return texts;
}

// First match wins. A rollback with a failure the add-in reported (a warning or error box) is the
// host's own record that the write did not stand; a rollback without one is the user backing out
// before anything was written. The add-in says "no instrument" and "nothing to import" only in
// boxes of its own texts. A commit that stood (menu) or results in the module mean the import
// stored what the user let through, even after a warning about a broken transfer. Otherwise a
// warning or error box is a failure, and an import that stored nothing and reported nothing was
// cancelled: the add-in ends quietly only then.
EImportOutcome ImportOutcome(const CImportSeen& seen, const CAddInTexts& texts) {
    const bool failure = FailureShown(seen.boxes);
    if (seen.rolledBack > 0 && failure) return EImportOutcome::RolledBack;
    if (Shown(seen.boxes, texts.noInstrument)) return EImportOutcome::NoInstrument;
    const bool stored =
        seen.moduleRoad ? seen.moduleAnswer && seen.moduleResults > 0 : seen.committed > 0 && seen.rolledBack == 0;
    if (stored) return EImportOutcome::Done;
    if (Shown(seen.boxes, texts.nothingToImport)) return EImportOutcome::NothingToImport;
    if (failure) return EImportOutcome::Failed;
    return EImportOutcome::Cancelled;
}

const char* OutcomeText(EImportOutcome outcome) {
    for (const auto& entry : kStatuses)
        if (entry.status == int(outcome)) return entry.name;
    return "failed";
}

std::string ExitStatusList() {
    std::string list;
    for (const auto& entry : kStatuses)
        list += "  " + std::to_string(entry.status) + "  " + entry.name +
                (entry.detail ? std::string(": ") + entry.detail : "") + "\n";
    return list;
}

}  // namespace QMHost
