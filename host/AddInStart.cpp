#include "host/AddInStart.h"

#include <algorithm>

#include "host/HomeFolder.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "platform/ImportFacts.h"

namespace QMHost {

bool StillTheStartedFolder(const CStarted& started, const std::string& home, std::ostream& errors) {
    // Holds the folder to look at it (CMadeFiles::Moved, the start's own look) and makes nothing.
    CMadeAtStart held;
    held.Hold(started.dataFolder.Descriptor(), home);
    if (!held.Moved()) return true;
    errors << "qmhost: "
           << Say("the data folder " + home +
                      " was moved away, replaced or removed while qmhost started, so the add-in did not find its "
                      "files; start qmhost again.",
                  "der Datenordner " + home +
                      " wurde verschoben, ersetzt oder entfernt, während qmhost startete; das AddIn hat seine "
                      "Dateien deshalb nicht gefunden. Starten Sie qmhost erneut.")
           << '\n';
    return false;
}

int StartAddIn(CAddInSession& session, const CStartRequest& request, const CStartOutput& output, CStarted& started) {
    started = Start(request, output);
    if (started.status != 0) return started.status;
    const std::size_t mark = session.FailedExports();
    const bool done = session.Init(output.developer);
    if (!done) session.TellExportFailure(mark, StartCall(), output.errors, output.developer);
    const std::vector<int>& facts = session.Host().importFacts;
    const bool missing = std::find(facts.begin(), facts.end(), int(Platform::EImportFact::FileMissing)) != facts.end();
    // A folder that went away while the add-in started leaves it without its files, whether it missed
    // one then (its box named the file) or had read them all before: that is told as why.
    const bool stillThere = StillTheStartedFolder(started, request.home, output.errors);
    return done && !missing && stillThere ? 0 : int(EImportOutcome::Failed);
}

}  // namespace QMHost
