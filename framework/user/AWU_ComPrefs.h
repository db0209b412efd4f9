// Binds the communication settings to the controls of an options dialog: fills a port
// selector from the existing ports and the settings, and writes the user's choice back.
#pragma once

#include <cstdint>

#include "BTL/WIN_Com.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace AWU {

class CIniFile;

class CComPrefs {
public:
    void SetIniFile(CIniFile* settings) { fSettings = settings; }

    virtual void SetDetectFlagSelector(TRadioGroup* control) { fDetectFlag = control; }
    virtual void SetDetectTonesSelector(TRadioGroup* control) { fDetectTones = control; }
    // showAutomatic: one entry per supported port type before the ports; showTypes: the
    // ports' type names after their numbers. An entry the user picks is saved as chosen
    // (CIniFile::ChooseUsedPort).
    virtual void SetPortSelector(TComboBox* control, bool showAutomatic, bool showTypes);
    virtual void SetDataFileModeSelector(TRadioGroup* control) { fDataFileMode = control; }
    // Each step is guarded: a failure shows an error box and the next step runs.
    virtual void Load();
    virtual void Save();
    virtual void LoadDetectFlag();
    virtual void LoadDetectTones();
    virtual void LoadPortsList();
    virtual void LoadDataFileMode();
    virtual void SaveDetectFlag();
    virtual void SaveDetectTones();
    virtual void SavePortsList();
    virtual void SaveDataFileMode();

private:
    CIniFile* fSettings = nullptr;
    TRadioGroup* fDetectFlag = nullptr;
    TRadioGroup* fDetectTones = nullptr;
    TComboBox* fPortSelector = nullptr;
    TRadioGroup* fDataFileMode = nullptr;
    bool fShowAutomatic = false;
    bool fShowTypes = false;
    WIN::CComNoList fPorts;
    std::int32_t fFirstPortEntry = 0;
    bool fPortPicked = false;
};

}  // namespace AWU
