/*
 * Runs the options dialog with a scripted user and compares what it shows with what it leaves in
 * the settings file. A test stores a file, calls Run, which notes the lists as loaded, carries out
 * the user's actions and presses OK or Cancel, and then reads the file with Value or Stored.
 * TaskKinds adds a host database whose task kinds fill a second list. The port list begins with
 * two automatic entries, so an entry's index is not the port number that gets saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/HostDatabase.h"
#include "instrument/KS6_DlgCom.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/LastError.h"
#include "tests/framework/AddInFixture.h"

namespace {

class OptionsDialog : public AddInFixture {
protected:
    OptionsDialog() {
        Link();
        WriteTexts("600020001=Automatisch\r\n600020002=alle\r\n");
        // The pseudo terminal stands behind COM1, so the list has one real serial port without any
        // hardware.
        Win32::MapSerialPort(u"COM1", line.DevicePath());
        // A USB adapter: the registry names it VCP0 and the map gives it the next free number.
        std::filesystem::create_directories(Native("tty/ttyUSB0/device"));
    }
    void Store(const std::string& text) { WriteSettings(addIn, text); }
    std::string Stored() { return ReadSettings(addIn); }
    UnicodeString Value(const char16_t* section, const char16_t* key) {
        // Settings are read through a cache. It is dropped first, so that the value comes from the
        // file as the dialog left it.
        Win32::ResetProfileCache();
        // The default "<missing>" tells an absent key from one that is present but empty, which
        // several tests expect.
        return TIniFile(addIn.GetIniFilePath()).ReadString(section, key, u"<missing>");
    }
    // Runs the dialog with the user's actions, then presses the button.
    void Run(std::function<void(KS6::TDLG_COM&)> actions, bool ok) {
        // The answer is registered before the form is built and runs inside Execute below, so the
        // references to the parameters are still valid when it is called.
        user.Answer<KS6::TDLG_COM>([&](KS6::TDLG_COM& form) {
            // A test may call Run more than once, so the lists start empty each time. They are
            // filled before the actions and show the dialog as it was loaded.
            seen.clear();
            for (int i = 0; i < form.FComboBox_Port->Items.Count(); ++i)
                seen.push_back(form.FComboBox_Port->Items.Strings(i));
            selected = form.FComboBox_Port->ItemIndex();
            kinds.clear();
            for (int i = 0; i < form.fCB_TaskKind->Items.Count(); ++i)
                kinds.push_back(form.fCB_TaskKind->Items.Strings(i));
            kindSelected = form.fCB_TaskKind->ItemIndex();
            actions(form);
            Vcl::ScriptedFrontEnd::Click(ok ? *form.cxBtn_OK : *form.cxBtn_Cancel);
        });
        KS6::TDLG_COM form(nullptr);
        form.Execute();
    }

    Posix::PseudoTerminal line;
    TestAddIn addIn;
    std::vector<UnicodeString> seen;
    // Starts at -2, since -1 already means a list with nothing selected; a dialog that never ran
    // can thus be told apart.
    int selected = -2;
    std::vector<UnicodeString> kinds;
    int kindSelected = -2;
};

class TaskKinds : public OptionsDialog {
protected:
    TaskKinds() {
        // One kind each of category 0, 1 and 2; "Intern" with category 1 must not be offered.
        database.Store().Exec(
            u"INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES "
            u"(1, 'Erstpr\u00FCfung', 0), (2, 'Intern', 1), (3, 'Wiederholung', 2)");
        // A row in the similarly named table would turn up in the list if the wrong table were
        // read.
        database.Store().Exec(u"INSERT INTO EI_TASK (K_ID, F_DSGN) VALUES (1, 'not a task kind')");
    }
    ks6test::HostDatabase database{false};
};

// Complete settings except for the [COMMUNICATION] section, which the tests append. "Torvane" is
// not among the kinds that the database fixture inserts.
const std::string saved =
    "[STANDARD]\r\nVersion=2.1.0\r\nAddIn name=KESTA_6XX_-_VELTRONA\r\nShow first use dialog=1\r\nAddIn is "
    "active=1\r\n\r\n"
    "[IMPORT]\r\nData file mode=via\r\n\r\n[SPECIFIC]\r\nAddGeneralTest=1\r\nTaskKind=Torvane\r\n\r\n";

TEST_F(OptionsDialog, ListsAutomaticEntriesThenPortsWithForeignTypes) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\nUsed port type=\r\n");
    Run([](KS6::TDLG_COM&) {}, true);
    // The texts "Automatisch" and "alle" make up the first entry. A port of another type than
    // Serial has that type in brackets, here "(vcp)".
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"Automatisch (alle)", u"Automatisch (Serial)", u"COM 1",
                                                u"COM 2    (vcp)"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), u"-1");
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port type"), u"");
}

TEST_F(OptionsDialog, OkSavesTheChosenPortOrAutomaticType) {
    struct Case {
        int entry;
        const char16_t* port;
        const char16_t* type;
    };
    // Entry 3 is COM 2 and is saved as 1, entry 2 is COM 1 and is saved as 0. Entry 1 is the
    // automatic search among serial ports: port -1 with the type Serial.
    const Case cases[] = {{3, u"1", u""}, {1, u"-1", u"Serial"}, {2, u"0", u""}};
    for (const auto& c : cases) {
        // The file is written anew in each round, so the result of one choice cannot pass for that
        // of the next.
        Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\nUsed port type=\r\n");
        Run([&](KS6::TDLG_COM& form) { form.FComboBox_Port->Select(c.entry); }, true);
        EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), c.port) << c.entry;
        EXPECT_EQ(Value(u"COMMUNICATION", u"Used port type"), c.type) << c.entry;
    }
}

TEST_F(OptionsDialog, UnknownChoiceFallsBackToTheFirstEntry) {
    // A port that is not listed with a type no supported name matches: the first entry,
    // the type emptied and the automatic search.
    Store(saved + "[COMMUNICATION]\r\nUsed port=7\r\nUsed port type=Bluetooth\r\n");
    // The user changes nothing here; OK alone writes the fallback to the file.
    Run([](KS6::TDLG_COM&) {}, true);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), u"-1");
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port type"), u"");
}

TEST_F(OptionsDialog, CancelWritesNothingEvenWhenLoadingChangedThePortChoice) {
    // Loading these settings already moves the choice to the first entry. Neither that nor the two
    // changes made below may reach the file on Cancel.
    Store(saved + "[COMMUNICATION]\r\nUsed port=7\r\nUsed port type=Bluetooth\r\n");
    const std::string before = Stored();
    Run(
        [](KS6::TDLG_COM& form) {
            form.FComboBox_Port->Select(2);
            Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
        },
        false);
    EXPECT_EQ(Stored(), before);
}

TEST_F(OptionsDialog, EscapeCancelsLikeTheCancelButton) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=7\r\nUsed port type=Bluetooth\r\n");
    const std::string before = Stored();
    int result = mrNone;
    // Run is not used, as it ends with a click on a button; here the key must close the dialog.
    user.Answer<KS6::TDLG_COM>([&](KS6::TDLG_COM& form) {
        Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
        // 27 is the virtual key code of Esc.
        form.KeyDown(27, 0);
        result = form.ModalResult();
    });
    KS6::TDLG_COM form(nullptr);
    form.Execute();
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(Stored(), before);
}

// OK whose save fails (a full disk) tells it in one box, and the dialog fails for whoever opened it, with
// the file and the cause; the file stays as it was, also once the dialog is gone.
TEST_F(OptionsDialog, OkWhoseSaveFailsIsToldInOneBoxAndFailsTheDialog) {
    // In the box %1 becomes the file and %2 the cause, while the exception carries the cause
    // alone.
    WriteTexts("600007304=Cannot save %1: %2\r\n600020001=Automatisch\r\n600020002=alle\r\n");
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    const std::string before = Stored();
    // Makes the first write fail, which the dialog is expected to report as a full disk.
    Win32::FailFileOperation(Win32::FileOperation::Write, 1);
    const UnicodeString cause = Win32::FileErrorText(Win32::FileAction::Write, addIn.GetIniFilePath(), ERROR_DISK_FULL);
    try {
        // The tick is changed so that OK has something to save; the failure then leaves Run as an
        // exception.
        Run([](KS6::TDLG_COM& form) { Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest); }, true);
        ADD_FAILURE() << "a save that failed passes as done";
    } catch (const AWU::ESettingsNotSaved& e) {
        EXPECT_EQ(e.Message, cause);
    }
    // The fault is lifted before the file is compared with its earlier content.
    Win32::ResetFileFaults();
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, u"Cannot save " + addIn.GetIniFilePath() + u": " + cause);
    EXPECT_EQ(Stored(), before);
}

TEST_F(OptionsDialog, F10ShowsTheDataFileModeUntilTheFocusLeavesAndOkSavesIt) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    bool shownAfterF10 = false, hiddenAfterLeaving = false;
    Run(
        [&](KS6::TDLG_COM& form) {
            EXPECT_FALSE(form.fRGrp_DataFile->Visible());
            // 121 is the virtual key code of F10. The group is hidden until then, and the key also
            // moves the focus into it.
            form.KeyDown(121, 0);
            shownAfterF10 = form.fRGrp_DataFile->Visible() && form.ActiveControl() == form.fRGrp_DataFile;
            // Index 3 stands for the mode "from". The choice must survive the hiding that follows
            // when the focus moves to the port list.
            form.fRGrp_DataFile->SetItemIndex(3);
            form.FComboBox_Port->SetFocus();
            hiddenAfterLeaving = !form.fRGrp_DataFile->Visible();
        },
        true);
    EXPECT_TRUE(shownAfterF10);
    EXPECT_TRUE(hiddenAfterLeaving);
    EXPECT_EQ(Value(u"IMPORT", u"Data file mode"), u"from");
}

TEST_F(OptionsDialog, OkSavesTheGeneralTestTick) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    Run(
        [](KS6::TDLG_COM& form) {
            // The stored 1 shows as a tick, so the single toggle below ends in 0.
            EXPECT_TRUE(form.fcxCB_AddGeneralTest->Checked());
            EXPECT_EQ(form.cxPageControl->ActivePage(), form.cxTS_Import);
            // Each page brings its own help number: 10004 for communication and 10006 for import,
            // which is the page shown first.
            form.cxPageControl->SelectPage(form.cxTab_Communication);
            EXPECT_EQ(form.HelpContext, 10004);
            form.cxPageControl->SelectPage(form.cxTS_Import);
            EXPECT_EQ(form.HelpContext, 10006);
            Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
        },
        true);
    EXPECT_EQ(Value(u"SPECIFIC", u"AddGeneralTest"), u"0");
    // No host database belongs to this fixture, so the saved kind has to pass through OK
    // unchanged.
    EXPECT_EQ(Value(u"SPECIFIC", u"TaskKind"), u"Torvane");
}

TEST_F(TaskKinds, OffersTheHostsKindsButCategoryOneSelectsTheSettingAndSavesTheChoice) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    // The settings object below reads through the same cache, which could still hold the file from
    // before Store.
    Win32::ResetProfileCache();
    {
        // The block ends the settings object before the dialog opens, so the dialog works from the
        // saved file alone.
        KS6::CINIFile settings;
        settings.SetTaskKind(u"Wiederholung");
        settings.Save();
    }
    Run([](KS6::TDLG_COM& form) { form.fCB_TaskKind->Select(0); }, true);
    EXPECT_EQ(kinds, (std::vector<UnicodeString>{u"Erstpr\u00FCfung", u"Wiederholung"}));
    // "Intern" is left out, so "Wiederholung" has index 1 although it is the third row in the
    // table.
    EXPECT_EQ(kindSelected, 1);
    EXPECT_EQ(Value(u"SPECIFIC", u"TaskKind"), u"Erstpr\u00FCfung");
}

// Two task kinds of one designation are one choice, as the settings and the reports keep the
// designation: the list shows it once, so that no two of its entries read alike.
TEST_F(TaskKinds, KindsOfOneDesignationAreListedOnce) {
    // The new rows repeat two names under other keys, one of them with a different category; only
    // the name decides whether an entry is a duplicate.
    database.Store().Exec(
        u"INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES (4, 'Wiederholung', 0), (5, 'Erstpr\u00FCfung', "
        u"0)");
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    Run([](KS6::TDLG_COM&) {}, true);
    EXPECT_EQ(kinds, (std::vector<UnicodeString>{u"Erstpr\u00FCfung", u"Wiederholung"}));
}

TEST_F(TaskKinds, UnknownSettingSelectsTheFirstKind) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");  // TaskKind "Torvane" is no host kind
    Run([](KS6::TDLG_COM&) {}, true);
    // A kind that can be read but is unknown to the host is replaced on OK even without a pick,
    // unlike the unreadable line in the next test.
    EXPECT_EQ(kindSelected, 0);
    EXPECT_EQ(Value(u"SPECIFIC", u"TaskKind"), u"Erstpr\u00FCfung");
}

// A task kind whose line cannot be read holds its default, which the list shows where it is a kind,
// else nothing. OK without a pick saves the other choices and keeps the line byte for byte; a kind
// picked replaces it, also the default picked.
TEST_F(TaskKinds, ALineThatCannotBeReadStaysUntilAKindIsPicked) {
    // The literal is split after \x81 because the "f" that follows is a hex digit and would be
    // taken into the escape.
    const std::string unread =
        "TaskKind=Wiederholungspr\x81"
        "fung\r\n";
    const struct {
        const char* what;
        bool defaultListed;  // "Torvane", the default, among the host's kinds
        int pick;            // -1: none
        int shown;
        std::string line;
    } cases[] = {
        {"no pick", false, -1, -1, unread},
        {"no pick, the default listed", true, -1, 2, unread},
        {"a kind picked", false, 1, -1, "TaskKind=Wiederholung\r\n"},
        {"the default picked", true, 2, 2, "TaskKind=Torvane\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The database lasts through all rounds, so each one sets or removes Torvane itself,
        // whatever the round before left.
        database.Store().Exec(c.defaultListed ? u"INSERT OR REPLACE INTO EI_TASK_KIND VALUES (4, 'Torvane', 0)"
                                              : u"DELETE FROM EI_TASK_KIND WHERE K_ID = 4");
        // Everything before the TaskKind line is kept, and the unreadable line takes its place as
        // the last key of [SPECIFIC].
        const std::string head = saved.substr(0, saved.find("TaskKind="));
        Store(head + unread + "\r\n[COMMUNICATION]\r\nUsed port=-1\r\n");
        Run(
            [&](KS6::TDLG_COM& form) {
                Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
                // A pick counts even if the entry is already selected: in the last case 2 is shown
                // and 2 is picked, and the line is still replaced.
                if (c.pick >= 0) form.fCB_TaskKind->Pick(c.pick);
            },
            true);
        EXPECT_EQ(kindSelected, c.shown);
        const std::string stored = Stored();
        // The task kind must directly follow the changed tick, which shows in one search that the
        // other choice was saved and the line kept its place.
        EXPECT_NE(stored.find("[SPECIFIC]\r\nAddGeneralTest=0\r\n" + c.line), std::string::npos) << stored;
    }
}

// Every setting the options show whose line cannot be read: OK without a pick keeps the line byte for
// byte, and the value picked replaces it, also where it is the default (the tick clicked twice). The
// data file mode shows no mode meanwhile.
TEST_F(OptionsDialog, APickReplacesALineThatCannotBeReadOfEachSettingShownEvenWithTheDefault) {
    const struct {
        const char* what;
        std::string unread;  // in place of its line
        std::string line;    // of the same key
        std::function<void(KS6::TDLG_COM&)> pick;
        std::string picked;
    } cases[] = {
        {"the data file mode", "Data file mode=fro\x81\r\n", "Data file mode=via\r\n",
         [](KS6::TDLG_COM& form) {
             // An unreadable mode leaves the group without a selection. F10 then makes the group
             // visible, as a user would need before choosing.
             EXPECT_EQ(form.fRGrp_DataFile->ItemIndex(), -1);
             form.KeyDown(121, 0);
             form.fRGrp_DataFile->SetItemIndex(2);
         },
         "Data file mode=via\r\n"},
        {"the tick", "AddGeneralTest=ja\x81\r\n", "AddGeneralTest=1\r\n",
         [](KS6::TDLG_COM& form) {
             Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
             Vcl::ScriptedFrontEnd::Toggle(*form.fcxCB_AddGeneralTest);
         },
         "AddGeneralTest=1\r\n"},
        {"the port", "Used port=\x81\r\n", "Used port=-1\r\n",
         [](KS6::TDLG_COM& form) { form.FComboBox_Port->Pick(0); }, "Used port=-1\r\n"},
        {"the port type", "Used port type=\x8D\r\n", "Used port type=\r\n",
         [](KS6::TDLG_COM& form) { form.FComboBox_Port->Pick(0); }, "Used port type=\r\n"},
    };
    // Both port keys are present so that the line of each case can be found; replace with a
    // position of npos would throw.
    const std::string settings = saved + "[COMMUNICATION]\r\nUsed port=-1\r\nUsed port type=\r\n";
    for (const auto& c : cases)
        for (const bool picked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (picked ? ", picked" : ", no pick"));
            std::string text = settings;
            text.replace(text.find(c.line), c.line.size(), c.unread);
            Store(text);
            Run(
                [&](KS6::TDLG_COM& form) {
                    if (picked) c.pick(form);
                },
                true);
            const std::string stored = Stored();
            // The leading line feed ties the match to the start of a line.
            EXPECT_NE(stored.find("\n" + (picked ? c.picked : c.unread)), std::string::npos) << stored;
        }
}

TEST_F(TaskKinds, HostWithoutTheCursorLeavesTheListEmptyWithoutAMessage) {
    Store(saved + "[COMMUNICATION]\r\nUsed port=-1\r\n");
    // Takes from the host the method that opens a cursor, so the task kinds cannot be read at all.
    host.Withdraw("_CRoCursor", "Open1");
    Run([](KS6::TDLG_COM&) {}, true);
    EXPECT_TRUE(kinds.empty());
    EXPECT_TRUE(user.MessageBoxes().empty());
    // With no kinds to choose from, OK keeps the saved name, whereas a filled list would replace
    // it with its first kind.
    EXPECT_EQ(Value(u"SPECIFIC", u"TaskKind"), u"Torvane");
}

}  // namespace
