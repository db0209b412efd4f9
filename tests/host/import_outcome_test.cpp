#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/ImportOutcome.h"
#include "platform/win32/MessageBox.h"
#include "tests/common/TempFolder.h"

namespace {

using QMHost::CImportSeen;
using QMHost::CShownBox;
using QMHost::EImportOutcome;

const QMHost::CAddInTexts kTexts{"Es wurde kein Messgerät gefunden.", "Es liegen keine Messungen zum Importieren vor."};
const CShownBox kNoInstrument{"Es wurde kein Messgerät gefunden.\nBitte prüfen Sie ...", MB_OK | MB_ICONERROR};
const CShownBox kNothingToImport{"Es liegen keine Messungen zum Importieren vor.", MB_OK | MB_ICONINFORMATION};
const CShownBox kTransferWarning{"Bei der Übertragung der Messdaten ist ein Fehler aufgetreten.",
                                 MB_OK | MB_ICONWARNING};
const CShownBox kImportFailed{"Der Import ist fehlgeschlagen. Es wurde nichts in die Datenbank übernommen.",
                              MB_OK | MB_ICONWARNING};
const CShownBox kCommandError{"qmhost: no database is open", MB_OK | MB_ICONERROR};
const CShownBox kQuestion{"Sollen die Messungen einer vorhandenen Anlage zugeordnet werden?",
                          MB_YESNO | MB_ICONQUESTION};
const CShownBox kSummary{"Der Import ist abgeschlossen.", MB_OK | MB_ICONINFORMATION};

CImportSeen Menu(int committed, int rolledBack, std::vector<CShownBox> boxes) {
    CImportSeen seen;
    seen.committed = committed;
    seen.rolledBack = rolledBack;
    seen.boxes = std::move(boxes);
    return seen;
}

CImportSeen Module(bool answer, int results, std::vector<CShownBox> boxes, int committed = 0) {
    CImportSeen seen = Menu(committed, 0, std::move(boxes));
    seen.moduleRoad = true;
    seen.moduleAnswer = answer;
    seen.moduleResults = results;
    return seen;
}

TEST(ImportOutcome, TellsEachOutcomeFromWhatTheHostSaw) {
    const struct {
        const char* label;
        CImportSeen seen;
        EImportOutcome outcome;
    } cases[] = {
        {"committed, with the summary", Menu(1, 0, {kQuestion, kSummary}), EImportOutcome::Done},
        {"committed after a transfer warning", Menu(1, 0, {kTransferWarning, kSummary}), EImportOutcome::Done},
        {"a rollback outweighs a commit before it", Menu(1, 1, {kImportFailed}), EImportOutcome::RolledBack},
        {"rolled back with the failure box", Menu(0, 1, {kImportFailed}), EImportOutcome::RolledBack},
        {"rolled back quietly: the user chose no customer", Menu(0, 1, {kSummary}), EImportOutcome::Cancelled},
        {"a commit rolled back quietly stores nothing", Menu(1, 1, {}), EImportOutcome::Cancelled},
        {"the no-instrument box", Menu(0, 0, {kNoInstrument}), EImportOutcome::NoInstrument},
        {"the nothing-to-import box", Menu(0, 0, {kNothingToImport}), EImportOutcome::NothingToImport},
        {"a warning, nothing stored", Menu(0, 0, {kTransferWarning, kQuestion}), EImportOutcome::Failed},
        {"the command's error box", Menu(0, 0, {kCommandError}), EImportOutcome::Failed},
        {"quiet, nothing stored", Menu(0, 0, {}), EImportOutcome::Cancelled},
        {"only a question and a note", Menu(0, 0, {kQuestion, kSummary}), EImportOutcome::Cancelled},
        {"module: results", Module(true, 3, {}), EImportOutcome::Done},
        {"module: its commits alone store no import", Module(true, 0, {}, 7), EImportOutcome::Cancelled},
        {"module: answered false, quietly", Module(false, 0, {}), EImportOutcome::Cancelled},
        {"module: answered false, no instrument", Module(false, 0, {kNoInstrument}), EImportOutcome::NoInstrument},
        {"module: answered false after a warning", Module(false, 0, {kTransferWarning}), EImportOutcome::Failed},
        {"module: nothing to import", Module(true, 0, {kNothingToImport}), EImportOutcome::NothingToImport},
    };
    for (const auto& c : cases) EXPECT_EQ(QMHost::ImportOutcome(c.seen, kTexts), c.outcome) << c.label;
    // Without the add-in's texts no box is taken for one of them.
    EXPECT_EQ(QMHost::ImportOutcome(Menu(0, 0, {kNothingToImport}), {}), EImportOutcome::Cancelled);
    EXPECT_EQ(QMHost::ImportOutcome(Menu(0, 0, {kNoInstrument}), {}), EImportOutcome::Failed);
}

// The texts come from the add-in's file as it ships: code page 1252, up to the first "\n".
TEST(ImportOutcome, ReadsTheAddInsTextsFromItsFile) {
    ks6test::TempFolder home("qmhost-texts-");
    std::filesystem::create_directories(home.Path() / "AddIns/Data");
    std::ofstream(home.Path() / "AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids", std::ios::binary)
        << "[IDS]\r\n210000027=Fehler\r\n210000028=Nichts da.\r\n330000003=Kein Ger\xE4t.\\nBitte pr\xFC"
           "fen.\r\n";
    const QMHost::CAddInTexts texts = QMHost::ReadAddInTexts(home.Path().string());
    EXPECT_EQ(texts.noInstrument, "Kein Gerät.");
    EXPECT_EQ(texts.nothingToImport, "Nichts da.");

    // The add-in's own file beside the library holds both.
    const std::string built = std::string(KS6_BINARY_DIR) + "/Data/AddIn_KESTA_6XX_VELTRONA_German.ids";
    std::filesystem::create_directories(home.Path() / "shipped/AddIns/Data");
    std::filesystem::copy_file(built, home.Path() / "shipped/AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids");
    const QMHost::CAddInTexts shipped = QMHost::ReadAddInTexts((home.Path() / "shipped").string());
    EXPECT_EQ(shipped.noInstrument, "Es wurde kein Messgerät gefunden.");
    EXPECT_EQ(shipped.nothingToImport, "Es liegen keine Messungen zum Importieren vor.");

    EXPECT_EQ(QMHost::ReadAddInTexts((home.Path() / "none").string()).noInstrument, "");
}

}  // namespace
