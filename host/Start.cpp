#include "host/Start.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <utility>

#include "host/HomeFolder.h"
#include "host/HomeLayout.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "host/RecordObjects.h"
#include "platform/posix/FolderTurn.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"

namespace QMHost {

std::string LogFailure(const std::string& log, DWORD code, const std::string& where) {
    return Say("cannot write the log ", "das Protokoll ") + log + Say("", " lässt sich nicht schreiben") + ": " +
           FileReason(code, where, log);
}

namespace {

// The start's steps, on what Start holds for them; failed takes away what was made, told why already.
CStarted StartSteps(const CStartRequest& request, const CStartOutput& output, CStarted& started, CMadeAtStart& made,
                    Posix::CFolderTurn& turn, const std::function<CStarted()>& failed) {
    const std::string& home = request.home;
    std::ostream& errors = output.errors;
    switch (TakeStartTurn(turn, home, made, errors, request.note)) {
        case EStartTurn::Refused:
            Posix::StopIfPending();
            started.status = kUsageStatus;
            return std::move(started);
        case EStartTurn::Failed:
            return failed();
        case EStartTurn::Taken:
            break;
    }
    if (Win32::StopSignalPending() || PrepareHomeFolder(home, made, errors, request.note).empty() ||
        Win32::StopSignalPending() || !StillTheDataFolder(made, home, errors))
        return failed();
    // From here on every message also goes to the log; without it (a named pipe under its name, a
    // full disk) the run goes on, and the user hears once which file and why.
    const std::string logPath = HostLogPath(home);
    std::string where;
    if (const DWORD code = made.MakeFile(
            logPath,
            [&](const std::string& name) { return output.log.Open(name) ? DWORD(ERROR_SUCCESS) : output.log.Error(); },
            &where);
        code != ERROR_SUCCESS) {
        const int lack = OwnLackOf(code);
        const std::string line =
            FailedStepLine(lack, {"opened its log " + logPath, "sein Protokoll " + logPath + " öffnete"},
                           [&] { return LogFailure(logPath, code, where); });
        // Without descriptors or memory left the start cannot go on without its log either.
        if (lack != 0) {
            TellWhyItEnds(line, errors);
            return failed();
        }
        errors << "qmhost: " << line << '\n';
        if (LinkRefused(code)) return failed();  // a link there is a refusal
    }
    if (output.logOpened) output.logOpened();
    // Root's data folder, where no --home named it, told once, on the terminal and in the log: who
    // reached for sudo sees where this run's data goes.
    if (request.found && Win32::RunsAsRoot()) errors << "qmhost: " << RootDataFolderLine(home) << '\n';
    // No symbolic link below the data folder where the add-in or the start uses a folder or a file,
    // before the settings are read. Then each --port that the add-in will not search (beyond the ports
    // its settings search, beside the one port its options search alone, or its device missing, out
    // of reach or no serial line) or whose device this account may not open; the machine's own
    // devices are named as they are tried.
    if (!NoLinkInTheLayout(made, errors) || !NameGivenPorts(request.ports, home, made, errors)) return failed();

    if (!InstallAddInData(home, request.addInLibrary, made, errors) || Win32::StopSignalPending() ||
        !StillTheDataFolder(made, home, errors))
        return failed();
    const std::string databasePath = DatabasePath(home);
    // Without descriptors or memory left (lack), told as qmhost's own lack; else with the reason that
    // reason gives.
    const auto databaseFailed = [&](int lack, const auto& reason) {
        TellWhyItEnds(
            FailedStepLine(lack, {"opened the database " + databasePath, "die Datenbank " + databasePath + " öffnete"},
                           [&] {
                               return Say("cannot open the database ", "die Datenbank ") + databasePath +
                                      Say("", " lässt sich nicht öffnen") + ": " + reason();
                           }),
            errors);
        return failed();
    };
    // Made and opened in the folder the start holds, by names through it.
    DWORD databaseFolderCode = ERROR_SUCCESS;
    Win32::CHeldFolder databaseFolder =
        made.OpenFolder(std::filesystem::path(databasePath).parent_path().string(), databaseFolderCode, &where);
    if (databaseFolder.Descriptor() < 0)
        return databaseFailed(OwnLackOf(databaseFolderCode), [&] { return FileReason(databaseFolderCode, where); });
    try {
        started.database = std::make_unique<CRoStore>(databasePath, CSchema::Builtin(), true, &output.developer,
                                                      std::move(databaseFolder));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // A wait that a stop signal ended: the signal's line tells it.
        if (Win32::StopSignalPending()) return failed();
        const auto* failure = dynamic_cast<const EStoreFailure*>(&error);
        return databaseFailed(failure ? failure->lack : 0,
                              [&] { return failure ? failure->reason : std::string(error.what()); });
    }
    // The add-in takes over the folders by their paths: each must still be the one the start set up. A
    // stop signal that ends the look leaves the start whole, as one that comes once the database is open.
    if (!StillAsSetUp(made, home, errors) && !Win32::StopSignalPending()) return failed();
    // Opened anew, not a copy of the turn's descriptor, whose lock a copy would keep.
    started.dataFolder = Win32::CHeldFolder(Posix::CFolderTurn::OpenForTurn(made.Held(), ".", false));
    turn.Release();
    made.Forget();
    started.held.reset();
    output.developer << "database: " << started.database->Path() << (started.database->Created() ? " (new)" : "")
                     << '\n';
    return std::move(started);
}

}  // namespace

CStarted Start(const CStartRequest& request, const CStartOutput& output) {
    CStarted started;
    started.held = std::make_unique<Posix::CStopHold>(true);
    CMadeAtStart made;
    Posix::CFolderTurn turn;
    // Told why already, or a stop signal's own line tells it.
    const auto failed = [&] {
        started.database.reset();
        made.Undo();
        turn.Release();
        Posix::StopIfPending();
        started.status = int(EImportOutcome::Failed);
        return std::move(started);
    };
    try {
        return StartSteps(request, output, started, made, turn, failed);
    } catch (const std::bad_alloc&) {
        // An allocation that failed is qmhost's own lack, told as such wherever in the start it came.
        TellWhyItEnds(OwnLackLine(ENOMEM, "set up the data folder " + request.home,
                                  "den Datenordner " + request.home + " einrichtete"),
                      output.errors);
        return failed();
    }
}

}  // namespace QMHost
