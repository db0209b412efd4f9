// The framework's numbered texts: "AWU_German.ids" in the IDS folder. A number the file does not
// give reads as a line that names the number and the file, and one whose file is missing as a line
// that says so (BTL::AIDSIni::Get).
#pragma once

#include <initializer_list>

#include "BTL/BTL_IDS.h"
#include "BTL/UTL_SafeFormat.h"
#include "platform/rtl/Strings.h"

namespace AWU {

// Text numbers of the framework.
enum EIDS : int {
    IDS_ReadMeMissing = 100001001,  // one argument: the file name
    IDS_FirstUseOk = 600000003,
    IDS_FirstUseDontShowAgain = 600000004,
    IDS_IniFileSaveError = 600007304,    // "%1" the file, "%2" the error message
    IDS_IniFileReadError = 600007305,    // "%1" the file, "%2" the error message
    IDS_IniFileLinesUnread = 600007306,  // "%1" the file, "%2" the lines (several) and what can be done
    IDS_IniFileLineUnread = 600007307,   // "%1" the file, "%2" the line (one) and what can be done
    IDS_IniFileUnreadable = 600007308,   // "%1" the file, "%2" why it cannot be read as a whole, and the ways out
    IDS_Display1 = 600009001,
    IDS_Display2 = 600009002,
    IDS_About2 = 600010002,
    IDS_About3 = 600010003,
    IDS_About5 = 600010005,
    IDS_About6 = 600010006,
    IDS_About7 = 600010007,
    IDS_About8 = 600010008,
    IDS_About9 = 600010009,
    IDS_About10 = 600010010,
    IDS_About11 = 600010011,
    IDS_About12 = 600010012,
    IDS_About13 = 600010013,
    IDS_About14 = 600010014,  // heads the files a support package left out unread
    IDS_About15 = 600010015,  // heads the files that could not be read for a package not made
    IDS_About16 = 600010016,  // another holds the package's folder: "%FOLDER%", "%SECONDS%" waited at most
    IDS_About17 = 600010017,  // why no package was made: the folder held for "%SECONDS%" by another, "%FOLDER%"
    IDS_About18 = 600010018,  // why no package was made: none of its files is there
    IDS_About19 = 600010019,  // why no package was made: "%FOLDER%" cannot be locked, "%REASON%"
    IDS_About20 = 600010020,  // a stopped package's new file "%FILE%" of "%OWNER%" that this account may not take away
    IDS_About21 = 600010021,  // that "%OWNER%" may take it away
    IDS_ComPreferences1 = 600020001,
    IDS_ComPreferences2 = 600020002,
};

// Every number above: the framework's text file holds each of them.
inline constexpr EIDS kTextNumbers[] = {
    IDS_ReadMeMissing,
    IDS_FirstUseOk,
    IDS_FirstUseDontShowAgain,
    IDS_IniFileSaveError,
    IDS_IniFileReadError,
    IDS_IniFileLinesUnread,
    IDS_IniFileLineUnread,
    IDS_IniFileUnreadable,
    IDS_Display1,
    IDS_Display2,
    IDS_About2,
    IDS_About3,
    IDS_About5,
    IDS_About6,
    IDS_About7,
    IDS_About8,
    IDS_About9,
    IDS_About10,
    IDS_About11,
    IDS_About12,
    IDS_About13,
    IDS_About14,
    IDS_About15,
    IDS_About16,
    IDS_About17,
    IDS_About18,
    IDS_About19,
    IDS_About20,
    IDS_About21,
    IDS_ComPreferences1,
    IDS_ComPreferences2,
};

}  // namespace AWU

namespace BTL {

// A text file of one add-in layer whose numbers have their own type.
template <class E>
class Gi18nIniFile : public Ci18nIniFile {
public:
    Gi18nIniFile(const UnicodeString& prefix, const char16_t* keyFormat) : Ci18nIniFile(prefix, keyFormat) {}
    UnicodeString GetText(E id) { return Get(int(id)); }
    // The text's placeholders filled from the arguments in order.
    UnicodeString FormatText(E id, std::initializer_list<UTL::FormatArg> args) {
        return BTL::FormatText(this, int(id), args);
    }
};

}  // namespace BTL

namespace AWU {

// Made for each use and dropped afterwards.
class Ci18n : public BTL::Gi18nIniFile<EIDS> {
public:
    Ci18n() : Gi18nIniFile(u"AWU", nullptr) {}
};

}  // namespace AWU
