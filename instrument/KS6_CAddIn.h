// The instrument add-in's main object: the add-in the host talks to, with its entries in the
// host's menus and their commands.
#pragma once

#include "framework/AW_AddIn.h"
#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/Strings.h"

namespace AW {
class CMenuItem;
}

namespace KS6 {

// Receives the clicks of the add-in's menu entries.
class CCmdReceiver : public AW::ACommandReceiver {
public:
    CCmdReceiver() = default;
    // Releases the top-level entries that no host menu owns; children go with their parents.
    ~CCmdReceiver() override;
    CCmdReceiver(const CCmdReceiver&) = delete;
    CCmdReceiver& operator=(const CCmdReceiver&) = delete;

    // 200 refresh, 201 about, 202 manual, 203 help, 204 import, 205 options; others do nothing.
    // No exception leaves a command: its text is shown in an error box and goes to the traffic
    // log when one is open.
    void OnCommand(int command) override;
    void DoCommand(int command) { OnCommand(command); }
    // Creates every entry in the host's menus, once.
    void BuildMenu();

private:
    void RefreshMenu();
    void Import();

    // In declaration order as the entries are kept; created in the order of BuildMenu.
    AW::CMenuItem* fGroup1 = nullptr;
    AW::CMenuItem* fOptions1 = nullptr;
    AW::CMenuItem* fGroup2 = nullptr;
    AW::CMenuItem* fAbout2 = nullptr;
    AW::CMenuItem* fManual2 = nullptr;
    AW::CMenuItem* fHelp2 = nullptr;
    AW::CMenuItem* fGroup3 = nullptr;
    AW::CMenuItem* fManual3 = nullptr;
    AW::CMenuItem* fHelp3 = nullptr;
    AW::CMenuItem* fAbout3 = nullptr;
    AW::CMenuItem* fAbout1 = nullptr;
    AW::CMenuItem* fManual1 = nullptr;
    AW::CMenuItem* fHelp1 = nullptr;
    AW::CMenuItem* fImport = nullptr;
    AW::CMenuItem* fOptions2 = nullptr;
};

class CAddIn : public AWU::AAddIn, public CCmdReceiver {
public:
    // Becomes the process-wide instrument add-in.
    CAddIn();
    // The process-wide add-in takes the detector with its open port along.
    ~CAddIn() override;

    UnicodeString GetAddInName() override;
    bool HasOptionsDialog() override { return true; }
    void ExecuteOptionsDialog() override;
    bool HasTesterDetection() override { return false; }
    // "Options" runs the options dialog, "Import" the host's insert dialog: 1; anything else 0.
    int OnReceiveFrom(int, const UnicodeString* command, int) override;
    // Text file in the add-in folder, menu, settings file rewritten with every key, cache folder.
    void InitSpecific() override;
    // The two download cache files, each when it exists.
    void AddSupportFiles(Classes::TStrings* files) override;
    // The same, with the cache folder's lock, held until the package has copied them.
    std::unique_ptr<AWU::ASupportFilesHold> HoldSupportFiles(Classes::TStrings* files) override;
};

// The process-wide instrument add-in; null before load and after unload.
CAddIn* GetAddIn();

// Load step of the unit: registers "KS6::CAddIn" and builds the global add-in object.
void LoadAddInUnit();
// Unload: destroys the global add-in object.
void UnloadAddInUnit();

}  // namespace KS6
