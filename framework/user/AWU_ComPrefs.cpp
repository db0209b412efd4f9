/*
 * Carries the serial-port preferences between fSettings and the dialog's controls. Load fills the
 * controls and Save writes them back; a control that was not set is passed over. The port selector
 * holds automatic entries first and found ports after them, and fFirstPortEntry marks the border.
 * SavePortsList needs that border and fPorts to turn the selected row back into a type or a port,
 * so LoadPortsList has to run before it.
 */
#include "framework/user/AWU_ComPrefs.h"

#include <string>
#include <vector>

#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_Texts.h"
#include "platform/rtl/SysUtils.h"

namespace AWU {
namespace {

const char16_t boxHead[] = u"Exception:\n----------------------\nLocation:\n\t";
constexpr int noPort = -1;

void ShowFailure(const UnicodeString& location, const Sysutils::Exception& e) {
    ShowErrorBox(boxHead + location + u"Message:\n\t" + e.Message);
}

// "Supported port types" split at each comma; names keep their blanks.
std::vector<UnicodeString> SupportedTypes(const UnicodeString& list) {
    std::vector<UnicodeString> names;
    int start = 1;
    for (int i = 1; i <= list.Length(); ++i) {
        if (list[i] != u',') continue;
        names.push_back(list.SubString(start, i - start));
        start = i + 1;
    }
    // The rest after the last comma is always added: "A, B" gives "A" and " B", and an empty list
    // gives one empty name.
    names.push_back(list.SubString(start, list.Length() - start + 1));
    return names;
}

UnicodeString CountPos(std::size_t count, std::size_t pos) {
    return u"(count=\n" + IntToStr(int(count)) + u",pos=" + IntToStr(int(pos)) + u")\n";
}

}  // namespace

void CComPrefs::SetPortSelector(TComboBox* control, bool showAutomatic, bool showTypes) {
    // The control must not be null here. The handler set below captures this object, which
    // therefore has to outlive the control's change events; the control's earlier handler still
    // runs after it.
    fPortSelector = control;
    fShowAutomatic = showAutomatic;
    fShowTypes = showTypes;
    fPortPicked = false;
    // An entry the user picks, the one shown too, is the user's choice.
    control->OnChange = [this, before = control->OnChange](TObject* sender) {
        fPortPicked = true;
        if (before) before(sender);
    };
}

void CComPrefs::Load() {
    struct Step {
        void (CComPrefs::*load)();
        const char16_t* location;
    };
    const Step steps[] = {
        {&CComPrefs::LoadDetectFlag, u"CComPrefs::Load()::LoadDetectFlag()\n"},
        {&CComPrefs::LoadPortsList, u"CComPrefs::Load()::LoadPortsList()\n"},
        {&CComPrefs::LoadDataFileMode, u"CComPrefs::Load()::LoadDataFileMode()\n"},
        {&CComPrefs::LoadDetectTones, u"CComPrefs::Load()::LoadDetectTones()\n"},
    };
    for (const Step& step : steps) {
        // The try sits inside the loop, so a loader that fails shows its box and the remaining
        // ones still run.
        try {
            (this->*step.load)();
        } catch (const Sysutils::Exception& e) {
            ShowFailure(step.location, e);
        }
    }
}

void CComPrefs::Save() {
    // Nothing is caught here, so an exception from one step skips the later ones and reaches the
    // caller.
    SaveDetectFlag();
    SaveDetectTones();
    SavePortsList();
    SaveDataFileMode();
}

void CComPrefs::LoadDetectFlag() {
    if (fSettings && fDetectFlag) fDetectFlag->SetItemIndex(fSettings->DetectionActive ? 1 : 0);
}

void CComPrefs::LoadDetectTones() {
    if (fSettings && fDetectTones) fDetectTones->SetItemIndex(fSettings->DetectionSoundOn ? 1 : 0);
}

void CComPrefs::LoadDataFileMode() {
    if (fSettings && fDataFileMode) fDataFileMode->SetItemIndex(fSettings->DataFileMode);
}

void CComPrefs::SaveDetectFlag() {
    // Only row 1 means on; a control with no selection, index -1, stores false.
    if (fSettings && fDetectFlag) fSettings->SetDetectionActive(fDetectFlag->ItemIndex() == 1);
}

void CComPrefs::SaveDetectTones() {
    if (fSettings && fDetectTones) fSettings->SetDetectionSoundOn(fDetectTones->ItemIndex() == 1);
}

void CComPrefs::SaveDataFileMode() {
    if (fSettings && fDataFileMode) fSettings->SetDataFileMode(fDataFileMode->ItemIndex());
}

void CComPrefs::LoadPortsList() {
    if (!fSettings || !fPortSelector) return;
    WIN::CComTypeNameList names;
    // A failure here is shown, and the selector is then filled from whatever fPorts holds. The
    // later parts have their own try blocks for the same reason.
    try {
        GetPortTypeNames(names);
        // Ports count from 0, so a MaxPortsNumber of 8 checks ports 0 to 8, shown as COM 1 to COM
        // 9.
        fPorts = WIN::CComNoList();
        // One port more than the scan's list: the setting's count is taken inclusively.
        for (WIN::ECom port = 0; port <= fSettings->MaxPortsNumber && port < 256; ++port)
            if (!GetPortTypeName(names, port, true).IsEmpty()) fPorts.Add(port);
    } catch (const Sysutils::Exception& e) {
        ShowFailure(u"CComPrefs::LoadPortsList()::Part1\n", e);
    }

    fPortSelector->Items.Clear();

    if (fShowAutomatic) {
        const std::vector<UnicodeString> types = SupportedTypes(fSettings->SupportedPortTypes);
        // Declared outside the try so that the failure box can tell which entry was being worked
        // on.
        std::size_t pos = 0;
        try {
            Ci18n texts;
            for (; pos < types.size(); ++pos) {
                const UnicodeString type = types[pos].Trim();
                // An empty type name still gets an entry, shown with a substitute text.
                const UnicodeString shown = type.IsEmpty() ? texts.GetText(IDS_ComPreferences2) : type;
                const int entry = fPortSelector->Items.Add(texts.GetText(IDS_ComPreferences1) + u" (" + shown + u")");
                // The port loop runs later, so a port that matches UsedPort takes the selection
                // over from a type matched here.
                if (type == fSettings->UsedPortType) fPortSelector->SetItemIndex(entry);
            }
        } catch (const Sysutils::Exception& e) {
            ShowFailure(u"CComPrefs::LoadPortsList()::Part3::" + CountPos(types.size(), pos), e);
        }
    }

    // Counted after the loop, so the border is right even when an exception cut the automatic
    // entries short. With two of them it is 2, and row 3 stands for fPorts[1].
    fFirstPortEntry = fPortSelector->Items.Count();

    std::uint32_t pos = 0;
    try {
        for (; pos < fPorts.Size(); ++pos) {
            const WIN::ECom port = fPorts[pos];
            UnicodeString entry = u"COM " + IntToStr(port + 1);
            if (fShowTypes) {
                const UnicodeString type(GetPortTypeName(names, port, false));
                if (type != u"Serial") entry += (u"    (" + type + u")").LowerCase();
            }
            const int index = fPortSelector->Items.Add(entry);
            if (port == fSettings->UsedPort) fPortSelector->SetItemIndex(index);
        }
    } catch (const Sysutils::Exception& e) {
        ShowFailure(u"CComPrefs::LoadPortsList()::Part4::" + CountPos(fPorts.Size(), pos), e);
    }

    try {
        // Neither the stored type nor the stored port matched a row. The type is cleared and row 0
        // selected; the port becomes the first one found, or -1 when automatic entries are shown
        // or no port was found.
        if (fPortSelector->ItemIndex() < 0) {
            fSettings->SetUsedPortType(UnicodeString());
            fSettings->SetUsedPort(fShowAutomatic || fPorts.Size() == 0 ? noPort : fPorts[0]);
            fPortSelector->SetItemIndex(0);
        }
    } catch (const Sysutils::Exception& e) {
        ShowFailure(u"CComPrefs::LoadPortsList()::Part5::(index=" + IntToStr(fPortSelector->ItemIndex()), e);
    }
}

void CComPrefs::SavePortsList() {
    if (!fSettings || !fPortSelector) return;
    const int selected = fPortSelector->ItemIndex();
    // Without a selection the stored port and type stay as they are.
    if (selected < 0) return;
    UnicodeString type;
    // Just one of the two is filled below: an automatic row leaves the port at -1, and a port row
    // leaves the type empty.
    int port = noPort;
    if (selected < fFirstPortEntry) {
        const std::vector<UnicodeString> types = SupportedTypes(fSettings->SupportedPortTypes);
        // The list is split anew from the settings and may be shorter than when the rows were
        // made, hence the range test.
        if (std::size_t(selected) < types.size()) type = types[std::size_t(selected)];
    } else if (std::uint32_t(selected - fFirstPortEntry) < fPorts.Size()) {
        port = fPorts[std::uint32_t(selected - fFirstPortEntry)];
    } else {
        return;
    }
    // A row the user picked goes through ChooseUsedPort; one that was merely preselected goes
    // through the plain setters. The flag is not reset here, so later saves take the same way.
    if (fPortPicked) {
        fSettings->ChooseUsedPort(port, type);
    } else {
        fSettings->SetUsedPortType(type);
        fSettings->SetUsedPort(port);
    }
}

}  // namespace AWU
