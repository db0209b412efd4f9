/*
 * Holds two add-in settings in memory: the constructor loads them, the setters change them and
 * note whether a save is due. The default task kind is worked out from the host's title, so the
 * same settings file can give different values under different hosts.
 */
#include "instrument/KS6_INIFile.h"

#include "framework/AW_AddIn.h"

namespace KS6 {

namespace {
const char16_t* const kSpecific = u"SPECIFIC";
const char16_t* const kTaskKind = u"TaskKind";
const char16_t* const kAddGeneralTest = u"AddGeneralTest";
}  // namespace

// Called in this constructor's body, as a virtual call made while the base is being built would
// not reach the overrides here.
CINIFile::CINIFile() { Load(); }

void CINIFile::ReadSpecific() {
    AddGeneralTest = ReadBool(kAddGeneralTest, true);
    // The host is asked on every read, whether or not the key is there.
    const UnicodeString defaultTaskKind = GetDefaultTaskKind();
    TaskKind = ReadString(kTaskKind, defaultTaskKind);
}

void CINIFile::WriteSpecific() {
    WriteBool(kAddGeneralTest, AddGeneralTest);
    WriteString(kTaskKind, TaskKind);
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

void CINIFile::ChooseTaskKind(const UnicodeString& value) {
    SetTaskKind(value);
    // Needed besides the setter, which does nothing when the chosen value equals the default
    // already loaded.
    Choose(kSpecific, kTaskKind);
}

void CINIFile::ChooseAddGeneralTest(bool value) {
    SetAddGeneralTest(value);
    Choose(kSpecific, kAddGeneralTest);
}

bool CINIFile::TaskKindUnreadable() { return ValueUnreadable(kSpecific, kTaskKind); }

UnicodeString CINIFile::GetDefaultTaskKind() {
    AW::AAddIn* addIn = AW::GetAddIn();
    // Upper case makes the search ignore case; Pos counts from 1 and gives 0 for no match, so
    // without an add-in the result is "Torvane".
    const UnicodeString title = addIn ? addIn->GetAppTitle().UpperCase() : UnicodeString();
    return title.Pos(u"GARVEN") > 0 ? UnicodeString(u"\u00D6VE") : UnicodeString(u"Torvane");
}

}  // namespace KS6
