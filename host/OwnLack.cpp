/*
 * Builds the message for a run that ran out of memory or file descriptors, in the user's language.
 * Memory is handled first through the shared template; the descriptor cases share an opening and
 * then part by whether the whole system or this process is at its limit.
 */
#include "host/OwnLack.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/HostWords.h"
#include "platform/posix/MadeFiles.h"

namespace QMHost {
namespace {

// A line that grows with its parts, for MemoryLackWords.
struct CGrownLine {
    std::string text;
    CGrownLine& operator<<(std::string_view part) {
        text += part;
        return *this;
    }
    CGrownLine& operator<<(long long number) {
        text += std::to_string(number);
        return *this;
    }
};

}  // namespace

// Any error other than ENOMEM and ENFILE is worded as the per-process limit, so callers must pass
// only the values OwnLackOfErrno lets through.
std::string OwnLackLine(int error, const std::string& doingEnglish, const std::string& doingGerman) {
    if (error == ENOMEM) {
        CGrownLine line;
        // The template returns a reference to the local line; its text is copied into the result
        // before the line goes away.
        return MemoryLackWords(line, UiLanguage == TUiLanguage::German, doingEnglish, doingGerman,
                               Posix::MemoryLimitFigures())
            .text;
    }
    const std::string again = Say(" and start qmhost again.", ", und starten Sie qmhost erneut.");
    const std::string lacked =
        Say("no file descriptor was left for qmhost as it " + doingEnglish + ": ",
            "für qmhost war kein Dateideskriptor mehr frei, während qmhost " + doingGerman + ": ");
    if (error == ENFILE)
        return lacked +
               Say("the system has as many files open as it allows. qmhost stopped; close other programs",
                   "Das System hat so viele Dateien geöffnet, wie es zulässt. qmhost hat deshalb abgebrochen. "
                   "Beenden Sie andere Programme") +
               again;
    // A negative limit means there is no figure to quote, so the text leaves the number out.
    const long limit = Posix::OpenFilesLimit();
    // Suggests four times the limit but at least 4096: 256 gives 4096, 2048 gives 8192, and a
    // negative limit also ends at 4096.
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
