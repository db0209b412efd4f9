#include "host/AddInStart.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/HomeFolder.h"
#include "host/ShippedFiles.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "platform/ImportFacts.h"

namespace QMHost {

bool StillTheStartedFolder(const CStarted& started, const std::string& home, bool missed, std::ostream& errors) {
    // Holds the folder to look at it (CMadeFiles::Moved, the start's own look) and makes nothing.
    CMadeAtStart held;
    held.Hold(started.dataFolder.Descriptor(), home);
    if (!held.Moved()) return true;
    std::error_code error;
    const bool replaced = std::filesystem::is_directory(std::filesystem::symlink_status(home, error));
    // The add-in reaches its files by their paths: what it wrote once the folder went went to whatever
    // stood under the name then.
    errors << "qmhost: "
           << (missed ? Say("the data folder " + home +
                                " was moved away, replaced or removed while qmhost started, so the add-in did not "
                                "find its files; start qmhost again.",
                            "der Datenordner " + home +
                                " wurde verschoben, ersetzt oder entfernt, während qmhost startete; das AddIn hat "
                                "seine Dateien deshalb nicht gefunden. Starten Sie qmhost erneut.")
               : replaced
                   ? Say("the data folder " + home +
                             " was replaced by another folder while qmhost started the add-in: the add-in found its "
                             "files, but what it wrote after that went into the other folder, not into the one qmhost "
                             "had set up; start qmhost again.",
                         "der Datenordner " + home +
                             " wurde durch einen anderen Ordner ersetzt, während qmhost das AddIn startete: Das AddIn "
                             "hat seine Dateien gefunden, doch was es danach schrieb, steht in dem anderen Ordner, "
                             "nicht in dem, den qmhost eingerichtet hatte. Starten Sie qmhost erneut.")
                   : Say("the data folder " + home +
                             " was moved away or removed while qmhost started the add-in: the add-in found its files, "
                             "but what it wrote after that is not in the folder qmhost had set up; start qmhost "
                             "again.",
                         "der Datenordner " + home +
                             " wurde verschoben oder entfernt, während qmhost das AddIn startete: Das AddIn hat seine "
                             "Dateien gefunden, doch was es danach schrieb, steht nicht in dem Ordner, den qmhost "
                             "eingerichtet hatte. Starten Sie qmhost erneut."))
           << '\n';
    return false;
}

int StartAddIn(CAddInSession& session, const CStartRequest& request, const CStartOutput& output, CStarted& started) {
    // An installation that lacks what the add-in reads is told before anything is made.
    if (const std::string lack = InstallationLack(request.addInLibrary); !lack.empty()) {
        output.errors << "qmhost: " << lack << '\n';
        return int(EImportOutcome::Failed);
    }
    started = Start(request, output);
    if (started.status != 0) return started.status;
    const std::size_t mark = session.FailedExports();
    const bool done = session.Init(output.developer);
    if (!done) session.TellExportFailure(mark, StartCall(), output.errors, output.developer);
    const std::vector<int>& facts = session.Host().importFacts;
    const bool missing = std::find(facts.begin(), facts.end(), int(Platform::EImportFact::FileMissing)) != facts.end();
    // A folder that went away while the add-in started leaves it without its files, whether it missed
    // one then (its box named the file) or had read them all before: that is told as why.
    const bool stillThere = StillTheStartedFolder(started, request.home, missing, output.errors);
    return done && !missing && stillThere ? 0 : int(EImportOutcome::Failed);
}

}  // namespace QMHost
