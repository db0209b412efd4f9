#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "framework/user/AWU_IniFile.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"
#include "tests/common/Files.h"
#include "tests/framework/AddInFixture.h"

namespace {

class SettingsFile : public AddInFixture {
protected:
    SettingsFile() { Link(); }

    UnicodeString Path() { return addIn.GetIniFilePath(); }
    // Replaces the file with these sections and keys.
    void Store(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(Win32::NativePath(Path())).parent_path());
        std::ofstream(Win32::NativePath(Path()), std::ios::binary) << text;
        Win32::ResetProfileCache();
    }
    std::string Stored() { return Read(Win32::NativePath(Path()).substr(root_.size() + 1)); }
    UnicodeString Value(const char16_t* section, const char16_t* key) {
        return TIniFile(Path()).ReadString(section, key, u"<missing>");
    }

    TestAddIn addIn;
};

TEST_F(SettingsFile, NewFileReadsDefaultsAndSaveWritesEveryKeyInOrder) {
    AWU::CIniFile settings;
    settings.Load();
    EXPECT_TRUE(settings.Modified);  // name and version are new
    EXPECT_EQ(settings.Section, UnicodeString(u"NONE"));
    EXPECT_EQ(settings.Version, UnicodeString(u"2.1.0"));
    EXPECT_EQ(settings.AddInName, UnicodeString(u"KESTA_6XX_-_VELTRONA"));
    EXPECT_TRUE(settings.IsShowFirstUseDialog());
    EXPECT_TRUE(settings.AddInIsActive);
    EXPECT_TRUE(settings.DetectionActive);
    EXPECT_EQ(settings.UsedPort, -1);
    EXPECT_EQ(settings.MaxPortsNumber, 20);
    EXPECT_FALSE(settings.UseInvalidPorts);
    EXPECT_EQ(settings.SupportedPortTypes, UnicodeString(u",Serial"));
    EXPECT_TRUE(settings.UsedPortType.IsEmpty());
    EXPECT_TRUE(settings.LoggingActive);
    EXPECT_FALSE(settings.DetectionSoundOn);
    EXPECT_TRUE(settings.SupportModeOn);
    EXPECT_EQ(settings.DataFileMode, 2);

    settings.Save();
    EXPECT_FALSE(settings.Modified);
    EXPECT_EQ(Stored(),
              "[STANDARD]\r\nVersion=2.1.0\r\nAddIn name=KESTA_6XX_-_VELTRONA\r\nShow first use dialog=1\r\n"
              "AddIn is active=1\r\n"
              "[COMMUNICATION]\r\nDetection active=1\r\nUsed port=-1\r\nMax. ports number=20\r\n"
              "Use invalid ports=0\r\nSupported port types=,Serial\r\nUsed port type=\r\nLogging active=1\r\n"
              "Detection sound on=0\r\nSupport mode on=1\r\n"
              "[IMPORT]\r\nData file mode=via\r\n");
}

TEST_F(SettingsFile, StandardOnlyNeitherReadsNorWritesTheOtherSections) {
    Store("[COMMUNICATION]\r\nUsed port=4\r\n");
    AWU::CIniFile settings(true, Path());
    settings.Load();
    EXPECT_EQ(settings.UsedPort, 0);  // untouched by Load
    settings.UsedPort = 7;
    settings.Save();
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), UnicodeString(u"4"));
    EXPECT_EQ(Value(u"STANDARD", u"Version"), UnicodeString(u"2.1.0"));
    EXPECT_EQ(Value(u"IMPORT", u"Data file mode"), UnicodeString(u"<missing>"));
}

TEST_F(SettingsFile, RangeRulesApplyOnReading) {
    struct Case {
        const char* stored;
        int usedPort;
        int maxPorts;
    };
    const Case cases[] = {
        {"Used port=300\r\nMax. ports number=0\r\n", -1, 20},
        {"Used port=256\r\nMax. ports number=257\r\n", -1, 20},
        {"Used port=255\r\nMax. ports number=256\r\n", 255, 256},
        {"Used port=-5\r\nMax. ports number=1\r\n", -5, 1},
        {"Used port=two\r\nMax. ports number=many\r\n", -1, 20},
    };
    for (const Case& c : cases) {
        Store(std::string("[COMMUNICATION]\r\n") + c.stored);
        AWU::CIniFile settings(false, Path());
        settings.Load();
        EXPECT_EQ(settings.UsedPort, c.usedPort) << c.stored;
        EXPECT_EQ(settings.MaxPortsNumber, c.maxPorts) << c.stored;
    }
}

TEST_F(SettingsFile, DataFileModeIsTheFirstModeNameTheTextContains) {
    struct Case {
        const char* stored;  // null: no key
        int mode;
    };
    const Case cases[] = {{"From", 3}, {"FROM-cache", 3}, {"login", 1}, {"nonsense", 0},
                          {"", 0},     {nullptr, 2},      {"into", 4},  {"via log", 1}};
    for (const Case& c : cases) {
        Store(c.stored ? std::string("[IMPORT]\r\nData file mode=") + c.stored + "\r\n" : "[IMPORT]\r\n");
        AWU::CIniFile settings(false, Path());
        settings.Load();
        EXPECT_EQ(settings.DataFileMode, c.mode) << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(SettingsFile, ModeOutsideTheTableIsWrittenAsTheDefault) {
    AWU::CIniFile settings(false, Path());
    settings.Load();
    settings.SetDataFileMode(7);
    settings.Save();
    EXPECT_EQ(Value(u"IMPORT", u"Data file mode"), UnicodeString(u"via"));
}

TEST_F(SettingsFile, NewVersionRearmsTheFirstUseDialogUnlessNever) {
    struct Case {
        const char* stored;
        const char16_t* after;
    };
    const Case cases[] = {{"0", u"1"}, {"  Never ", u"Never"}, {"NEVER", u"NEVER"}, {"1", u"1"}};
    for (const Case& c : cases) {
        Store(std::string("[STANDARD]\r\nVersion=2.0.9\r\nAddIn name=KESTA_6XX_-_VELTRONA\r\n"
                          "Show first use dialog=") +
              c.stored + "\r\n");
        AWU::CIniFile settings(false, Path());
        settings.Load();
        EXPECT_TRUE(settings.Modified) << c.stored;
        settings.Save();
        // The profile reader drops the blanks around a value.
        EXPECT_EQ(Value(u"STANDARD", u"Show first use dialog"), UnicodeString(c.after)) << c.stored;
        EXPECT_EQ(Value(u"STANDARD", u"Version"), UnicodeString(u"2.1.0"));
    }
}

TEST_F(SettingsFile, SameVersionAndNameLeaveTheFileUnmodified) {
    Store("[STANDARD]\r\nVersion=2.1.0\r\nAddIn name=KESTA_6XX_-_VELTRONA\r\nShow first use dialog=0\r\n");
    AWU::CIniFile settings(false, Path());
    settings.Load();
    EXPECT_FALSE(settings.Modified);
    EXPECT_FALSE(settings.IsShowFirstUseDialog());
    settings.SetLoggingActive(settings.LoggingActive);  // no change, no mark
    EXPECT_FALSE(settings.Modified);
}

TEST_F(SettingsFile, SupportModeOffSwitchesLogAndDataFileOff) {
    AWU::CIniFile settings(false, Path());
    settings.Load();
    settings.SetSupportMode(false);
    settings.Save();
    EXPECT_EQ(Value(u"COMMUNICATION", u"Support mode on"), UnicodeString(u"0"));
    EXPECT_EQ(Value(u"COMMUNICATION", u"Logging active"), UnicodeString(u"0"));
    EXPECT_EQ(Value(u"IMPORT", u"Data file mode"), UnicodeString(u"none"));
}

TEST_F(SettingsFile, UsedPortName) {
    AWU::CIniFile settings(false, Path());
    settings.UsedPort = -1;
    EXPECT_TRUE(settings.GetUsedPortName().IsEmpty());
    settings.UsedPort = 2;
    EXPECT_EQ(settings.GetUsedPortName(), UnicodeString(u"COM 3"));
}

// The read-only mark of the settings file is taken off only for a save that writes, which then writes:
// a save or a batch that changes nothing leaves the file's mode as it is, and one whose write fails puts
// the mark back.
TEST_F(SettingsFile, TheReadOnlyMarkIsTakenOffOnlyForASaveThatWritesAndPutBackWhereItFails) {
    const std::string native = Win32::NativePath(Path());
    const auto mode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(native.c_str(), &st), 0);
        return unsigned(st.st_mode & 07777);
    };
    const auto save = [&](bool batched, bool change) {
        const auto run = [&] {
            AWU::CIniFile settings(false, Path());
            settings.Load();
            if (change) settings.SetUsedPort(settings.UsedPort + 1);
            settings.Save();
        };
        if (!batched) return run();
        AWU::CIniFileBatch batch(Path());
        run();
        batch.Save();
    };
    for (const unsigned readOnly : {0444u, 0400u})
        for (const bool batched : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::oct << readOnly << (batched ? ", in a batch" : ""));
            save(false, false);
            ASSERT_EQ(::chmod(native.c_str(), readOnly), 0);
            save(batched, false);
            EXPECT_EQ(mode(), readOnly) << "nothing written";
            Win32::FailFileOperation(Win32::FileOperation::Rename, 1);
            save(batched, true);
            Win32::ResetFileFaults();
            EXPECT_EQ(mode(), readOnly) << "a write that failed";
            const std::string before = Stored();
            save(batched, true);
            EXPECT_EQ(mode(), readOnly | 0200u) << "written";
            EXPECT_NE(Stored(), before);
        }
}

TEST_F(SettingsFile, SaveFailureShowsTheTextWithPathThenMessage) {
    WriteTexts("600007304=Cannot save %1: %2\r\n");
    // The folder is missing, so the write fails; the path itself holds a "%2".
    const UnicodeString path = Win("missing%2dir/AddIn.ini");
    AWU::CIniFile settings(false, path);
    settings.Load();
    settings.Save();  // never throws
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const UnicodeString reason = Win32::FileErrorText(Win32::FileAction::Write, path, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(reason, u"Cannot write file \"" + path + u"\". The system cannot find the path specified.");
    const UnicodeString expected = UnicodeString(u"Cannot save ") + UTL::ReplaceFirst(path, u"%2", reason) + u": %2";
    EXPECT_EQ(user.MessageBoxes()[0].text, expected);
    EXPECT_EQ(user.MessageBoxes()[0].type & 0xF0u, unsigned(MB_ICONERROR));
}

// A save that fails at any write, flush or rename of the file tells the user once and leaves the
// file whole, with no temporary file beside it; the settings stay marked for the next save.
TEST_F(SettingsFile, EveryFailurePointOfASaveIsReportedAndLeavesTheFileWhole) {
    using Win32::FileOperation;
    WriteTexts("600007304=Cannot save %1: %2\r\n");
    const UnicodeString path = Path();
    AWU::CIniFile settings(false, path);
    settings.Load();
    settings.Save();
    ASSERT_TRUE(user.MessageBoxes().empty());
    // The file every failed save below finds; each of them changes the used port.
    const std::string saved = Stored();
    const auto folder = std::filesystem::path(Win32::NativePath(path)).parent_path();
    const auto files =
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    int port = 0;
    for (FileOperation operation : {FileOperation::Write, FileOperation::Flush, FileOperation::Rename}) {
        Win32::ResetFileFaults();
        settings.SetUsedPort(++port);
        settings.Save();
        const unsigned points = Win32::FileOperationCount(operation);
        ASSERT_GT(points, 0u);
        settings.SetUsedPort(-1);
        settings.Save();
        ASSERT_EQ(Stored(), saved);
        for (unsigned n = 1; n <= points; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << int(operation) << ", failure " << n);
            const std::size_t boxes = user.MessageBoxes().size();
            Win32::FailFileOperation(operation, n);
            settings.SetUsedPort(++port);
            settings.Save();
            Win32::ResetFileFaults();
            ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
            EXPECT_NE(user.MessageBoxes().back().text.Pos(path), 0);
            EXPECT_TRUE(settings.Modified);
            EXPECT_EQ(Stored(), saved);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
                      files);
        }
    }
    settings.Save();
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), IntToStr(port)) << "the next save writes what failed";
}

// A save writes the file once, and not at all when it changes nothing in it, even when marked
// modified; settings objects in a batch on the file read each other's saves and write once, at its end.
TEST_F(SettingsFile, ASaveWritesOnceAndOnlyAChangeABatchOnceAtItsEnd) {
    const auto writes = [](const std::function<void()>& run) {
        Win32::ResetFileFaults();
        run();
        return Win32::FileOperationCount(Win32::FileOperation::Flush);
    };
    const auto save = [&](const std::function<void(AWU::CIniFile&)>& change) {
        AWU::CIniFile settings(false, Path());
        settings.Load();
        change(settings);
        settings.Save();
    };
    EXPECT_EQ(writes([&] { save([](AWU::CIniFile&) {}); }), 1u) << "a new file";
    const std::string saved = Stored();
    EXPECT_EQ(writes([&] { save([](AWU::CIniFile& s) { s.Modified = true; }); }), 0u) << "marked, unchanged";
    EXPECT_EQ(writes([&] { save([](AWU::CIniFile& s) { s.SetDetectionSoundOn(true); }); }), 1u) << "one key";
    EXPECT_EQ(Value(u"COMMUNICATION", u"Detection sound on"), UnicodeString(u"1"));

    EXPECT_EQ(writes([&] {
                  AWU::CIniFileBatch batch(Path());
                  save([](AWU::CIniFile& s) { s.SetDetectionSoundOn(false); });
                  save([](AWU::CIniFile& s) {
                      EXPECT_FALSE(s.DetectionSoundOn) << "reads the batch's image";
                      s.SetUsedPort(4);
                  });
                  EXPECT_EQ(Value(u"COMMUNICATION", u"Detection sound on"), UnicodeString(u"1")) << "not yet written";
                  batch.Save();
              }),
              1u);
    EXPECT_EQ(Value(u"COMMUNICATION", u"Detection sound on"), UnicodeString(u"0"));
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), UnicodeString(u"4"));
    EXPECT_EQ(writes([&] {
                  AWU::CIniFileBatch batch(Path());
                  save([](AWU::CIniFile& s) { s.SetUsedPort(-1); });
                  save([](AWU::CIniFile& s) { s.SetUsedPort(4); });
                  batch.Save();
              }),
              0u)
        << "changed and changed back";
}

// A batch writes only when saved: one that ends without its save (its run failed) drops what was saved
// into it, as a settings object dropped unsaved does.
TEST_F(SettingsFile, ABatchEndedWithoutItsSaveWritesNothing) {
    {
        AWU::CIniFile settings(false, Path());
        settings.Load();
        settings.Save();
    }
    const std::string saved = Stored();
    try {
        AWU::CIniFileBatch batch(Path());
        AWU::CIniFile settings(false, Path());
        settings.Load();
        settings.SetUsedPort(4);
        settings.Save();
        throw std::runtime_error("the start failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Stored(), saved);
}

// A batch that cannot write shows the same box as a failed save.
TEST_F(SettingsFile, ABatchThatCannotWriteTellsTheUser) {
    WriteTexts("600007304=Cannot save %1: %2\r\n");
    const UnicodeString path = Win("missing/AddIn.ini");
    {
        AWU::CIniFileBatch batch(path);
        AWU::CIniFile settings(false, path);
        settings.Load();
        settings.Save();
        EXPECT_TRUE(user.MessageBoxes().empty());
        batch.Save();
    }
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(
        user.MessageBoxes()[0].text,
        u"Cannot save " + path + u": " + Win32::FileErrorText(Win32::FileAction::Write, path, ERROR_PATH_NOT_FOUND));
}

// Something that is no file under the settings file's name, or under the name of the temporary file
// a save writes first, is named once while the add-in lives: the settings read as the defaults where
// the file is what is taken, every save (alone or in a batch) is dropped, and what is there stays.
// Once it is gone, the next save writes.
TEST_F(SettingsFile, ANameTakenBySomethingElseIsNamedOnceAndNeverWrittenOver) {
    WriteTexts("600007304=Cannot save %1: %2\r\n600007305=Cannot read %1: %2\r\n");
    const UnicodeString temp = Win32::ProfileTempFile(Path().c_str());
    for (const UnicodeString& taken : {Path(), temp}) {
        SCOPED_TRACE(taken.ToUtf8());
        Store("[COMMUNICATION]\r\nUsed port=7\r\n");
        const std::string stored = Stored();
        if (taken == Path()) std::filesystem::remove(Win32::NativePath(Path()));
        ASSERT_TRUE(ks6test::MakePipe(Win32::NativePath(taken)));
        const std::size_t boxes = user.MessageBoxes().size();
        for (int port = 0; port < 3; ++port) {
            {
                AWU::CIniFileBatch batch(Path());
                AWU::CIniFile settings(false, Path());
                settings.Load();
                EXPECT_EQ(settings.UsedPort, taken == Path() ? -1 : 7);
                settings.SetUsedPort(port);
                settings.Save();
                batch.Save();
            }
            AWU::CIniFile settings(false, Path());
            settings.Load();
            settings.SetUsedPort(port + 10);
            settings.Save();
        }
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
        const DWORD code = Win32::PlainOrAbsent(taken.c_str());
        EXPECT_EQ(user.MessageBoxes().back().text,
                  taken == Path()
                      ? u"Cannot read " + Path() + u": " + Win32::FileErrorText(Win32::FileAction::Open, Path(), code)
                      : u"Cannot save " + Path() + u": " + Win32::FileErrorText(Win32::FileAction::Create, temp, code));
        EXPECT_TRUE(std::filesystem::is_fifo(Win32::NativePath(taken)));
        if (taken == temp) {
            EXPECT_EQ(Stored(), stored);
        }

        std::filesystem::remove(Win32::NativePath(taken));
        AWU::CIniFile settings(false, Path());
        settings.Load();
        settings.SetUsedPort(3);
        settings.Save();
        EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), UnicodeString(u"3"));
        EXPECT_EQ(user.MessageBoxes().size(), boxes + 1);
    }
}

// A line that reads neither as UTF-8 nor in code page 1252 is named once, with the file, in the box
// for one line, and several lines in the box for several; its entry reads as the default, the file's
// other entries as written, and a save replaces the line.
TEST_F(SettingsFile, ALineThatReadsInNoFormIsNamedOnceAndItsEntryReadsAsTheDefault) {
    WriteTexts("600007306=Unread lines in %1: %2\r\n600007307=Unread line in %1: %2\r\n");
    Store("[COMMUNICATION]\r\nUsed port=\x81\x37\r\nMax. ports number=30\r\n");
    const UnicodeString unread = Win32::UnreadableProfileLines(Path().c_str());
    ASSERT_FALSE(unread.IsEmpty());
    EXPECT_TRUE(AWU::CheckSettingsFile(Path()));
    EXPECT_TRUE(AWU::CheckSettingsFile(Path()));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, u"Unread line in " + Path() + u": " + unread);

    AWU::CIniFile settings(false, Path());
    settings.Load();
    EXPECT_EQ(settings.UsedPort, -1);
    EXPECT_EQ(settings.MaxPortsNumber, 30);
    settings.SetUsedPort(4);
    settings.Save();
    EXPECT_EQ(user.MessageBoxes().size(), 1u);
    const std::string stored = Stored();
    EXPECT_NE(stored.find("[COMMUNICATION]\r\nUsed port=4\r\nMax. ports number=30\r\n"), std::string::npos) << stored;
    EXPECT_EQ(Win32::UnreadableProfileLines(Path().c_str()), UnicodeString());

    Store("[COMMUNICATION]\r\nUsed port=\x81\x37\r\nMax. ports number=3\x90\r\n");
    EXPECT_TRUE(AWU::CheckSettingsFile(Path()));
    ASSERT_EQ(user.MessageBoxes().size(), 2u);
    EXPECT_EQ(user.MessageBoxes()[1].text,
              u"Unread lines in " + Path() + u": " + Win32::UnreadableProfileLines(Path().c_str()));
}

// A file that cannot be read as a whole (UTF-32) is named once, in a box of its own: the settings read
// as the defaults, no save writes it, in a batch or alone, and it stays byte for byte. A save the user
// asked for says each time that the settings could not be saved, and why.
TEST_F(SettingsFile, AFileInUtf32IsNamedAndLeftByteForByteAndASaveAskedForSaysWhy) {
    WriteTexts("600007304=Cannot save %1: %2\r\n600007308=Cannot read all of %1: %2\r\n");
    std::string utf32 = std::string("\xFF\xFE\0\0", 4);
    for (const char c : std::string("[COMMUNICATION]\r\nUsed port=7\r\n")) utf32 += std::string{c, 0, 0, 0};
    Store(utf32);
    const UnicodeString why = Win32::UnreadableProfileFile(Path().c_str());
    ASSERT_FALSE(why.IsEmpty());
    for (int port = 0; port < 2; ++port) {
        {
            AWU::CIniFileBatch batch(Path());
            AWU::CIniFile settings(false, Path());
            settings.Load();
            EXPECT_EQ(settings.UsedPort, -1);
            settings.SetUsedPort(port);
            settings.Save();
            batch.Save();
        }
        AWU::CIniFile settings(false, Path());
        settings.Load();
        settings.SetUsedPort(port + 10);
        settings.Save();
        settings.SetUsedPort(port + 20);
        try {
            settings.SaveForUser();
            ADD_FAILURE() << "a save asked for that saved nothing passes as done";
        } catch (const AWU::ESettingsNotSaved& e) {
            EXPECT_EQ(e.Message, Win32::FileErrorText(Win32::FileAction::Write, Path(), ERROR_UNREADABLE_TEXT_FORM));
        }
    }
    EXPECT_EQ(Stored(), utf32);
    const std::u16string read = u"Cannot read all of " + Path().str() + u": " + why.str();
    const std::u16string saved = u"Cannot save " + Path().str() + u": " + why.str();
    std::vector<std::u16string> boxes;
    for (const auto& box : user.MessageBoxes()) boxes.push_back(box.text.str());
    EXPECT_EQ(boxes, (std::vector<std::u16string>{read, saved, saved}));
}

// A save the user asked for that fails (a full disk, a folder that may not be written) shows one box and
// then fails for its caller with the file and the cause, so that whoever asked can tell that nothing was
// saved; a save nobody asked for only shows the box.
TEST_F(SettingsFile, ASaveAskedForThatFailsIsToldOnceAndFailsForItsCaller) {
    WriteTexts("600007304=Cannot save %1: %2\r\n");
    const UnicodeString path = Path();
    {
        AWU::CIniFile settings(false, path);
        settings.Load();
        settings.Save();
    }
    const std::string saved = Stored();
    Win32::FailFileOperation(Win32::FileOperation::Write, 1);
    AWU::CIniFile settings(false, path);
    settings.Load();
    settings.SetUsedPort(4);
    try {
        settings.SaveForUser();
        ADD_FAILURE() << "a failed save passes as done";
    } catch (const AWU::ESettingsNotSaved& e) {
        EXPECT_EQ(e.Message, Win32::FileErrorText(Win32::FileAction::Write, path, ERROR_DISK_FULL));
    }
    Win32::ResetFileFaults();
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              u"Cannot save " + path + u": " + Win32::FileErrorText(Win32::FileAction::Write, path, ERROR_DISK_FULL));
    EXPECT_EQ(Stored(), saved);
    Win32::FailFileOperation(Win32::FileOperation::Write, 1);
    settings.Save();
    Win32::ResetFileFaults();
    EXPECT_EQ(user.MessageBoxes().size(), 2u);
    settings.SaveForUser();
    EXPECT_EQ(Value(u"COMMUNICATION", u"Used port"), UnicodeString(u"4"));
}

// A save writes every key back, but a line that cannot be read only where a value other than the
// default its read gave is saved for its key: texts, numbers, flags and modes alike keep their lines
// byte for byte, in a file of code page 1252 and in one of UTF-16; the value that changed replaces
// its line and leaves the others as they were.
TEST_F(SettingsFile, ASaveKeepsEachLineThatCannotBeReadWhileItsDefaultHolds) {
    const std::u16string file =
        u"[STANDARD]\r\nVersion=2.1.0\r\nAddIn name=KESTA_6XX_-_VELTRONA\r\nShow first use dialog=nie\x81\r\n"
        u"AddIn is active=1\r\n[COMMUNICATION]\r\nDetection active=ja\x8D\r\nUsed port=\x81\x37\r\n"
        u"Max. ports number=30\r\nUse invalid ports=0\r\nSupported port types=\x90\r\nUsed port type=\r\n"
        u"Logging active=1\r\nDetection sound on=0\r\nSupport mode on=1\r\n[IMPORT]\r\nData file mode=fr\x9Dm\r\n";
    // In code page 1252, or in UTF-16 with half a surrogate pair in place of each undefined byte.
    const auto encode = [](std::u16string text, bool utf16) {
        if (!utf16) return AnsiString(UnicodeString(text)).str();
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            const char16_t unit = c >= 0x81 && c <= 0x9D ? 0xD800 : c;
            bytes += {char(unit & 0xFF), char(unit >> 8)};
        }
        return bytes;
    };
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "code page 1252");
        Store(encode(file, utf16));
        AWU::CIniFile settings(false, Path());
        settings.Load();
        EXPECT_EQ(settings.UsedPort, -1);
        EXPECT_EQ(settings.MaxPortsNumber, 30);
        EXPECT_TRUE(settings.DetectionActive);
        EXPECT_EQ(settings.SupportedPortTypes, UnicodeString(u",Serial"));
        EXPECT_EQ(settings.DataFileMode, AWU::DataFileModeVia);
        EXPECT_TRUE(settings.IsShowFirstUseDialog());
        settings.Modified = true;
        settings.Save();
        EXPECT_EQ(Stored(), encode(file, utf16));
        settings.SetUsedPort(4);
        settings.Save();
        std::u16string changed = file;
        changed.replace(changed.find(u"\x81\x37"), 2, u"4");
        EXPECT_EQ(Stored(), encode(changed, utf16));
    }
}

class PortsToScan : public SettingsFile {
protected:
    Posix::PseudoTerminal line;
    // Ports COM1-based numbers that exist, each a host mapping of type "Serial<n-1>".
    void MapPorts(std::initializer_list<int> portNumbers) {
        for (int number : portNumbers)
            Win32::MapSerialPort(UnicodeString(u"COM") + IntToStr(number), line.DevicePath());
    }
    std::vector<int> Scan(const std::string& communication, bool usePreference = true) {
        Store("[COMMUNICATION]\r\n" + communication);
        settings = std::make_unique<AWU::CIniFile>(false, Path());
        settings->Load();
        settings->Modified = false;
        const WIN::CComNoList ports = settings->GetPortsToScan(usePreference);
        std::vector<int> result;
        for (std::uint32_t i = 0; i < ports.Size(); ++i) result.push_back(ports[i]);
        return result;
    }
    std::unique_ptr<AWU::CIniFile> settings;
};

TEST_F(PortsToScan, CandidatesAreExistingPortsBelowTheMaximum) {
    MapPorts({2, 5, 21});
    EXPECT_EQ(Scan("", false), (std::vector<int>{1, 4}));
    EXPECT_EQ(Scan("Use invalid ports=1\r\nMax. ports number=3\r\n", false), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Scan("Max. ports number=256\r\n", false), (std::vector<int>{1, 4, 20}));
}

TEST_F(PortsToScan, UsedPortAloneWhileItExistsElseResetToAll) {
    MapPorts({2, 5});
    EXPECT_EQ(Scan("Used port=4\r\nUsed port type=Serial\r\n"), (std::vector<int>{4}));
    EXPECT_FALSE(settings->Modified);

    EXPECT_EQ(Scan("Used port=-5\r\nUsed port type=Serial\r\n"), (std::vector<int>{1, 4}));
    EXPECT_EQ(settings->UsedPort, -1);
    EXPECT_TRUE(settings->UsedPortType.IsEmpty());
    EXPECT_TRUE(settings->Modified);
}

TEST_F(PortsToScan, UsedPortTypeRestrictsOrIsClearedWhenNoPortHasIt) {
    MapPorts({2, 5});
    // Host mappings carry the type of their number: COM5 is Serial4.
    EXPECT_EQ(Scan("Used port type=bluetooth,serial4\r\n"), (std::vector<int>{4}));
    EXPECT_FALSE(settings->Modified);

    EXPECT_EQ(Scan("Used port type=Bluetooth\r\n"), (std::vector<int>{1, 4}));
    EXPECT_TRUE(settings->UsedPortType.IsEmpty());
    EXPECT_TRUE(settings->Modified);
}

}  // namespace
