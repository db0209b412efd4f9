#include "host/OwnLack.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/HostWords.h"
#include "platform/posix/MadeFiles.h"
#include "platform/posix/MemoryLimit.h"

namespace QMHost {

std::string OwnLackLine(int error, const std::string& doingEnglish, const std::string& doingGerman) {
    const std::string again = Say(" and start qmhost again.", ", und starten Sie qmhost erneut.");
    // Under a limit of the process's own, raising it mends the lack, not closing other programs.
    if (const std::optional<Posix::CMemoryLimit> limit = error == ENOMEM ? Posix::MemoryLimit() : std::nullopt) {
        const std::string most = std::to_string(limit->kib), ulimit = "ulimit " + limit->option;
        const std::string lacked =
            Say("no memory was left for qmhost as it " + doingEnglish + ": this process may take at most " + most +
                    " KiB of memory (" + ulimit + "). qmhost stopped; ",
                "für qmhost war kein Arbeitsspeicher mehr frei, während qmhost " + doingGerman +
                    ": Dieser Prozess darf höchstens " + most + " KiB Arbeitsspeicher belegen (" + ulimit +
                    "). qmhost hat deshalb abgebrochen. ");
        if (limit->raised.empty())
            return lacked + Say("the shell that started it cannot raise the limit (its hard limit is as low), so "
                                "start qmhost from a shell with a higher limit.",
                                "Die Shell, die qmhost gestartet hat, kann die Grenze nicht erhöhen (ihre harte "
                                "Grenze ist ebenso niedrig); starten Sie qmhost deshalb aus einer Shell mit einer "
                                "höheren Grenze.");
        return lacked +
               Say("raise the limit in the shell that starts it, e.g. with ",
                   "Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit ") +
               CommandQuoted(ulimit + " " + limit->raised) +
               Say(", and start qmhost again.", ", und starten Sie qmhost erneut.");
    }
    if (error == ENOMEM)
        return Say("no memory was left for qmhost as it " + doingEnglish + ", so it stopped; close other programs",
                   "für qmhost war kein Arbeitsspeicher mehr frei, während qmhost " + doingGerman +
                       "; qmhost hat deshalb abgebrochen. Beenden Sie andere Programme") +
               again;
    const std::string lacked =
        Say("no file descriptor was left for qmhost as it " + doingEnglish + ": ",
            "für qmhost war kein Dateideskriptor mehr frei, während qmhost " + doingGerman + ": ");
    if (error == ENFILE)
        return lacked +
               Say("the system has as many files open as it allows. qmhost stopped; close other programs",
                   "Das System hat so viele Dateien geöffnet, wie es zulässt. qmhost hat deshalb abgebrochen. "
                   "Beenden Sie andere Programme") +
               again;
    const long limit = Posix::OpenFilesLimit();
    const std::string most = std::to_string(limit), raised = std::to_string(std::max(4096L, limit * 4));
    return lacked +
           (limit < 0 ? Say("this process may open no more files (ulimit -n)",
                            "Dieser Prozess darf keine weiteren Dateien öffnen (ulimit -n)")
                      : Say("this process may have at most " + most + " files open at once (ulimit -n)",
                            "Dieser Prozess darf höchstens " + most + " Dateien zugleich geöffnet haben (ulimit -n)")) +
           Say(". qmhost stopped; raise the limit in the shell that starts it, e.g. with ",
               ". qmhost hat deshalb abgebrochen. Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit ") +
           CommandQuoted("ulimit -n " + raised) + Say(", and start qmhost again.", ", und starten Sie qmhost erneut.");
}

}  // namespace QMHost
