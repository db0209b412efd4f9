/*
 * Checks how port preferences pass between an ini object and the controls of a dialog. The fixture
 * links the add-in, maps COM2 to a pseudo terminal, loads the settings and puts a placeholder row
 * into the port box. Each test then binds what it needs to a CComPrefs before calling Load, which
 * fills the controls, and in some cases Save, which writes the choice back.
 */
#include <gtest/gtest.h>

#include "framework/user/AWU_ComPrefs.h"
#include "framework/user/AWU_IniFile.h"
#include "platform/posix/PseudoTerminal.h"
#include "tests/framework/AddInFixture.h"

namespace {

class ComPrefs : public AddInFixture {
protected:
    ComPrefs() {
        Link();
        Win32::MapSerialPort(u"COM2", line.DevicePath());
        settings.Load();
        box.Items.Add(u"none");
    }
    Posix::PseudoTerminal line;
    TestAddIn addIn;
    AWU::CIniFile settings;
    TComboBox box{nullptr};
    TRadioGroup modes{nullptr};
};

// A step that fails: its error box names it, and the steps after it still run.
class FailingDetectFlag : public AWU::CComPrefs {
public:
    void LoadDetectFlag() override { throw Sysutils::Exception(u"broken"); }
};

TEST_F(ComPrefs, FailingLoadStepIsReportedAndTheOthersRun) {
    FailingDetectFlag prefs;
    settings.DataFileMode = 3;
    prefs.SetIniFile(&settings);
    prefs.SetPortSelector(&box, false, false);
    prefs.SetDataFileModeSelector(&modes);
    for (const char16_t* mode : {u"none", u"log", u"via", u"from", u"into"}) modes.Items.Add(mode);
    prefs.Load();
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(
        user.MessageBoxes()[0].text,
        u"Exception:\n----------------------\nLocation:\n\tCComPrefs::Load()::LoadDetectFlag()\nMessage:\n\tbroken");
    // The placeholder row has been replaced by the mapped port, so the port list was built
    // although another step threw.
    EXPECT_EQ(box.Items.Count(), 1);
    EXPECT_EQ(box.Items.Strings(0), u"COM 2");
    EXPECT_EQ(modes.ItemIndex(), 3);
}

TEST_F(ComPrefs, WithoutAutomaticEntriesAnUnlistedPortFallsBackToTheFirstListedOne) {
    AWU::CComPrefs prefs;
    settings.UsedPort = 9;
    prefs.SetIniFile(&settings);
    prefs.SetPortSelector(&box, false, true);
    prefs.Load();
    EXPECT_EQ(box.ItemIndex(), 0);
    // Port numbers count from zero, so 1 is COM2; Load itself overwrites the unlisted 9, without a
    // Save.
    EXPECT_EQ(settings.UsedPort, 1);
}

TEST_F(ComPrefs, AutomaticEntrySavesItsTypeNameUntrimmed) {
    AWU::CComPrefs prefs;
    settings.SupportedPortTypes = u",  Serial ";
    prefs.SetIniFile(&settings);
    prefs.SetPortSelector(&box, true, false);
    prefs.Load();
    // Row 1 is the type after the comma; its blanks belong to the name, and -1 is saved in place
    // of a port number.
    box.Select(1);
    prefs.Save();
    EXPECT_EQ(settings.UsedPortType, u"  Serial ");
    EXPECT_EQ(settings.UsedPort, -1);
}

TEST_F(ComPrefs, UnboundSettingsLeaveTheSelectorAlone) {
    AWU::CComPrefs prefs;
    prefs.SetPortSelector(&box, true, true);
    prefs.Load();
    prefs.Save();
    EXPECT_EQ(box.Items.Count(), 1);
    EXPECT_EQ(box.Items.Strings(0), u"none");
}

}  // namespace
