// What qmhost itself lacks, file descriptors or memory, told as such wherever it runs out: with what
// it did then, the limit and how to raise it, never as a file or a folder that the system cannot open,
// nor as something another program did.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/posix/MemoryLimit.h"

namespace QMHost {

// The line that tells that qmhost ran out of its own means (error, an errno value: EMFILE, ENFILE or
// ENOMEM) as it did what doing says ("looked at the folder X again", "den Ordner X erneut prüfte"):
// what it lacked, with the system's reason (the limit of open files, Posix::OpenFilesLimit, for
// EMFILE; for ENOMEM MemoryLackWords), and what to do; never that another program did something.
std::string OwnLackLine(int error, const std::string& doingEnglish, const std::string& doingGerman);

// The words on a lack of memory, put on line (which takes std::string_view and long long parts) in
// German or English: that none was left for qmhost as it did what doing says, the process's limit and
// how to raise it (or, where its hard limit is no higher, to start from another shell) where one is set,
// else to close other programs. They take no memory of their own, for a line that takes none either.
template <typename TLine>
TLine& MemoryLackWords(TLine& line, bool german, std::string_view doingEnglish, std::string_view doingGerman,
                       const Posix::CMemoryLimitFigures& limit) {
    const auto say = [german](std::string_view english, std::string_view inGerman) {
        return german ? inGerman : english;
    };
    line << say("no memory was left for qmhost as it ",
                "für qmhost war kein Arbeitsspeicher mehr frei, während qmhost ")
         << say(doingEnglish, doingGerman);
    if (!limit.option)
        return line << say(", so it stopped; close other programs and start qmhost again.",
                           "; qmhost hat deshalb abgebrochen. Beenden Sie andere Programme, und starten Sie qmhost "
                           "erneut.");
    line << say(": this process may take at most ", ": Dieser Prozess darf höchstens ") << limit.kib
         << say(" KiB of memory (ulimit ", " KiB Arbeitsspeicher belegen (ulimit ") << limit.option
         << say("). qmhost stopped; ", "). qmhost hat deshalb abgebrochen. ");
    if (limit.raisedKib == 0)
        return line << say(
                   "the shell that started it cannot raise the limit, as its hard limit is no higher, so start "
                   "qmhost from a shell with a higher limit.",
                   "Die Shell, die qmhost gestartet hat, kann die Grenze nicht erhöhen (ihre harte Grenze ist "
                   "ebenso niedrig); starten Sie qmhost deshalb aus einer Shell mit einer höheren Grenze.");
    line << say("raise the limit in the shell that starts it, e.g. with \"ulimit ",
                "Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit „ulimit ")
         << limit.option << " ";
    if (limit.raisedKib == Posix::CMemoryLimitFigures::kUnlimited)
        line << "unlimited";
    else
        line << limit.raisedKib;
    return line << say("\", and start qmhost again.", "“, und starten Sie qmhost erneut.");
}

// The errno value where it tells of a lack of qmhost's own means (EMFILE, ENFILE, ENOMEM), for
// OwnLackLine and FailedStepLine; 0 for any other (OwnLackOf tells it for a code).
inline int OwnLackOfErrno(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM ? error : 0; }

// What a step did, as the line on a lack says it: "made or opened the folder X", "den Ordner X anlegte
// oder öffnete".
struct CDoing {
    std::string english, german;
};
// The one rule for the line of a step that failed: a lack of qmhost's own means (lack, an errno value
// of OwnLackLine; OwnLackOf gives it for a code) is told as such, as it did the step; anything else
// as the step's own failure, the line that failure gives (put together only then: a lack leaves no
// means to spare for it).
template <typename TFailure>
std::string FailedStepLine(int lack, const CDoing& doing, const TFailure& failure) {
    return lack != 0 ? OwnLackLine(lack, doing.english, doing.german) : std::string(failure());
}

}  // namespace QMHost
