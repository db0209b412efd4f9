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
    session.Init(output.developer);
    const std::vector<int>& facts = session.Host().importFacts;
    if (std::find(facts.begin(), facts.end(), int(Platform::EImportFact::FileMissing)) == facts.end()) return 0;
    // Its box named the file; where the folder went away, that is why.
    StillTheStartedFolder(started, request.home, output.errors);
    return int(EImportOutcome::Failed);
}

}  // namespace QMHost
