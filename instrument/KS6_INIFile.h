// The instrument add-in's settings: the framework's settings file with the two keys of section
// "SPECIFIC". Made for one use: the constructor reads the whole file, Save writes it back when
// something marked it modified; an object dropped unsaved writes nothing.
#pragma once

#include "framework/user/AWU_IniFile.h"
#include "platform/rtl/Strings.h"

namespace KS6 {

class CINIFile : public AWU::CIniFile {
public:
    CINIFile();

    void ReadSpecific() override;
    void WriteSpecific() override;
    // Store and mark modified only when the value changes.
    void SetAddGeneralTest(bool value);
    void SetTaskKind(const UnicodeString& value);
    // The task kind and the tick the user chose in the options: as the setters, and a save writes each
    // also over a line of its key that cannot be read, where it is the default.
    void ChooseTaskKind(const UnicodeString& value);
    void ChooseAddGeneralTest(bool value);
    // Whether the line of "TaskKind" cannot be read, so that the default holds.
    bool TaskKindUnreadable();
    // "ÖVE" under a host whose title holds "GARVEN" in any letter case, else "Torvane".
    UnicodeString GetDefaultTaskKind();

    bool AddGeneralTest = true;
    UnicodeString TaskKind;
};

}  // namespace KS6
