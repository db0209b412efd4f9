// What qmhost itself lacks, file descriptors or memory, told as such wherever it runs out: with what
// it did then, the limit and how to raise it, never as a file or a folder that the system cannot open,
// nor as something another program did.
#pragma once

#include <string>

namespace QMHost {

// The line that tells that qmhost ran out of its own means (error, an errno value: EMFILE, ENFILE or
// ENOMEM) as it did what doing says ("looked at the folder X again", "den Ordner X erneut prüfte"):
// what it lacked, with the system's reason (the limit of open files, Posix::OpenFilesLimit, for
// EMFILE; for ENOMEM the process's memory limit, Posix::MemoryLimit, where one is set), and what to
// do; never that another program did something.
std::string OwnLackLine(int error, const std::string& doingEnglish, const std::string& doingGerman);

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
