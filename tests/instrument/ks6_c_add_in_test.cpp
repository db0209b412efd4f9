/*
 * Drives the add-in the way its host and user do: start-up, menu building, commands 200 to 206,
 * named requests and the support package. The fixture links the add-in first, and a test then runs
 * Start, InitSpecific or Init before it sends commands. What happened is read back from recorders
 * such as host.MenuText, user.ModalRuns, user.MessageBoxes and Win32::ShellRequests, or from files
 * below the fixture's root folder. The driver, the texts and the pause override outlive a single
 * test object, so the fixture's destructor puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "framework/AW_AddIn.h"
#include "framework/user/AWU_FileLogStream.h"
#include "framework/user/AWU_FirstUseInfo.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_hint.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "host/HomeFolder.h"
#include "tests/framework/AddInFixture.h"
#include "tests/common/Files.h"
#include "tests/common/HeldLock.h"

namespace {

namespace fs = std::filesystem;

class InstrumentAddIn : public AddInFixture {
protected:
    InstrumentAddIn() {
        KS6::TDLG_PROGBAR::OverridePauses(0);
        // The captions the menu tests compare with: Info, Handbuch, Hilfe and Optionen come back
        // word for word in the expected menu text.
        Write("c/AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
              "[IDS]\r\n100000001=Info\r\n100000002=Handbuch\r\n100000003=Hilfe\r\n100000004=Optionen\r\n");
        Link();
    }
    ~InstrumentAddIn() override {
        // An import that succeeds or raises leaves its driver behind. Deleting a null pointer does
        // nothing, so tests without an import need no check here.
        delete KS6::GetDriver();
        // The host's menus close before the add-in goes, which then releases its entries.
        host.DetachMenus();
        // The texts go back only after the driver and the menus are gone. The -1 below ends the
        // pause override that the constructor set to 0.
        KS6::Testing::ResetAddInTexts();
        KS6::TDLG_PROGBAR::OverridePauses(-1);
    }

    KS6::CAddIn& AddIn() { return *KS6::GetAddIn(); }
    void Start() {
        // The calls made during start-up are dropped, so that a later look at host.Calls or
        // host.CallCount sees only what the test itself caused. The menu that was built stays and
        // can still be read with MenuText.
        AddIn().InitSpecific();
        host.ClearCalls();
    }
    std::string IniPath() { return SettingsPath(AddIn()); }
    void Settings(const std::string& text) { WriteSettings(AddIn(), text); }
    // Turns a Windows path of the add-in into the path in the test's own file system, which
    // std::filesystem and the file helpers need.
    std::string Native(const UnicodeString& path) { return Win32::NativePath(path); }
    // Looks through all modal runs of the test so far, so a true result does not say that the
    // dialog was the latest one.
    bool Ran(const char16_t* form) {
        for (const UnicodeString& run : user.ModalRuns())
            if (run == form) return true;
        return false;
    }
};

// The number before a colon is the position in the menu, the one in brackets the command. The
// submenu 200 stands in all three menus, the options 205 in menus 2 and 36, and the import 204 in
// menu 36 alone.
TEST_F(InstrumentAddIn, MenuAsTheHostReceivesIt) {
    Start();
    EXPECT_EQ(host.MenuText(),
              "menu 2:\n"
              "  5: KESTA 6XX - VELTRONA - Optionen [205]\n"
              "  7: KESTA 6XX - VELTRONA [200]\n"
              "      Handbuch [202] {BMP_MANUAL}\n      Hilfe [203] {BMP_HELP}\n      Info [201] {BMP_INFO}\n"
              "menu 5:\n"
              "  7: KESTA 6XX - VELTRONA [200]\n"
              "      Handbuch [202] {BMP_MANUAL}\n      Hilfe [203] {BMP_HELP}\n      Info [201] {BMP_INFO}\n"
              "menu 36:\n"
              "  3: KESTA 6XX - VELTRONA\u2026 [204]\n"
              "  5: KESTA 6XX - VELTRONA - Optionen [205]\n"
              "  7: KESTA 6XX - VELTRONA [200]\n"
              "      Handbuch [202] {BMP_MANUAL}\n      Hilfe [203] {BMP_HELP}\n      Info [201] {BMP_INFO}\n");
}

TEST_F(InstrumentAddIn, TopLevelEntriesAreInsertedInTheirOrder) {
    // InitSpecific is called directly, because Start would clear the calls that are examined here.
    AddIn().InitSpecific();
    std::vector<std::string> inserted;
    // Argument 1 is the menu and argument 2 the position, so "2,7" is position 7 of menu 2. The
    // menu text sorts by position and cannot show that 7 is filled before 5 there.
    for (const QMHost::CHostCall& call : host.Calls())
        if (call.method == "InsertIn") inserted.push_back(call.args[1] + "," + call.args[2]);
    EXPECT_EQ(inserted, (std::vector<std::string>{"2,7", "5,7", "2,5", "36,5", "36,3", "36,7"}));
}

TEST_F(InstrumentAddIn, StartUpWritesEveryKeyAndMakesTheCacheFolder) {
    // With no file beforehand, each key found afterwards was written by the start itself.
    ASSERT_FALSE(fs::exists(IniPath()));
    Start();
    const std::string ini = ReadSettings(AddIn());
    // Keys that end in "=" are checked for presence only, whatever their default; "AddIn is
    // active" and "AddGeneralTest" must also hold 1.
    for (const char* key : {"[STANDARD]", "AddIn is active=1", "[COMMUNICATION]", "Logging active=", "[IMPORT]",
                            "Data file mode=", "[SPECIFIC]", "AddGeneralTest=1", "TaskKind="})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    EXPECT_TRUE(fs::is_directory(Native(KS6::GetCacheFolder())));
}

// The host's start of the add-in writes its settings file at most once, and only when something in
// it changed: the first start (with the first-use dialog) writes every key in one go.
TEST_F(InstrumentAddIn, StartUpWritesTheSettingsFileOnceAndOnlyWhenItChanged) {
    // Ticking the box before OK is what puts "Show first use dialog=0" into the file, which the
    // first round checks.
    user.Answer<AWU::TDLG_FirstUseInfo>([](AWU::TDLG_FirstUseInfo& form) {
        Vcl::ScriptedFrontEnd::Toggle(*form.fCB_DontShowAgain);
        Vcl::ScriptedFrontEnd::Click(*form.fBtn_Ok);
    });
    // Counts flushes as the measure of writes. The counter is reset before each Init, so a result
    // covers that one start: 1 for a single write, 0 for none.
    const auto startWrites = [&] {
        Win32::ResetFileFaults();
        AddIn().Init();
        return Win32::FileOperationCount(Win32::FileOperation::Flush);
    };
    EXPECT_EQ(startWrites(), 1u) << "first start";
    const std::string first = ReadSettings(AddIn());
    for (const char* key : {"Show first use dialog=0", "AddIn is active=1",
                            "Logging active=", "Data file mode=", "AddGeneralTest=1", "TaskKind="})
        EXPECT_NE(first.find(key), std::string::npos) << key << "\n" << first;
    EXPECT_EQ(startWrites(), 0u) << "unchanged";
    EXPECT_EQ(ReadSettings(AddIn()), first);

    std::string edited = first;
    // Cuts from the key to the end of the text, so whatever followed it goes too. The comparison
    // with the first file then shows that the start restores the same bytes.
    edited.erase(edited.find("TaskKind="));
    Settings(edited);
    EXPECT_EQ(startWrites(), 1u) << "a key missing";
    EXPECT_EQ(ReadSettings(AddIn()), first);
    // Written as the file was read: the start changes nothing else in it.
    Settings("; mine\r\n" + first);
    EXPECT_EQ(startWrites(), 0u) << "a comment added";
    EXPECT_EQ(ReadSettings(AddIn()), "; mine\r\n" + first);
}

TEST_F(InstrumentAddIn, RefreshGreysOutMissingDocumentsInGroupsOneAndTwo) {
    Start();
    // Only the manual is created, so the two documents of the submenu differ in whether their file
    // exists.
    Write("c/AddIns/Docs/Manual_ger.pdf", "manual");
    // 200 is the submenu's own number; sending it makes the add-in look for the documents again
    // and update the entries.
    AddIn().OnCommand(200);
    const std::string menu = host.MenuText();
    // The help file is missing: disabled in groups 1 and 2 (menus 2 and 5), group 3 keeps it.
    EXPECT_EQ(menu.find("Handbuch [202] (disabled)"), std::string::npos) << menu;
    const std::string disabledHelp = "Hilfe [203] (disabled)";
    const auto first = menu.find(disabledHelp);
    ASSERT_NE(first, std::string::npos) << menu;
    const auto second = menu.find(disabledHelp, first + 1);
    ASSERT_NE(second, std::string::npos) << menu;
    // The search goes on one character behind the second hit and must find nothing, so there are
    // exactly two disabled entries. The next check places both before menu 36.
    EXPECT_EQ(menu.find(disabledHelp, second + 1), std::string::npos) << menu;
    EXPECT_LT(second, menu.find("menu 36:"));
}

TEST_F(InstrumentAddIn, CommandsOpenTheirDialogsAndDocuments) {
    Start();
    AddIn().OnCommand(201);
    EXPECT_TRUE(Ran(u"TINFO_DLG"));
    AddIn().OnCommand(205);
    EXPECT_TRUE(Ran(u"TDLG_COM"));
    // Neither document was created here, yet both requests reach the desktop: the commands pass
    // the path on without looking for the file. The order of the calls fixes the indexes 0 and 1
    // below.
    AddIn().OnCommand(202);
    AddIn().OnCommand(203);
    ASSERT_EQ(Win32::ShellRequests().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests()[0].verb, u"open");
    EXPECT_EQ(Win32::ShellRequests()[0].file, AddIn().GetManualFilePath());
    EXPECT_EQ(Win32::ShellRequests()[1].file, AddIn().GetHelpFilePath());

    const std::size_t runs = user.ModalRuns().size();
    host.ClearCalls();
    // 206 lies one past the last number in the menu, 205. An unknown command must neither open a
    // dialog nor call the host.
    AddIn().OnCommand(206);
    EXPECT_EQ(user.ModalRuns().size(), runs);
    EXPECT_TRUE(host.Calls().empty());
}

// The documents that ship beside the add-in, installed as the host installs them: "Handbuch" hands
// the manual to the desktop; no help file ships, so the refresh greys out "Hilfe" and the help
// command's request finds no file.
TEST_F(InstrumentAddIn, HandbuchOpensTheShippedManual) {
    Start();
    std::ostringstream errors;
    QMHost::CMadeAtStart made;
    // The folder "c" below the root plays drive C:, which is why the path expected below starts
    // with C:\\AddIns.
    ASSERT_TRUE(QMHost::InstallAddInData(root_ + "/c", std::string(KS6_BINARY_DIR) + "/ks6addin.so", made, errors))
        << errors.str();
    AddIn().OnCommand(202);
    ASSERT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, UnicodeString(u"C:\\AddIns\\Docs\\Manual_ger.pdf"));
    // With start position 0, rfind tries only the beginning of the text, so a result of 0 means
    // that the file starts with the PDF signature.
    EXPECT_EQ(ks6test::FileBytes(Native(Win32::ShellRequests()[0].file)).rfind("%PDF-", 0), 0u);

    AddIn().OnCommand(200);
    const std::string menu = host.MenuText();
    EXPECT_EQ(menu.find("Handbuch [202] (disabled)"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Hilfe [203] (disabled)"), std::string::npos) << menu;
    EXPECT_FALSE(fs::exists(Native(AddIn().GetHelpFilePath())));
}

TEST_F(InstrumentAddIn, HintShowsTheShippedPictureOfTheDisplay) {
    Start();
    // The picture must lie in the data folder before the form is built: the checks follow the
    // constructor directly, without the form being shown.
    Write("c/AddIns/Data/Hint_Display640.png",
          ks6test::FileBytes(std::string(KS6_SOURCE_DIR) + "/resources/Data/Hint_Display640.png"));
    TDLG_Hint hint(nullptr);
    EXPECT_EQ(hint.Image_640->Picture.FileName, UnicodeString(u"C:\\AddIns\\Data\\Hint_Display640.png"));
    EXPECT_TRUE(hint.Image_640->Visible());
    // The transfer symbol is not in this add-in folder: its image stays empty, the form still opens.
    EXPECT_TRUE(hint.Image_kesta->Picture.Empty());
}

TEST_F(InstrumentAddIn, ImportReplaysInModeFromAndDownloadsOtherwise) {
    Start();
    // Only "from" reads the cache; the other four modes talk to the instrument, including "none".
    const struct {
        const char* mode;
        bool download;
    } cases[] = {{"from", false}, {"via", true}, {"none", true}, {"log", true}, {"into", true}};
    for (const auto& c : cases) {
        Settings(std::string("[IMPORT]\r\nData file mode=") + c.mode + "\r\n[COMMUNICATION]\r\nLogging active=0\r\n");
        // The count before the command is the index of the first dialog the command opens. The
        // size check further down keeps that index in range when no dialog was run.
        const std::size_t runs = user.ModalRuns().size();
        AddIn().OnCommand(204);
        // The download starts with the connection hint; the replay never shows it.
        const bool hinted = user.ModalRuns().size() > runs && user.ModalRuns()[runs] == u"TDLG_Hint";
        EXPECT_EQ(hinted, c.download) << c.mode;
        // A declined hint fails the import and drops the driver, and so does a replay without
        // cache files.
        EXPECT_EQ(KS6::GetDriver(), nullptr) << c.mode;
        // Does nothing while the check above holds. If that check fails, this keeps the leftover
        // driver out of the next round.
        delete KS6::GetDriver();
    }
}

TEST_F(InstrumentAddIn, SuccessfulImportKeepsTheDriverForTheNext) {
    Start();
    Settings("[IMPORT]\r\nData file mode=from\r\n[COMMUNICATION]\r\nLogging active=0\r\n");
    // Writes cache files without records. The replay needs the files to exist but accepts them
    // empty, so this import succeeds.
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {}, {});
    AddIn().OnCommand(204);
    KS6::CDriver* first = KS6::GetDriver();
    ASSERT_NE(first, nullptr);
    AddIn().OnCommand(204);
    // Compares addresses: the second import has to go on with the first one's driver instead of
    // making its own.
    EXPECT_EQ(KS6::GetDriver(), first);
}

TEST_F(InstrumentAddIn, AFailingCommandIsShownAndLogged) {
    Start();
    // Mode "via" is needed to reach the hint, which a replay skips, and logging must be on for the
    // failure to leave a line in the log.
    Settings("[IMPORT]\r\nData file mode=via\r\n[COMMUNICATION]\r\nLogging active=1\r\n");
    // The exception passes from the hint through the import up to OnCommand, which ends it there:
    // the call returns normally and leaves a message box and a log line.
    user.Answer<TDLG_Hint>([](TDLG_Hint&) { throw Sysutils::Exception(u"hint broke"); });
    AddIn().OnCommand(204);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, u"hint broke");
    // Differs from a declined hint, after which the driver is gone.
    ASSERT_NE(KS6::GetDriver(), nullptr) << "an import that raised keeps its driver";
    KS6::DeleteTrafficLog();  // closes the file
    const std::string log = ks6test::FileBytes(Native(AddIn().GetLogFilePath()));
    EXPECT_NE(log.find("Command 204 failed: hint broke"), std::string::npos) << log;
}

TEST_F(InstrumentAddIn, RequestsFromTheHost) {
    Start();
    // 0 means that the request was not taken and 1 that it was. A null text is refused, and the
    // comparison heeds case: "options" fails where "Options" opens the dialog.
    EXPECT_EQ(AddIn().OnReceiveFrom(0, nullptr, 0), 0);
    const UnicodeString lower = u"options", options = u"Options", import = u"Import";
    EXPECT_EQ(AddIn().OnReceiveFrom(0, &lower, 0), 0);
    EXPECT_TRUE(user.ModalRuns().empty());
    EXPECT_EQ(AddIn().OnReceiveFrom(0, &options, 0), 1);
    EXPECT_TRUE(Ran(u"TDLG_COM"));
    host.ClearCalls();
    EXPECT_EQ(AddIn().OnReceiveFrom(0, &import, 0), 1);
    // One link made, one dialog run and one link deleted: the import must release the host object
    // it asked for.
    EXPECT_EQ(host.CallCount("CLST_VDE_0100", "NewLink"), 1);
    EXPECT_EQ(host.CallCount("CLST", "ExecuteInsertDLG2"), 1);
    EXPECT_EQ(host.CallCount("CLST", "DelLink"), 1);  // the proxy released its host half
}

TEST_F(InstrumentAddIn, SupportFilesAreTheCacheFilesThatExist) {
    Start();
    const UnicodeString folder = KS6::GetCacheFolder();
    // Write takes a path relative to the root, so the root and the slash behind it are cut off:
    // with a root of 6 characters the rest starts at index 7.
    Write(Native(KS6::GetCacheMeasureFile(folder)).substr(root_.size() + 1), "data");
    Classes::TStringList files;
    AddIn().AddSupportFiles(&files);
    // The header file was not written, and its absence does not keep the measure file out of the
    // list.
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files.Strings(0), KS6::GetCacheMeasureFile(folder));
}

// The support package holds the pair under the cache folder's lock, as every reader does, until it lets
// the hold go: a download meanwhile waits, and changes neither file.
TEST_F(InstrumentAddIn, TheSupportPackageHoldsTheCacheLockUntilItLetsGo) {
    Start();
    const UnicodeString folder = KS6::GetCacheFolder();
    for (const UnicodeString& file : {KS6::GetCacheHeaderFile(folder), KS6::GetCacheMeasureFile(folder)})
        Write(Native(file).substr(root_.size() + 1), "records");
    const std::string lock = Native(KS6::GetCacheLockFile(folder));
    Classes::TStringList files;
    {
        // The lock lasts as long as the returned object, so the inner block decides when it ends.
        // The list is declared outside and stays readable afterwards.
        const std::unique_ptr<AWU::ASupportFilesHold> hold = AddIn().HoldSupportFiles(&files);
        ASSERT_NE(hold, nullptr);
        EXPECT_FALSE(ks6test::Unlocked(lock));
    }
    EXPECT_TRUE(ks6test::Unlocked(lock));
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Strings(0), KS6::GetCacheHeaderFile(folder));
}

// A named pipe under a cache name is never opened for the package, and the user hears of it; one
// under a name of the pair leaves the pair out.
TEST_F(InstrumentAddIn, APipeUnderACacheNameIsNamedAndNotPackaged) {
    Write("c/AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
          "[IDS]\r\n340000004=Taken: %FILE%\r\n340000011=Taken, no replay: %FILE%\r\n");
    Start();
    const UnicodeString folder = KS6::GetCacheFolder();
    for (const UnicodeString& file : {KS6::GetCacheHeaderFile(folder), KS6::GetCacheMeasureFile(folder)})
        Write(Native(file).substr(root_.size() + 1), "records");
    // First the pipe takes the measure file's name plus ".new", which leaves the pair whole, so 2
    // files are listed. Then it takes the header file's own name, and the measure file is not
    // packaged alone: 0 files.
    for (const bool pairName : {false, true}) {
        const UnicodeString taken =
            pairName ? KS6::GetCacheHeaderFile(folder) : KS6::GetCacheMeasureFile(folder) + u".new";
        // A pipe cannot be made under a name in use, so the header file written above has to go
        // first. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(Native(taken));
        ASSERT_TRUE(ks6test::MakePipe(Native(taken)));
        Classes::TStringList files;
        AddIn().AddSupportFiles(&files);
        EXPECT_EQ(files.Count(), pairName ? 0 : 2);
        ASSERT_FALSE(user.MessageBoxes().empty());
        // Boxes add up over both rounds, so the newest one is compared.
        EXPECT_EQ(user.MessageBoxes().back().text,
                  (pairName ? u"Taken, no replay: " : u"Taken: ") + taken + Win32::NativePathNote(taken));
        // The pipe is still there afterwards: packaging neither deletes nor replaces it.
        EXPECT_TRUE(std::filesystem::is_fifo(Native(taken)));
    }
}

}  // namespace
