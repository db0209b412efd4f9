#include "instrument/KS6_INIFile.h"

#include "framework/AW_AddIn.h"

namespace KS6 {

CINIFile::CINIFile() { Load(); }

CINIFile::~CINIFile() { Save(); }

void CINIFile::ReadSpecific() {
    AddGeneralTest = ReadBool(u"AddGeneralTest", true);
    // The host is asked on every read, whether or not the key is there.
    const UnicodeString defaultTaskKind = GetDefaultTaskKind();
    TaskKind = ReadString(u"TaskKind", defaultTaskKind);
}

void CINIFile::WriteSpecific() {
    WriteBool(u"AddGeneralTest", AddGeneralTest);
    WriteString(u"TaskKind", TaskKind);
}

void CINIFile::SetAddGeneralTest(bool value) {
    if (value == AddGeneralTest) return;
    AddGeneralTest = value;
    Modified = true;
}

void CINIFile::SetTaskKind(const UnicodeString& value) {
    if (value == TaskKind) return;
    TaskKind = value;
    Modified = true;
}

UnicodeString CINIFile::GetDefaultTaskKind() {
    AW::AAddIn* addIn = AW::GetAddIn();
    const UnicodeString title = addIn ? addIn->GetAppTitle().UpperCase() : UnicodeString();
    return title.Pos(u"GARVEN") > 0 ? UnicodeString(u"\u00D6VE") : UnicodeString(u"Torvane");
}

}  // namespace KS6
