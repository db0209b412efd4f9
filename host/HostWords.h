// qmhost's own words for the user in the language of the user interface (UiLanguage): German
// under a German locale, English otherwise, as the dialogs' buttons.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"

namespace QMHost {

inline const char* Say(const char* english, const char* german) {
    return UiLanguage == TUiLanguage::German ? german : english;
}
// The same for texts put together, where the languages' word orders differ.
inline std::string Say(const std::string& english, const std::string& german) {
    return UiLanguage == TUiLanguage::German ? german : english;
}

// A word of a command that a line suggests, as a shell takes it whole, and the command as the language
// quotes it (platform/rtl/Strings.h, ErrorText.h).
using ::ShellQuoted;
using Win32::CommandQuoted;

// The errno value of a lack of the process's own means that the code tells of, for OwnLackLine
// (host/HomeFolder.h): EMFILE for ERROR_TOO_MANY_OPEN_FILES (which ENFILE gives too), ENOMEM for
// ERROR_NOT_ENOUGH_MEMORY; 0 for any other code.
inline int OwnLackOf(DWORD code) {
    return code == ERROR_TOO_MANY_OPEN_FILES ? EMFILE : code == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM : 0;
}

// The system's reason for a failed call, in the user's language.
inline std::string SystemReason(const std::error_code& error) { return Win32::ErrorCodeText(error).ToUtf8(); }

// Whether the code tells of a symbolic link below the data folder that qmhost follows not: under a
// file's name, whatever it leads to (ERROR_NAME_IS_LINK; a writer that follows no link tells one to
// nothing or in a loop by those causes), or where a folder belongs (ERROR_LINK_NOT_FOLDER, as a folder
// is reached from the data folder through no link). The one rule for every file and folder below it.
inline bool LinkRefused(DWORD code) {
    return code == ERROR_NAME_IS_LINK || code == ERROR_LINK_LEADS_NOWHERE || code == ERROR_LINK_LOOP ||
           code == ERROR_LINK_NOT_FOLDER;
}

// What ends every line on a symbolic link below the data folder, after what to put there instead: that
// another data folder will do too.
inline std::string OrAnotherDataFolder() {
    return Say(", or name another data folder with --home.",
               ", oder geben Sie mit --home einen anderen Datenordner an.");
}

// What to do instead where the code tells of a symbolic link below the data folder (LinkRefused),
// beginning with a blank; empty for another code.
inline std::string LinkHint(DWORD code) {
    if (!LinkRefused(code)) return {};
    return std::string(Say(" Below the data folder qmhost follows no symbolic link. Put the ",
                           " Unterhalb des Datenordners folgt qmhost keiner symbolischen Verknüpfung. Legen Sie ")) +
           (code == ERROR_LINK_NOT_FOLDER ? Say("folder itself there", "den Ordner selbst dort an")
                                          : Say("file itself there", "die Datei selbst dort ab")) +
           OrAnotherDataFolder();
}

// Why a file below the data folder cannot be used, as the system tells it, after the path of the
// folder on the way that the code tells of (where, as Posix::CMadeFiles gives it), where there is one;
// where a symbolic link stands there, which qmhost follows not, with what to do instead; where another
// account's file (the path of the file told of) kept this account out, whose it is; where the file size
// limit stopped a write, that limit; where the file was replaced as it was saved, where its bytes are.
inline std::string FileReason(DWORD code, const std::string& where = {}, const std::string& file = {}) {
    return (where.empty() ? "" : where + ": ") + Win32::SystemErrorText(code).ToUtf8() + LinkHint(code) +
           (code == ERROR_FILE_TOO_LARGE ? Win32::FileSizeLimitNote() : std::string()) +
           (code == ERROR_SAVE_NAME_REPLACED ? Win32::KeptSaveNote(file) : std::string()) +
           (where.empty() ? Win32::OwnerNote(file, code).ToUtf8() : std::string());
}

}  // namespace QMHost
